/*
 * Keeps copies of a world's chunk rows, chunk files and metadata file, and puts them back on
 * request. A backup is a folder with one file of joined bytes and a text manifest whose lines, in
 * the same order, give the length of each piece. Writing goes through WriteBackup, which adds the
 * manifest last; reading goes through ReadBackup, which walks both files in step. RestoreBackup
 * checks that the backup belongs to the world, restores chunks and then metadata, and finally
 * renames the folder, so that LatestBackup passes over it from then on.
 */
#include "edit/chunk_backup.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "world/world_metadata.h"

namespace voxmire::edit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifestHeading = "Voxmire chunk backup 2";
// Still accepted by ReadBackup, though Manifest writes only the newer heading.
constexpr const char* kUncheckedManifestHeading = "Voxmire chunk backup 1";
// Its absence does not stop a restore; it only adds a hint to the refusal in CheckBeforeRestore.
constexpr const char* kRowsCheckedLine = "rows checked";
constexpr const char* kRecordsName = "records.bin";
// Far more than the records of any edit the program makes.
constexpr uintmax_t kLargestBackup = uintmax_t{4} << 30;

// Worlds are compared by this text, so different spellings of one folder have to come out alike:
// "worlds/A/" and "worlds/A" both lose the ending slash. A lone "/" keeps its only character. When
// the path cannot be resolved, it is used as given.
std::string Canonical(const fs::path& folder) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(folder, error);
    std::string text = world::PathToUtf8(error ? folder : canonical);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text;
}

std::string WorldName(const fs::path& worldFolder) {
    // A root folder has no last part, hence the fallback name. Worlds in different places can
    // share a name and so a backup folder; WorldBackups tells them apart by their manifests.
    fs::path name = world::Utf8ToPath(Canonical(worldFolder)).filename();
    return name.empty() ? std::string("world") : world::PathToUtf8(name);
}

// "20261215-213309-123", sorted by time; a counter keeps two backups of one millisecond apart.
std::string TimeStamp(int attempt) {
    using namespace std::chrono;
    // System time with no zone applied, so the stamps are in UTC and do not jump back when local
    // clocks change.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[64];
    // The fields are zero-padded to a fixed width, which lets plain text comparison order them by
    // time. The temporary suffix string lives until the call returns, so its pointer stays valid.
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d%s", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()),
                  attempt == 0 ? "" : ("-" + std::to_string(attempt)).c_str());
    return text;
}

// "0" and "absent" differ: the first is a stored piece with no bytes, the second a piece the world
// did not have.
std::string SizeText(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::to_string(bytes->size()) : std::string("absent");
}

std::string Manifest(const fs::path& worldFolder, const std::string& change,
                     const std::vector<world::StoredRecord>& records, const std::optional<StoredWorldFile>& metadata) {
    // The world has to stay on the second line, because WorldBackups reads no further than that.
    std::string text = std::string(kManifestHeading) + "\nworld " + Canonical(worldFolder) + "\nchange ";
    // The manifest is read line by line, so a line break in the description would start a line
    // that is parsed as something else.
    for (const char c : change) text += (c == '\n' || c == '\r') ? ' ' : c;
    text += std::string("\n") + kRowsCheckedLine + "\n";
    // The lengths alone locate the bytes. With "chunk 5 row 100 file absent" and then "chunk 6 row
    // 20 file 300", chunk 5's row is bytes 0 to 99, chunk 6's row 100 to 119 and its file 120 to
    // 419.
    for (const world::StoredRecord& r : records)
        text += "chunk " + std::to_string(r.chunkId) + " row " + SizeText(r.row) + " file " + SizeText(r.file) + "\n";
    if (metadata) text += "metadata " + std::to_string(metadata->bytes.size()) + " " + metadata->name + "\n";
    return text;
}

std::optional<fs::path> MakeBackupFolder(const fs::path& worldBackups, std::string& error) {
    std::error_code status;
    fs::create_directories(worldBackups, status);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path folder = worldBackups / TimeStamp(attempt);
        // False without an error means that the folder already exists, so the next attempt adds a
        // number to the name. A real error ends the loop, and that includes a parent folder that
        // could not be created above.
        if (fs::create_directory(folder, status)) return folder;
        if (status) break;
    }
    error = "cannot create a backup folder in " + world::PathToUtf8(worldBackups) +
            (status ? ": " + status.message() : std::string());
    return std::nullopt;
}

// Every stored row and chunk file, one after the other, then the metadata file: manifest order.
std::vector<uint8_t> RecordBytes(const std::vector<world::StoredRecord>& records,
                                 const std::optional<StoredWorldFile>& metadata) {
    std::vector<uint8_t> bytes;
    for (const world::StoredRecord& r : records)
        for (const auto* part : {&r.row, &r.file})
            if (*part) bytes.insert(bytes.end(), (*part)->begin(), (*part)->end());
    if (metadata) bytes.insert(bytes.end(), metadata->bytes.begin(), metadata->bytes.end());
    return bytes;
}

