#include "world/loader_slots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace voxmire::world {

namespace {

constexpr int32_t kTopHeight = kChunkHeightBlocks - 1;

struct SpiralOffset {
    int32_t x = 0;
    int32_t z = 0;
};

SpiralOffset Spiral(int64_t n) {
    // k = ceil((sqrt(n) - 1) / 2), in integers: the smallest ring whose square (2k + 1)² reaches n.
    int64_t k = 0;
    while ((2 * k + 1) * (2 * k + 1) < n) ++k;
    int64_t m = (2 * k + 1) * (2 * k + 1);
    const int64_t t = 2 * k;
    if (n >= m - t) return {static_cast<int32_t>(k - (m - n)), static_cast<int32_t>(-k)};
    m -= t;
    if (n >= m - t) return {static_cast<int32_t>(-k), static_cast<int32_t>(-k + (m - n))};
    m -= t;
    if (n >= m - t) return {static_cast<int32_t>(-k + (m - n)), static_cast<int32_t>(k)};
    return {static_cast<int32_t>(k), static_cast<int32_t>(k - (m - n - t))};
}

// Stable by extra. Only the few entries that carry one are sorted (a stable
// sort of the whole layer cost an eighth of the scan); the others keep their
// order, between the negative and the positive ones.
void OrderByExtra(std::vector<BlockEntry>& list, std::vector<BlockEntry>& withExtra) {
    withExtra.clear();
    size_t kept = 0;
    for (const BlockEntry& entry : list) {
        if (entry.extra != 0) withExtra.push_back(entry);
        else list[kept++] = entry;
    }
    std::stable_sort(withExtra.begin(), withExtra.end(),
                     [](const BlockEntry& a, const BlockEntry& b) { return a.extra < b.extra; });
    const auto negative =
        std::partition_point(withExtra.begin(), withExtra.end(), [](const BlockEntry& e) { return e.extra < 0; });
    const auto below = negative - withExtra.begin();
    const auto zeros = static_cast<std::ptrdiff_t>(kept);
    std::move_backward(list.begin(), list.begin() + zeros, list.begin() + below + zeros);
    std::copy(withExtra.begin(), negative, list.begin());
    std::copy(negative, withExtra.end(), list.begin() + below + zeros);
}

// Orders one layer's entries, found height by height, by extra, then type,
// then the scan order x, y, height: grouping by extra and type lets the
// builder change materials rarely. Two stable counting passes (column, then
// type) over `found` into `list`; extra is sorted only when a block carries one.
void SortLayer(std::span<const BlockEntry> found, std::span<BlockEntry> scratch, std::vector<BlockEntry>& list,
               std::vector<BlockEntry>& withExtra) {
    constexpr size_t kColumns = kChunkWidthBlocks * kChunkWidthBlocks;
    std::array<uint32_t, kColumns + 1> starts{};
    auto column = [](const BlockEntry& e) { return static_cast<size_t>(e.x * kChunkWidthBlocks + e.y); };
    for (const BlockEntry& entry : found) ++starts[column(entry) + 1];
    for (size_t c = 1; c <= kColumns; ++c) starts[c] += starts[c - 1];
    for (const BlockEntry& entry : found) scratch[starts[column(entry)]++] = entry;

    std::array<uint32_t, 257> typeStarts{};
    for (const BlockEntry& entry : scratch) ++typeStarts[entry.type + 1u];
    for (size_t t = 1; t <= 256; ++t) typeStarts[t] += typeStarts[t - 1];
    list.resize(found.size());
    bool extras = false;
    for (const BlockEntry& entry : scratch) {
        list[typeStarts[entry.type]++] = entry;
        extras |= entry.extra != 0;
    }
    if (extras) OrderByExtra(list, withExtra);
}

BlockValues ValuesByIndex(auto const& entries, auto value) {
    BlockValues values;
    for (const auto& entry : entries) {
        // Entries outside the chunk name no block (their index would alias another one).
        if (entry.x < 0 || entry.x >= kChunkWidthBlocks || entry.y < 0 || entry.y >= kChunkWidthBlocks || entry.z < 0 ||
            entry.z >= kChunkHeightBlocks)
            continue;
        values[LinearBlockIndex(entry.x, entry.y, entry.z)] = value(entry);
    }
    return values;
}

int32_t ValueAt(const BlockValues* values, int32_t index) {
    if (values == nullptr) return 0;
    const auto found = values->find(index);
    return found == values->end() ? 0 : found->second;
}

// The chunk's record, read as if over a buffer pre-filled as an unreadable
// chunk reads: header 0, every block type empty. Nearly every record decodes
// whole over whatever the buffer held, so the fill (1.6 MB a chunk) is made,
// and the record read again over it, only for one that does not.
ChunkReadResult ReadOwnRecord(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                              std::vector<uint8_t>& payload) {
    ChunkReadResult read = ReadChunkRecord(reader, lz4, chunkId, payload, CapacityRule::StoredLength);
    if (read.complete()) return read;
    payload.resize(kBlockTypeArrayEnd);
    std::fill(payload.begin(), payload.begin() + kBlockTypeArrayOffset, 0);
    std::fill(payload.begin() + kBlockTypeArrayOffset, payload.end(), kEmptyBlockType);
    if (read.read()) read = ReadChunkRecord(reader, lz4, chunkId, payload, CapacityRule::StoredLength);
    return read;
}

// A neighbour's first `bytes` payload bytes, read as if over zeros (a neighbour
// that cannot be read is type 0 throughout); zeroed, and read again over the
// zeros, only when its record does not fill them all.
// True when the database was too busy to give it.
bool ReadNeighbourTypes(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId, size_t bytes,
                        std::vector<uint8_t>& neighbour) {
    neighbour.resize(bytes);
    ChunkReadResult read;
    if (bytes > kBlockTypeArrayOffset)
        read = ReadChunkRecord(reader, lz4, chunkId, neighbour, CapacityRule::FixedCapacity);
    if (read.decoded == static_cast<int>(bytes)) return false;
    std::fill(neighbour.begin(), neighbour.end(), 0);
    if (read.read()) read = ReadChunkRecord(reader, lz4, chunkId, neighbour, CapacityRule::FixedCapacity);
    return read.busy;
}

}  // namespace

