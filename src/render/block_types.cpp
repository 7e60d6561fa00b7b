/*
 * Resets the block-type table and spreads materials over the face templates; block types and
 * custom blocks share one layout rule, with a custom block's mode standing in as layout.
 */
#include "render/block_types.h"

namespace voxmire::render {

void ResetBlockTypes(BlockTypeTable& table) {
    for (int n = 0; n < kBlockTypeCount; ++n) {
        BlockType& type = table.types[static_cast<std::size_t>(n)];
        type = BlockType{};
        type.faceMaterials.fill(n);
        table.classes[static_cast<std::size_t>(n)] = kKindOpaque;
    }
}

TemplateMaterials LayoutMaterials(int layout, const FaceMaterials& m) {
    switch (layout) {
        case 0:
        case 1: return {m[0], m[0], m[0], m[0], m[0], m[0], std::nullopt};
        // m[1] is not read: {7, 8, 9, ...} puts 7 on top and bottom, 9 on the four sides.
        case 2: return {m[0], m[0], m[2], m[2], m[2], m[2], std::nullopt};
        case 3: return {m[0], m[1], m[2], m[2], m[2], m[2], std::nullopt};
        case 4: return {m[0], m[1], m[2], m[3], m[4], m[5], std::nullopt};
        case 5: return {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, m[0]};
        default: return {};
    }
}

TemplateMaterials BlockTypeMaterials(const BlockType& type) { return LayoutMaterials(type.layout, type.faceMaterials); }

TemplateMaterials CustomBlockMaterials(int mode, const FaceMaterials& materials) {
    // Without this check, modes 0 and 5 would match layouts of the shared rule.
    if (mode < 1 || mode > 4) return {};
    return LayoutMaterials(mode, materials);
}

}  // namespace voxmire::render
