#include "edit/chunk_deletion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "edit/chunk_backup.h"
#include "world/stored_records.h"

namespace voxmire::edit {

namespace {

int32_t HalfEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

// The block centres of the area along one axis, in half units: first and last.
std::pair<int32_t, int32_t> HalfUnitSpan(float centre, int32_t size) {
    const double half = (size - 1) / 2.0;
    return {HalfEven(2.0 * centre - half), HalfEven(2.0 * centre + half)};
}

// Half-unit positions from first to last, one a chunk width apart and the last:
// every chunk the span crosses is met at least once.
std::vector<int32_t> Samples(std::pair<int32_t, int32_t> span) {
    std::vector<int32_t> samples;
    for (int32_t at = span.first; at < span.second; at += world::kChunkWidthBlocks) samples.push_back(at);
    samples.push_back(span.second);
    return samples;
}

std::optional<float> Number(const std::string& text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::map<int32_t, world::ChunkLocation> MarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas) {
    std::map<int32_t, world::ChunkLocation> marked;
    for (const MarkedArea& area : areas) {
        if (area.sizeX < 1 || area.sizeZ < 1) continue;
        for (const int32_t ix : Samples(HalfUnitSpan(area.x, area.sizeX)))
            for (const int32_t iz : Samples(HalfUnitSpan(area.z, area.sizeZ))) {
                const world::ChunkLocation chunk =
                    world::LocateChunk(chunkIds, static_cast<float>(ix) / 2.0f, static_cast<float>(iz) / 2.0f);
                if (chunk.chunkId != -1) marked.emplace(chunk.chunkId, chunk);
            }
    }
    return marked;
}

std::map<int32_t, world::ChunkLocation> UnmarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas) {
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
        const world::StoredRecord& before = backup.records[i];
        const world::ChunkDeletion& deletion = deletions[i];
        const bool rowGone = !before.row || (deletion.rowDeleted && committed);
        const bool fileGone = !before.file || deletion.fileRemoved;
        if (!deletion.error.empty()) result.kept.emplace_back(before.chunkId, deletion.error);
        else if (!rowGone) result.kept.emplace_back(before.chunkId, "its database row stays: " + commitError);
        if ((before.row || before.file) && rowGone && fileGone) result.deleted.push_back(before.chunkId);
    }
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

std::optional<MarkedArea> ParseMarkedArea(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma = text.find(',');; comma = text.find(',', start)) {
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 4) return std::nullopt;
    const auto x = Number(parts[0]), z = Number(parts[1]), sx = Number(parts[2]), sz = Number(parts[3]);
    if (!x || !z || !sx || !sz || *sx < 1 || *sz < 1 || *sx != std::floor(*sx) || *sz != std::floor(*sz) ||
        *sx > 1e6f || *sz > 1e6f)
        return std::nullopt;
    return MarkedArea{*x, *z, static_cast<int32_t>(*sx), static_cast<int32_t>(*sz)};
}

}  // namespace voxmire::edit
