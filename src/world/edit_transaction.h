#pragma once
// An edit's one connection to the world. Before the edit reads anything it
// takes the world database's write lock, waiting a bounded time while another
// program (the game, saving) holds it. The backup, the edit's own reads and
// its writes then go through this one connection and see the same rows, and
// none of them can wait on another. Rows change only at Commit; chunk files
// are replaced one by one, atomically, as the edit goes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "world/chunk_store.h"
#include "world/stored_records.h"

namespace voxmire::world {

inline constexpr const char* kWorldInUseText =
    "The world is in use by another program (is the game running?). Nothing was changed.";

// How long an edit waits for a world database that another program holds.
struct BusyWait {
    std::chrono::milliseconds limit{60'000};
    // Called about once a second while the edit waits.
    std::function<void(std::chrono::milliseconds waited, std::chrono::milliseconds limit)> waiting;
};
inline constexpr std::chrono::milliseconds kBusyWaitReport{1000};

enum class EditRefusal {
    None,
    InUse,       // another program held the database past the wait
    Unreadable,  // damaged, not a database, or without its CHUNKDATA table
    ReadOnly,    // the database may not be written
};

class EditTransaction {
public:
    // Removes the temporary files a killed edit left in the world folder, opens
    // the world's database, when the world has one, and takes its write lock.
    static EditTransaction Begin(const std::filesystem::path& worldFolder, const BusyWait& wait);
    // Rolls back every row change that was not committed.
    ~EditTransaction();
    EditTransaction(EditTransaction&&) noexcept = default;
    EditTransaction& operator=(EditTransaction&&) noexcept = delete;
    EditTransaction(const EditTransaction&) = delete;
    EditTransaction& operator=(const EditTransaction&) = delete;

    bool ok() const { return refusal_ == EditRefusal::None; }
    EditRefusal refusal() const { return refusal_; }
    // Why the edit was refused, for the user; empty when it was not.
    const std::string& error() const { return error_; }

    const std::filesystem::path& worldFolder() const { return worldFolder_; }
    // Not open() for a world without a database (or with one that holds no table at all).
    const ChunkDatabase& database() const { return database_; }

    // The chunks' stored bytes. A row is "absent" only when the database
    // answered that there is none; anything else fails, naming the chunk.
    StoredRecordsRead ReadStored(std::span<const int32_t> chunkIds) const;

    // Makes the row changes final, waiting the same bounded time for readers
    // to let go. False, with the reason: no row change of this edit was kept.
    bool Commit(std::string& error);

private:
    EditTransaction() = default;
    void Refuse(EditRefusal refusal, std::string error);
    bool TakeWriteLock(const BusyWait& wait);
    bool CheckChunkTable();

    std::filesystem::path worldFolder_;
    ChunkDatabase database_;
    BusyWait wait_;
    EditRefusal refusal_ = EditRefusal::None;
    std::string error_;
    bool inTransaction_ = false;
};

}  // namespace voxmire::world
