/*
 * Carries out the commands that change, copy or count the blocks of a world, or move its player,
 * from the command line. Each one turns its arguments into EditArgs, checks what it can before
 * opening a world, reads definitions and metadata where it needs them, hands the work to the edit
 * functions and prints the result. A problem with an argument gives 2 through Usage; a failed or
 * incomplete job gives 1. Injecting, restoring and deleting also wait for a busy database and
 * remove the game's mesh cache once something was changed.
 */
#include "tools/commands.h"

#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "customblocks/block_folders.h"
#include "edit/block_statistics.h"
#include "edit/chunk_backup.h"
#include "edit/player_position.h"
#include "edit/chunk_deletion.h"
#include "edit/edit_limits.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "edit/schematic_transform.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/system_paths.h"
#include "render/block_definitions.h"
#include "world/block_lookup.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kDefaultWaitSeconds = 60;
constexpr int64_t kLongestWaitSeconds = 3600;

// The arguments of all the commands here in one form; a command reads just the fields it needs. An
// empty waitSeconds means that --wait was refused, with the reason in waitError.
struct EditArgs {
    std::vector<std::string> positional;
    bool unmarked = false;
    std::string definitions;
    std::string backups;
    std::string lz4;
    std::optional<int64_t> waitSeconds;
    std::string waitError;
};

// Reports no error itself: a bad --wait is left in waitError for the commands that wait for the
// database, and is passed over by the others.
EditArgs FromArguments(const CommandArguments& arguments) {
    EditArgs parsed;
    parsed.waitSeconds =
        WholeNumberOption(arguments, "--wait", kDefaultWaitSeconds, 0, kLongestWaitSeconds, parsed.waitError);
    parsed.positional = arguments.positionals;
    parsed.unmarked = arguments.Flag("--unmarked");
    parsed.definitions = arguments.Value("--definitions")
                             .value_or(world::PathToUtf8(platform::ProgramFolder() / render::kBlockDefinitionFile));
    parsed.backups = arguments.Value("--backups").value_or(world::PathToUtf8(platform::ProgramFolder() / "backups"));
    parsed.lz4 = arguments.Value("--lz4").value_or(platform::DefaultLz4LibraryName());
    return parsed;
}

// A number as given, "nan" and "inf" included: the world's limits judge it after.
std::optional<double> Number(const std::string& text) {
    double value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "12abc" is refused, as are an empty text and a leading
    // space.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The cast drops fractions and is undefined for values outside int32_t or not a number, so callers
// must have had the corner accepted by a limit check before.
edit::BlockPosition CornerOf(const std::array<double, 3>& corner) {
    return {static_cast<int32_t>(corner[0]), static_cast<int32_t>(corner[1]), static_cast<int32_t>(corner[2])};
}

// Leaves the printing to the caller and gives the exit code 2, unlike Fail, which prints at once.
int Usage(std::string& usageError, const std::string& problem) {
    usageError = problem;
    return 2;
}

int Fail(std::ostream& err, const std::string& problem) {
    err << "error: " << problem << "\n";
    return 1;
}

// Three numbers from positional arguments `first`..`first + 2`, named for the error.
std::optional<std::array<double, 3>> Triple(const EditArgs& a, size_t first, const char* names, std::string& problem) {
    // The caller must know that `first` + 2 is a valid index; commands with a varying count test
    // the size before. `problem` is written only on failure, so two calls can share one text.
    std::array<double, 3> values{};
    for (size_t i = 0; i < 3; ++i) {
        const auto value = Number(a.positional[first + i]);
        if (!value) {
            problem = std::string(names) + " must be numbers, not \"" + a.positional[first + i] + "\"";
            return std::nullopt;
        }
        values[i] = *value;
    }
    return values;
}

std::optional<std::vector<render::BlockDefinition>> Definitions(const EditArgs& a, std::ostream& err) {
    render::BlockDefinitionsRead read = render::ReadBlockDefinitionFile(world::Utf8ToPath(a.definitions));
    if (read.error) {
        err << "error: the block definitions " << a.definitions << " cannot be used: " << *read.error << "\n";
        return std::nullopt;
    }
    return std::move(read.definitions);
}

std::optional<world::RenderClassTable> RenderClasses(const EditArgs& a, std::ostream& err) {
    const auto definitions = Definitions(a, err);
    if (!definitions) return std::nullopt;
    return render::RenderClassesOf(*definitions);
}

// "progress: 42%" on standard error, at most twice a second.
edit::CellProgress StderrProgress(std::ostream& err) {
    // The time is shared, so copies of the callback keep one clock. It starts at now, which leaves
    // jobs under half a second without output.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [&err, last](int64_t done, int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        // A total of 0 would divide by zero below. 21 of 50 prints as 21 * 100 / 50 = 42%.
        if (now - *last < std::chrono::milliseconds(500) || total <= 0) return;
        *last = now;
        err << "progress: " << done * 100 / total << "%\n";
    };
}

