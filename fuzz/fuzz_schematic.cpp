// A schematic file as a user picks it: read whole, its tables indexed, its
// preview listed. A file that reads must hold exactly its grid and the tables
// must stay inside the buffers.
#include <cstddef>
#include <cstdint>

#include "edit/schematic_format.h"
#include "edit/schematic_preview.h"

using namespace voxmire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const world::Lz4Library lz4 = world::LoadLz4();
    if (!lz4.loaded()) __builtin_trap();
    edit::ReadSchematicHeader(std::span(data, size));
    const edit::SchematicRead read = edit::ReadSchematicFile(lz4, std::span(data, size));
    if (!read.ok()) return 0;
    const edit::Schematic& s = read.schematic;
    if (s.grid.size() != static_cast<size_t>(s.size.cells())) __builtin_trap();
    edit::IndexExtras(s, s.customBlocks);
    // Listing every visible block of a large grid takes long; small ones show the table handling.
    if (s.size.cells() <= 4096) {
        world::RenderClassTable classes{};
        classes[15] = world::kRenderRotatable;
        edit::SchematicPreviewList(s, classes);
    }
    return 0;
}
