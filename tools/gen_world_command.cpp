// gen-world: writes a generated world into a save folder.

#include <cstdint>
#include <optional>

#include "tools/commands.h"
#include "tools/world_generator.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

using namespace voxmire::world;

// Turns the parsed command line into a WorldGenOptions, hands it to GenerateWorld and prints the
// result as "key: value" lines on out. The positional argument is read without a check, so the
// caller must have made sure that there is one. The result is the exit status: 2 when an option or
// the name is unusable, 1 when generation fails, with the reason on err, and 0 once the world is
// written.
int RunGenWorld(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    WorldGenOptions gen;
    const auto seed = WholeNumberOption(arguments, "--seed", 1, 0, UINT32_MAX, usageError);
    const auto radius = WholeNumberOption(arguments, "--radius", 6, 1, 64, usageError);
    const auto fileEvery = WholeNumberOption(arguments, "--file-every", 7, 0, INT32_MAX, usageError);
    // Tests whether a value came back, not whether it is zero: 0 lies within the ranges given for
    // --seed and --file-every.
    if (!seed || !radius || !fileEvery) return 2;
    gen.saveDir = Utf8ToPath(arguments.positionals[0]);
    // The narrowing casts rely on the upper limits given above: UINT32_MAX, 64 and INT32_MAX.
    gen.seed = static_cast<uint32_t>(*seed);
    gen.radius = static_cast<int>(*radius);
    gen.fileOnlyEvery = static_cast<int>(*fileEvery);
    gen.name = arguments.Value("--name").value_or(gen.name);
    // The name becomes one folder inside DIR, never a path leading elsewhere.
    if (gen.name.empty() || gen.name == "." || gen.name == ".." || gen.name.find_first_of("/\\") != std::string::npos) {
        usageError = "--name needs a folder name without slashes, not \"" + gen.name + "\"";
        return 2;
    }
    gen.replace = arguments.Flag("--replace");
    gen.lz4Library = arguments.Value("--lz4").value_or("");
    std::string error;
    const std::optional<GeneratedWorld> world = GenerateWorld(gen, error);
    if (!world) {
        err << "error: " << error << "\n";
        return 1;
    }
    out << "world-folder: " << PathToUtf8(world->folder) << "\n";
    out << "metadata-file: " << PathToUtf8(world->metadataFile) << "\n";
    out << "chunks: " << world->chunkCount << "\n";
    out << "database-chunks: " << world->databaseChunks << "\n";
    out << "file-chunks: " << world->fileChunks << "\n";
    return 0;
}

}  // namespace voxmire::tools
