#pragma once
// The map of a world kept in the program's data folder between runs: the
// picture and its counts with a key of what they were made from (the world
// folder, the size and time of each of its record files, the block colours,
// the area), so that a map whose world, looks or area changed is made afresh.
// After an edit of this program the map's changed chunks are drawn again and
// the cache is written with the world's new key.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/world_map.h"

namespace voxmire::render {

struct MapCacheKey {
    std::string worldFolder;       // UTF-8
    std::uint64_t worldState = 0;  // names, sizes and times of the database, metadata and chunk files
    std::uint64_t colours = 0;     // the block colours (and custom blocks' colours) the map is drawn with
    MapArea area;
    bool operator==(const MapCacheKey&) const = default;
};

MapCacheKey MakeMapCacheKey(const std::filesystem::path& worldFolder, const BlockColours& colours, const MapArea& area);

// dataFolder/maps/<hash of the world folder>.map
std::filesystem::path MapCacheFile(const std::filesystem::path& dataFolder, const std::filesystem::path& worldFolder);

// The cache file's bytes, and the map they hold when their key is `expected`
// (none for another key or bytes that are not a whole cache file).
std::vector<std::uint8_t> EncodeMapCache(const MapCacheKey& key, const WorldMapResult& map);
std::optional<WorldMapResult> DecodeMapCache(std::span<const std::uint8_t> bytes, const MapCacheKey& expected);

// Written atomically (the folder made when missing); false when it cannot be.
bool SaveMapCache(const std::filesystem::path& file, const MapCacheKey& key, const WorldMapResult& map);
std::optional<WorldMapResult> LoadMapCache(const std::filesystem::path& file, const MapCacheKey& expected);

}  // namespace voxmire::render
