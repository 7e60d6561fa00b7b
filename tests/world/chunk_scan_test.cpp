// The loaders' scan: face masks, render classes, the sixteen layer lists and
// their order, neighbour edges and the height band; the row-wise scan against
// the rule spelled out block by block, on mixed chunks and on real generated
// chunks read with the real LZ4 library.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "streaming_support.h"
#include "world/byte_io.h"
#include "world/chunk_store.h"
#include "world/loader_slots.h"

namespace voxmire::world {
namespace {

using testing::DemoRenderClasses;
using testing::Flatten;
using testing::kAllSides;
using testing::kNeverQuit;
using testing::kStone;

// ---------------------------------------------------------------- the scan

// One chunk's block types, its four neighbours' (air unless set) and the band.
struct ScanFixture {
    std::vector<uint8_t> types = std::vector<uint8_t>(kBlocksPerChunk, kEmptyBlockType);
    // One full array of block types for each side, indexed by the Neighbour value.
    std::array<std::vector<uint8_t>, 4> neighbours;
    RenderClassTable classes = DemoRenderClasses();
    // Keyed by LinearBlockIndex; a block without a key gets the value 0.
    BlockValues rotations, customBlocks;
    // Left alone, the band covers the whole height: blocks at 0 and at 799 are both listed without
    // setting it.
    HeightBand band;

    ScanFixture() {
        for (auto& neighbour : neighbours) neighbour.assign(kBlocksPerChunk, kEmptyBlockType);
    }
    void Set(int32_t x, int32_t y, int32_t z, uint8_t type) { types[LinearBlockIndex(x, y, z)] = type; }
    void Cube(int32_t x, int32_t y, int32_t z, uint8_t type) {  // 3 × 3 × 3 around (x, y, z)
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) Set(x + dx, y + dy, z + dz, type);
    }
    // The scan's input; `edges` receives the neighbours' edges it points to.
    ScanInput Input(std::array<NeighbourEdge, 4>& edges) const {
        ScanInput input;
        // The input holds views and pointers into this fixture and into `edges`, so both must
        // outlive it.
        input.types = types;
        for (size_t n = 0; n < 4; ++n) {
            // Edges are read for the full height, whatever the band, so changing the band never
            // leaves a height without its edge bits.
            ReadNeighbourEdge(static_cast<Neighbour>(n), neighbours[n], classes, kChunkHeightBlocks - 1, edges[n]);
            input.neighbours[n] = &edges[n];
        }
        input.band = band;
        input.classes = &classes;
        input.rotations = &rotations;
        input.customBlocks = &customBlocks;
        return input;
    }
    LayerLists Scan() const {
        // Has to stay alive until ScanChunk returns, since the input only points to it.
        std::array<NeighbourEdge, 4> edges;
        const ScanInput input = Input(edges);
        LoaderBuffers buffers;
        EXPECT_TRUE(ScanChunk(input, buffers, kNeverQuit));
        return buffers.lists;
    }
    // Scans the whole chunk afresh on each call, so changes made to the fixture between two calls
    // count. An empty result means that the block is not listed.
    std::optional<BlockEntry> At(int32_t x, int32_t y, int32_t z) const {
        for (const BlockEntry& entry : Flatten(Scan()))
            if (entry.x == x && entry.y == y && entry.z == z) return entry;
        return std::nullopt;
    }
};

TEST(FaceMask, BlockInsideASolidCubeIsNotListed) {
    ScanFixture chunk;
    chunk.Cube(5, 5, 5, kStone);
    // Stone touches all six sides of the centre, so no face is left and the block is dropped. The
    // other 27 - 1 = 26 blocks each have an open side.
    EXPECT_FALSE(chunk.At(5, 5, 5));
    EXPECT_EQ(Flatten(chunk.Scan()).size(), 26u);
}

TEST(FaceMask, BlockAtTheBandTopShowsItsTop) {
    ScanFixture chunk;
    chunk.Cube(5, 5, 5, kStone);
    // The band ends at the centre's height, so the stone at height 6 no longer hides its top. The
    // other five sides are still covered, and the top is the only bit.
    chunk.band = {0, 5};
    ASSERT_TRUE(chunk.At(5, 5, 5));
    EXPECT_EQ(chunk.At(5, 5, 5)->faces, kFaceTop);
}

TEST(FaceMask, BlockAtTheBandBottomShowsItsBottom) {
    ScanFixture chunk;
    chunk.Cube(5, 5, 5, kStone);
    // The mirror case: 5 is now the lowest height, so the stone at height 4 does not hide the
    // bottom.
    chunk.band = {5, 799};
    ASSERT_TRUE(chunk.At(5, 5, 5));
    EXPECT_EQ(chunk.At(5, 5, 5)->faces, kFaceBottom);
}

TEST(FaceMask, EachOpenSideSetsItsOwnBit) {
    struct Case {
        int dx, dy, dz;
        uint8_t bit;
    };
    // A block's y index runs along the world's z and its z index is the height. That is why dy = 1
    // sets kFacePlusZ and dz = 1 sets kFaceTop.
    const Case cases[] = {{0, 0, 1, kFaceTop},   {0, 0, -1, kFaceBottom}, {-1, 0, 0, kFaceMinusX},
                          {1, 0, 0, kFacePlusX}, {0, 1, 0, kFacePlusZ},   {0, -1, 0, kFaceMinusZ}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bit));
        ScanFixture chunk;
        chunk.Cube(5, 5, 5, kStone);
        chunk.Set(5 + c.dx, 5 + c.dy, 5 + c.dz, kEmptyBlockType);
        ASSERT_TRUE(chunk.At(5, 5, 5));
        EXPECT_EQ(chunk.At(5, 5, 5)->faces, c.bit);
    }
}

