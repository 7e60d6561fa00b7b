/*
 * Draws a world from above, one pixel per block column, from the chunk records in its database.
 * WorldMapBuild selects the chunks that overlap the area and starts workers; each takes the next
 * job, has its own MapChunkDrawer turn the record into a tile, and copies the tile into the shared
 * picture. Problems are tallied per worker and merged by Finish, which joins the workers first and
 * moves the result out, so it is called once. BuildWorldMap wraps this in one blocking call, and
 * RedrawChunks repaints chosen chunks of a finished map on the caller's thread.
 */
#include "render/world_map.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "world/chunk_payload.h"
#include "world/chunk_store.h"

namespace voxmire::render {

namespace {

using world::kChunkWidthBlocks;
// Also the byte length of one layer of block types: the type at height z in column c is byte z *
// kColumns + c, where c = x + kChunkWidthBlocks * y.
constexpr int kColumns = kChunkWidthBlocks * kChunkWidthBlocks;

void SetPixel(std::uint8_t* pixel, MapColour colour) {
    pixel[0] = colour.r;
    pixel[1] = colour.g;
    pixel[2] = colour.b;
    pixel[3] = 255;
}

// Higher ground is lighter, and a column higher than the one before it
// (towards -x and -z) lighter still, a lower one darker: relief shows as on a lit hillside.
MapColour Shaded(MapColour colour, int height, int heightBefore) {
    // Limited to 3 blocks either way, so a cliff changes the light by at most 0.18.
    const float slope = static_cast<float>(std::clamp(height - heightBefore, -3, 3));
    // Height 200 with 199 before it gives 0.72 + 0.14 + 0.06 = 0.92, which turns a channel of 200
    // into 184.
    const float light = 0.72f + 0.28f * static_cast<float>(height) / 400.0f + 0.06f * slope;
    const auto channel = [light](std::uint8_t value) {
        // Adding 0.5 rounds to the nearest value. The light can exceed 1 (height 400 with a rise
        // of 3 gives 1.18), so without the clamp a bright channel would wrap round to a dark one.
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value * light + 0.5f), 0, 255));
    };
    return {channel(colour.r), channel(colour.g), channel(colour.b)};
}

// A layer of air only: skipped whole, as most of a chunk's layers are.
bool AirLayer(const std::uint8_t* layer) {
    // Built once, on first use; the language makes that initialisation safe when several workers
    // arrive together. Skipping such a layer changes nothing only while the empty block type is
    // not marked as shown in BlockColours.
    static const std::array<std::uint8_t, kColumns> air = [] {
        std::array<std::uint8_t, kColumns> bytes;
        bytes.fill(world::kEmptyBlockType);
        return bytes;
    }();
    return std::memcmp(layer, air.data(), air.size()) == 0;
}

int ThreadCount(int asked) {
    if (asked > 0) return std::min(asked, kMapThreads);
    // hardware_concurrency may return 0 when the number is not known; the lower limit then still
    // gives one worker.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMapThreads);
}

bool Overlaps(world::ChunkLocation chunk, const MapArea& area) {
    // Corners are in scene units and blocks are half a unit wide, so doubling gives block
    // coordinates. 64 bits keep the doubling and the sums below from overflowing. Both ranges
    // exclude their end, so a chunk that merely touches the area's edge does not overlap it.
    const std::int64_t x = 2 * std::int64_t{chunk.cornerX}, z = 2 * std::int64_t{chunk.cornerZ};
    return x < std::int64_t{area.x} + area.sizeX && x + kChunkWidthBlocks > area.x &&
           z < std::int64_t{area.z} + area.sizeZ && z + kChunkWidthBlocks > area.z;
}

// The height the rise of a column is measured from: the column before it
// (-x, -z); on the chunk's first row and column, where that one lies in
// another chunk, the rise to the column after it stands in, so that the
// chunk's edges are lit as its inside is. Its own height where neither is known.
int HeightBefore(const std::array<std::int16_t, kColumns>& top, int x, int y) {
    const int column = x + kChunkWidthBlocks * y;
    const int height = top[column];
    if (x > 0 && y > 0) return top[column - 1 - kChunkWidthBlocks] < 0 ? height : top[column - 1 - kChunkWidthBlocks];
    // Mirrors the next column's height: with 50 here and 52 after, the result is 48, so Shaded
    // sees the same rise of 2. The two corners of the chunk with neither neighbour inside it fall
    // through and are lit as flat ground.
    if (x < kChunkWidthBlocks - 1 && y < kChunkWidthBlocks - 1 && top[column + 1 + kChunkWidthBlocks] >= 0)
        return 2 * height - top[column + 1 + kChunkWidthBlocks];
    return height;
}