int32_t SpiralOffsetX(int64_t n) { return Spiral(n).x; }
int32_t SpiralOffsetZ(int64_t n) { return Spiral(n).z; }

int32_t CameraChunkCorner(float position) {
    return 16 * static_cast<int32_t>(std::ceil(static_cast<double>(position) / 16.0)) - 8;
}

HeightBand DefaultHeightBand(bool narrowRenderHeight) {
    return narrowRenderHeight ? HeightBand{100, 249} : HeightBand{0, kTopHeight};
}

HeightBand BandOfHeightRange(uint16_t lowest, uint16_t highest) {
    // A highest beyond the chunk would send the scan past the block-type array.
    return {lowest == 0 ? 0 : lowest - 1, std::min<int32_t>(highest, kTopHeight)};
}

BlockValues RotationsByIndex(const std::vector<RotationEntry>& entries) {
    return ValuesByIndex(entries, [](const RotationEntry& entry) { return entry.rotation; });
}

BlockValues CustomBlocksByIndex(const std::vector<CustomBlockEntry>& entries) {
    return ValuesByIndex(entries, [](const CustomBlockEntry& entry) { return entry.customBlockId; });
}

void ReadNeighbourEdge(Neighbour side, std::span<const uint8_t> types, const RenderClassTable& classes, int32_t top,
                       NeighbourEdge& edge) {
    edge.fill(0);
    // The neighbour's blocks facing this chunk: its last column across -X, its
    // first across +X, its first row across +Z, its last across -Z.
    const bool column = side == kMinusX || side == kPlusX;
    const int32_t at = side == kMinusX || side == kMinusZ ? kChunkWidthBlocks - 1 : 0;
    const auto heightsRead = static_cast<int32_t>(types.size() / (kChunkWidthBlocks * kChunkWidthBlocks));
    const int32_t last = std::min({top, kTopHeight, heightsRead - 1});
    for (int32_t z = 0; z <= last; ++z) {
        uint32_t bits = 0;
        for (int32_t k = 0; k < kChunkWidthBlocks; ++k) {
            const int32_t i = column ? LinearBlockIndex(at, k, z) : LinearBlockIndex(k, at, z);
            bits |= static_cast<uint32_t>(classes[types[static_cast<size_t>(i)]] == kRenderOpaque) << k;
        }
        edge[static_cast<size_t>(z)] = bits;
    }
}

