/*
 * Finds the open cells of a chunk that no path of open cells joins to its surface, and moves the
 * block faces that look into them to separate entries. Cells are bits, one 32-bit word per row
 * along x, so a flood moves whole runs at a time. FindSealedPockets floods inward from the
 * surface, takes what stays dry as sealed, then floods again from one sealed cell at a time to get
 * the pockets' boxes. SplitSealedFaces reads the sealed rows from the same scratch, so it must run
 * before another chunk's search overwrites them.
 */
#include "world/sealed_pockets.h"

#include <algorithm>
#include <bit>

#include "world/chunk_addressing.h"

namespace voxmire::world {

namespace {

constexpr int32_t kWidth = kChunkWidthBlocks;
constexpr int32_t kHeight = kChunkHeightBlocks;
constexpr uint32_t kEdgeBits = 1u | (1u << 31);

// Neighbours in y are 1 row apart and neighbours in height kWidth rows apart: z = 2, y = 5 is row
// 2 · 32 + 5 = 69, and 69 / 32 and 69 % 32 give them back.
size_t Row(int32_t z, int32_t y) { return static_cast<size_t>(z * kWidth + y); }

// `bits` spread along the runs of `open` they lie in.
uint32_t Fill(uint32_t bits, uint32_t open) {
    bits &= open;
    if (open == ~0u) return bits != 0 ? ~0u : 0u;
    for (;;) {
        // Widens by one cell both ways and stops at closed cells: bits 0b10 in open 0b1110110
        // become 0b110, and the next pass adds nothing since bit 3 is closed.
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
    // Goes by index, since push_back may move the queue's memory. A row is queued again when it
    // gains a further run; marks are only ever added, so the loop ends.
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
    // Rows outside the range stay open, and so does the whole chunk when `types` is too short,
    // which then yields no pockets.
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

// The box of the pocket holding the lowest cell of row `start` of `left`, its cells taken out of `left`.
PocketBox TakePocket(PocketScratch& s, int32_t start) {
    std::vector<uint32_t>& left = s.left;
    std::vector<uint32_t>& pocket = s.reached;
    // Keeps the lowest set bit: 0b10100 gives 0b00100. The row must not be empty.
    const uint32_t seed = left[static_cast<size_t>(start)] & (0u - left[static_cast<size_t>(start)]);
    // Starts inside out, so the first row with cells sets each bound.
    PocketBox box{{kWidth, kWidth, kHeight}, {-1, -1, -1}};
    auto grow = [&](int32_t row) {
        const uint32_t bits = pocket[static_cast<size_t>(row)] & left[static_cast<size_t>(row)];
        if (bits == 0) return;
        const int32_t z = row / kWidth, y = row % kWidth;
        // For bits 0b1100000 the lowest x is 5 and the highest is 31 - 25 = 6.
        box.low = {std::min<int16_t>(box.low[0], static_cast<int16_t>(std::countr_zero(bits))),
                   std::min<int16_t>(box.low[1], static_cast<int16_t>(y)),
                   std::min<int16_t>(box.low[2], static_cast<int16_t>(z))};
        box.high = {std::max<int16_t>(box.high[0], static_cast<int16_t>(31 - std::countl_zero(bits))),
                    std::max<int16_t>(box.high[1], static_cast<int16_t>(y)),
                    std::max<int16_t>(box.high[2], static_cast<int16_t>(z))};
    };
    pocket[static_cast<size_t>(start)] = Fill(seed, left[static_cast<size_t>(start)]);
    s.queue.assign(1, start);
    // Spread reports just the rows it adds cells to, so the first row is counted here.
    grow(start);
    // Spread takes `grow` by value, but it captures by reference, so the copy widens this same
    // box.
    Spread(pocket, left, s.queue, grow);
    // The queue names every row of the pocket, some more than once; a repeat finds the pocket row
    // already zero and changes nothing. Zeroing leaves `reached` blank for the next pocket without
    // clearing the whole chunk.
    for (const int32_t row : s.queue) {
        left[static_cast<size_t>(row)] &= ~pocket[static_cast<size_t>(row)];
        pocket[static_cast<size_t>(row)] = 0;
    }
    return box;
}

PocketBox Union(const PocketBox& a, const PocketBox& b) {
    PocketBox u;
    for (size_t i = 0; i < 3; ++i) {
        u.low[i] = std::min(a.low[i], b.low[i]);
        u.high[i] = std::max(a.high[i], b.high[i]);
    }
    return u;
}

}  // namespace

std::vector<PocketBox> FindSealedPockets(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t low,
                                         int32_t high, PocketScratch& s) {
    OpenRows(types, classes, low, high, s.open);
    // Everything open that a path joins to the chunk's sides, top or bottom.
    s.reached.assign(s.open.size(), 0u);
    s.queue.clear();
    for (int32_t z = 0; z < kHeight; ++z)
        for (int32_t y = 0; y < kWidth; ++y) {
            // In a border row every cell lies on the chunk's surface; in an inner row just x = 0
            // and x = 31 do.
            const bool border = z == 0 || z == kHeight - 1 || y == 0 || y == kWidth - 1;
            const uint32_t seed = s.open[Row(z, y)] & (border ? ~0u : kEdgeBits);
            if (seed == 0) continue;
            s.reached[Row(z, y)] = Fill(seed, s.open[Row(z, y)]);
            s.queue.push_back(static_cast<int32_t>(Row(z, y)));
        }
    Spread(s.reached, s.open, s.queue, [](int32_t) {});

    s.sealed.resize(s.open.size());
    bool any = false;
    for (size_t r = 0; r < s.open.size(); ++r) {
        s.sealed[r] = s.open[r] & ~s.reached[r];
        any |= s.sealed[r] != 0;
    }
    std::vector<PocketBox> boxes;
    if (!any) return boxes;
    // A copy, because TakePocket uses up its cells while `sealed` must stay whole for
    // SplitSealedFaces.
    s.left = s.sealed;
    std::fill(s.reached.begin(), s.reached.end(), 0u);  // from here on the cells of the pocket being taken
    // A row can hold cells of several pockets, so it is repeated until empty; every call takes at
    // least the seed cell.
    for (int32_t row = 0; row < static_cast<int32_t>(s.left.size()); ++row)
        while (s.left[static_cast<size_t>(row)] != 0) {
            const PocketBox box = TakePocket(s, row);
            // With 70 pockets the last box ends up around pockets 64 to 70, and may include cells
            // of none of them.
            if (boxes.size() < kMaxPocketBoxes) boxes.push_back(box);
            else boxes.back() = Union(boxes.back(), box);
        }
    return boxes;
}

void SplitSealedFaces(LayerLists& lists, const PocketScratch& s) {
    auto sealedAt = [&s](int32_t x, int32_t y, int32_t z) {
        // Cells beyond the chunk count as not sealed, so faces on its surface stay in their normal
        // entry.
        if (x < 0 || x >= kWidth || y < 0 || y >= kWidth || z < 0 || z >= kHeight) return false;
        return ((s.sealed[Row(z, y)] >> x) & 1u) != 0;
    };
    for (std::vector<BlockEntry>& list : lists) {
        // Taken before the loop, so that entries appended below are not examined again.
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i) {
            const BlockEntry entry = list[i];
            if (entry.faces & kFaceCross) continue;
            const int32_t x = entry.x, y = entry.y, z = entry.z;
            // A block's y runs along scene z, hence y + 1 for kFacePlusZ. The mask with
            // entry.faces keeps unlisted faces from being added.
            const auto sealed = static_cast<uint8_t>(
                entry.faces & ((sealedAt(x, y, z + 1) ? kFaceTop : 0) | (sealedAt(x, y, z - 1) ? kFaceBottom : 0) |
                               (sealedAt(x - 1, y, z) ? kFaceMinusX : 0) | (sealedAt(x + 1, y, z) ? kFacePlusX : 0) |
                               (sealedAt(x, y + 1, z) ? kFacePlusZ : 0) | (sealedAt(x, y - 1, z) ? kFaceMinusZ : 0)));
            if (sealed == 0) continue;
            list[i].faces = static_cast<uint8_t>(entry.faces & ~sealed);
            BlockEntry moved = entry;
            moved.faces = static_cast<uint8_t>(sealed | kFaceSealed);
            list.push_back(moved);
        }
    }
}

bool NearPocket(const PocketBox& box, int32_t x, int32_t y, int32_t z) {
    const std::array<int32_t, 3> at{x, y, z};
    // Leaves a margin of one cell: a box from 5 to 7 accepts 4 to 8, and all three axes must pass.
    for (size_t i = 0; i < 3; ++i)
        if (at[i] < box.low[i] - 1 || at[i] > box.high[i] + 1) return false;
    return true;
}

}  // namespace voxmire::world