// Waits for a world database another program holds, saying so on standard error.
world::BusyWait StderrBusyWait(const EditArgs& a, std::ostream& err) {
    world::BusyWait wait;
    wait.limit = std::chrono::seconds(a.waitSeconds.value_or(kDefaultWaitSeconds));
    wait.waiting = [&err](std::chrono::milliseconds waited, std::chrono::milliseconds limit) {
        err << "waiting: the world database is in use by another program (" << waited.count() / 1000 << " of "
            << limit.count() / 1000 << " s)\n";
    };
    return wait;
}

struct OpenWorld {
    fs::path folder;
    world::ChunkIdMap chunkIds;
};

bool Open(const std::string& path, OpenWorld& world, std::ostream& err) {
    world.folder = world::Utf8ToPath(path);
    world::StartPosition start;
    // The start position and the returned flag are ignored. The flag asks for more than ten
    // chunks, while a world with a single chunk can be edited, so the map itself is tested.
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
    // A trailing slash leaves an empty last name after normalising, so "WorldData/Alpha/" needs
    // its parent path to give "WorldData/Alpha".
    const fs::path folder = world.has_filename() ? world : world.parent_path();
    // A world outside a folder named WorldData is left alone. For "saves/WorldData/Alpha" the file
    // removed is "saves/WorldData_InstaLoad/Alpha/chunkmeshes.sqlite".
    if (folder.parent_path().filename() != "WorldData") return;
    // A missing or locked cache is no failure: the world has been changed by then and the command
    // goes on.
    std::error_code ignored;
    fs::remove(folder.parent_path().parent_path() / "WorldData_InstaLoad" / folder.filename() / "chunkmeshes.sqlite",
               ignored);
}

// The box of capture from its corner block X H Z and its sizes: inside the world, small enough for a schematic.
std::optional<edit::BoxSize> CaptureSize(const std::array<double, 3>& corner, const std::array<double, 3>& size,
                                         std::string& problem) {
    // Checked while still doubles, because NaN or a huge size must not reach the casts below. The
    // second check judges the size alone.
    problem = edit::CornerBoxProblem({corner[0], corner[1], corner[2], size[0], size[1], size[2]});
    if (!problem.empty()) return std::nullopt;
    const edit::BoxSize box{static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]),
                            static_cast<int32_t>(size[2])};
    problem = edit::CaptureSizeProblem(box);
    if (!problem.empty()) return std::nullopt;
    return box;
}