bool ScanChunk(const ScanInput& input, LoaderBuffers& buffers, const std::function<bool()>& quit) {
    LayerLists& lists = buffers.lists;
    for (std::vector<BlockEntry>& list : lists) list.clear();
    const int32_t low = std::max(input.band.low, 0);
    const int32_t high = std::min(input.band.high, kTopHeight);
    if (low > high) return true;
    const RenderClassTable& classes = *input.classes;
    const uint8_t* types = input.types.data();

    // One bit per block of a row of 32 along x: opaque (class 0), and always
    // listed (any class but 0 and 100). Rows one above and below the band are
    // needed for the top and bottom faces.
    const int32_t first = std::max(low - 1, 0);
    const int32_t last = std::min(high + 1, kTopHeight);
    auto row = [&](int32_t z, int32_t y) { return static_cast<size_t>((z - first) * kChunkWidthBlocks + y); };
    std::vector<uint32_t>& opaque = buffers.opaqueRows;
    std::vector<uint32_t>& listed = buffers.listedRows;
    opaque.resize(row(last, 0) + kChunkWidthBlocks);  // every row is written below
    listed.resize(opaque.size());
    std::array<uint32_t, 256> opaqueBit{}, listedBit{};
    std::array<uint8_t, 256> bits{};  // bit 0 opaque, bit 1 listed
    for (size_t type = 0; type < 256; ++type) {
        opaqueBit[type] = classes[type] == kRenderOpaque;
        listedBit[type] = classes[type] != kRenderOpaque && classes[type] != kRenderNever;
        bits[type] = static_cast<uint8_t>(opaqueBit[type] | listedBit[type] << 1);
    }
    for (int32_t z = first; z <= last; ++z) {
        for (int32_t y = 0; y < kChunkWidthBlocks; ++y) {
            const uint8_t* blocks = types + LinearBlockIndex(0, y, z);
            // Most rows are one type throughout (solid ground, open air).
            uint64_t words[4];
            std::memcpy(words, blocks, sizeof(words));
            const uint64_t same = 0x0101'0101'0101'0101ull * blocks[0];
            if (words[0] == same && words[1] == same && words[2] == same && words[3] == same) {
                opaque[row(z, y)] = 0u - opaqueBit[blocks[0]];
                listed[row(z, y)] = 0u - listedBit[blocks[0]];
                continue;
            }
            uint32_t o = 0, l = 0;
            for (int32_t w = 0; w < 4; ++w) {
                const uint8_t* eight = blocks + 8 * w;
                if (words[w] == 0x0101'0101'0101'0101ull * eight[0]) {
                    o |= (0u - opaqueBit[eight[0]]) & (0xFFu << (8 * w));
                    l |= (0u - listedBit[eight[0]]) & (0xFFu << (8 * w));
                    continue;
                }
                for (int32_t x = 8 * w; x < 8 * w + 8; ++x) {
                    const uint32_t b = bits[blocks[x]];
                    o |= (b & 1u) << x;
                    l |= (b >> 1) << x;
                }
            }
            opaque[row(z, y)] = o;
            listed[row(z, y)] = l;
        }
    }
    auto extraOf = [&](uint8_t type, int32_t index) {
        if (type == kCustomBlockType) return ValueAt(input.customBlocks, index);
        if (classes[type] == kRenderRotatable) return ValueAt(input.rotations, index);
        return 0;
    };

    // Everything found, height by height: each layer is one stretch of it.
    std::vector<BlockEntry>& found = buffers.found;
    found.clear();
    for (int32_t z = low; z <= high; ++z) {
        if (quit()) return false;
        const uint32_t minusXColumn = (*input.neighbours[kMinusX])[static_cast<size_t>(z)];
        const uint32_t plusXColumn = (*input.neighbours[kPlusX])[static_cast<size_t>(z)];
        const uint32_t plusZRow = (*input.neighbours[kPlusZ])[static_cast<size_t>(z)];
        const uint32_t minusZRow = (*input.neighbours[kMinusZ])[static_cast<size_t>(z)];
        for (int32_t y = 0; y < kChunkWidthBlocks; ++y) {
            const uint32_t cubes = opaque[row(z, y)];
            if (cubes != 0) {
                // Bit x of each mask: the block on that side of block x is opaque.
                // The band's top and bottom always show.
                const uint32_t above = z < high ? opaque[row(z + 1, y)] : 0;
                const uint32_t below = z > low ? opaque[row(z - 1, y)] : 0;
                const uint32_t minusX = (cubes << 1) | ((minusXColumn >> y) & 1u);
                const uint32_t plusX = (cubes >> 1) | (((plusXColumn >> y) & 1u) << 31);
                const uint32_t plusZ = y < 31 ? opaque[row(z, y + 1)] : plusZRow;
                const uint32_t minusZ = y > 0 ? opaque[row(z, y - 1)] : minusZRow;
                for (uint32_t shown = cubes & ~(above & below & minusX & plusX & plusZ & minusZ); shown != 0;
                     shown &= shown - 1) {
                    const int32_t x = std::countr_zero(shown);
                    auto open = [x](uint32_t mask, uint8_t bit) { return ((mask >> x) & 1u) ? 0 : bit; };
                    const uint8_t faces = open(above, kFaceTop) | open(below, kFaceBottom) | open(minusX, kFaceMinusX) |
                                          open(plusX, kFacePlusX) | open(plusZ, kFacePlusZ) | open(minusZ, kFaceMinusZ);
                    const int32_t i = LinearBlockIndex(x, y, z);
                    found.push_back({x, y, z, types[i], faces, extraOf(types[i], i)});
                }
            }
            for (uint32_t others = listed[row(z, y)]; others != 0; others &= others - 1) {
                const int32_t x = std::countr_zero(others);
                const int32_t i = LinearBlockIndex(x, y, z);
                const uint8_t faces = classes[types[i]] == kRenderCross ? kFaceCross : 0;
                found.push_back({x, y, z, types[i], faces, extraOf(types[i], i)});
            }
        }
    }

    std::vector<BlockEntry>& scratch = buffers.scratch;
    scratch.resize(found.size());
    auto layerStart = [&](size_t h) {
        return static_cast<size_t>(
            std::partition_point(found.begin(), found.end(),
                                 [h](const BlockEntry& e) { return static_cast<size_t>(e.z / kLayerHeight) < h; }) -
            found.begin());
    };
    for (size_t h = 0; h < kLayerCount; ++h) {
        const size_t begin = layerStart(h), count = layerStart(h + 1) - begin;
        if (count == 0) continue;
        SortLayer(std::span<const BlockEntry>(found).subspan(begin, count), std::span(scratch).subspan(begin, count),
                  lists[h], buffers.withExtra);
    }
    return true;
}

