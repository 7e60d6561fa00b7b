/*
 * Scans folders of installed blocks, decodes the top texture of each usable one and averages the
 * decoded picture into one colour per block id.
 */
#include "customblocks/map_colours.h"

#include <algorithm>

#include "platform/image.h"
#include "render/dds_reader.h"

namespace voxmire::customblocks {

std::optional<render::MapColour> TopFaceColour(const BlockFolder& block) {
    const auto top = std::find_if(block.textures.begin(), block.textures.end(),
                                  [](const FoundTexture& texture) { return texture.face.material == 0; });
    if (top == block.textures.end() || !top->file) return std::nullopt;
    // The picture the viewer makes of the file: its colour from afar is this picture's average.
    platform::Rgba8Image picture(render::kDdsTextureSize, render::kDdsTextureSize);
    const render::DdsDrawResult drawn = render::DrawDdsFile(*top->file, picture);
    // A file that stops decoding part way would mix rows that were never drawn into the average,
    // so it gives no colour.
    if (!drawn.started || drawn.completeRows != drawn.rows) return std::nullopt;
    return render::AverageColour(picture);
}

render::CustomBlockColours InstalledBlockColours(const std::vector<std::filesystem::path>& folders) {
    render::CustomBlockColours colours;
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::path& sub : ListSubFolders(folder)) {
            const FolderScan scan = ScanBlockFolder(sub);
            if (scan.verdict != FolderVerdict::Usable) continue;
            const std::int32_t id = scan.block.properties.uniqueId;
            // A later block without a readable top also removes the earlier colour: with id 7 in
            // two folders and the second undecodable, 7 ends up absent.
            if (const std::optional<render::MapColour> colour = TopFaceColour(scan.block)) colours[id] = *colour;
            else colours.erase(id);
        }
    }
    return colours;
}

}  // namespace voxmire::customblocks
