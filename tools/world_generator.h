#pragma once
// Writes worlds in the game's save format from a seed: a metadata file with
// the chunk directory and player position, chunkdata.sqlite with most chunk
// records, and some chunks only as "<id>.chunks" files. The blocks are the
// game's own types: hills of stone with ores under dirt under grass (sand in
// the low parts) over bottom stone, caves, trees, grass plants and flowers,
// torches of several colours and custom blocks; every part of a payload the
// program carries without reading holds non-zero bytes, so that carrying it
// through a rewrite is checked too. Records go through the world library's
// payload writer and chunk store.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "world/game_block_types.h"

namespace voxmire::tools {

// The torch types the generator places; every one of them has a rotation-table entry.
inline constexpr std::array<uint8_t, 4> kGeneratedTorchTypes = {
    world::game_type::Torch, world::game_type::TorchBlue, world::game_type::TorchGreen, world::game_type::TorchRed};

struct WorldGenOptions {
    std::filesystem::path saveDir;        // the world folder is saveDir/name
    std::string name = "My Great World";  // UTF-8
    uint32_t seed = 1;
    int radius = 6;          // chunks: a (2·radius)² area around the player start
    int fileOnlyEvery = 7;   // every n-th chunk id is stored as a chunk file only (0: none)
    bool replace = false;    // remove an existing world of that name first
    std::string lz4Library;  // empty: the system's default name
};

struct GeneratedWorld {
    std::filesystem::path folder;
    std::filesystem::path metadataFile;
    int chunkCount = 0;
    int databaseChunks = 0;
    int fileChunks = 0;
};

// The payload of the chunk with the given corner: the fixed part, then the
// tables, filled through the world library's table writer.
std::vector<uint8_t> GenerateChunkPayload(uint32_t seed, int32_t cornerX, int32_t cornerZ);

// Surface height index of the terrain at a world block column.
int SurfaceHeight(uint32_t seed, int64_t blockX, int64_t blockZ);

// Writes the world; none, with `error` set, when it cannot.
std::optional<GeneratedWorld> GenerateWorld(const WorldGenOptions& options, std::string& error);

}  // namespace voxmire::tools