// Writes records, then the manifest; on failure nothing of the folder is left.
BackupWritten WriteBackup(const fs::path& backupRoot, const fs::path& worldFolder, const std::string& change,
                          std::vector<world::StoredRecord> records, const std::optional<StoredWorldFile>& metadata) {
    BackupWritten result;
    const std::optional<fs::path> folder =
        MakeBackupFolder(backupRoot / world::Utf8ToPath(WorldName(worldFolder)), result.error);
    if (!folder) return result;
    result.error = platform::WriteFileAtomically(*folder / kRecordsName, RecordBytes(records, metadata)).error;
    // Written only once the records are complete: a folder without a manifest is neither listed by
    // WorldBackups nor accepted by ReadBackup, so an interrupted backup is not mistaken for a
    // whole one.
    if (result.error.empty())
        result.error = platform::WriteFileAtomically(*folder / kBackupManifestName,
                                                     Manifest(worldFolder, change, records, metadata))
                           .error;
    if (!result.error.empty()) {
        std::error_code ignored;
        fs::remove_all(*folder, ignored);
        return result;
    }
    result.folder = *folder;
    result.records = std::move(records);
    return result;
}

template <typename T>
std::optional<T> Number(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so the end is checked too: "12x"
    // is refused rather than read as 12. Empty text fails with an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "absent" or a byte count; the bytes follow those of the records before it.
bool TakeRecordPart(std::span<const uint8_t> bytes, size_t& at, const std::string& size,
                    std::optional<std::vector<uint8_t>>& part) {
    if (size == "absent") return true;
    const std::optional<uint64_t> length = Number<uint64_t>(size);
    // Compared with what is left rather than by adding to the position, since a huge length could
    // overflow that sum. The position never passes the end, so the subtraction cannot wrap.
    if (!length || *length > bytes.size() - at) return false;
    part.emplace(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + *length));
    at += *length;
    return true;
}

bool ParseChunkLine(const std::string& line, std::span<const uint8_t> bytes, size_t& at, world::StoredRecord& record) {
    std::istringstream words(line);
    std::string chunk, id, row, rowSize, file, fileSize, rest;
    words >> chunk >> id >> row >> rowSize >> file >> fileSize;
    const std::optional<int32_t> chunkId = Number<int32_t>(id);
    // A seventh word makes the line invalid, and so does a missing one, which leaves its string
    // empty and fails a keyword or number check.
    if (chunk != "chunk" || row != "row" || file != "file" || !chunkId || *chunkId < 0 || (words >> rest)) return false;
    record.chunkId = *chunkId;
    // The row is taken first and moves the position on to where the file's bytes begin.
    return TakeRecordPart(bytes, at, rowSize, record.row) && TakeRecordPart(bytes, at, fileSize, record.file);
}

// Only a file directly in the world folder may be named, so a damaged manifest cannot reach elsewhere.
bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// "metadata SIZE NAME"; the bytes follow those of the lines before it.
bool ParseMetadataLine(const std::string& line, std::span<const uint8_t> bytes, size_t& at,
                       std::optional<StoredWorldFile>& metadata) {
    // Nine is the length of "metadata ". In "metadata 120 world.dat" the next space is at 12, so
    // the size is the three characters from 9 and the name is all that follows, further spaces
    // included.
    const size_t space = line.find(' ', 9);
    if (metadata || space == std::string::npos) return false;
    StoredWorldFile file{line.substr(space + 1), {}};
    std::optional<std::vector<uint8_t>> part;
    // The last test refuses "absent", which TakeRecordPart accepts but which makes no sense for a
    // file that is named.
    if (!PlainFileName(file.name) || !TakeRecordPart(bytes, at, line.substr(9, space - 9), part) || !part) return false;
    file.bytes = std::move(*part);
    metadata = std::move(file);
    return true;
}

std::optional<std::vector<uint8_t>> ReadRecordsFile(const fs::path& file) {
    platform::FileReadResult read = platform::ReadRegularFile(file, kLargestBackup);
    if (!read.ok()) return std::nullopt;
    return std::move(read.bytes);
}