// The colours of the custom blocks that lie on top of their columns, by the
// ids the payload's table names for their cells (a later entry for a cell
// replaces an earlier one). The table is read only for a chunk with such a block.
void ColourCustomBlocks(std::span<const std::uint8_t> payload, const BlockColours& colours,
                        const std::array<std::int16_t, kColumns>& top,
                        const std::array<std::uint8_t, kColumns>& topType, std::array<MapColour, kColumns>& shown) {
    if (std::find(topType.begin(), topType.end(), world::kCustomBlockType) == topType.end()) return;
    const world::PayloadTables tables = world::LocatePayloadTables(payload);
    for (const world::CustomBlockEntry& entry : tables.customBlocks) {
        // The positions come from stored data and are used as an index below, so entries outside
        // the chunk are dropped first.
        if (entry.x < 0 || entry.x >= kChunkWidthBlocks || entry.y < 0 || entry.y >= kChunkWidthBlocks) continue;
        const int column = entry.x + kChunkWidthBlocks * entry.y;
        // An entry counts only if it names the very cell seen from above; one for a buried block,
        // or for a cell that now holds another type, is passed over.
        if (top[column] != entry.z || topType[column] != world::kCustomBlockType) continue;
        const auto found = colours.custom.find(entry.customBlockId);
        // An id without a colour writes the general custom block colour rather than leaving the
        // pixel alone, so it also replaces what an earlier entry for the cell set.
        shown[column] = found != colours.custom.end() ? found->second : colours.colours[world::kCustomBlockType];
    }
}

}  // namespace

// Gives nothing both for a world without chunks and for one too large to draw, so a caller cannot
// tell the two apart from the result.
std::optional<MapArea> WholeWorldArea(const std::vector<world::ChunkLocation>& chunks) {
    if (chunks.empty()) return std::nullopt;
    std::int32_t lowX = chunks[0].cornerX, highX = lowX, lowZ = chunks[0].cornerZ, highZ = lowZ;
    for (const world::ChunkLocation& chunk : chunks) {
        lowX = std::min(lowX, chunk.cornerX);
        highX = std::max(highX, chunk.cornerX);
        lowZ = std::min(lowZ, chunk.cornerZ);
        highZ = std::max(highZ, chunk.cornerZ);
    }
    // The highest corner is where the last chunk begins, so its own width is added. The sizes stay
    // in 64 bits until the limit has been checked; only then is the cast to 32 bits sure to keep
    // them.
    const std::int64_t sizeX = 2 * (std::int64_t{highX} - lowX) + kChunkWidthBlocks;
    const std::int64_t sizeZ = 2 * (std::int64_t{highZ} - lowZ) + kChunkWidthBlocks;
    if (sizeX > kLargestMapEdge || sizeZ > kLargestMapEdge) return std::nullopt;
    return MapArea{2 * lowX, 2 * lowZ, static_cast<std::int32_t>(sizeX), static_cast<std::int32_t>(sizeZ)};
}

