#pragma once
// Deleting chunks so that the game generates them afresh: the chunks that
// marker areas touch, or every other chunk of the world. Every deleted record
// is backed up first; if the backup cannot be made nothing is deleted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/edit_transaction.h"

namespace voxmire::edit {

// A marker area as deletion reads it: its centre x and z in scene units and its size in blocks.
struct MarkedArea {
    float x = 0;
    float z = 0;
    int32_t sizeX = 0;
    int32_t sizeZ = 0;
};

// Every chunk of the world's directory that one of the areas covers with at least one block centre, by id.
std::map<int32_t, world::ChunkLocation> MarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas);

// Every chunk of the world's directory that none of the areas covers, by id.
std::map<int32_t, world::ChunkLocation> UnmarkedChunks(world::ChunkIdMap& chunkIds, std::span<const MarkedArea> areas);

struct DeletionResult {
    std::filesystem::path backupFolder;                 // empty when nothing was deleted
    std::vector<int32_t> deleted;                       // chunks that had a record and have none now
    std::vector<std::pair<int32_t, std::string>> kept;  // chunks that could not be deleted, with the reason
    std::string error;  // nothing was deleted: the world could not be changed or backed up
};

// Backs the chunks up, then removes each one's chunk file and its row; the
// rows go in one transaction. Nothing is written when the world database is
// busy past the wait, damaged, or the backup cannot be made.
DeletionResult DeleteChunks(const std::filesystem::path& worldFolder, const std::filesystem::path& backupRoot,
                            const std::string& change, std::span<const int32_t> chunkIds, const world::BusyWait& wait);

// "Chunks: 3" and, for each chunk kept, why: the lines the user is shown.
std::vector<std::string> DeletionReport(const DeletionResult& result);

// "x,z,sx,sz" as voxmire-tool takes an area; nothing when it is not four
// numbers, or when the area is not whole blocks inside the world (`problem`
// then says which number is at fault).
std::optional<MarkedArea> ParseMarkedArea(const std::string& text, std::string* problem = nullptr);

}  // namespace voxmire::edit
