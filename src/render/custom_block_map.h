#pragma once
// The custom blocks the program can draw, by custom id: the installed ones
// (filled at start-up by the custom-block import) and notice records that the
// chunk geometry builder adds for ids that are not installed. Records stay
// until the program ends. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/image.h"
#include "render/block_types.h"
#include "render/engine.h"

namespace voxmire::render {

struct CustomBlock {
    std::string name;
    FaceMaterials materials{};     // m0-m5, spread over the faces by the mode
    platform::Rgba8Image preview;  // a database preview (notice records only); empty = none
    std::int32_t id = 0;
    std::uint8_t mode = 0;           // 1-4, read like layouts 1-4
    std::int32_t noticeTexture = 0;  // the texture of a notice record's face; 0 for installed blocks
    // An installed block whose textures are made when a chunk first shows it
    // (its preview was current, so start-up did not need them).
    bool looksPending = false;
};

struct CustomBlockMap {
    std::map<std::string, CustomBlock> blocks;  // by the custom id's decimal text
    // Makes the textures and materials of a block whose looks are pending; set by the import.
    std::function<void(CustomBlock& record)> loadLooks;
    // The culling the custom blocks' materials get, also those made later.
    Culling faceCulling = Culling::BackFaces;
};

}  // namespace voxmire::render