TEST(FaceMask, ChunkEdgesLookAtTheFacingBlockOfTheNeighbour) {
    // A block on each edge, everything around it solid except the neighbour
    // chunk's facing block, which is air, empty-chunk zero, or stone.
    struct Edge {
        int32_t x, y;
        Neighbour neighbour;
        int32_t facingX, facingY;
        uint8_t bit;
    };
    // The first pair is the block on this chunk's edge, the second the block it touches in the
    // neighbour's own indices: x 31 here meets x 0 of the +x neighbour, with the same y and
    // height.
    const Edge edges[] = {{31, 7, kPlusX, 0, 7, kFacePlusX},
                          {0, 7, kMinusX, 31, 7, kFaceMinusX},
                          {7, 31, kPlusZ, 7, 0, kFacePlusZ},
                          {7, 0, kMinusZ, 7, 31, kFaceMinusZ}};
    struct Facing {
        uint8_t type;
        uint8_t classOfZero;
        bool visible;
    };
    const Facing facings[] = {{kEmptyBlockType, kRenderOpaque, true},
                              {0, kRenderOpaque, false},  // an empty chunk position reads as type 0
                              {0, 1, true},               // ... visible only when type 0 is not opaque
                              {kStone, kRenderOpaque, false}};
    for (const Edge& edge : edges) {
        for (const Facing& facing : facings) {
            SCOPED_TRACE(::testing::Message() << "edge bit " << int(edge.bit) << " facing type " << int(facing.type)
                                              << " class of 0: " << int(facing.classOfZero));
            ScanFixture chunk;
            std::fill(chunk.types.begin(), chunk.types.end(), kStone);
            for (auto& neighbour : chunk.neighbours) std::fill(neighbour.begin(), neighbour.end(), kStone);
            chunk.classes[0] = facing.classOfZero;
            chunk.neighbours[edge.neighbour][LinearBlockIndex(edge.facingX, edge.facingY, 400)] = facing.type;
            // Height 400 lies well inside the band and has stone above and below, so no top or
            // bottom bit can mix in and the mask must be exactly the edge's bit.
            chunk.band = {300, 500};
            const auto entry = chunk.At(edge.x, edge.y, 400);
            if (facing.visible) {
                ASSERT_TRUE(entry);
                EXPECT_EQ(entry->faces, edge.bit);
            } else {
                EXPECT_FALSE(entry);
            }
        }
    }
}