// --turn and --mirror; nothing, with the reason, for other values.
std::optional<edit::SchematicTransform> TransformOf(const CommandArguments& arguments, std::string& problem) {
    // Without either option the transform stays at its defaults. An option with a bad value ends
    // the parse at once, with the reason in `problem`.
    edit::SchematicTransform transform;
    if (const auto turn = arguments.Value("--turn")) {
        const std::optional<int> quarters = edit::QuarterTurnsOf(*turn);
        if (!quarters) {
            problem = "--turn takes 90, 180 or 270, not \"" + *turn + "\"";
            return std::nullopt;
        }
        transform.quarterTurns = *quarters;
    }
    if (const auto axis = arguments.Value("--mirror")) {
        const std::optional<edit::Mirror> mirror = edit::MirrorOf(*axis);
        if (!mirror) {
            problem = "--mirror takes x or z, not \"" + *axis + "\"";
            return std::nullopt;
        }
        transform.mirror = *mirror;
    }
    return transform;
}

}  // namespace

int RunCapture(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    std::string problem;
    // Positionals are the world, the corner in 1 to 3, the sizes in 4 to 6 and the output file in
    // 7. Both triples are read before the test; if both are bad, the message about the sizes
    // replaces the first.
    const auto corner = Triple(a, 1, "X H Z", problem);
    const auto sizes = Triple(a, 4, "SX SH SZ", problem);
    if (!corner || !sizes) return Usage(usageError, problem);
    const std::optional<edit::BoxSize> size = CaptureSize(*corner, *sizes, problem);
    if (!size) return Usage(usageError, problem);
    OpenWorld world;
    const auto classes = RenderClasses(a, err);
    if (!classes || !Open(a.positional[0], world, err)) return 1;
    // Loaded before the capture, so that a missing library is found before the long work and not
    // when the file is to be compressed.
    const world::Lz4Library lz4 = world::LoadLz4(a.lz4);
    if (!lz4.loaded()) return Fail(err, "the LZ4 library " + a.lz4 + " could not be loaded");

    world::BlockLookup lookup(world.chunkIds, world.folder, *classes, a.lz4,
                              [&](const world::UserMessage& m) { err << "warning: " << m.text << "\n"; });
    edit::Schematic schematic = edit::CaptureSchematic(
        lookup, world.chunkIds, *classes, edit::CentreOfCorner(CornerOf(*corner), *size), *size, StderrProgress(err));
    // Which chunks are unreadable is known only after the capture has gone through them. Stopping
    // here leaves the output file untouched unless the user accepted the gaps.
    if (!lookup.unreadableChunks().empty()) {
        const std::string unreadable = edit::UnreadableChunksText(lookup.unreadableChunks());
        if (!arguments.Flag("--allow-unreadable"))
            return Fail(err, unreadable + " Nothing was written (--allow-unreadable writes it anyway).");
        err << "warning: " << unreadable << "\n";
    }
    // Counted now because the schematic is moved into the writer and must not be read afterwards.
    const size_t customBlocks = schematic.customBlocks.size(), rotatedBlocks = schematic.torches.size();
    const std::vector<uint8_t> bytes = edit::WriteSchematicFile(lz4, std::move(schematic));
    if (bytes.empty()) return Fail(err, "the blocks could not be compressed");
    const platform::FileWriteResult written = platform::WriteFileAtomically(world::Utf8ToPath(a.positional[7]), bytes);
    if (!written) return Fail(err, written.error);
    out << "schematic: " << a.positional[7] << "\n";
    out << "size: " << size->x << " " << size->height << " " << size->z << "\n";
    out << "custom-blocks: " << customBlocks << "\n";
    out << "rotated-blocks: " << rotatedBlocks << "\n";
    return 0;
}

