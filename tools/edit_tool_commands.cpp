#include "tools/commands.h"

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "edit/chunk_backup.h"
#include "edit/chunk_deletion.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/system_paths.h"
#include "render/block_definitions.h"
#include "world/block_lookup.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace fs = std::filesystem;

namespace {

struct EditArgs {
    std::vector<std::string> positional;
    bool unmarked = false;
    std::string definitions;
    std::string backups;
    std::string lz4;
};

EditArgs FromArguments(const CommandArguments& arguments) {
    EditArgs parsed;
    parsed.positional = arguments.positionals;
    parsed.unmarked = arguments.Flag("--unmarked");
    parsed.definitions = arguments.Value("--definitions")
                             .value_or(world::PathToUtf8(platform::ProgramFolder() / render::kBlockDefinitionFile));
    parsed.backups = arguments.Value("--backups").value_or(world::PathToUtf8(platform::ProgramFolder() / "backups"));
    parsed.lz4 = arguments.Value("--lz4").value_or(platform::DefaultLz4LibraryName());
    return parsed;
}

template <typename T>
std::optional<T> Number(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

constexpr const char* kOffGrid =
    "X H Z put the box between blocks: each minus (size - 1) / 4 must be a whole or half unit";

int Usage(std::string& usageError, const std::string& problem) {
    usageError = problem;
    return 2;
}

int Fail(std::ostream& err, const std::string& problem) {
    err << "error: " << problem << "\n";
    return 1;
}

// Three numbers from positional arguments `first`..`first + 2`, named for the error.
template <typename T>
std::optional<std::array<T, 3>> Triple(const EditArgs& a, size_t first, const char* names, std::string& problem) {
    std::array<T, 3> values{};
    for (size_t i = 0; i < 3; ++i) {
        const auto value = Number<T>(a.positional[first + i]);
        if (!value) {
            problem = std::string(names) + " must be numbers, not \"" + a.positional[first + i] + "\"";
            return std::nullopt;
        }
        values[i] = *value;
    }
    return values;
}

std::optional<world::RenderClassTable> RenderClasses(const EditArgs& a, std::ostream& err) {
    const render::BlockDefinitionsRead read = render::ReadBlockDefinitionFile(world::Utf8ToPath(a.definitions));
    if (read.error) {
        err << "error: the block definitions " << a.definitions << " cannot be used: " << *read.error << "\n";
        return std::nullopt;
    }
    return render::RenderClassesOf(read.definitions);
}

// "progress: 42%" on standard error, at most twice a second.
edit::CellProgress StderrProgress(std::ostream& err) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [&err, last](int64_t done, int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - *last < std::chrono::milliseconds(500) || total <= 0) return;
        *last = now;
        err << "progress: " << done * 100 / total << "%\n";
    };
}

struct OpenWorld {
    fs::path folder;
    world::ChunkIdMap chunkIds;
};

bool Open(const std::string& path, OpenWorld& world, std::ostream& err) {
    world.folder = world::Utf8ToPath(path);
    world::StartPosition start;
    world::ReadWorldMetadata(world.folder, world.chunkIds, start);
    if (world.chunkIds.ids.empty()) {
        err << "error: " << path << " is not a world with chunks (no metadata file with a chunk directory)\n";
        return false;
    }
    return true;
}

// The game's mesh cache of the world, in the InstaLoad folder beside the worlds folder.
void RemoveGameMeshCache(const fs::path& worldFolder) {
    const fs::path world = worldFolder.lexically_normal();
    const fs::path folder = world.has_filename() ? world : world.parent_path();
    if (folder.parent_path().filename() != "WorldData") return;
    std::error_code ignored;
    fs::remove(folder.parent_path().parent_path() / "WorldData_InstaLoad" / folder.filename() / "chunkmeshes.sqlite",
               ignored);
}

}  // namespace

