#pragma once
// The blocks of a schematic that can be seen, as the placement preview draws
// them: see-through blocks whole, every other block by its uncovered faces.

#include <cstdint>
#include <vector>

#include "edit/schematic_format.h"
#include "world/chunk_payload.h"
#include "world/streaming_state.h"

namespace voxmire::edit {

struct PreviewBlock {
    int32_t x = 0, z = 0, height = 0;  // cell indices in the schematic
    uint8_t type = 0;
    uint8_t faces = 0;  // face mask bits, or kFaceCross for a see-through block drawn whole
    int32_t extra = 0;  // custom block id, or rotation
    bool operator==(const PreviewBlock&) const = default;
};

// Block types the preview sees through: empty, foliage, torches and glass-like blocks.
bool SeeThroughInPreview(uint8_t type);

// x outermost, then z, then height. A custom block or rotatable block takes
// its extra value from the schematic's tables; the value carries on to later
// blocks until the next one that has an entry.
std::vector<PreviewBlock> SchematicPreviewList(const Schematic& schematic,
                                               const world::RenderClassTable& renderClasses);

// A cell of a schematic's box, by its indices from the box's first block.
struct BoxCell {
    int32_t x = 0, z = 0, height = 0;
    bool operator==(const BoxCell&) const = default;
};

// The cells where pasting `schematic` over every cell replaces a block of the
// world with air: the schematic holds air there and `world` (the same box as
// the world holds it now) does not. x outermost, then z, then height.
std::vector<BoxCell> CellsErasedByPaste(const Schematic& schematic, const Schematic& world);

}  // namespace voxmire::edit