int RunInject(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (!a.waitSeconds) return Usage(usageError, a.waitError);
    std::string problem;
    const auto corner = Triple(a, 2, "X H Z", problem);
    if (!corner) return Usage(usageError, problem);
    // Only the corner can be judged here; the size is not known until the schematic has been read
    // and turned.
    problem = edit::CornerProblem((*corner)[0], (*corner)[1], (*corner)[2]);
    if (!problem.empty()) return Usage(usageError, problem);
    const auto transform = TransformOf(arguments, problem);
    if (!transform) return Usage(usageError, problem);
    OpenWorld world;
    const auto classes = RenderClasses(a, err);
    if (!classes || !Open(a.positional[0], world, err)) return 1;

    const platform::FileReadResult file =
        platform::ReadRegularFile(world::Utf8ToPath(a.positional[1]), edit::kLargestSchematicFile);
    if (!file.ok())
        return Fail(err, std::string(edit::MessageFor(edit::SchematicError::CannotOpen).text) + " " + file.error);
    edit::SchematicRead read = edit::ReadSchematicFile(world::LoadLz4(a.lz4), file.bytes);
    if (!read.ok()) return Fail(err, edit::MessageFor(read.error).text);
    // Turned before the size is taken, since a quarter turn exchanges the sides: 10 x 4 becomes 4
    // x 10, and the box check below must see the final form.
    if (!transform->identity()) {
        edit::TransformedSchematic turned = edit::TransformSchematic(read.schematic, *transform);
        read.schematic = std::move(turned.schematic);
        if (turned.rotationsKept > 0)
            err << "warning: " << turned.rotationsKept
                << " blocks mounted on a wall or ceiling keep their rotation (it cannot be turned)\n";
    }
    const edit::BoxSize size{read.schematic.size.x, read.schematic.size.height, read.schematic.size.z};
    // The full box is checked before the world is written to, and one that does not fit counts as
    // a usage error although the file itself could be read.
    problem = edit::CornerBoxProblem({(*corner)[0], (*corner)[1], (*corner)[2], static_cast<double>(size.x),
                                      static_cast<double>(size.height), static_cast<double>(size.z)});
    if (!problem.empty()) return Usage(usageError, problem);

    const edit::WorldAccess access{world.chunkIds,        world.folder, *classes, a.lz4, world::Utf8ToPath(a.backups),
                                   StderrBusyWait(a, err)};
    const edit::AirCells air =
        arguments.Flag("--keep-world-where-air") ? edit::AirCells::KeepWorld : edit::AirCells::Replace;
    const edit::InjectionResult result = edit::InjectSchematic(
        access, read.schematic, edit::CentreOfCorner(CornerOf(*corner), size),
        "schematic " + world::PathToUtf8(world::Utf8ToPath(a.positional[1]).filename()), StderrProgress(err), air);
    if (result.lz4Missing) return Fail(err, "the LZ4 library " + a.lz4 + " could not be loaded");
    if (!result.refusal.empty()) return Fail(err, result.refusal);
    // Holds for a partly done job too: the backup's path must reach the user, because the failure
    // message below refers to it.
    if (result.wroteAnything()) {
        RemoveGameMeshCache(world.folder);
        out << "backup: " << world::PathToUtf8(result.backupFolder) << "\n";
    }
    out << "chunks-touched: " << result.touched.size() << "\n";
    out << "chunks-written: " << result.rewrite.stored.size() << "\n";
    for (const std::string& p : edit::InjectionProblems(result)) err << "warning: " << p << "\n";
    // Warnings do not decide the exit code; complete() does. A partial write gives 1 and points to
    // the backup, while an untouched world is said to be so.
    if (result.complete()) return 0;
    return Fail(err, result.wroteAnything() ? "some chunks were not changed; restore the backup to undo the rest"
                                            : "nothing was changed");
}

int RunRestore(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (!a.waitSeconds) return Usage(usageError, a.waitError);
    const fs::path worldFolder = world::Utf8ToPath(a.positional[0]);
    std::optional<fs::path> backup;
    // A named backup is used as given; --backups is searched only without one.
    if (a.positional.size() == 2) backup = world::Utf8ToPath(a.positional[1]);
    else backup = edit::LatestBackup(world::Utf8ToPath(a.backups), worldFolder);
    if (!backup) return Fail(err, "there is no backup of " + a.positional[0] + " left to restore in " + a.backups);
    const edit::RestoreResult restored = edit::RestoreBackup(*backup, worldFolder, StderrBusyWait(a, err));
    if (!restored.error.empty()) return Fail(err, restored.error);
    // Reached only after a restore without error. Meshes cached from the blocks before it would no
    // longer match.
    RemoveGameMeshCache(worldFolder);
    out << "backup: " << world::PathToUtf8(*backup) << "\n";
    out << "restored-chunks: " << restored.chunks.size() << "\n";
    return 0;
}

