#pragma once
// Which material goes on which face of a block: the block-type table filled
// from the block definitions, the class table the chunk loader reads, and the
// rule that spreads a type's six materials over the face templates.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "render/engine_numbers.h"

namespace voxmire::render {

// Block kinds (copied into the class table).
inline constexpr std::uint8_t kKindOpaque = 0;       // cube, faces hidden against opaque neighbours
inline constexpr std::uint8_t kKindSeeThrough = 1;   // see-through cube, not drawn
inline constexpr std::uint8_t kKindCross = 2;        // cross-shaped, always two-sided
inline constexpr std::uint8_t kKindOwnMesh = 3;      // drawn by its own mesh entity
inline constexpr std::uint8_t kKindInvisible = 100;  // skipped by the loader

inline constexpr int kBlockTypeCount = 256;
inline constexpr int kCustomBlockType = 66;  // takes its materials from the custom-block map

// Face order of the six materials: top, bottom, -X, +X, +Z, -Z.
using FaceMaterials = std::array<std::int32_t, 6>;

struct BlockType {
    std::string name;
    FaceMaterials faceMaterials{};
    std::int32_t meshEntity = 0;  // kind 3 only
    std::uint8_t layout = 0;
    std::uint8_t kind = kKindOpaque;
};

struct BlockTypeTable {
    std::array<BlockType, kBlockTypeCount> types;
    std::array<std::uint8_t, kBlockTypeCount> classes{};  // copy of each kind
};

// The start state before the definitions are read: every face of type n shows
// the placeholder material n, everything else cleared.
void ResetBlockTypes(BlockTypeTable& table);

// Material for each of the template entities kTopFaceEntity..kCrossEntity
// (index = entity - kTopFaceEntity); nullopt
// leaves that entity's material unchanged.
using TemplateMaterials = std::array<std::optional<std::int32_t>, 7>;

// Layouts 0-5 of the definition file; any other value changes nothing.
TemplateMaterials LayoutMaterials(int layout, const FaceMaterials& materials);
TemplateMaterials BlockTypeMaterials(const BlockType& type);
// Custom blocks carry a mode 1-4 read like layouts 1-4; other modes change nothing.
TemplateMaterials CustomBlockMaterials(int mode, const FaceMaterials& materials);

}  // namespace voxmire::render