TEST(RenderClass, DecidesWhetherAndHowABlockIsListed) {
    struct Case {
        uint8_t renderClass;
        bool listed;
        uint8_t faces;
        int32_t extra;
    };
    // The columns are class, listed, faces and extra. Of these classes, opaque gets the open sides
    // and cross its own mark, while rotatable picks up the stored rotation. Classes 1 and 7 are
    // listed with no face bits and extra 0.
    const Case cases[] = {{kRenderOpaque, true, kAllSides, 0},
                          {kRenderCross, true, kFaceCross, 0},
                          {kRenderRotatable, true, 0, 3},
                          {kRenderNever, false, 0, 0},
                          {1, true, 0, 0},
                          {7, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.renderClass));
        ScanFixture chunk;
        constexpr uint8_t kType = 40;
        chunk.classes[kType] = c.renderClass;
        chunk.Set(10, 11, 12, kType);
        // Stored for every class in turn, so an extra of 0 shows that the class ignores the
        // rotation, not that there was none.
        chunk.rotations[LinearBlockIndex(10, 11, 12)] = 3;
        const auto entry = chunk.At(10, 11, 12);
        ASSERT_EQ(entry.has_value(), c.listed);
        // A class that is not listed has no entry to compare.
        if (!entry) continue;
        EXPECT_EQ(*entry, (BlockEntry{10, 11, 12, kType, c.faces, c.extra}));
    }
}

TEST(RenderClass, CustomBlocksCarryTheirIdAndMissingValuesAreZero) {
    ScanFixture chunk;
    chunk.Set(1, 1, 1, kCustomBlockType);
    chunk.Set(3, 3, 3, kCustomBlockType);
    chunk.Set(5, 5, 5, 15);  // rotatable without a rotation entry
    // Only the first of the two custom blocks gets an id, so the second shows the fallback to 0.
    chunk.customBlocks[LinearBlockIndex(1, 1, 1)] = 123456;
    EXPECT_EQ(chunk.At(1, 1, 1)->extra, 123456);
    EXPECT_EQ(chunk.At(3, 3, 3)->extra, 0);
    EXPECT_EQ(chunk.At(5, 5, 5)->extra, 0);
}

TEST(LayerLists, EntriesGoToTheirFiftyLayerBand) {
    ScanFixture chunk;
    // The heights sit on both sides of the list boundaries: 49 / 50 = 0 and 50 / 50 = 1, 749 / 50
    // = 14 and 750 / 50 = 15.
    for (int32_t z : {0, 49, 50, 99, 400, 749, 750, 799}) chunk.Set(2, 2, z, kStone);
    const LayerLists lists = chunk.Scan();
    for (size_t h = 0; h < lists.size(); ++h)
        for (const BlockEntry& entry : lists[h]) EXPECT_EQ(static_cast<size_t>(entry.z / kLayerHeight), h) << entry.z;
    // The loop above sees only the entries that exist, so the total is needed to show that none
    // was lost.
    EXPECT_EQ(Flatten(lists).size(), 8u);
}

TEST(LayerLists, SortedByExtraThenTypeThenScanOrder) {
    ScanFixture chunk;
    chunk.classes[7] = 1;
    chunk.classes[5] = 1;
    chunk.classes[1] = kRenderRotatable;
    chunk.Set(0, 0, 10, 7);
    chunk.Set(1, 0, 10, 1);
    chunk.Set(2, 0, 10, 5);
    // The rotation gives type 1 an extra of 2, which puts it last although its type is the lowest.
    // Types 5 and 7 tie on extra 0 and go by type, so the scan order 7, 1, 5 becomes 5, 7, 1.
    chunk.rotations[LinearBlockIndex(1, 0, 10)] = 2;
    const LayerLists lists = chunk.Scan();
    std::vector<uint8_t> order;
    for (const BlockEntry& entry : lists[0]) order.push_back(entry.type);
    EXPECT_EQ(order, (std::vector<uint8_t>{5, 7, 1}));
}

TEST(LayerLists, EqualKeysKeepScanOrderXThenYThenHeight) {
    ScanFixture chunk;
    chunk.classes[kStone] = 1;  // always listed
    const std::vector<std::tuple<int32_t, int32_t, int32_t>> placed = {{3, 0, 20}, {0, 5, 30}, {0, 5, 10}, {2, 9, 0}};
    for (const auto& [x, y, z] : placed) chunk.Set(x, y, z, kStone);
    const LayerLists lists = chunk.Scan();
    std::vector<std::tuple<int32_t, int32_t, int32_t>> order;
    for (const BlockEntry& entry : lists[0]) order.emplace_back(entry.x, entry.y, entry.z);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> expected = placed;
    // Tuples compare x, then y, then height, which gives (0,5,10), (0,5,30), (2,9,0), (3,0,20).
    // All four heights are below 50, so they share the first list.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
}