int RunDeleteChunks(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (!a.waitSeconds) return Usage(usageError, a.waitError);
    // With --unmarked the areas name what to keep, and their absence is refused further down with
    // its own message.
    if (a.positional.size() < 2 && !a.unmarked) return Usage(usageError, "missing AREA");
    std::vector<edit::MarkedArea> areas;
    for (size_t i = 1; i < a.positional.size(); ++i) {
        std::string outside;
        const std::optional<edit::MarkedArea> area = edit::ParseMarkedArea(a.positional[i], &outside);
        // A filled `outside` carries its own message; an empty one means the text does not have
        // the form of an area.
        if (!area && !outside.empty()) return Usage(usageError, outside);
        if (!area)
            return Usage(usageError,
                         "an area is x,z,sx,sz (sizes whole blocks, at least 1), not \"" + a.positional[i] + "\"");
        areas.push_back(*area);
    }
    OpenWorld world;
    // The first test guards positional[0], since the check above lets an empty list pass with
    // --unmarked.
    if (a.positional.empty() || !Open(a.positional[0], world, err)) return 1;
    // Without areas every chunk is unmarked, and the whole world would be deleted.
    if (a.unmarked && areas.empty()) return Fail(err, "mark the areas to keep first");
    const auto chunks =
        a.unmarked ? edit::UnmarkedChunks(world.chunkIds, areas) : edit::MarkedChunks(world.chunkIds, areas);
    std::vector<int32_t> ids;
    for (const auto& [id, chunk] : chunks) ids.push_back(id);
    const edit::DeletionResult result =
        edit::DeleteChunks(world.folder, world::Utf8ToPath(a.backups),
                           a.unmarked ? "delete unmarked chunks" : "delete marked chunks", ids, StderrBusyWait(a, err));
    if (!result.error.empty()) return Fail(err, result.error);
    // Judged by what was deleted, so the cache goes even if other chunks were kept.
    if (!result.deleted.empty()) RemoveGameMeshCache(world.folder);
    if (!result.backupFolder.empty()) out << "backup: " << world::PathToUtf8(result.backupFolder) << "\n";
    const std::vector<std::string> report = edit::DeletionReport(result);
    // The first line is the result, so the report must not be empty; the rest are errors.
    out << report[0] << "\n";
    for (size_t i = 1; i < report.size(); ++i) err << "error: " << report[i] << "\n";
    // A chunk left in `kept` is enough for exit code 1, though the others are gone.
    return result.kept.empty() ? 0 : 1;
}

int RunSetPlayer(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    // One argument only shows the position; four store a new one first and then show it.
    if (a.positional.size() != 1 && a.positional.size() != 4)
        return Usage(usageError, "set-player takes WORLD or WORLD X H Z");
    const fs::path folder = world::Utf8ToPath(a.positional[0]);
    if (a.positional.size() == 4) {
        std::string problem;
        const auto position = Triple(a, 1, "X H Z", problem);
        if (!position) return Usage(usageError, problem);
        problem = edit::PositionProblem((*position)[0], (*position)[1], (*position)[2]);
        if (!problem.empty()) return Usage(usageError, problem);
        const edit::PlayerPositionResult stored = edit::StorePlayerPosition(
            world::Utf8ToPath(a.backups), folder, (*position)[0], (*position)[1], (*position)[2]);
        if (!stored.error.empty()) return Fail(err, stored.error);
    }
    // Asked of the world folder after storing, so the output is what the world holds and not an
    // echo of the arguments.
    const std::optional<std::array<double, 3>> camera = edit::StoredCameraPosition(folder);
    if (!camera) return Fail(err, a.positional[0] + " holds no player position");
    out << "player-position: " << (*camera)[0] << " " << (*camera)[1] << " " << (*camera)[2] << "\n";
    return 0;
}