// Reads what the world holds now; empty when the backup may be put back.
std::string CheckBeforeRestore(const world::EditTransaction& edit, const Backup& backup) {
    if (!edit.ok()) return edit.error();
    std::vector<int32_t> ids;
    for (const world::StoredRecord& record : backup.records) ids.push_back(record.chunkId);
    const world::StoredRecordsRead now = edit.ReadStored(ids);
    if (!now.error.empty()) return "nothing was changed: " + now.error;
    std::vector<int32_t> rowsAdded;
    // Compares by position, so the records read have to come back in the order of the ids. Only
    // one direction blocks the restore: a row in the world where the backup has none. A row that
    // the backup has and the world lacks passes.
    for (size_t i = 0; i < ids.size(); ++i)
        if (!backup.records[i].row && now.records[i].row) rowsAdded.push_back(ids[i]);
    if (rowsAdded.empty()) return {};
    std::string list;
    for (const int32_t id : rowsAdded) list += (list.empty() ? "" : ", ") + std::to_string(id);
    return "nothing was changed: the backup says that chunks " + list +
           " had no database row, but the world holds one for each" +
           (backup.rowsChecked ? std::string(".")
                               : "; the backup may have been made while the database could not "
                                 "be read.");
}

// The database rows in one transaction, then the chunk files. A backup of the metadata
// file alone holds no chunk and needs no database.
std::string RestoreChunks(const Backup& backup, const fs::path& worldFolder, const world::BusyWait& wait,
                          std::vector<int32_t>& chunks) {
    if (backup.records.empty() && backup.metadata) return {};
    world::EditTransaction edit = world::EditTransaction::Begin(worldFolder, wait);
    // The check reads through the transaction that then writes the rows, and an error in either
    // step returns before the commit.
    std::string error = CheckBeforeRestore(edit, backup);
    if (error.empty()) error = world::RestoreRows(edit.database(), backup.records);
    if (error.empty() && !edit.Commit(error)) error = "nothing was changed: " + error;
    if (!error.empty()) return error;
    // Filled in before the files are written: the rows are committed by now, so the caller learns
    // which chunks changed even if a chunk file then fails.
    for (const world::StoredRecord& record : backup.records) chunks.push_back(record.chunkId);
    // Files come after the commit because they are not part of the transaction; a failure up to
    // that point leaves them untouched.
    error = world::RestoreChunkFiles(worldFolder, backup.records);
    return error.empty() ? error : "the database rows were put back, but not every chunk file: " + error;
}

}  // namespace

BackupWritten BackUpChunks(const fs::path& backupRoot, const world::EditTransaction& edit, const std::string& change,
                           std::span<const int32_t> chunkIds) {
    world::StoredRecordsRead read = edit.ReadStored(chunkIds);
    // A failed read ends here, before a backup folder is made.
    if (!read.error.empty()) return BackupWritten{{}, read.error, {}};
    return WriteBackup(backupRoot, edit.worldFolder(), change, std::move(read.records), std::nullopt);
}

BackupWritten BackUpMetadata(const fs::path& backupRoot, const fs::path& worldFolder, const std::string& change) {
    const fs::path file = world::FindWorldMetadataFile(worldFolder);
    platform::FileReadResult read = platform::ReadRegularFile(file, kLargestBackup);
    // A world whose metadata cannot be read gets no backup, and the caller gets the reason.
    if (!read.ok()) return BackupWritten{{}, "the world's metadata file cannot be read: " + read.error, {}};
    return WriteBackup(backupRoot, worldFolder, change, {},
                       StoredWorldFile{world::PathToUtf8(file.filename()), std::move(read.bytes)});
}

void DiscardBackup(const fs::path& folder) {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
}

BackupRead ReadBackup(const fs::path& folder) {
    BackupRead result;
    std::ifstream in(folder / kBackupManifestName, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || (line != kManifestHeading && line != kUncheckedManifestHeading)) {
        result.error = "no usable backup in " + world::PathToUtf8(folder);
        return result;
    }
    // Loaded whole before the lines are parsed, because each line copies its bytes straight out of
    // it.
    const std::optional<std::vector<uint8_t>> bytes = ReadRecordsFile(folder / kRecordsName);
    if (!bytes) {
        result.error = "the backup's records in " + world::PathToUtf8(folder) + " are missing or damaged";
        return result;
    }
    Backup backup;
    backup.folder = folder;
    // Shared by the lines below: each one takes its bytes from here and moves it on, so the lines
    // have to be read in the order they were written.
    size_t at = 0;
    while (std::getline(in, line)) {
        if (line.rfind("world ", 0) == 0) {
            backup.worldFolder = line.substr(6);
        } else if (line.rfind("change ", 0) == 0) {
            backup.change = line.substr(7);
        } else if (line == kRowsCheckedLine) {
            backup.rowsChecked = true;
        } else if (line.rfind("metadata ", 0) == 0) {
            if (!ParseMetadataLine(line, *bytes, at, backup.metadata)) {
                result.error = "the backup's manifest in " + world::PathToUtf8(folder) + " is damaged";
                return result;
            }
        } else if (!line.empty()) {
            // Any other line with text in it has to be a chunk line, so an unknown one counts as
            // damage instead of being skipped.
            world::StoredRecord record;
            if (!ParseChunkLine(line, *bytes, at, record)) {
                result.error = "the backup's manifest in " + world::PathToUtf8(folder) + " is damaged";
                return result;
            }
            backup.records.push_back(std::move(record));
        }
    }
    // Catches a manifest that lost whole lines at its end, which would otherwise parse: if the
    // records hold 420 bytes and only a line for the first 100 is left, the position stops at 100.
    if (at != bytes->size()) {
        result.error = "the backup's records in " + world::PathToUtf8(folder) + " do not match its manifest";
        return result;
    }
    // Set only when all checks have passed, so callers can take an empty backup as failure.
    result.backup = std::move(backup);
    return result;
}

