/*
 * Reduces each block type to one flat colour and a flag saying whether it is shown.
 * MakeBlockColours goes through the definitions, picks each one's slot 0 texture, and has
 * TextureColour read, decode and average the file. DefinitionKind decides visibility, so the rule
 * is the one used for the block-type table.
 */
#include "render/block_colours.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/file_read.h"
#include "platform/path_text.h"
#include "platform/png_codec.h"

namespace voxmire::render {

namespace {

// Block textures are small pictures; a larger file is not one of them.
constexpr std::uint64_t kLargestTextureFile = 64ull << 20;

// A failed read, a failed decode and a wholly clear picture all end in the same fallback, so the
// caller needs no error path.
MapColour TextureColour(const std::filesystem::path& file) {
    const platform::FileReadResult read = platform::ReadRegularFile(file, kLargestTextureFile);
    if (!read.ok()) return kUnreadableTextureColour;
    const std::optional<platform::Rgba8Image> picture = platform::DecodePng(read.bytes);
    if (!picture) return kUnreadableTextureColour;
    return AverageColour(*picture).value_or(kUnreadableTextureColour);
}

const DefinitionTexture* FirstTexture(const BlockDefinition& definition) {
    const auto found = std::find_if(definition.textures.begin(), definition.textures.end(),
                                    [](const DefinitionTexture& t) { return t.slot == 0; });
    return found == definition.textures.end() ? nullptr : &*found;
}

}  // namespace

std::optional<MapColour> AverageColour(const platform::Rgba8Image& picture) {
    std::uint64_t r = 0, g = 0, b = 0, weight = 0;
    for (std::size_t i = 0; i + 3 < picture.pixels.size(); i += 4) {
        const std::uint64_t a = picture.pixels[i + 3];
        r += picture.pixels[i] * a;
        g += picture.pixels[i + 1] * a;
        b += picture.pixels[i + 2] * a;
        weight += a;
    }
    if (weight == 0) return std::nullopt;
    // Adding half the weight rounds to the nearest value. Red 255 at alpha 255 with red 0 at alpha
    // 128 sums to 65025 over 383, which gives 170 where plain division would give 169.
    const auto mean = [weight](std::uint64_t sum) { return static_cast<std::uint8_t>((sum + weight / 2) / weight); };
    return MapColour{mean(r), mean(g), mean(b)};
}

BlockColours MakeBlockColours(const std::vector<BlockDefinition>& definitions,
                              const std::filesystem::path& texturesFolder) {
    BlockColours table;
    table.shown.fill(true);
    table.colours.fill(kUndefinedTypeColour);
    std::map<std::string, MapColour> byFile;  // types share textures: each file is read once
    for (const BlockDefinition& definition : definitions) {
        if (definition.id < 0 || definition.id >= kBlockTypeCount) continue;
        const auto id = static_cast<std::size_t>(definition.id);
        const DefinitionTexture* texture = FirstTexture(definition);
        // With texture presence passed for both flags, only an AlphaBlock of layout 0 to 4 without
        // a slot 0 texture comes out invisible.
        table.shown[id] = DefinitionKind(definition, texture != nullptr, texture != nullptr) != kKindInvisible;
        if (!texture) {
            // Needed when an earlier definition of the same id has already set a colour.
            table.colours[id] = kUndefinedTypeColour;
            continue;
        }
        // The fallback colour is remembered too, so an unreadable file isn't tried again for the
        // next type.
        auto known = byFile.find(texture->fileName);
        if (known == byFile.end())
            known =
                byFile.emplace(texture->fileName, TextureColour(texturesFolder / platform::Utf8Path(texture->fileName)))
                    .first;
        table.colours[id] = known->second;
    }
    return table;
}

}  // namespace voxmire::render
