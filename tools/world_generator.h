#pragma once
// Writes worlds in the game's save format from a seed: a metadata file with
// the chunk directory and player position, chunkdata.sqlite with most chunk
// records, and some chunks only as "<id>.chunks" files. The terrain is hilly
// with caves, trees, torches and custom blocks; every part of a payload the
// program carries without reading holds non-zero bytes, so that carrying it
// through a rewrite is checked too. Records go through the world library's
// payload writer and chunk store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxmire::tools {

inline constexpr uint8_t kStoneType = 1;
inline constexpr uint8_t kDirtType = 2;
inline constexpr uint8_t kGrassType = 4;
inline constexpr uint8_t kSandType = 5;
inline constexpr uint8_t kBedrockType = 6;
inline constexpr uint8_t kLogType = 8;
inline constexpr uint8_t kLeavesType = 9;
inline constexpr uint8_t kTorchType = 15;  // has rotation-table entries

struct WorldGenOptions {
    std::filesystem::path saveDir;          // the world folder is saveDir/name
    std::string name = "My Great World";    // UTF-8
    uint32_t seed = 1;
    int radius = 6;                         // chunks: a (2·radius)² area around the player start
    int fileOnlyEvery = 7;                  // every n-th chunk id is stored as a chunk file only (0: none)
    bool replace = false;                   // remove an existing world of that name first
    std::string lz4Library;                 // empty: the system's default name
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