std::optional<LayerLists> ScanChunk(const ScanInput& input, const std::function<bool()>& quit) {
    LoaderBuffers buffers;
    if (!ScanChunk(input, buffers, quit)) return std::nullopt;
    return std::move(buffers.lists);
}

std::array<int32_t, 4> NeighbourChunkIds(const ChunkIdMap& chunkIds, int32_t cornerX, int32_t cornerZ) {
    std::array<std::pair<int32_t, int32_t>, 4> corners;
    corners[kMinusX] = {cornerX - kChunkSpanMetres, cornerZ};
    corners[kPlusX] = {cornerX + kChunkSpanMetres, cornerZ};
    corners[kPlusZ] = {cornerX, cornerZ + kChunkSpanMetres};
    corners[kMinusZ] = {cornerX, cornerZ - kChunkSpanMetres};
    std::array<int32_t, 4> ids{};
    chunkIds.WithIds([&](const auto& map) {
        for (size_t n = 0; n < ids.size(); ++n) {
            const auto found = map.find(ChunkKeyText(corners[n].first, corners[n].second));
            ids[n] = found == map.end() ? -1 : found->second;
        }
    });
    return ids;
}

bool LoadChunkLayers(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                     const std::array<int32_t, 4>& neighbourIds, const RenderClassTable& classes,
                     bool narrowRenderHeight, LoaderBuffers& buffers, const std::function<bool()>& quit,
                     const RenderClassTable* sealing) {
    std::vector<uint8_t>& payload = buffers.payload;
    // Unread, the chunk is all empty blocks: nothing to list while those are never drawn
    // (positions beyond the world's edge are many at long view distances).
    const ChunkReadResult read = ReadOwnRecord(reader, lz4, chunkId, payload);
    buffers.unreadable = read.problem;
    buffers.busy = read.busy;
    if (!read.read() && classes[kEmptyBlockType] == kRenderNever) {
        for (std::vector<BlockEntry>& list : buffers.lists) list.clear();
        buffers.mesh.caveRegions = AllOpenRegions();
        buffers.mesh.sealedFaces.clear();
        return !quit();
    }
    // A record shorter than the block-type array: the rest stays empty, as pre-filled.
    if (payload.size() < kBlockTypeArrayEnd) payload.resize(kBlockTypeArrayEnd, kEmptyBlockType);

    HeightBand band = DefaultHeightBand(narrowRenderHeight);
    const PayloadTables tables = LocatePayloadTables(payload);
    if (tables.hasHeightRange) band = BandOfHeightRange(tables.lowest, tables.highest);
    const BlockValues rotations = RotationsByIndex(tables.rotations);
    const BlockValues customBlocks = CustomBlocksByIndex(tables.customBlocks);

    // Neighbours are consulted only at the band's heights: decode no further than its top layer.
    const size_t neighbourBytes = band.high < band.low ? 0 : static_cast<size_t>(LinearBlockIndex(0, 0, band.high + 1));
    ScanInput input;
    std::vector<uint8_t>& neighbour = buffers.neighbour;
    for (size_t n = 0; n < buffers.edges.size(); ++n) {
        buffers.busy |=
            ReadNeighbourTypes(reader, lz4, neighbourIds[n], kBlockTypeArrayOffset + neighbourBytes, neighbour);
        if (quit()) return false;
        ReadNeighbourEdge(static_cast<Neighbour>(n), std::span<const uint8_t>(neighbour).subspan(kBlockTypeArrayOffset),
                          classes, band.high, buffers.edges[n]);
        input.neighbours[n] = &buffers.edges[n];
    }
    input.types = std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, kBlocksPerChunk);
    input.band = band;
    input.classes = &classes;
    input.rotations = &rotations;
    input.customBlocks = &customBlocks;
    if (!ScanChunk(input, buffers, quit)) return false;
    buffers.mesh.sealedFaces.clear();
    if (!sealing) {
        buffers.mesh.caveRegions = AllOpenRegions();
        return true;
    }
    buffers.mesh.caveRegions = FindCaveRegions(input.types, *sealing, band.low, band.high, buffers.regions);
    SplitSealedFaces(buffers.lists, buffers.mesh.caveRegions, buffers.regions, buffers.mesh.sealedFaces);
    return true;
}
}  // namespace voxmire::world
