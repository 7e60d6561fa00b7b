#pragma once
// The colour each block type shows on the world map: the average colour of
// the texture its top face is drawn with, from the same definitions and
// Textures folder the viewer draws with. Made once per map, without an engine.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "render/block_definitions.h"

namespace voxmire::render {

struct MapColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const MapColour&) const = default;
};

// A type no definition names: the viewer draws its number in red.
inline constexpr MapColour kUndefinedTypeColour{190, 40, 40};
// A type whose top texture cannot be read as a PNG picture.
inline constexpr MapColour kUnreadableTextureColour{200, 200, 200};

// Installed custom blocks by custom id: the colour of each one's top face.
using CustomBlockColours = std::map<std::int32_t, MapColour>;

struct BlockColours {
    std::array<bool, 256> shown{};  // false: seen through from above (air, invisible types)
    std::array<MapColour, 256> colours{};
    // A custom block whose id is not here shows the colour of its block type.
    CustomBlockColours custom;
};

// The picture's average colour, each pixel weighted by its alpha; none when every pixel is clear.
std::optional<MapColour> AverageColour(const platform::Rgba8Image& picture);

// Every type shown in kUndefinedTypeColour, then the definitions applied in
// order: an invisible kind is not shown, every other type takes the average
// colour of its first texture (the top face of every layout, the picture of a
// cross-shaped plant), read from `texturesFolder`.
BlockColours MakeBlockColours(const std::vector<BlockDefinition>& definitions,
                              const std::filesystem::path& texturesFolder);

}  // namespace voxmire::render
