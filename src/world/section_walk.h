#pragma once
// The sections of the loaded chunks that the camera can see into: a walk
// from the camera's section through neighbouring sections, each step going
// away from the camera's section and leaving a section only through a side
// that the side it came in by links to (world/section_links.h). Every line
// of sight runs that way, so a section the walk does not reach shows nothing
// the camera can see. Positions that are not loaded count as open throughout.

#include <cstdint>
#include <span>
#include <vector>

#include "world/section_links.h"

namespace voxmire::world {

// A loaded chunk: the centre of its corner block in scene units (as the
// chunk builder places it) and its sections' links.
struct SectionColumn {
    float cornerX = 0;
    float cornerZ = 0;
    ChunkSectionLinks links{};
};

inline constexpr std::uint16_t kEverySection = 0xffff;

// Memory the walk keeps from frame to frame.
struct SectionWalkScratch {
    std::vector<SectionLinks> links;
    std::vector<std::uint8_t> entered;
    std::vector<std::int32_t> queue;
};

// Per column, in the order given, a mask of its sections (bit s: section s)
// that the walk reaches. Every section counts as reached when the camera is
// above or below the world's heights, or when the loaded chunks lie too far
// apart for one walk.
std::vector<std::uint16_t> ReachedSections(std::span<const SectionColumn> columns, float cameraX, float cameraHeight,
                                           float cameraZ, SectionWalkScratch& scratch);

}  // namespace voxmire::world
