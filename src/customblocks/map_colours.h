#pragma once
// The colours installed custom blocks show on the world map: the average
// colour of the texture each one's top face is drawn with, decoded as the
// viewer decodes it. No engine is involved, so that voxmire-tool draws the
// same map as the viewer.

#include <filesystem>
#include <optional>
#include <vector>

#include "customblocks/block_folders.h"
#include "render/block_colours.h"

namespace voxmire::customblocks {

// The top face's colour of a scanned block folder: the average of its top
// texture (material m0 of its mode); none when that file is missing or is not
// a whole picture the DDS reader can decode.
std::optional<render::MapColour> TopFaceColour(const BlockFolder& block);

// The colours of the blocks installed in `folders`, scanned in order as the
// start-up import scans them (the workshop folder, then the mods folder): a
// later folder's block replaces an earlier one of the same id, and a block
// whose top colour cannot be had leaves its id out (its type's colour shows).
render::CustomBlockColours InstalledBlockColours(const std::vector<std::filesystem::path>& folders);

}  // namespace voxmire::customblocks
