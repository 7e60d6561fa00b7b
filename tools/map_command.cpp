// map: the world seen from above, written as a PNG picture, over the viewer's map builder.

#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string>

#include "customblocks/map_colours.h"
#include "platform/atomic_file.h"
#include "platform/png_codec.h"
#include "platform/system_paths.h"
#include "render/block_colours.h"
#include "render/block_definitions.h"
#include "render/world_map.h"
#include "tools/commands.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace {

// "x,z,sx,sz": four whole numbers, the sizes 1 to kLargestMapEdge.
std::optional<render::MapArea> ParseArea(const std::string& text) {
    // Filled in the order x, z, sx, sz, so "-16,0,32,48" gives the corner (-16, 0) and a size of
    // 32 by 48.
    std::array<std::int32_t, 4> values{};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            // The end is tested before the character is read: "1,2" runs out of text here on the
            // third round and is refused.
            if (at == end || *at != ',') return std::nullopt;
            ++at;
        }
        // from_chars skips no blanks and takes no plus sign, so "0, 0,32,32" fails, as does a
        // number that does not fit 32 bits.
        const auto [next, error] = std::from_chars(at, end, values[i]);
        if (error != std::errc()) return std::nullopt;
        at = next;
    }
    // Text after the fourth number, such as a fifth value, spoils the whole area.
    if (at != end) return std::nullopt;
    const render::MapArea area{values[0], values[1], values[2], values[3]};
    if (area.sizeX < 1 || area.sizeZ < 1 || area.sizeX > render::kLargestMapEdge ||
        area.sizeZ > render::kLargestMapEdge)
        return std::nullopt;
    return area;
}

// One line each time another tenth of the chunks is done.
std::function<void(int, int)> ProgressLines(std::ostream& err) {
    // The -1 matches no tenth, so the first call prints a line. The stream is held by reference
    // and must outlive the returned function.
    return [&err, shown = -1](int done, int total) mutable {
        // Whole-number division: with 40 chunks, 3 done gives 0 and 4 done gives 1, which prints
        // the next line. A total of 0 counts as finished and avoids dividing by zero.
        const int tenth = total > 0 ? done * 10 / total : 10;
        if (tenth == shown) return;
        shown = tenth;
        err << "mapped: " << done << "/" << total << " chunks\n";
    };
}

}  // namespace

int RunMap(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    // Both positionals can be indexed unchecked, because the map entry of the command table marks
    // neither as optional and parsing refuses a call without them.
    const std::filesystem::path worldFolder = world::Utf8ToPath(arguments.positionals[0]);
    const std::string outText = arguments.positionals[1];
    std::string threadsError;
    // The fallback 0 lies outside the accepted 1 to kMapThreads, so it can only mean that the
    // option was not given.
    const std::optional<std::int64_t> threads =
        WholeNumberOption(arguments, "--threads", 0, 1, render::kMapThreads, threadsError);
    if (!threads) {
        usageError = threadsError;
        return 2;
    }
    // Parsed before the world is read, so a mistyped area is reported as wrong usage (exit code 2)
    // without touching the world.
    std::optional<render::MapArea> area;
    if (const std::optional<std::string> text = arguments.Value("--area")) {
        area = ParseArea(*text);
        if (!area) {
            usageError = "--area is x,z,sx,sz in whole blocks (sizes 1 to " + std::to_string(render::kLargestMapEdge) +
                         "), not \"" + *text + "\"";
            return 2;
        }
    }
    world::ChunkIdMap chunkIds;
    world::StartPosition start{};
    ReadWorldMetadata(worldFolder, chunkIds, start);
    // Needed even when --area is given: the map builder receives the chunk list as well as the
    // area.
    std::vector<world::ChunkLocation> chunks = chunkIds.Locations();
    if (!area) area = render::WholeWorldArea(chunks);
    if (!area) {
        err << "error: the world " << arguments.positionals[0]
            << " names no chunks (or too many to draw; give --area)\n";
        return 1;
    }

    const std::string definitionsFile =
        arguments.Value("--definitions")
            .value_or(world::PathToUtf8(platform::ProgramFolder() / render::kBlockDefinitionFile));
    const render::BlockDefinitionsRead definitions =
        render::ReadBlockDefinitionFile(world::Utf8ToPath(definitionsFile));
    if (definitions.error) {
        err << "error: the block definitions " << definitionsFile << " cannot be used: " << *definitions.error << "\n";
        return 1;
    }
    const std::filesystem::path textures = world::Utf8ToPath(
        arguments.Value("--textures").value_or(world::PathToUtf8(platform::ProgramFolder() / "Textures")));

    render::WorldMapInput input;
    input.worldFolder = worldFolder;
    // The list is moved away here, so WholeWorldArea has to read it earlier.
    input.chunks = std::move(chunks);
    input.area = *area;
    input.colours = render::MakeBlockColours(definitions.definitions, textures);
    // The folders in the order the viewer imports them: a later one's block replaces an earlier one's.
    std::vector<std::filesystem::path> customFolders;
    for (const std::string& folder : arguments.AllValues("--custom-blocks"))
        customFolders.push_back(world::Utf8ToPath(folder));
    input.colours.custom = customblocks::InstalledBlockColours(customFolders);
    input.lz4Library = arguments.Value("--lz4").value_or(platform::DefaultLz4LibraryName());
    input.threads = static_cast<int>(*threads);
    // Progress goes to the error stream, which leaves the output stream to the "name: value"
    // result lines.
    const render::WorldMapResult map = render::BuildWorldMap(std::move(input), ProgressLines(err));
    if (!map.error.empty()) {
        err << "error: " << map.error << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> png = platform::EncodePng(map.picture);
    const platform::FileWriteResult written = platform::WriteFileAtomically(world::Utf8ToPath(outText), png);
    if (png.empty() || !written.ok) {
        err << "error: the picture " << outText << " cannot be written" << (png.empty() ? "" : ": " + written.error)
            << "\n";
        return 1;
    }
    // Same form as --area takes, so the printed value can be given back to draw the same area
    // again.
    out << "area: " << map.area.x << "," << map.area.z << "," << map.area.sizeX << "," << map.area.sizeZ << "\n";
    out << "chunks: " << map.chunks << "\n";
    out << "missing: " << map.missing << "\n";
    out << "unreadable: " << map.unreadable << "\n";
    out << "damaged: " << map.damaged << "\n";
    out << "picture: " << outText << "\n";
    for (const render::MapChunkProblem& problem : map.problems)
        if (problem.state != render::MapChunkState::Missing)
            err << "not read: chunk " << problem.chunkId << ": " << problem.problem << "\n";
    // Missing chunks bring up the summary but leave the exit code at 0; only a notRead() count
    // above 0 turns it into 1, with the picture already written.
    if (map.notRead() > 0 || map.missing > 0) err << MapProblemsText(map) << "\n";
    return map.notRead() > 0 ? 1 : 0;
}

}  // namespace voxmire::tools
