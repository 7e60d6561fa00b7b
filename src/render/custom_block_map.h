#pragma once
// The custom blocks the program can draw, by custom id: the installed ones
// (filled at start-up by the custom-block import) and notice records that the
// chunk geometry builder adds for ids that are not installed. Records stay
// until the program ends. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "platform/image.h"
#include "render/block_types.h"

namespace voxmire::render {

struct CustomBlock {
    std::string name;
    FaceMaterials materials{};     // m0-m5, spread over the faces by the mode
    platform::Rgba8Image preview;  // a database preview (notice records only); empty = none
    std::int32_t id = 0;
    std::uint8_t mode = 0;           // 1-4, read like layouts 1-4
    std::int32_t noticeTexture = 0;  // the texture of a notice record's face; 0 for installed blocks
};

struct CustomBlockMap {
    std::map<std::string, CustomBlock> blocks;  // by the custom id's decimal text
};

}  // namespace voxmire::render