TEST(NeighbourEdge, HoldsTheFacingBlocksUpToTheTopThatWasRead) {
    const RenderClassTable classes = DemoRenderClasses();
    struct Case {
        Neighbour side;
        int32_t x, y;  // the facing block placed
        uint32_t bit;
    };
    // The edge has one word per height and one bit per block along the edge. On the x sides the
    // bit number is the block's y, on the z sides its x, so y 7 on the -x side is 1u << 7.
    for (const Case& c : std::vector<Case>{{kMinusX, 31, 7, 1u << 7},
                                           {kPlusX, 0, 9, 1u << 9},
                                           {kPlusZ, 5, 0, 1u << 5},
                                           {kMinusZ, 30, 31, 1u << 30}}) {
        SCOPED_TRACE(c.side);
        std::vector<uint8_t> types(kBlocksPerChunk, kEmptyBlockType);
        for (const int32_t z : {0, 200, 201, 799}) types[LinearBlockIndex(c.x, c.y, z)] = kStone;
        // A block one step inside the neighbour never counts.
        types[LinearBlockIndex(c.side == kMinusX ? 30 : c.x, c.side == kMinusZ ? 30 : c.y, 0)] = kStone;
        NeighbourEdge edge;
        // Starts with every bit set, so a zero found below must have been written by the read.
        edge.fill(~0u);
        // The top is inclusive: height 200 is read, while the stone at 201 and 799 must not show.
        ReadNeighbourEdge(c.side, types, classes, 200, edge);
        EXPECT_EQ(edge[0], c.bit);
        EXPECT_EQ(edge[200], c.bit);
        EXPECT_EQ(edge[201], 0u) << "above the top";
        EXPECT_EQ(edge[100], 0u);
        // A neighbour decoded only up to height 9 leaves the heights it lacks clear.
        ReadNeighbourEdge(c.side, std::span<const uint8_t>(types).first(10 * 1024), classes, 799, edge);
        // A layer is 32 * 32 = 1024 types, so the shortened view holds heights 0 to 9 and height 0
        // still has its block.
        EXPECT_EQ(edge[0], c.bit);
        // The first read set this bit, so a zero shows that heights the neighbour lacks are
        // cleared and do not keep old values.
        EXPECT_EQ(edge[200], 0u);
        // An empty view means no blocks at all, and even height 0, set by the read before, has to
        // be cleared.
        ReadNeighbourEdge(c.side, {}, classes, 799, edge);
        EXPECT_EQ(edge[0], 0u);
    }
}

TEST(Scan, StopsWhenQuitIsRequested) {
    ScanFixture chunk;
    chunk.Cube(5, 5, 5, kStone);
    std::array<NeighbourEdge, 4> edges;
    const ScanInput input = chunk.Input(edges);
    int checks = 0;
    LoaderBuffers buffers;
    EXPECT_FALSE(ScanChunk(input, buffers, [&] { return ++checks > 3; }));
    // The callback turns true on its fourth call; a count of exactly 4 shows that the scan stops
    // asking once it is told to quit.
    EXPECT_EQ(checks, 4);
    checks = 0;
    // This form takes no buffers and returns the lists itself, or nothing after a quit. Without a
    // quit, both forms must list the same blocks.
    EXPECT_FALSE(ScanChunk(input, [&] { return ++checks > 3; }));
    ASSERT_TRUE(ScanChunk(input, kNeverQuit));
    EXPECT_EQ(Flatten(*ScanChunk(input, kNeverQuit)), Flatten(chunk.Scan()));
}

// ---------------------------------------------------------------- height band

TEST(HeightBand, ComesFromTheHeightRangeOrTheNarrowSetting) {
    struct Case {
        uint16_t lowest, highest;
        int32_t low, high;
    };
    // The band starts one below the lowest height but not below 0, and its top is capped at 799:
    // lowest 5 gives 4, while 1 and 0 both give 0. A reversed range such as 200-100 stays reversed
    // as 199-100, so a loop from low to high does nothing.
    const Case cases[] = {{0, 300, 0, 300},
                          {5, 300, 4, 300},
                          {1, 799, 0, 799},
                          {200, 100, 199, 100},
                          {10, 2000, 9, 799}};  // a highest past the chunk stays inside it
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lowest << "-" << c.highest);
        const HeightBand band = BandOfHeightRange(c.lowest, c.highest);
        EXPECT_EQ(std::make_pair(band.low, band.high), std::make_pair(c.low, c.high));
    }
    EXPECT_EQ(std::make_pair(DefaultHeightBand(false).low, DefaultHeightBand(false).high), std::make_pair(0, 799));
    // The narrow setting covers 150 heights, 100 through 249, both ends included.
    EXPECT_EQ(std::make_pair(DefaultHeightBand(true).low, DefaultHeightBand(true).high), std::make_pair(100, 249));
}

