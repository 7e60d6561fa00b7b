/*
 * Works out, for each section of a chunk, which pairs of its six sides are joined by one connected
 * region of open cells. LinksOfSection marks the open cells in the scratch, floods region after
 * region, and turns the sides a region touches into pair bits. SidePairBit fixes the bit numbers,
 * both for the links made here and for SidesLinked, which reads them.
 */
#include "world/section_links.h"

#include <algorithm>

#include "world/chunk_addressing.h"

namespace voxmire::world {

namespace {

constexpr int32_t kWidth = kChunkWidthBlocks;
constexpr int32_t kSectionCells = kWidth * kWidth * kLayerHeight;

// Links every pair of the sides in `touched`.
SectionLinks LinksAmong(unsigned touched) {
    SectionLinks links = 0;
    // A region touching just sides 0 and 2 sets bit SidePairBit(0, 2) = 1; one touching a single
    // side or none sets nothing.
    for (int a = 0; a < kSectionSides; ++a)
        for (int b = a + 1; b < kSectionSides; ++b)
            if ((touched >> a & 1u) && (touched >> b & 1u)) links |= static_cast<SectionLinks>(1u << SidePairBit(a, b));
    return links;
}

// The sides a cell at (x, y, h) of a section lies on.
unsigned SidesOf(int32_t x, int32_t y, int32_t h) {
    // A corner cell lies on three sides at once, an inner cell on none.
    return (h == kLayerHeight - 1 ? 1u << kSideAbove : 0u) | (h == 0 ? 1u << kSideBelow : 0u) |
           (x == 0 ? 1u << kSideMinusX : 0u) | (x == kWidth - 1 ? 1u << kSidePlusX : 0u) |
           (y == kWidth - 1 ? 1u << kSidePlusZ : 0u) | (y == 0 ? 1u << kSideMinusZ : 0u);
}

// Floods the open region of `start` (cell index x + 32·y + 1024·h), closing
// its cells; returns the sides it touches.
unsigned FloodRegion(int32_t start, SectionFloodScratch& scratch) {
    std::vector<uint8_t>& open = scratch.open;
    std::vector<int32_t>& stack = scratch.stack;
    unsigned touched = 0;
    stack.clear();
    stack.push_back(start);
    open[static_cast<size_t>(start)] = 0;
    while (!stack.empty()) {
        const int32_t i = stack.back();
        stack.pop_back();
        // For i = 1100 this gives x = 12, y = 34 % 32 = 2 and h = 1.
        const int32_t x = i % kWidth, y = i / kWidth % kWidth, h = i / (kWidth * kWidth);
        touched |= SidesOf(x, y, h);
        auto visit = [&](bool inside, int32_t next) {
            if (!inside || !open[static_cast<size_t>(next)]) return;
            // Closed when pushed, not when popped, so a cell enters the stack once at most.
            open[static_cast<size_t>(next)] = 0;
            stack.push_back(next);
        };
        visit(x > 0, i - 1);
        visit(x < kWidth - 1, i + 1);
        visit(y > 0, i - kWidth);
        visit(y < kWidth - 1, i + kWidth);
        visit(h > 0, i - kWidth * kWidth);
        visit(h < kLayerHeight - 1, i + kWidth * kWidth);
    }
    return touched;
}

SectionLinks LinksOfSection(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t section,
                            int32_t low, int32_t high, SectionFloodScratch& scratch) {
    const int32_t base = section * kLayerHeight;
    scratch.open.resize(kSectionCells);
    int32_t openCells = 0;
    for (int32_t i = 0; i < kSectionCells; ++i) {
        const int32_t z = base + i / (kWidth * kWidth);
        const size_t at = static_cast<size_t>(base) * kWidth * kWidth + static_cast<size_t>(i);
        // The bound test comes before types[at], so a short `types` reads as open instead of past
        // its end.
        const bool isOpen = z < low || z > high || at >= types.size() || classes[types[at]] != kRenderOpaque;
        scratch.open[static_cast<size_t>(i)] = isOpen;
        openCells += isOpen;
    }
    if (openCells == kSectionCells) return kAllSidesLinked;
    SectionLinks links = 0;
    // Links are gathered region by region, so sides touched by different regions alone stay
    // unlinked. The floods do not lower openCells; its test just skips a section without open
    // cells.
    for (int32_t i = 0; i < kSectionCells && openCells > 0 && links != kAllSidesLinked; ++i)
        if (scratch.open[static_cast<size_t>(i)]) links |= LinksAmong(FloodRegion(i, scratch));
    return links;
}

}  // namespace

int SidePairBit(int a, int b) {
    // Either order gives the same bit: (4, 2) is 2 · 9 / 2 + 1 = 10. Equal sides have no bit of
    // their own: (1, 1) would give 4, which belongs to (0, 5).
    const int low = std::min(a, b), high = std::max(a, b);
    // Pairs (0,1)…(0,5), (1,2)…(1,5), …, (4,5) numbered 0-14.
    return low * (2 * kSectionSides - low - 1) / 2 + (high - low - 1);
}

ChunkSectionLinks LinksOfSections(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t low,
                                  int32_t high, SectionFloodScratch& scratch) {
    ChunkSectionLinks links{};
    for (int32_t section = 0; section < kLayerCount; ++section)
        links[static_cast<size_t>(section)] = LinksOfSection(types, classes, section, low, high, scratch);
    return links;
}

}  // namespace voxmire::world
