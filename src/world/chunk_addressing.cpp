/*
 * Turns scene positions into chunk corners, corners into the "x,z" text that keys the id map, and
 * positions into block indices inside a chunk. A look-up rounds each horizontal coordinate to a
 * corner, builds the key and asks the map under its lock. The corner found this way is then passed
 * to the index functions, which measure from it.
 */
#include "world/chunk_addressing.h"

#include <charconv>
#include <cmath>

namespace voxmire::world {

namespace {

// Nearest integer, halves to even (the default floating-point rounding mode).
int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

}  // namespace

int32_t ChunkCornerOf(float position) {
    const double q = static_cast<double>(position) / kChunkSpanMetres;
    const double k = q > 0 ? std::floor(q + 0.5) : std::ceil(q - 0.5);
    // With halves rounded away from zero, 7.75 gives k = 0 and corner -8; its offset 15.75 exceeds
    // 15.5, so the step below moves it to 8. At 7.5 the offset is exactly 15.5 and -8 stands.
    int32_t corner = static_cast<int32_t>(kChunkSpanMetres * k - 8);
    // The rounding above lands one chunk low for the last half metre of a chunk.
    if (static_cast<double>(position) - corner > 15.5) corner += kChunkSpanMetres;
    return corner;
}

// Uses find because operator[] would insert an entry for an absent key.
int32_t ChunkIdMap::IdOf(const std::string& key) const {
    return WithIds([&](const auto& map) {
        const auto found = map.find(key);
        return found == map.end() ? -1 : found->second;
    });
}

void ChunkIdMap::Set(const std::string& key, int32_t id) {
    WithIds([&](auto& map) { map[key] = id; });
}

void ChunkIdMap::Clear() {
    WithIds([](auto& map) { map.clear(); });
}

size_t ChunkIdMap::Size() const {
    return WithIds([](const auto& map) { return map.size(); });
}

// Keys that do not parse are skipped, so the result can be shorter than Size(). The lock is not
// recursive: nothing called in here may use the map's own methods.
std::vector<ChunkLocation> ChunkIdMap::Locations() const {
    return WithIds([](const auto& map) {
        std::vector<ChunkLocation> locations;
        locations.reserve(map.size());
        for (const auto& [key, id] : map)
            if (const auto location = ChunkKeyLocation(key, id)) locations.push_back(*location);
        return locations;
    });
}

int32_t LookUpChunkId(const ChunkIdMap& map, int32_t cornerX, int32_t cornerZ) {
    return map.IdOf(ChunkKeyText(cornerX, cornerZ));
}

ChunkLocation LocateChunk(const ChunkIdMap& map, float positionX, float positionZ) {
    ChunkLocation location;
    location.cornerX = ChunkCornerOf(positionX);
    location.cornerZ = ChunkCornerOf(positionZ);
    location.chunkId = LookUpChunkId(map, location.cornerX, location.cornerZ);
    return location;
}

std::optional<ChunkLocation> ChunkKeyLocation(const std::string& key, int32_t chunkId) {
    const size_t comma = key.find(',');
    if (comma == std::string::npos) return std::nullopt;
    int32_t x = 0, z = 0;
    const char* end = key.data() + key.size();
    const auto [xEnd, xError] = std::from_chars(key.data(), key.data() + comma, x);
    const auto [zEnd, zError] = std::from_chars(key.data() + comma + 1, end, z);
    // Both numbers must use up their whole part, so "8, -24", "8,-24,1" and values beyond int32
    // are rejected.
    if (xError != std::errc() || xEnd != key.data() + comma || zError != std::errc() || zEnd != end)
        return std::nullopt;
    return ChunkLocation{x, z, chunkId};
}

std::string ChunkKeyText(int32_t cornerX, int32_t cornerZ) {
    return std::to_string(cornerX) + "," + std::to_string(cornerZ);
}

BlockIndices BlockIndex(float positionX, float height, float positionZ, int32_t cornerX, int32_t cornerZ) {
    BlockIndices indices;
    indices.x = static_cast<int32_t>(RoundHalfEven(2.0 * (static_cast<double>(positionX) - cornerX)));
    indices.y = static_cast<int32_t>(RoundHalfEven(2.0 * (static_cast<double>(positionZ) - cornerZ)));
    indices.z = static_cast<int32_t>(RoundHalfEven(2.0 * static_cast<double>(height)));
    return indices;
}

// Each term is rounded by itself, so the position must lie on the half-unit grid: a z offset of
// 0.5 adds 32, one row, but 0.25 would add 16 and land elsewhere along x.
int64_t LinearIndexOfPosition(float positionX, float height, float positionZ, int32_t cornerX, int32_t cornerZ) {
    return RoundHalfEven(2.0 * (static_cast<double>(positionX) - cornerX)) +
           RoundHalfEven(64.0 * (static_cast<double>(positionZ) - cornerZ)) +
           RoundHalfEven(2048.0 * static_cast<double>(height));
}

std::string BlockKeyText(int32_t x, int32_t y, int32_t z) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

}  // namespace voxmire::world