// The rule spelled out block by block, as a reference for the loader's row-wise
// scan: x outermost, then y, then height; a side shows when the block there
// (in this chunk or across the edge in the neighbour) is not opaque; the band's
// top and bottom always show; then a stable sort by type and one by extra.
LayerLists ReferenceScan(const ScanInput& in, const std::array<std::span<const uint8_t>, 4>& neighbours) {
    const RenderClassTable& classes = *in.classes;
    auto cls = [&](std::span<const uint8_t> blocks, int32_t x, int32_t y, int32_t z) {
        return classes[blocks[static_cast<size_t>(LinearBlockIndex(x, y, z))]];
    };
    // Each call below moves one step along one axis, so at most one index is out of range. A step
    // to x = -1 lands on x 31 of the -x neighbour with y and height unchanged. The height is not
    // checked here, so the caller has to keep it inside the chunk.
    auto side = [&](int32_t x, int32_t y, int32_t z) {
        if (x < 0) return cls(neighbours[kMinusX], 31, y, z);
        if (x > 31) return cls(neighbours[kPlusX], 0, y, z);
        if (y < 0) return cls(neighbours[kMinusZ], x, 31, z);
        if (y > 31) return cls(neighbours[kPlusZ], x, 0, z);
        return cls(in.types, x, y, z);
    };
    // A block without a stored value counts as 0.
    auto lookUp = [](const BlockValues* values, int32_t i) {
        const auto found = values->find(i);
        return found == values->end() ? 0 : found->second;
    };
    LayerLists lists;
    for (int32_t x = 0; x < 32; ++x)
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t z = in.band.low; z <= in.band.high; ++z) {
                const int32_t i = LinearBlockIndex(x, y, z);
                const uint8_t type = in.types[static_cast<size_t>(i)];
                const uint8_t c = classes[type];
                // The custom block type is tested before the class, so a custom block takes its id
                // even if its class is rotatable.
                const int32_t extra = type == kCustomBlockType ? lookUp(in.customBlocks, i)
                                      : c == kRenderRotatable  ? lookUp(in.rotations, i)
                                                               : 0;
                uint8_t faces = 0;
                if (c == kRenderNever) continue;
                if (c == kRenderOpaque) {
                    // The band test must come first: at height 799 the block above lies outside
                    // the array, and the short circuit keeps it from being read. The bottom test
                    // guards height 0 in the same way.
                    if (z >= in.band.high || side(x, y, z + 1) != kRenderOpaque) faces |= kFaceTop;
                    if (z <= in.band.low || side(x, y, z - 1) != kRenderOpaque) faces |= kFaceBottom;
                    if (side(x - 1, y, z) != kRenderOpaque) faces |= kFaceMinusX;
                    if (side(x + 1, y, z) != kRenderOpaque) faces |= kFacePlusX;
                    if (side(x, y + 1, z) != kRenderOpaque) faces |= kFacePlusZ;
                    if (side(x, y - 1, z) != kRenderOpaque) faces |= kFaceMinusZ;
                    // An opaque block with every side covered can never be seen, so it gets no
                    // entry. Other listed classes keep theirs even with a mask of 0.
                    if (faces == 0) continue;
                } else if (c == kRenderCross) {
                    faces = kFaceCross;
                }
                // Entries arrive in x, y, height order, and the stable sorts below keep that order
                // between entries with equal keys.
                lists[static_cast<size_t>(z / 50)].push_back({x, y, z, type, faces, extra});
            }
    for (auto& list : lists) {
        // The less important key is sorted first. The second stable sort then ranks by extra and
        // keeps the type order among equal extras; swapping the two would make type the main key.
        std::stable_sort(list.begin(), list.end(),
                         [](const BlockEntry& a, const BlockEntry& b) { return a.type < b.type; });
        std::stable_sort(list.begin(), list.end(),
                         [](const BlockEntry& a, const BlockEntry& b) { return a.extra < b.extra; });
    }
    return lists;
}