int RunCapture(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    std::string problem;
    const auto centre = Triple<float>(a, 1, "X H Z", problem);
    const auto size = Triple<int32_t>(a, 4, "SX SH SZ", problem);
    if (!centre || !size) return Usage(usageError, problem);
    if ((*size)[0] < 1 || (*size)[1] < 1 || (*size)[2] < 1 || (*size)[0] > edit::kMaxSchematicSize ||
        (*size)[1] > edit::kMaxSchematicSize || (*size)[2] > edit::kMaxSchematicSize)
        return Usage(usageError, "SX SH SZ must be 1 to 32767 blocks");
    if (!edit::OnBlockGrid(
            edit::MakeEditBox({(*centre)[0], (*centre)[1], (*centre)[2]}, {(*size)[0], (*size)[1], (*size)[2]})))
        return Usage(usageError, kOffGrid);
    OpenWorld world;
    const auto classes = RenderClasses(a, err);
    if (!classes || !Open(a.positional[0], world, err)) return 1;
    const world::Lz4Library lz4 = world::LoadLz4(a.lz4);
    if (!lz4.loaded()) return Fail(err, "the LZ4 library " + a.lz4 + " could not be loaded");

    world::BlockLookup lookup(world.chunkIds, world.folder, *classes, a.lz4,
                              [&](const world::UserMessage& m) { err << "warning: " << m.text << "\n"; });
    const edit::Schematic schematic =
        edit::CaptureSchematic(lookup, world.chunkIds, *classes, {(*centre)[0], (*centre)[1], (*centre)[2]},
                               {(*size)[0], (*size)[1], (*size)[2]}, StderrProgress(err));
    const std::vector<uint8_t> bytes = edit::WriteSchematicFile(lz4, schematic);
    if (bytes.empty()) return Fail(err, "the blocks could not be compressed");
    const platform::FileWriteResult written = platform::WriteFileAtomically(world::Utf8ToPath(a.positional[7]), bytes);
    if (!written) return Fail(err, written.error);
    out << "schematic: " << a.positional[7] << "\n";
    out << "size: " << (*size)[0] << " " << (*size)[1] << " " << (*size)[2] << "\n";
    out << "custom-blocks: " << schematic.customBlocks.size() << "\n";
    out << "rotated-blocks: " << schematic.torches.size() << "\n";
    return 0;
}

int RunInject(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    std::string problem;
    const auto centre = Triple<float>(a, 2, "X H Z", problem);
    if (!centre) return Usage(usageError, problem);
    OpenWorld world;
    const auto classes = RenderClasses(a, err);
    if (!classes || !Open(a.positional[0], world, err)) return 1;

    const platform::FileReadResult file =
        platform::ReadRegularFile(world::Utf8ToPath(a.positional[1]), edit::kLargestSchematicFile);
    if (!file.ok())
        return Fail(err, std::string(edit::MessageFor(edit::SchematicError::CannotOpen).text) + " " + file.error);
    const edit::SchematicRead read = edit::ReadSchematicFile(world::LoadLz4(a.lz4), file.bytes);
    if (!read.ok()) return Fail(err, edit::MessageFor(read.error).text);
    const edit::SchematicSize& s = read.schematic.size;
    if (!edit::OnBlockGrid(edit::MakeEditBox({(*centre)[0], (*centre)[1], (*centre)[2]}, {s.x, s.height, s.z})))
        return Usage(usageError, kOffGrid);

    const edit::WorldAccess access{world.chunkIds, world.folder, *classes, a.lz4, world::Utf8ToPath(a.backups)};
    const edit::InjectionResult result = edit::InjectSchematic(
        access, read.schematic, {(*centre)[0], (*centre)[1], (*centre)[2]},
        "schematic " + world::PathToUtf8(world::Utf8ToPath(a.positional[1]).filename()), StderrProgress(err));
    if (result.lz4Missing) return Fail(err, "the LZ4 library " + a.lz4 + " could not be loaded");
    if (!result.backupError.empty()) return Fail(err, "nothing was changed: the backup failed: " + result.backupError);
    RemoveGameMeshCache(world.folder);
    out << "backup: " << world::PathToUtf8(result.backupFolder) << "\n";
    out << "chunks-touched: " << result.touched.size() << "\n";
    out << "chunks-written: " << result.rewrite.stored.size() << "\n";
    const std::vector<std::string> problems = edit::InjectionProblems(result);
    for (const std::string& p : problems) err << "warning: " << p << "\n";
    const bool complete =
        result.rewrite.tooLarge.empty() && result.rewrite.failed.empty() && result.rewrite.skipped.empty();
    return complete ? 0 : Fail(err, "some chunks were not changed; restore the backup to undo the rest");
}