std::vector<fs::path> WorldBackups(const fs::path& backupRoot, const fs::path& worldFolder) {
    const fs::path worldBackups = backupRoot / world::Utf8ToPath(WorldName(worldFolder));
    std::error_code error;
    std::vector<fs::path> candidates;
    // A world without backups has no such folder; with the error code given, the loop then has
    // nothing to visit and the list stays empty.
    for (const auto& entry : fs::directory_iterator(worldBackups, error)) {
        if (entry.is_directory(error) && fs::exists(entry.path() / kBackupManifestName, error))
            candidates.push_back(entry.path());
    }
    // Time stamps sort by time, a restored mark or not; only those whose manifest names this very world count.
    std::sort(candidates.begin(), candidates.end(),
              [](const fs::path& a, const fs::path& b) { return BackupTimeStamp(a) > BackupTimeStamp(b); });
    const std::string wanted = Canonical(worldFolder);
    std::erase_if(candidates, [&](const fs::path& candidate) {
        std::ifstream in(candidate / kBackupManifestName, std::ios::binary);
        std::string heading, world;
        // The heading is read only to get past it; ReadBackup is what judges it.
        return !(std::getline(in, heading) && std::getline(in, world) && world == "world " + wanted);
    });
    return candidates;
}

std::string BackupTimeStamp(const fs::path& folder) {
    std::string name = world::PathToUtf8(folder.filename());
    // Without the mark a restored backup keeps its place in time among the others.
    if (name.ends_with(kRestoredSuffix)) name.resize(name.size() - std::string_view(kRestoredSuffix).size());
    return name;
}

bool IsRestored(const fs::path& folder) { return world::PathToUtf8(folder.filename()).ends_with(kRestoredSuffix); }

std::optional<fs::path> LatestBackup(const fs::path& backupRoot, const fs::path& worldFolder) {
    // The list runs from newest to oldest, so once the latest backup is restored and marked, the
    // next call returns the one made before it.
    for (const fs::path& candidate : WorldBackups(backupRoot, worldFolder))
        if (!IsRestored(candidate)) return candidate;
    return std::nullopt;
}

RestoreResult RestoreBackup(const fs::path& folder, const fs::path& worldFolder, const world::BusyWait& wait) {
    RestoreResult result;
    // Reads and checks the whole backup before the world is touched, so a damaged one changes
    // nothing.
    const BackupRead read = ReadBackup(folder);
    if (!read.backup) {
        result.error = read.error;
        return result;
    }
    const Backup& backup = *read.backup;
    if (backup.worldFolder != Canonical(worldFolder)) {
        result.error = "the backup was made for " + backup.worldFolder + ", not for this world";
        return result;
    }
    result.error = RestoreChunks(backup, worldFolder, wait, result.chunks);
    if (!result.error.empty()) return result;
    if (backup.metadata) {
        const fs::path file = worldFolder / world::Utf8ToPath(backup.metadata->name);
        result.error = platform::WriteFileAtomically(file, backup.metadata->bytes).error;
        if (!result.error.empty()) {
            // Whether chunks were restored decides the wording: with none, the failed write was
            // the first change tried.
            result.error = (result.chunks.empty() ? "nothing was changed: " : "the chunks were put back, but ") +
                           std::string("the metadata file could not be written: ") + result.error;
            return result;
        }
        result.metadataRestored = true;
    }
    fs::path restored = folder;
    // Appends to the last part of the path itself; the slash operator would name something inside
    // the folder instead.
    restored += kRestoredSuffix;
    std::error_code error;
    // Marked last, so a restore that failed earlier leaves the backup available to LatestBackup.
    // If only the renaming fails, an error is reported although the contents are already back in
    // place.
    fs::rename(folder, restored, error);
    if (error)
        result.error = "the chunks were put back, but the backup could not be marked restored: " + error.message();
    return result;
}

}  // namespace voxmire::edit