TEST(Scan, MatchesTheBlockByBlockRuleOnMixedChunks) {
    // Every render class, custom blocks, negative rotations, odd bands, mixed neighbours.
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // The seeds are fixed, the standard defines the generator's output and no library
        // distribution is used, so a failing seed fails the same way on every platform.
        std::mt19937 random(seed);
        ScanFixture chunk;
        // Three of the nine entries are air, so about a third of the blocks are open space and
        // opaque blocks get many different masks.
        const uint8_t palette[] = {0,  1,  kEmptyBlockType, kEmptyBlockType, kEmptyBlockType, 9,
                                   15, 40, kCustomBlockType};
        chunk.classes[40] = 7;
        auto pick = [&] { return palette[random() % std::size(palette)]; };
        for (uint8_t& type : chunk.types) type = pick();
        for (auto& neighbour : chunk.neighbours)
            for (uint8_t& type : neighbour) type = pick();
        for (int n = 0; n < 300; ++n) {
            const int32_t i = static_cast<int32_t>(random() % kBlocksPerChunk);
            // Rotations from -4 to 4 land on blocks of any type; a value on a block that takes no
            // rotation must have no effect.
            chunk.rotations[i] = static_cast<int32_t>(random() % 9) - 4;
            chunk.customBlocks[i] = static_cast<int32_t>(random() % 5);
        }
        const int32_t low = static_cast<int32_t>(random() % 400);
        // `low` is at most 399 and at most 399 is added, so the top stays at or below 798, inside
        // the chunk. Seed 1 takes the full height to reach both ends.
        chunk.band = seed == 1 ? HeightBand{0, 799} : HeightBand{low, low + static_cast<int32_t>(random() % 400)};
        std::array<NeighbourEdge, 4> edges;
        // The reference reads the neighbours' full block arrays, while the scan sees only the edge
        // bits in its input, so agreement also confirms those bits.
        const LayerLists expected = ReferenceScan(
            chunk.Input(edges), {chunk.neighbours[0], chunk.neighbours[1], chunk.neighbours[2], chunk.neighbours[3]});
        const LayerLists scanned = chunk.Scan();
        for (size_t h = 0; h < kLayerCount; ++h) EXPECT_EQ(scanned[h], expected[h]) << h;
    }
}