void DrawChunkTile(std::span<const std::uint8_t> types, const BlockColours& colours, ChunkTile& tile,
                   std::span<const std::uint8_t> payload) {
    std::array<std::int16_t, kColumns> top;
    std::array<std::uint8_t, kColumns> topType{};
    // -1 marks a column with no shown block yet, since 0 is a real height.
    top.fill(-1);
    int left = kColumns;
    // Draw passes everything from the block types to the end of the payload, so the limit on the
    // height keeps the tables behind them from being read as layers. An incomplete last layer is
    // dropped by the division.
    const int layers = static_cast<int>(std::min<std::size_t>(types.size() / kColumns, world::kChunkHeightBlocks));
    // Going down layer by layer, the first shown block met in a column is its top; the scan ends
    // as soon as no column is left without one.
    for (int height = layers - 1; height >= 0 && left > 0; --height) {
        const std::uint8_t* layer = types.data() + static_cast<std::size_t>(height) * kColumns;
        if (AirLayer(layer)) continue;
        for (int column = 0; column < kColumns; ++column) {
            // Block types not marked as shown are looked through to whatever lies below them.
            if (top[column] >= 0 || !colours.shown[layer[column]]) continue;
            top[column] = static_cast<std::int16_t>(height);
            topType[column] = layer[column];
            --left;
        }
    }
    std::array<MapColour, kColumns> shown;
    // Columns without a top get the colour of type 0 here, which is not used: the drawing loop
    // paints them with kEmptyColumnColour.
    for (int column = 0; column < kColumns; ++column) shown[column] = colours.colours[topType[column]];
    if (!payload.empty() && !colours.custom.empty()) ColourCustomBlocks(payload, colours, top, topType, shown);
    for (int y = 0; y < kChunkWidthBlocks; ++y) {
        for (int x = 0; x < kChunkWidthBlocks; ++x) {
            const int column = x + kChunkWidthBlocks * y;
            std::uint8_t* pixel = tile.data() + static_cast<std::size_t>(column) * 4;
            if (top[column] < 0) {
                SetPixel(pixel, kEmptyColumnColour);
                continue;
            }
            SetPixel(pixel, Shaded(shown[column], top[column], HeightBefore(top, x, y)));
        }
    }
}

void FillTile(MapColour colour, ChunkTile& tile) {
    for (std::size_t i = 0; i < tile.size(); i += 4) SetPixel(tile.data() + i, colour);
}

void PlaceTile(const ChunkTile& tile, world::ChunkLocation chunk, const MapArea& area, platform::Rgba8Image& picture) {
    // Negative when the tile begins before the picture. With area.x = 20 and a corner at 8 (block
    // 16), left is -4, so copying starts at tile column 4 and lands in picture column 0.
    const std::int64_t left = 2 * std::int64_t{chunk.cornerX} - area.x;
    const std::int64_t top = 2 * std::int64_t{chunk.cornerZ} - area.z;
    const std::int64_t firstX = std::max<std::int64_t>(0, -left),
                       lastX = std::min<std::int64_t>(kChunkWidthBlocks, picture.width - left);
    // Without this, a tile beside the picture would give a negative length, which becomes a huge
    // size in memcpy.
    if (firstX >= lastX) return;
    for (std::int64_t y = std::max<std::int64_t>(0, -top); y < kChunkWidthBlocks && top + y < picture.height; ++y) {
        const std::uint8_t* from = tile.data() + static_cast<std::size_t>(y * kChunkWidthBlocks + firstX) * 4;
        std::memcpy(picture.at(static_cast<int>(left + firstX), static_cast<int>(top + y)), from,
                    static_cast<std::size_t>(lastX - firstX) * 4);
    }
}

// Empty when there is nothing to report. Missing chunks get a sentence of their own, as they are
// not among those that could not be read.
std::string MapProblemsText(const WorldMapResult& map) {
    std::string text;
    if (map.notRead() > 0) {
        text = std::to_string(map.notRead()) + (map.notRead() == 1 ? " chunk" : " chunks") + " could not be read (" +
               std::to_string(map.unreadable) + " unreadable, " + std::to_string(map.damaged) + " damaged).";
    }
    if (map.missing > 0) {
        if (!text.empty()) text += " ";
        text +=
            std::to_string(map.missing) + (map.missing == 1 ? " chunk is" : " chunks are") + " missing from the world.";
    }
    return text;
}

