#pragma once
// Before an edit writes anything, the stored bytes of every chunk it will
// touch are saved in a backup folder: <backups>/<world folder name>/<time>/,
// the rows and chunk files one after the other in one file, and a manifest,
// written last, that lists them in order (a folder without a manifest is
// incomplete and never used). A row is recorded as absent only when the
// database answered that it has none. Restoring puts every record back byte
// for byte and marks the folder restored, so the next restore goes one change
// further back. A change to the world's metadata file (the player position)
// saves that file's bytes the same way, after the chunk records.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/edit_transaction.h"
#include "world/stored_records.h"

namespace voxmire::edit {

inline constexpr const char* kBackupManifestName = "manifest.txt";
inline constexpr const char* kRestoredSuffix = ".restored";

struct BackupWritten {
    std::filesystem::path folder;  // empty when the backup failed
    std::string error;
    std::vector<world::StoredRecord> records;  // what was saved
};

// Reads the chunks' stored bytes through the edit's connection and saves them.
// Any failure leaves no usable backup and says why; the edit must then not start.
BackupWritten BackUpChunks(const std::filesystem::path& backupRoot, const world::EditTransaction& edit,
                           const std::string& change, std::span<const int32_t> chunkIds);

// Saves the world's metadata file as it is now, before a change rewrites it.
BackupWritten BackUpMetadata(const std::filesystem::path& backupRoot, const std::filesystem::path& worldFolder,
                             const std::string& change);

// Removes the backup of a change that wrote nothing after all.
void DiscardBackup(const std::filesystem::path& folder);

// A whole file of the world folder (its metadata file), by its name there.
struct StoredWorldFile {
    std::string name;  // a plain file name, UTF-8
    std::vector<uint8_t> bytes;
};

struct Backup {
    std::filesystem::path folder;
    std::string worldFolder;  // as recorded, UTF-8
    std::string change;
    std::vector<world::StoredRecord> records;
    std::optional<StoredWorldFile> metadata;
    // Older backups did not say whether their rows were read from the database
    // or taken for absent when it could not answer.
    bool rowsChecked = false;
};

struct BackupRead {
    std::optional<Backup> backup;
    std::string error;
};

// Reads and checks a backup folder (manifest, every record file and its size).
BackupRead ReadBackup(const std::filesystem::path& folder);

// Every complete backup folder of this world, restored ones too, newest first.
std::vector<std::filesystem::path> WorldBackups(const std::filesystem::path& backupRoot,
                                                const std::filesystem::path& worldFolder);
// A backup folder's name without its restored mark ("20261215-213309-123", UTC).
std::string BackupTimeStamp(const std::filesystem::path& folder);
bool IsRestored(const std::filesystem::path& folder);

// The newest backup of this world that has not been restored yet.
std::optional<std::filesystem::path> LatestBackup(const std::filesystem::path& backupRoot,
                                                  const std::filesystem::path& worldFolder);

struct RestoreResult {
    std::vector<int32_t> chunks;  // the chunks put back
    bool metadataRestored = false;
    std::string error;  // empty on success
};

// Puts the backup's records back into the world it was made for and marks it
// restored. Before anything is written the chunks are read again: a busy or
// damaged database refuses the restore, and so does a backup that calls a row
// absent that the world holds (no edit adds rows, so such a backup was made
// while the database could not answer). A saved metadata file is put back
// after the chunks, replacing the world's file as a whole.
RestoreResult RestoreBackup(const std::filesystem::path& folder, const std::filesystem::path& worldFolder,
                            const world::BusyWait& wait);

}  // namespace voxmire::edit