// The generated world: what a loader lists (neighbours decoded only up to the
// band, buffers reused from chunk to chunk) equals the block-by-block rule over
// fully decoded chunk and neighbours.
TEST(LoadGeneratedChunk, MatchesTheBlockByBlockRule) {
    ChunkIdMap chunkIds;
    StartPosition start;
    testing::ReadStreamingWorld(chunkIds, start);
    ASSERT_GT(chunkIds.ids.size(), 10u);
    const Lz4Library lz4 = LoadLz4();
    ASSERT_TRUE(lz4.loaded());
    ChunkReader reader;
    reader.worldFolder = testing::StreamingWorldFolder();
    reader.database = OpenChunkDatabase(reader.worldFolder);
    const RenderClassTable classes = DemoRenderClasses();
    // Shared by all four chunks, so entries left over from an earlier chunk would show up as a
    // difference.
    LoaderBuffers buffers;

    // Inner chunks and edge chunks (whose missing neighbours read as type 0).
    for (const auto& [x, z] : std::vector<std::pair<int32_t, int32_t>>{{8, 8}, {-8, 24}, {56, 8}, {-56, -56}}) {
        SCOPED_TRACE(ChunkKeyText(x, z));
        const int32_t id = LookUpChunkId(chunkIds, x, z);
        ASSERT_GE(id, 0);
        const std::array<int32_t, 4> neighbourIds = NeighbourChunkIds(chunkIds, x, z);
        ASSERT_TRUE(LoadChunkLayers(reader, lz4, id, neighbourIds, classes, false, buffers, kNeverQuit));

        // Sized for the block types only. The tables are then found behind them, so the read has
        // to lengthen the vector.
        std::vector<uint8_t> payload = MakeEmptyPayload(kBlockTypeArrayEnd);
        ASSERT_TRUE(ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength).complete());
        const PayloadTables tables = LocatePayloadTables(payload);
        ASSERT_TRUE(tables.hasHeightRange);
        std::array<std::vector<uint8_t>, 4> neighbours;
        std::array<std::span<const uint8_t>, 4> neighbourTypes;
        ScanInput input;
        for (size_t n = 0; n < 4; ++n) {
            // Zeros remain where no record exists. The result of the read is left unchecked
            // because an edge chunk has neighbours with id -1.
            neighbours[n].assign(kBlockTypeArrayEnd, 0);
            ReadChunkRecord(reader, lz4, neighbourIds[n], neighbours[n], CapacityRule::StoredLength);
            // The view is taken after the read, because a read that resizes the vector would leave
            // an earlier view dangling.
            neighbourTypes[n] = std::span<const uint8_t>(neighbours[n]).subspan(kBlockTypeArrayOffset, kBlocksPerChunk);
        }
        // Kept as named locals because the input stores only their addresses.
        const BlockValues rotations = RotationsByIndex(tables.rotations);
        const BlockValues customBlocks = CustomBlocksByIndex(tables.customBlocks);
        input.types = std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, kBlocksPerChunk);
        input.band = BandOfHeightRange(tables.lowest, tables.highest);
        input.classes = &classes;
        input.rotations = &rotations;
        input.customBlocks = &customBlocks;
        const LayerLists expected = ReferenceScan(input, neighbourTypes);

        const std::vector<BlockEntry> loaded = Flatten(buffers.lists);
        EXPECT_FALSE(loaded.empty());
        for (size_t h = 0; h < kLayerCount; ++h) EXPECT_EQ(buffers.lists[h], expected[h]) << h;
        // The torches' rotations reached their entries.
        auto torch = [&classes](const BlockEntry& e) { return classes[e.type] == kRenderRotatable; };
        // Without a torch in the lists, the loop below would pass without checking anything.
        EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), torch));
        for (const BlockEntry& e : loaded) {
            if (!torch(e)) continue;
            // A torch without a stored rotation makes `at` throw and fails the case, instead of
            // passing quietly as 0.
            EXPECT_EQ(e.extra, rotations.at(LinearBlockIndex(e.x, e.y, e.z)));
        }
    }
}

TEST(LoadGeneratedChunk, EdgeFacingAMissingChunkIsHiddenWhileTypeZeroIsOpaque) {
    ChunkIdMap chunkIds;
    StartPosition start;
    testing::ReadStreamingWorld(chunkIds, start);
    const Lz4Library lz4 = LoadLz4();
    ChunkReader reader;
    reader.worldFolder = testing::StreamingWorldFolder();
    reader.database = OpenChunkDatabase(reader.worldFolder);
    // The +x neighbour of the world's last column does not exist.
    const int32_t id = LookUpChunkId(chunkIds, 56, 8);
    const std::array<int32_t, 4> neighbourIds = NeighbourChunkIds(chunkIds, 56, 8);
    ASSERT_EQ(neighbourIds[kPlusX], -1);

    // Counts the listed opaque blocks at x 31 and how many of them show their +x face. A block
    // covered on all sides is not in the lists, so it enters neither number.
    auto plusXFacesOnTheEdge = [&](const RenderClassTable& classes) {
        int faces = 0, cubes = 0;
        LoaderBuffers buffers;
        EXPECT_TRUE(LoadChunkLayers(reader, lz4, id, neighbourIds, classes, false, buffers, kNeverQuit));
        for (const BlockEntry& e : Flatten(buffers.lists)) {
            if (e.x != 31 || classes[e.type] != kRenderOpaque) continue;
            ++cubes;
            if (e.faces & kFacePlusX) ++faces;
        }
        return std::make_pair(faces, cubes);
    };
    RenderClassTable classes = DemoRenderClasses();
    // The missing chunk reads as type 0, which is opaque in this table, so it covers the whole
    // edge.
    EXPECT_EQ(plusXFacesOnTheEdge(classes).first, 0);
    // Class 1 is not opaque, so every opaque block on this edge now has an open +x side and must
    // be listed with that face.
    classes[0] = 1;
    const auto [faces, cubes] = plusXFacesOnTheEdge(classes);
    // Keeps the comparison below from passing as 0 == 0.
    EXPECT_GT(cubes, 0);
    EXPECT_EQ(faces, cubes);
}

}  // namespace
}  // namespace voxmire::world
