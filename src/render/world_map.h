#pragma once
// The world seen from above: one pixel per block column, the colour of its
// top visible block (BlockColours) shaded by its height. Built chunk by chunk
// on a few worker threads of its own, each with one database connection and
// one payload buffer for its lifetime, so that a world of any size is mapped
// without holding more than the picture and one chunk per worker.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/image.h"
#include "render/block_colours.h"
#include "world/chunk_addressing.h"
#include "world/chunk_store.h"

namespace voxmire::render {

// A part of the map in whole blocks: block (x, z) is the block whose centre
// lies at (x / 2, z / 2) in scene units. Pixel (column, row) of a map of the
// area shows block (x + column, z + row).
struct MapArea {
    std::int32_t x = 0;
    std::int32_t z = 0;
    std::int32_t sizeX = 0;
    std::int32_t sizeZ = 0;
    bool operator==(const MapArea&) const = default;
};

// The largest edge of a map picture, in pixels (a 16384 x 16384 map is 1 GiB).
inline constexpr std::int32_t kLargestMapEdge = 16384;

// What a place shows when it shows no block.
inline constexpr MapColour kNoChunkColour{28, 28, 36};           // the world's directory names no chunk there
inline constexpr MapColour kMissingChunkColour{0, 0, 0};         // named, but the world stores no record: a hole
inline constexpr MapColour kUnreadableChunkColour{255, 0, 255};  // the database or chunk file could not answer
inline constexpr MapColour kDamagedChunkColour{255, 140, 0};     // a record that does not decode whole
inline constexpr MapColour kEmptyColumnColour{20, 30, 60};       // a column of air only

// The area covering every chunk of the directory; none when it is empty.
std::optional<MapArea> WholeWorldArea(const std::vector<world::ChunkLocation>& chunks);

// One chunk's part of the map: 32 x 32 RGBA pixels, row = y (scene z), column = x.
inline constexpr std::size_t kTileBytes = std::size_t{world::kChunkWidthBlocks} * world::kChunkWidthBlocks * 4;
using ChunkTile = std::array<std::uint8_t, kTileBytes>;

// The tile of a chunk from its block-type array (x + 32 y + 1024 height, 819,200 bytes). A custom
// block on top shows the colour `colours.custom` gives the id that the custom-block table of `payload`
// (the chunk's whole payload) names for its cell; without a payload or such a colour, its type's colour.
void DrawChunkTile(std::span<const std::uint8_t> types, const BlockColours& colours, ChunkTile& tile,
                   std::span<const std::uint8_t> payload = {});
void FillTile(MapColour colour, ChunkTile& tile);
// Copies the part of the tile of the chunk with this corner that lies inside the picture's area.
void PlaceTile(const ChunkTile& tile, world::ChunkLocation chunk, const MapArea& area, platform::Rgba8Image& picture);

enum class MapChunkState { Drawn, Missing, Unreadable, Damaged };

struct MapChunkProblem {
    std::int32_t chunkId = -1;
    MapChunkState state = MapChunkState::Missing;
    std::string problem;  // why it could not be read, when known
};

struct WorldMapResult {
    platform::Rgba8Image picture;
    MapArea area;
    int chunks = 0;  // chunks of the directory inside the area
    int missing = 0;
    int unreadable = 0;
    int damaged = 0;
    std::vector<MapChunkProblem> problems;  // every chunk not drawn, by chunk id
    std::string error;                      // the map could not be made at all
    int notRead() const { return unreadable + damaged; }
};

// "3 chunks could not be read (2 unreadable, 1 damaged); 4 chunks are missing." or empty when all were drawn.
std::string MapProblemsText(const WorldMapResult& map);

// One reader's connection and decode buffer, kept from chunk to chunk: reads
// a chunk's record, decodes its block types and draws its tile (or fills it
// with the colour of what went wrong; `problem` then says why when known).
class MapChunkDrawer {
public:
    MapChunkDrawer(const std::filesystem::path& worldFolder, const world::Lz4Library& lz4, const BlockColours& colours);
    MapChunkState Draw(std::int32_t chunkId, ChunkTile& tile, std::string& problem);

private:
    const world::Lz4Library& lz4_;
    const BlockColours& colours_;
    world::ChunkReader reader_;
    std::vector<std::uint8_t> payload_;  // the last record's payload, its memory kept for the next
};

struct WorldMapInput {
    std::filesystem::path worldFolder;
    std::vector<world::ChunkLocation> chunks;  // the world's directory (chunks outside the area are skipped)
    MapArea area;
    BlockColours colours;
    std::string lz4Library;
    int threads = 0;  // 0: as many as the machine has cores, at most kMapThreads
};
inline constexpr int kMapThreads = 4;

// A map being built on its own worker threads, from construction on.
class WorldMapBuild {
public:
    explicit WorldMapBuild(WorldMapInput input);
    ~WorldMapBuild();  // stops the workers after their current chunk and joins them
    WorldMapBuild(const WorldMapBuild&) = delete;
    WorldMapBuild& operator=(const WorldMapBuild&) = delete;

    int chunksDone() const { return done_.load(std::memory_order_relaxed); }
    int chunkCount() const { return static_cast<int>(jobs_.size()); }
    bool finished() const { return chunksDone() == chunkCount() || !result_.error.empty(); }
    // Waits for the workers and hands over the map; once.
    WorldMapResult Finish();

private:
    // What one worker found; merged when the map is handed over.
    struct WorkerTally {
        int missing = 0, unreadable = 0, damaged = 0;
        std::vector<MapChunkProblem> problems;
    };
    void Work(WorkerTally& tally);

    WorldMapInput input_;
    world::Lz4Library lz4_;  // shared by the workers: its functions are looked up by name on each call
    std::vector<world::ChunkLocation> jobs_;
    WorldMapResult result_;
    std::vector<WorkerTally> tallies_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> stop_{false};
};

// Draws the given chunks of a finished map again (after an edit changed them),
// on the calling thread, and counts its problems afresh.
void RedrawChunks(WorldMapResult& map, const std::filesystem::path& worldFolder,
                  const std::vector<world::ChunkLocation>& chunks, const BlockColours& colours,
                  const std::string& lz4Library);

// Builds and waits; `progress` (chunks done, chunk count) is called on the
// calling thread now and then, and once at the end.
WorldMapResult BuildWorldMap(WorldMapInput input, const std::function<void(int done, int total)>& progress);

}  // namespace voxmire::render