WorldMapBuild::WorldMapBuild(WorldMapInput input) : input_(std::move(input)) {
    result_.area = input_.area;
    const MapArea& area = input_.area;
    // When this check or the loading of LZ4 fails, no worker is started, and Finish returns a
    // result that carries the error.
    if (area.sizeX <= 0 || area.sizeZ <= 0 || area.sizeX > kLargestMapEdge || area.sizeZ > kLargestMapEdge) {
        result_.error = "The map area must be 1 to " + std::to_string(kLargestMapEdge) + " blocks on each side.";
        return;
    }
    lz4_ = world::LoadLz4(input_.lz4Library.empty() ? platform::DefaultLz4LibraryName() : input_.lz4Library);
    if (!lz4_.loaded()) {
        result_.error = "The LZ4 library could not be loaded: " + lz4_.library.error();
        return;
    }
    for (const world::ChunkLocation& chunk : input_.chunks)
        if (chunk.chunkId >= 0 && Overlaps(chunk, area)) jobs_.push_back(chunk);
    // The jobs are copies, so the full list can be released before the long part begins.
    input_.chunks = {};
    // In id order, which is mostly the order of the rows in the database file.
    std::sort(jobs_.begin(), jobs_.end(),
              [](const world::ChunkLocation& a, const world::ChunkLocation& b) { return a.chunkId < b.chunkId; });
    result_.chunks = static_cast<int>(jobs_.size());
    result_.picture = platform::Rgba8Image(area.sizeX, area.sizeZ);
    // Positions in the area that no chunk covers keep this colour, as the workers write only where
    // a tile lies.
    for (std::size_t i = 0; i < result_.picture.pixels.size(); i += 4)
        SetPixel(result_.picture.pixels.data() + i, kNoChunkColour);
    const int threads = ThreadCount(input_.threads);
    // Sized before the first thread starts: each worker holds a reference to its tally, which
    // growing the vector later would invalidate.
    tallies_.resize(static_cast<std::size_t>(threads));
    // Started last, because the workers read the input, the jobs and the library without a lock.
    // They also hold this object's address, so it must stay in place while they run.
    for (WorkerTally& tally : tallies_) workers_.emplace_back([this, &tally] { Work(tally); });
}

WorldMapBuild::~WorldMapBuild() {
    // Workers look at this between chunks, so an abandoned build waits only for the chunks being
    // drawn. After Finish the threads are already joined, hence the joinable check below.
    stop_ = true;
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
}

MapChunkDrawer::MapChunkDrawer(const std::filesystem::path& worldFolder, const world::Lz4Library& lz4,
                               const BlockColours& colours)
    : lz4_(lz4), colours_(colours) {
    reader_.worldFolder = worldFolder;
    reader_.database = world::OpenChunkDatabaseForStreaming(worldFolder);
    payload_.reserve(world::kFixedPayloadLength + world::kFixedPayloadLength / 8);
}

// The tile is filled in every case, with a plain colour when the chunk cannot be drawn. The
// problem text is set for unreadable and damaged chunks and left empty for drawn and missing ones.
MapChunkState MapChunkDrawer::Draw(std::int32_t chunkId, ChunkTile& tile, std::string& problem) {
    // The whole record is decoded: LZ4's partial decoder, which could stop after
    // the block types, takes several times as long for the same bytes.
    const world::ChunkReadResult read =
        world::ReadChunkRecord(reader_, lz4_, chunkId, payload_, world::CapacityRule::StoredLength);
    MapChunkState state = MapChunkState::Drawn;
    problem.clear();
    // The order decides the answer: a failed read says nothing about whether the record exists, so
    // it is tested before the missing case. The length test comes before any drawing because the
    // subspan below needs a payload that reaches the block types.
    if (read.unreadable()) {
        state = MapChunkState::Unreadable;
        problem = read.problem;
    } else if (!read.recordFound) {
        state = MapChunkState::Missing;
    } else if (!read.complete() || payload_.size() < world::kBlockTypeArrayEnd) {
        state = MapChunkState::Damaged;
        problem = "the chunk record does not decode whole";
    }
    switch (state) {
        case MapChunkState::Drawn:
            DrawChunkTile(std::span<const std::uint8_t>(payload_).subspan(world::kBlockTypeArrayOffset), colours_, tile,
                          payload_);
            break;
        case MapChunkState::Missing: FillTile(kMissingChunkColour, tile); break;
        case MapChunkState::Unreadable: FillTile(kUnreadableChunkColour, tile); break;
        case MapChunkState::Damaged: FillTile(kDamagedChunkColour, tile); break;
    }
    return state;
}

