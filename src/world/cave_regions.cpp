#include "world/cave_regions.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <span>

#include "world/chunk_addressing.h"

namespace voxmire::world {

namespace {

constexpr int32_t kWidth = kChunkWidthBlocks;
constexpr int32_t kHeight = kChunkHeightBlocks;

size_t Row(int32_t z, int32_t y) { return static_cast<size_t>(z * kWidth + y); }

// The label of the cave, among the caves of one row, that holds the cell at x; `none` when no cave does.
uint16_t LabelInRow(std::span<const CaveRow> rowCaves, int32_t x, uint16_t none) {
    for (const CaveRow& cave : rowCaves)
        if ((cave.cells >> x) & 1u) return cave.label;
    return none;
}

// `bits` spread along the runs of `open` they lie in.
uint32_t Fill(uint32_t bits, uint32_t open) {
    bits &= open;
    if (open == ~0u) return bits != 0 ? ~0u : 0u;
    for (;;) {
        const uint32_t wider = bits | (((bits << 1) | (bits >> 1)) & open);
        if (wider == bits) return bits;
        bits = wider;
    }
}

// Spreads `mark` (rows of cells already filled, each row filled along its
// runs) through the rows of `open` from the rows queued, calling `touch` for
// every row that gains cells.
template <class Touch>
void Spread(std::vector<uint32_t>& mark, const std::vector<uint32_t>& open, std::vector<int32_t>& queue, Touch touch) {
    for (size_t next = 0; next < queue.size(); ++next) {
        const int32_t row = queue[next];
        const int32_t z = row / kWidth, y = row % kWidth;
        auto reach = [&](bool inside, int32_t to) {
            if (!inside) return;
            const auto at = static_cast<size_t>(to);
            const uint32_t gained = mark[static_cast<size_t>(row)] & open[at] & ~mark[at];
            if (gained == 0) return;
            mark[at] |= Fill(gained, open[at]);
            touch(to);
            queue.push_back(to);
        };
        reach(y > 0, row - 1);
        reach(y < kWidth - 1, row + 1);
        reach(z > 0, row - kWidth);
        reach(z < kHeight - 1, row + kWidth);
    }
}

void OpenRows(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t low, int32_t high,
              std::vector<uint32_t>& open) {
    open.assign(static_cast<size_t>(kWidth) * kHeight, ~0u);
    if (types.size() < static_cast<size_t>(kBlocksPerChunk)) return;
    for (int32_t z = std::max(low, 0); z <= std::min(high, kHeight - 1); ++z)
        for (int32_t y = 0; y < kWidth; ++y) {
            const uint8_t* blocks = types.data() + LinearBlockIndex(0, y, z);
            uint32_t bits = 0;
            for (int32_t x = 0; x < kWidth; ++x)
                bits |= static_cast<uint32_t>(classes[blocks[x]] != kRenderOpaque) << x;
            open[Row(z, y)] = bits;
        }
}

// The label of a side's cell at (z, k): k runs along the side.
size_t SideCell(int32_t z, int32_t k) { return static_cast<size_t>(z * kWidth + k); }

// Notes the cells of one row (height z, y) of a region on the sides they lie on.
void LabelSides(RegionScratch& s, int32_t z, int32_t y, uint32_t bits, uint16_t label) {
    if (bits & 1u) s.sideLabels[0][SideCell(z, y)] = label;
    if (bits & (1u << 31)) s.sideLabels[1][SideCell(z, y)] = label;
    if (y == kWidth - 1)
        for (uint32_t b = bits; b != 0; b &= b - 1) s.sideLabels[2][SideCell(z, std::countr_zero(b))] = label;
    if (y == 0)
        for (uint32_t b = bits; b != 0; b &= b - 1) s.sideLabels[3][SideCell(z, std::countr_zero(b))] = label;
}

// Takes the region holding the lowest cell of row `start` of `left` out of it,
// labelling its cells and its side cells.
void TakeRegion(RegionScratch& s, int32_t start, uint16_t label, std::vector<CaveRow>& caveRows) {
    std::vector<uint32_t>& left = s.left;
    std::vector<uint32_t>& region = s.region;
    const uint32_t seed = left[static_cast<size_t>(start)] & (0u - left[static_cast<size_t>(start)]);
    region[static_cast<size_t>(start)] = Fill(seed, left[static_cast<size_t>(start)]);
    s.queue.assign(1, start);
    Spread(region, left, s.queue, [](int32_t) {});
    for (const int32_t row : s.queue) {
        const uint32_t bits = region[static_cast<size_t>(row)];
        if (bits == 0) continue;
        LabelSides(s, row / kWidth, row % kWidth, bits, label);
        caveRows.push_back({static_cast<uint16_t>(row), label, bits});
        left[static_cast<size_t>(row)] &= ~bits;
        region[static_cast<size_t>(row)] = 0;
    }
}

std::vector<LabelRun> Runs(const std::vector<uint16_t>& labels) {
    std::vector<LabelRun> runs;
    for (const uint16_t label : labels) {
        if (runs.empty() || runs.back().label != label || runs.back().count == UINT16_MAX) runs.push_back({label, 0});
        ++runs.back().count;
    }
    return runs;
}

std::vector<OpenRowRun> OpenRowRuns(const std::vector<uint32_t>& open) {
    std::vector<OpenRowRun> runs;
    for (const uint32_t row : open) {
        if (runs.empty() || runs.back().open != row) runs.push_back({row, 0});
        ++runs.back().count;
    }
    return runs;
}

// Appends the faces of `entry` that look into cave regions to `sealed`, one
// entry per region; returns the face bits moved.
template <class RegionAt>
uint8_t MoveSealedFaces(const BlockEntry& entry, const RegionAt& regionAt, std::vector<SealedFaces>& sealed) {
    if ((entry.faces & kFaceCross) || entry.extra != 0) return 0;
    const int32_t x = entry.x, y = entry.y, z = entry.z;
    const std::array<std::pair<uint8_t, uint16_t>, 6> faces = {{{kFaceTop, regionAt(x, y, z + 1)},
                                                                {kFaceBottom, regionAt(x, y, z - 1)},
                                                                {kFaceMinusX, regionAt(x - 1, y, z)},
                                                                {kFacePlusX, regionAt(x + 1, y, z)},
                                                                {kFacePlusZ, regionAt(x, y + 1, z)},
                                                                {kFaceMinusZ, regionAt(x, y - 1, z)}}};
    uint8_t moved = 0;
    for (const auto& [bit, region] : faces) {
        if (!(entry.faces & bit) || region == 0 || (moved & bit)) continue;
        // Every face of the block toward this region goes to one entry.
        SealedFaces toRegion{
            region, entry.type, 0, static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint16_t>(z)};
        for (const auto& [otherBit, otherRegion] : faces)
            if ((entry.faces & otherBit) && otherRegion == region) toRegion.faces |= otherBit;
        moved |= toRegion.faces;
        sealed.push_back(toRegion);
    }
    return moved;
}

}  // namespace

CaveRegions FindCaveRegions(std::span<const uint8_t> types, const RenderClassTable& sealing, int32_t low, int32_t high,
                            RegionScratch& s) {
    CaveRegions regions;
    OpenRows(types, sealing, low, high, s.open);
    regions.openRows = OpenRowRuns(s.open);
    // Everything open that a path joins to the chunk's top.
    s.top.assign(s.open.size(), 0u);
    s.queue.clear();
    for (int32_t y = 0; y < kWidth; ++y) {
        const size_t row = Row(kHeight - 1, y);
        s.top[row] = s.open[row];
        if (s.top[row] != 0) s.queue.push_back(static_cast<int32_t>(row));
    }
    Spread(s.top, s.open, s.queue, [](int32_t) {});

    for (auto& labels : s.sideLabels) labels.assign(static_cast<size_t>(kWidth) * kHeight, kClosedCell);
    s.cave.resize(s.open.size());
    for (size_t r = 0; r < s.open.size(); ++r) {
        s.cave[r] = s.open[r] & ~s.top[r];
        if (s.top[r] != 0)
            LabelSides(s, static_cast<int32_t>(r) / kWidth, static_cast<int32_t>(r) % kWidth, s.top[r], kTopRegion);
    }
    s.left = s.cave;
    s.region.assign(s.open.size(), 0u);
    for (int32_t row = 0; row < static_cast<int32_t>(s.left.size()); ++row)
        while (s.left[static_cast<size_t>(row)] != 0) {
            const auto label = static_cast<uint16_t>(kFirstCaveRegion + regions.caveCount);
            TakeRegion(s, row, label, regions.caveRows);
            if (regions.caveCount < UINT16_MAX - kFirstCaveRegion) ++regions.caveCount;
        }
    for (size_t side = 0; side < kChunkSides; ++side) regions.sides[side] = Runs(s.sideLabels[side]);
    std::sort(regions.caveRows.begin(), regions.caveRows.end(),
              [](const CaveRow& a, const CaveRow& b) { return a.row < b.row; });
    // Where each row's cave rows begin, so that a cell's region is found without a label per block.
    s.caveRowStart.assign(s.open.size() + 1, 0);
    for (const CaveRow& cave : regions.caveRows) ++s.caveRowStart[cave.row + 1u];
    std::partial_sum(s.caveRowStart.begin(), s.caveRowStart.end(), s.caveRowStart.begin());
    return regions;
}

CaveRegions AllOpenRegions() {
    CaveRegions regions;
    for (auto& side : regions.sides) side.assign(1, {kTopRegion, static_cast<uint16_t>(kWidth * kHeight)});
    regions.openRows.push_back({~0u, static_cast<uint32_t>(kWidth * kHeight)});
    return regions;
}

uint16_t CellLabel(const CaveRegions& regions, int32_t x, int32_t y, int32_t z) {
    if (z < 0 || z >= kHeight) return kTopRegion;
    if (x < 0 || x >= kWidth || y < 0 || y >= kWidth) return kClosedCell;
    const uint32_t row = static_cast<uint32_t>(Row(z, y));
    uint32_t first = 0;
    for (const OpenRowRun& run : regions.openRows) {
        if (row < first + run.count) {
            if (!((run.open >> x) & 1u)) return kClosedCell;
            break;
        }
        first += run.count;
    }
    const auto [low, high] =
        std::equal_range(regions.caveRows.begin(), regions.caveRows.end(), CaveRow{.row = static_cast<uint16_t>(row)},
                         [](const CaveRow& a, const CaveRow& b) { return a.row < b.row; });
    return LabelInRow(std::span(low, high), x, kTopRegion);
}

void SplitSealedFaces(LayerLists& lists, const CaveRegions& regions, const RegionScratch& s,
                      std::vector<SealedFaces>& sealed) {
    sealed.clear();
    // The cave region a face at (x, y, z) looks into, 0 for none.
    auto regionAt = [&](int32_t x, int32_t y, int32_t z) -> uint16_t {
        if (x < 0 || x >= kWidth || y < 0 || y >= kWidth || z < 0 || z >= kHeight) return 0;
        const size_t row = Row(z, y);
        if (!((s.cave[row] >> x) & 1u)) return 0;
        const auto rowCaves =
            std::span(regions.caveRows).subspan(s.caveRowStart[row], s.caveRowStart[row + 1] - s.caveRowStart[row]);
        return LabelInRow(rowCaves, x, 0);
    };
    for (std::vector<BlockEntry>& list : lists) {
        size_t kept = 0;
        for (const BlockEntry& entry : list) {
            const uint8_t moved = MoveSealedFaces(entry, regionAt, sealed);
            // A cube whose faces all look into caves has nothing left to list.
            if (moved != 0 && moved == entry.faces) continue;
            list[kept] = entry;
            list[kept++].faces = static_cast<uint8_t>(entry.faces & ~moved);
        }
        list.resize(kept);
    }
    std::stable_sort(sealed.begin(), sealed.end(),
                     [](const SealedFaces& a, const SealedFaces& b) { return a.region < b.region; });
}

void ListSealedFaces(std::span<const SealedFaces> sealed, std::span<const uint8_t> shown, LayerLists& lists) {
    for (std::vector<BlockEntry>& list : lists) list.clear();
    for (const SealedFaces& faces : sealed) {
        const size_t region = static_cast<size_t>(faces.region - kFirstCaveRegion);
        if (region >= shown.size() || shown[region] == 0 || faces.z >= kHeight) continue;
        lists[faces.z / kLayerHeight].push_back({faces.x, faces.y, faces.z, faces.type, faces.faces, 0});
    }
}

}  // namespace voxmire::world