// The names the statistics give: the definitions' names of the block types,
// and the custom blocks installed in --custom-blocks DIR by id.
edit::BlockNames StatisticsNames(const std::vector<render::BlockDefinition>& definitions,
                                 const CommandArguments& arguments) {
    edit::BlockNames names;
    // The id serves as the index, so `types` must have room for every id in the definitions.
    for (const render::BlockDefinition& definition : definitions)
        names.types[static_cast<size_t>(definition.id)] = definition.name;
    if (const auto folder = arguments.Value("--custom-blocks")) {
        // Folders that are not usable are passed over without a message; their blocks simply get
        // no name here.
        for (const fs::path& sub : customblocks::ListSubFolders(world::Utf8ToPath(*folder))) {
            const customblocks::FolderScan scan = customblocks::ScanBlockFolder(sub);
            if (scan.verdict == customblocks::FolderVerdict::Usable)
                names.customBlocks.emplace(scan.block.properties.uniqueId, scan.block.properties.name);
        }
    }
    return names;
}

int RunStats(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    const EditArgs a = FromArguments(arguments);
    if (a.positional.size() != 1 && a.positional.size() != 7)
        return Usage(usageError, "stats takes WORLD or WORLD X H Z SX SH SZ");
    std::optional<std::pair<edit::BlockPosition, edit::BoxSize>> box;
    if (a.positional.size() == 7) {
        std::string problem;
        const auto corner = Triple(a, 1, "X H Z", problem);
        const auto sizes = Triple(a, 4, "SX SH SZ", problem);
        if (!corner || !sizes) return Usage(usageError, problem);
        problem =
            edit::CornerBoxProblem({(*corner)[0], (*corner)[1], (*corner)[2], (*sizes)[0], (*sizes)[1], (*sizes)[2]});
        if (!problem.empty()) return Usage(usageError, problem);
        box.emplace(CornerOf(*corner),
                    edit::BoxSize{static_cast<int32_t>((*sizes)[0]), static_cast<int32_t>((*sizes)[1]),
                                  static_cast<int32_t>((*sizes)[2])});
    }
    OpenWorld world;
    // The definitions are kept, not just the classes made from them, because their names are
    // needed for the report at the end.
    const auto definitions = Definitions(a, err);
    if (!definitions || !Open(a.positional[0], world, err)) return 1;
    const world::RenderClassTable classes = render::RenderClassesOf(*definitions);
    // Tests that the library can be loaded before any block is counted; the lookup is given only
    // its name.
    if (!world::LoadLz4(a.lz4).loaded()) return Fail(err, "the LZ4 library " + a.lz4 + " could not be loaded");
    world::BlockLookup lookup(world.chunkIds, world.folder, classes, a.lz4,
                              [&](const world::UserMessage& m) { err << "warning: " << m.text << "\n"; });
    const edit::BlockStatistics statistics =
        box ? edit::CountBoxBlocks(lookup, world.chunkIds, edit::CentreOfCorner(box->first, box->second), box->second,
                                   StderrProgress(err))
            : edit::CountWorldBlocks(lookup, world.chunkIds, StderrProgress(err));
    for (const std::string& line : edit::BlockStatisticsLines(statistics, StatisticsNames(*definitions, arguments)))
        out << line << "\n";
    // Counts are printed even with gaps, and 1 tells a script that they are not complete.
    return statistics.unreadableChunks.empty() ? 0 : 1;
}

}  // namespace voxmire::tools
