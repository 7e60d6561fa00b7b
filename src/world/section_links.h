#pragma once
// Which sides of a chunk section see each other through the section's open
// cells (every block that is not an opaque cube). The frame loop walks from
// the camera's section only through sides that link, so faces that only
// sealed air can see stay hidden until the camera is inside that air.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/block_entry.h"

namespace voxmire::world {

// Sides of a section, in the order of the face-mask bits.
enum SectionSide : int {
    kSideAbove = 0,
    kSideBelow = 1,
    kSideMinusX = 2,
    kSidePlusX = 3,
    kSidePlusZ = 4,
    kSideMinusZ = 5
};
inline constexpr int kSectionSides = 6;

inline constexpr int OppositeSide(int side) { return side ^ 1; }

// One bit per unordered pair of different sides: set when one open region
// of the section touches both.
using SectionLinks = std::uint16_t;
inline constexpr SectionLinks kAllSidesLinked = 0x7fff;

int SidePairBit(int a, int b);  // a != b
inline bool SidesLinked(SectionLinks links, int a, int b) { return a != b && ((links >> SidePairBit(a, b)) & 1u); }

using ChunkSectionLinks = std::array<SectionLinks, kLayerCount>;

// Memory one thread keeps for its flood fills.
struct SectionFloodScratch {
    std::vector<std::uint8_t> open;
    std::vector<std::int32_t> stack;
};

// The links of each of a chunk's sixteen sections from its block types (by
// LinearBlockIndex). Heights outside [low, high] have no faces listed and
// count as open, as does every block a render class other than opaque names.
ChunkSectionLinks LinksOfSections(std::span<const std::uint8_t> types, const RenderClassTable& classes,
                                  std::int32_t low, std::int32_t high, SectionFloodScratch& scratch);

}  // namespace voxmire::world
