/*
 * Lists the blocks of a schematic that a preview has to draw, and finds the world blocks that
 * pasting it would turn to air. One walk over the grid makes the list: a cell first updates a
 * running extra value from the merged tables, then is dropped if it is empty or fully covered.
 * See-through types count twice, as blocks drawn whole and as neighbours that leave a face
 * uncovered.
 */
#include "edit/schematic_preview.h"

#include <algorithm>
#include <array>

namespace voxmire::edit {

namespace {

constexpr std::array<uint8_t, 8> kSeeThroughTypes = {3, 5, 15, 16, 17, 36, 39, 63};

struct Neighbour {
    int dx, dz, dh;
    uint8_t face;
};
constexpr std::array<Neighbour, 6> kNeighbours = {{{1, 0, 0, world::kFacePlusX},
                                                   {-1, 0, 0, world::kFaceMinusX},
                                                   {0, 1, 0, world::kFacePlusZ},
                                                   {0, -1, 0, world::kFaceMinusZ},
                                                   {0, 0, 1, world::kFaceTop},
                                                   {0, 0, -1, world::kFaceBottom}}};

// A neighbour outside the box counts as see-through, so a block at the edge shows its outer faces:
// the block of a 1 x 1 x 1 schematic shows all six. The result is 0 only when all six neighbours
// are inside the box and opaque.
uint8_t VisibleFaces(const Schematic& s, int32_t x, int32_t z, int32_t h) {
    uint8_t faces = 0;
    for (const Neighbour& n : kNeighbours) {
        const int32_t nx = x + n.dx, nz = z + n.dz, nh = h + n.dh;
        const bool outside = nx < 0 || nx >= s.size.x || nz < 0 || nz >= s.size.z || nh < 0 || nh >= s.size.height;
        if (outside || SeeThroughInPreview(s.grid[s.Index(nx, nz, nh)])) faces |= n.face;
    }
    return faces;
}

}  // namespace

bool SeeThroughInPreview(uint8_t type) {
    return std::find(kSeeThroughTypes.begin(), kSeeThroughTypes.end(), type) != kSeeThroughTypes.end();
}

std::vector<PreviewBlock> SchematicPreviewList(const Schematic& schematic,
                                               const world::RenderClassTable& renderClasses) {
    // Both tables in one map; where both name a cell, the torch value wins.
    ExtraByCell extras = IndexExtras(schematic, schematic.customBlocks);
    for (const auto& [cell, value] : IndexExtras(schematic, schematic.torches)) extras[cell] = value;

    std::vector<PreviewBlock> blocks;
    int32_t extra = 0;
    for (int32_t x = 0; x < schematic.size.x; ++x)
        for (int32_t z = 0; z < schematic.size.z; ++z)
            for (int32_t h = 0; h < schematic.size.height; ++h) {
                const size_t cell = schematic.Index(x, z, h);
                const uint8_t type = schematic.grid[cell];
                // Comes before the empty and covered checks so that a buried block still passes
                // its value on: if a covered custom block has value 7, a following custom block
                // without an entry gets 7 too.
                if (type == world::kCustomBlockType || renderClasses[type] == world::kRenderRotatable)
                    if (const auto found = extras.find(static_cast<int64_t>(cell)); found != extras.end())
                        extra = found->second;
                if (type == world::kEmptyBlockType) continue;
                const uint8_t faces = SeeThroughInPreview(type) ? world::kFaceCross : VisibleFaces(schematic, x, z, h);
                if (faces != 0) blocks.push_back({x, z, h, type, faces, extra});
            }
    return blocks;
}

std::vector<BoxCell> CellsErasedByPaste(const Schematic& schematic, const Schematic& world) {
    std::vector<BoxCell> erased;
    // One index serves both grids, so their sizes must match; a mismatch gives an empty list, just
    // like a paste that erases nothing.
    if (world.size != schematic.size) return erased;
    for (int32_t x = 0; x < schematic.size.x; ++x)
        for (int32_t z = 0; z < schematic.size.z; ++z)
            for (int32_t height = 0; height < schematic.size.height; ++height) {
                const size_t cell = schematic.Index(x, z, height);
                if (schematic.grid[cell] == world::kEmptyBlockType && world.grid[cell] != world::kEmptyBlockType)
                    erased.push_back({x, z, height});
            }
    return erased;
}

}  // namespace voxmire::edit