void WorldMapBuild::Work(WorkerTally& tally) {
    // Made inside the thread, so each worker has its own database reader and payload buffer.
    MapChunkDrawer drawer(input_.worldFolder, lz4_, input_.colours);
    ChunkTile tile;
    std::string problem;
    // Taking the next index from a shared counter spreads the load: a worker with quick chunks
    // simply takes more of them.
    for (std::size_t i = next_++; i < jobs_.size() && !stop_; i = next_++) {
        const world::ChunkLocation chunk = jobs_[i];
        const MapChunkState state = drawer.Draw(chunk.chunkId, tile, problem);
        switch (state) {
            case MapChunkState::Drawn: break;
            case MapChunkState::Missing: ++tally.missing; break;
            case MapChunkState::Unreadable: ++tally.unreadable; break;
            case MapChunkState::Damaged: ++tally.damaged; break;
        }
        if (state != MapChunkState::Drawn) tally.problems.push_back({chunk.chunkId, state, problem});
        // Chunks never share a pixel, so the workers write the picture without a lock.
        PlaceTile(tile, chunk, input_.area, result_.picture);
        // Counted after the tile is in place; a thread that reads the count with acquire order
        // also sees those pixels.
        done_.fetch_add(1, std::memory_order_release);
    }
}

WorldMapResult WorldMapBuild::Finish() {
    // Stop is not requested here, so this waits until all jobs are done. After the joins the
    // tallies can be read without a lock.
    for (std::thread& worker : workers_)
        if (worker.joinable()) worker.join();
    for (WorkerTally& tally : tallies_) {
        result_.missing += tally.missing;
        result_.unreadable += tally.unreadable;
        result_.damaged += tally.damaged;
        for (MapChunkProblem& problem : tally.problems) result_.problems.push_back(std::move(problem));
        tally = {};
    }
    // The order in which workers met the problems differs from run to run; sorting by id makes the
    // list repeatable.
    std::sort(result_.problems.begin(), result_.problems.end(),
              [](const MapChunkProblem& a, const MapChunkProblem& b) { return a.chunkId < b.chunkId; });
    return std::move(result_);
}

WorldMapResult BuildWorldMap(WorldMapInput input, const std::function<void(int done, int total)>& progress) {
    WorldMapBuild build(std::move(input));
    // Progress is reported on the calling thread, about ten times a second. If the callback
    // throws, the destructor of the build stops and joins the workers.
    while (!build.finished()) {
        if (progress) progress(build.chunksDone(), build.chunkCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    WorldMapResult map = build.Finish();
    // The loop may end before it has reported the last chunks, so the full count is given once
    // more.
    if (progress) progress(build.chunkCount(), build.chunkCount());
    return map;
}

}  // namespace voxmire::render

namespace voxmire::render {

void RedrawChunks(WorldMapResult& map, const std::filesystem::path& worldFolder,
                  const std::vector<world::ChunkLocation>& chunks, const BlockColours& colours,
                  const std::string& lz4Library) {
    const world::Lz4Library lz4 = world::LoadLz4(lz4Library.empty() ? platform::DefaultLz4LibraryName() : lz4Library);
    MapChunkDrawer drawer(worldFolder, lz4, colours);
    ChunkTile tile;
    std::string problem;
    for (const world::ChunkLocation& chunk : chunks) {
        if (chunk.chunkId < 0 || !Overlaps(chunk, map.area)) continue;
        // The old entry goes first, so a chunk that now reads well leaves the list and one that
        // still fails is not listed twice.
        std::erase_if(map.problems, [&chunk](const MapChunkProblem& p) { return p.chunkId == chunk.chunkId; });
        const MapChunkState state =
            lz4.loaded() ? drawer.Draw(chunk.chunkId, tile, problem) : MapChunkState::Unreadable;
        if (!lz4.loaded()) {
            // Without LZ4 the chunk is painted as unreadable, so the picture agrees with the
            // problem entry added below.
            FillTile(kUnreadableChunkColour, tile);
            problem = "the LZ4 library could not be loaded";
        }
        if (state != MapChunkState::Drawn) map.problems.push_back({chunk.chunkId, state, problem});
        PlaceTile(tile, chunk, map.area, map.picture);
    }
    std::sort(map.problems.begin(), map.problems.end(),
              [](const MapChunkProblem& a, const MapChunkProblem& b) { return a.chunkId < b.chunkId; });
    // Counted afresh from the list, which covers the chunks not redrawn as well: if the one
    // missing chunk is now drawn, its entry is gone and the count falls from 1 to 0.
    map.missing = map.unreadable = map.damaged = 0;
    for (const MapChunkProblem& p : map.problems) {
        if (p.state == MapChunkState::Missing) ++map.missing;
        if (p.state == MapChunkState::Unreadable) ++map.unreadable;
        if (p.state == MapChunkState::Damaged) ++map.damaged;
    }
}

}  // namespace voxmire::render
