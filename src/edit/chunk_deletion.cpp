/*
 * Picks the chunks that marker areas cover, or the ones they miss, and deletes a given list of
 * chunks after backing them up. An area arrives as text, is checked against the world's limits and
 * becomes spans of half units, which are compared with each chunk's corner. Deletion opens one
 * edit, backs up through it, removes the records and then commits, in that order. The outcome for
 * a chunk is judged from what was stored before, what the removal reported and whether the commit
 * held.
 */
#include "edit/chunk_deletion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "edit/chunk_backup.h"
#include "edit/edit_limits.h"
#include "world/stored_records.h"

namespace voxmire::edit {

namespace {

// In the default rounding mode ties go to the even number: 0.5 becomes 0 and 1.5 becomes 2.
int64_t HalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// The block centres of the area along one axis, in half units: first and last.
struct HalfUnitSpan {
    int64_t first = 0, last = -1;
};
// Doubling the centre turns block centres, half a unit apart, into whole numbers. Centre 4 with
// size 3 gives 8 - 1 and 8 + 1, the span 7 to 9.
HalfUnitSpan SpanOf(float centre, int32_t size) {
    const double half = (size - 1) / 2.0;
    return {HalfEven(2.0 * centre - half), HalfEven(2.0 * centre + half)};
}

// Whether a block centre of the span lies in the chunk of this corner: the
// half units 2 * corner ... 2 * corner + 31 are the positions LocateChunk puts there.
bool Meets(const HalfUnitSpan& span, int32_t corner) {
    // Widened before doubling, so a corner near the int32 limits cannot overflow. Corner -8 owns
    // half units -16 to 15, so a span of 15 to 17 meets it and also the chunk at corner 8.
    const int64_t first = 2 * int64_t{corner};
    return span.first <= first + 2 * world::kChunkSpanMetres - 1 && span.last >= first;
}

// A corner LocateChunk can answer with (16k - 8); the directory may hold others, which no position reaches.
bool Reachable(int32_t corner) { return (int64_t{corner} + 8) % world::kChunkSpanMetres == 0; }

std::optional<double> Number(const std::string& text) {
    double value = 0;
    // from_chars accepts "inf" and "nan", so the caller still has to check the range. Comparing
    // the end refuses trailing text such as "12m".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The world's chunks are visited instead of the areas' positions, so an area's
// size costs nothing and an area beyond every stored chunk marks nothing at once.
std::map<int32_t, world::ChunkLocation> MarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas) {
    std::vector<std::pair<HalfUnitSpan, HalfUnitSpan>> spans;
    for (const MarkedArea& area : areas)
        if (area.sizeX >= 1 && area.sizeZ >= 1)
            spans.emplace_back(SpanOf(area.x, area.sizeX), SpanOf(area.z, area.sizeZ));
    std::map<int32_t, world::ChunkLocation> marked;
    if (spans.empty()) return marked;
    for (const world::ChunkLocation& chunk : chunkIds.Locations()) {
        if (!Reachable(chunk.cornerX) || !Reachable(chunk.cornerZ)) continue;
        for (const auto& [x, z] : spans)
            if (Meets(x, chunk.cornerX) && Meets(z, chunk.cornerZ)) {
                marked.emplace(chunk.chunkId, chunk);
                break;
            }
    }
    return marked;
}

std::map<int32_t, world::ChunkLocation> UnmarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas) {
    // Chunks at corners no position reaches are never marked, so they are returned here. Without a
    // usable area the result is the whole directory.
    const auto marked = MarkedChunks(chunkIds, areas);
    std::map<int32_t, world::ChunkLocation> unmarked;
    for (const world::ChunkLocation& chunk : chunkIds.Locations())
        if (!marked.contains(chunk.chunkId)) unmarked.emplace(chunk.chunkId, chunk);
    return unmarked;
}

DeletionResult DeleteChunks(const std::filesystem::path& worldFolder, const std::filesystem::path& backupRoot,
                            const std::string& change, std::span<const int32_t> chunkIds, const world::BusyWait& wait) {
    DeletionResult result;
    if (chunkIds.empty()) return result;
    world::EditTransaction edit = world::EditTransaction::Begin(worldFolder, wait);
    if (!edit.ok()) {
        result.error = edit.error();
        return result;
    }
    const BackupWritten backup = BackUpChunks(backupRoot, edit, change, chunkIds);
    if (!backup.error.empty()) {
        result.error = "Nothing was deleted: the chunks could not be backed up first (" + backup.error + ").";
        return result;
    }
    std::vector<world::ChunkDeletion> deletions;
    for (const int32_t id : chunkIds) deletions.push_back(world::DeleteStoredRecord(edit.database(), worldFolder, id));
    std::string commitError;
    const bool committed = edit.Commit(commitError);
    for (size_t i = 0; i < deletions.size(); ++i) {
        // Records are paired with deletions by position, which needs one backup record for each
        // requested id, in the same order.
        const world::StoredRecord& before = backup.records[i];
        const world::ChunkDeletion& deletion = deletions[i];
        // A deleted row counts only after a successful commit, while a removed file counts at
        // once. If the commit fails for a chunk that had both, its file is gone but its row stays,
        // so it is listed as kept and not as deleted.
        const bool rowGone = !before.row || (deletion.rowDeleted && committed);
        const bool fileGone = !before.file || deletion.fileRemoved;
        if (!deletion.error.empty()) result.kept.emplace_back(before.chunkId, deletion.error);
        else if (!rowGone) result.kept.emplace_back(before.chunkId, "its database row stays: " + commitError);
        if ((before.row || before.file) && rowGone && fileGone) result.deleted.push_back(before.chunkId);
    }
    // Asks about single files and rows, not whole chunks: a file removed before a failed commit
    // still needs its backup, even when no chunk counts as deleted.
    const bool anythingRemoved = std::any_of(deletions.begin(), deletions.end(), [&](const world::ChunkDeletion& d) {
        return d.fileRemoved || (d.rowDeleted && committed);
    });
    if (anythingRemoved) result.backupFolder = backup.folder;
    else DiscardBackup(backup.folder);
    return result;
}

std::vector<std::string> DeletionReport(const DeletionResult& result) {
    if (!result.error.empty()) return {result.error};
    std::vector<std::string> lines{"Chunks: " + std::to_string(result.deleted.size())};
    for (const auto& [id, reason] : result.kept)
        lines.push_back("Chunk " + std::to_string(id) + " was not deleted: " + reason);
    return lines;
}

std::optional<MarkedArea> ParseMarkedArea(const std::string& text, std::string* problem) {
    std::vector<std::string> parts;
    size_t start = 0;
    // A trailing comma yields an empty last part, so "1,2,3," has four parts and is refused by
    // Number instead of by the count.
    for (size_t comma = text.find(',');; comma = text.find(',', start)) {
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    const auto x = Number(parts[0]), z = Number(parts[1]), sx = Number(parts[2]), sz = Number(parts[3]);
    if (!x || !z || !sx || !sz) return std::nullopt;
    // This check has to precede the casts below, since converting nan or an out-of-range double to
    // an integer is undefined. The height names are blank because an area has no height to report.
    const std::string outside = MarkedAreaProblem(*x, *z, *sx, *sz, {"x", "", "z", "sx", "", "sz"});
    if (!outside.empty()) {
        if (problem) *problem = "the area \"" + text + "\": " + outside;
        return std::nullopt;
    }
    return MarkedArea{static_cast<float>(*x), static_cast<float>(*z), static_cast<int32_t>(*sx),
                      static_cast<int32_t>(*sz)};
}

}  // namespace voxmire::edit
