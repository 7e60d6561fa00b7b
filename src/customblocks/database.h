#pragma once
// The shared custom-block database: a MariaDB/MySQL server holding the table
// CustomBlocks, reached through the MariaDB client library, which is loaded at
// run time. Every text and blob travels as a parameter of a prepared statement;
// only ids and modes, numbers we hold as integers, are written into statement
// texts. The password is never put into an error text or anything logged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"

namespace voxmire::customblocks {

// A preview blob larger than this is refused (the table's column holds at most 16 MiB).
inline constexpr std::size_t kMaxPreviewBytes = 16u << 20;
// Names and authors longer than this are cut when they are read back.
inline constexpr std::size_t kMaxFetchedTextBytes = 1024;

struct DatabaseSettings {
    std::string host;  // empty: no database is used
    int port = 3306;
    std::string name;
    std::string user;
    std::string password;
    std::string libraryName = platform::DefaultMariaDbLibraryName();
    // An unreachable server must not hold the start-up for long.
    int connectTimeoutSeconds = 3;
    int readWriteTimeoutSeconds = 3;
};

// A row of CustomBlocks as Fetch reads it.
struct FetchedBlock {
    std::int32_t id = 0;
    std::string name;    // at most kMaxFetchedTextBytes, bytes as stored
    std::string author;  // likewise
    std::int32_t type = 0;
    std::vector<std::uint8_t> preview;  // empty when the row has none (or it was too large)
};

class CustomBlockDatabase {
public:
    // An open connection, or nothing with the reason in `error`.
    static std::unique_ptr<CustomBlockDatabase> Connect(const DatabaseSettings& settings, std::string& error);
    ~CustomBlockDatabase();
    CustomBlockDatabase(const CustomBlockDatabase&) = delete;
    CustomBlockDatabase& operator=(const CustomBlockDatabase&) = delete;

    // Whether the table holds this id with this name and a picture.
    bool HasBlockWithPreview(std::int32_t id, std::string_view name);

    // Inserts the block or overwrites the row with its id. With a preview the
    // row gets it and hasPrev 1; without one hasPrev becomes 0 (the old blob
    // stays). False when the statement failed; the row is then as it was.
    bool UploadBlock(std::int32_t id, std::int32_t type, std::string_view name, std::string_view author,
                     const std::vector<std::uint8_t>* preview);

    // Runs a statement that returns no rows; false when it failed.
    bool RunUpdate(const std::string& statement);

    // The row of the id; nothing when there is none or the statement failed
    // (lastError() is then empty or says why).
    std::optional<FetchedBlock> FetchBlock(std::int32_t id);

    // The client's text for the last failed statement.
    const std::string& lastError() const;

    struct Client;

private:
    explicit CustomBlockDatabase(std::unique_ptr<Client> client);
    std::unique_ptr<Client> client_;
};

// Connects on a thread of its own, calling waitStep on this thread until that
// thread has ended (the caller keeps its windows alive there). Nothing when
// the settings name no host (without starting a thread) or the connection failed.
std::unique_ptr<CustomBlockDatabase> ConnectWhileWaiting(const DatabaseSettings& settings,
                                                         const std::function<void()>& waitStep, std::string& error);

// The preview file's bytes for an upload; nothing when it cannot be read or
// is larger than kMaxPreviewBytes.
std::optional<std::vector<std::uint8_t>> ReadPreviewFile(const std::filesystem::path& file);

}  // namespace voxmire::customblocks