int RunRestore(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string&) {
    const EditArgs a = FromArguments(arguments);
    const fs::path worldFolder = world::Utf8ToPath(a.positional[0]);
    std::optional<fs::path> backup;
    if (a.positional.size() == 2) backup = world::Utf8ToPath(a.positional[1]);
    else backup = edit::LatestBackup(world::Utf8ToPath(a.backups), worldFolder);
    if (!backup) return Fail(err, "there is no backup of " + a.positional[0] + " left to restore in " + a.backups);
    const edit::RestoreResult restored = edit::RestoreBackup(*backup, worldFolder);
    if (!restored.error.empty()) return Fail(err, restored.error);
    RemoveGameMeshCache(worldFolder);
    out << "backup: " << world::PathToUtf8(*backup) << "\n";
    out << "restored-chunks: " << restored.chunks.size() << "\n";
    return 0;
}

int RunDeleteChunks(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (a.positional.size() < 2 && !a.unmarked) return Usage(usageError, "missing AREA");
    std::vector<edit::MarkedArea> areas;
    for (size_t i = 1; i < a.positional.size(); ++i) {
        const std::optional<edit::MarkedArea> area = edit::ParseMarkedArea(a.positional[i]);
        if (!area)
            return Usage(usageError,
                         "an area is x,z,sx,sz (sizes whole blocks, at least 1), not \"" + a.positional[i] + "\"");
        areas.push_back(*area);
    }
    OpenWorld world;
    if (a.positional.empty() || !Open(a.positional[0], world, err)) return 1;
    if (a.unmarked && areas.empty()) return Fail(err, "mark the areas to keep first");
    const auto chunks =
        a.unmarked ? edit::UnmarkedChunks(world.chunkIds, areas) : edit::MarkedChunks(world.chunkIds, areas);
    std::vector<int32_t> ids;
    for (const auto& [id, chunk] : chunks) ids.push_back(id);
    const edit::DeletionResult result =
        edit::DeleteChunks(world.folder, world::Utf8ToPath(a.backups),
                           a.unmarked ? "delete unmarked chunks" : "delete marked chunks", ids);
    if (!result.error.empty()) return Fail(err, result.error);
    RemoveGameMeshCache(world.folder);
    if (!result.backupFolder.empty()) out << "backup: " << world::PathToUtf8(result.backupFolder) << "\n";
    out << "Chunks: " << ids.size() << "\n";
    return 0;
}

int RunSetPlayer(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (a.positional.size() != 1 && a.positional.size() != 4)
        return Usage(usageError, "set-player takes WORLD or WORLD X H Z");
    const fs::path folder = world::Utf8ToPath(a.positional[0]);
    if (a.positional.size() == 4) {
        std::string problem;
        const auto position = Triple<float>(a, 1, "X H Z", problem);
        if (!position) return Usage(usageError, problem);
        std::string writeError;
        if (!world::WritePlayerPosition(folder, (*position)[0], (*position)[1], (*position)[2], &writeError))
            return Fail(err, writeError.empty() ? "the player position could not be stored: the world's metadata file "
                                                  "is missing, holds no position or cannot be written"
                                                : "the player position could not be stored: " + writeError);
    }
    std::ifstream in(world::FindWorldMetadataFile(folder), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const world::WorldMetadataContent content = world::ParseWorldMetadata(bytes);
    if (!content.positionOffset) return Fail(err, a.positional[0] + " holds no player position");
    // Stored in centimetres as game X, Y (across) and Z (up); shown as scene x, height, z.
    out << "player-position: " << content.position[0] / 100 << " " << content.position[2] / 100 << " "
        << content.position[1] / 100 << "\n";
    return 0;
}

}  // namespace voxmire::tools
