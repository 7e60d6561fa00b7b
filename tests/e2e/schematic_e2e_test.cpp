// Schematics in the real program, driven by the script of an unattended run:
// a box cut into a file, a schematic placed and written into the world, and
// the change undone; checked on disk and in the pictures the view shows.

#include "edit/chunk_backup.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_format.h"
#include "edit/schematic_injection.h"
#include "platform/image_io.h"
#include "run_program.h"
#include "tools/tool_commands.h"
#include "world/block_lookup.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint8_t kPlacedStone = 35;  // a block the world generator never makes
constexpr int kEdge = 8;
constexpr int kPattern = 16;

struct StoredWorld {
    std::map<int, std::vector<uint8_t>> rows;
    std::map<std::string, std::string> files;
    bool operator==(const StoredWorld&) const = default;
};

StoredWorld Stored(const fs::path& world) {
    StoredWorld stored;
    for (const auto& entry : fs::directory_iterator(world))
        if (entry.path().extension() != ".sqlite")
            stored.files[entry.path().filename().string()] = ReadFileText(entry.path());
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "chunkdata.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT chunkid, data FROM CHUNKDATA", -1, &rows, nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(rows, 1));
        stored.rows[sqlite3_column_int(rows, 0)].assign(blob, blob + sqlite3_column_bytes(rows, 1));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return stored;
}

struct SchematicFolder : DemoWorldFolder {
    explicit SchematicFolder(const std::string& name) : DemoWorldFolder(name, 12) {}

    // A schematic file of a cube of blocks the world does not hold, or of air.
    fs::path WriteCube(uint8_t type = kPlacedStone) const {
        edit::Schematic cube;
        cube.size = {kEdge, kEdge, kEdge};
        cube.grid.assign(kEdge * kEdge * kEdge, type);
        const fs::path file = root / (type == kPlacedStone ? "cube.cySch" : "air.cySch");
        const std::vector<uint8_t> bytes = edit::WriteSchematicFile(world::LoadLz4(), cube);
        WriteFileText(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }

    // Around where the selection marker starts (6 units ahead of the camera,
    // which looks along +x), a cube of random blocks.
    edit::Schematic PatternAroundMarker() const {
        const world::StartPosition start = Start();
        const edit::BoxCentre around{std::ceil(start.x) + 6.25f, std::ceil(start.height) + 0.75f,
                                     std::ceil(start.z) + 0.25f};
        edit::Schematic pattern;
        pattern.size = {kPattern, kPattern, kPattern};
        uint32_t noise = 99;
        for (int i = 0; i < kPattern * kPattern * kPattern; ++i) {
            noise = noise * 1103515245u + 12345u;
            pattern.grid.push_back(static_cast<uint8_t>(1 + (noise >> 16) % 2 + 33 * ((noise >> 20) % 2)));
        }
        world::ChunkIdMap ids;
        world::StartPosition ignored;
        world::ReadWorldMetadata(world(), ids, ignored);
        world::RenderClassTable classes{};
        classes[15] = world::kRenderRotatable;
        const edit::WorldAccess access{ids, world(), classes, platform::DefaultLz4LibraryName(), root / "backups", {}};
        EXPECT_TRUE(edit::InjectSchematic(access, pattern, around, "pattern", {}).complete());
        return pattern;
    }

    world::StartPosition Start() const {
        world::ChunkIdMap ids;
        world::StartPosition start;
        world::ReadWorldMetadata(world(), ids, start);
        return start;
    }
};

// Pixels of the picture's middle half that differ clearly between two screenshots.
double ChangedShare(const fs::path& a, const fs::path& b) {
    const auto first = platform::LoadImageFile(a), second = platform::LoadImageFile(b);
    if (!first || !second || first->width != second->width || first->height != second->height) return -1;
    int changed = 0, all = 0;
    for (int y = first->height / 4; y < 3 * first->height / 4; y += 2)
        for (int x = first->width / 4; x < 3 * first->width / 4; x += 2, ++all) {
            const uint8_t *p = first->at(x, y), *q = second->at(x, y);
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    return static_cast<double>(changed) / all;
}

// Every block of the given type in the world: their count and the box around them.
struct Found {
    int count = 0;
    std::array<int, 3> low{INT32_MAX, INT32_MAX, INT32_MAX}, high{INT32_MIN, INT32_MIN, INT32_MIN};
};

Found FindType(const fs::path& worldFolder, uint8_t type) {
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(worldFolder, ids, start);
    world::ChunkReader reader;
    reader.worldFolder = worldFolder;
    reader.database = world::OpenChunkDatabase(worldFolder);
    const world::Lz4Library lz4 = world::LoadLz4();
    Found found;
    for (const auto& [key, id] : ids.ids) {
        std::vector<uint8_t> payload = world::MakeEmptyPayload();
        world::ReadChunkRecord(reader, lz4, id, payload, world::CapacityRule::StoredLength);
        const int cx = std::stoi(key.substr(0, key.find(','))), cz = std::stoi(key.substr(key.find(',') + 1));
        for (int i = 0; i < world::kBlocksPerChunk; ++i) {
            if (payload[world::kBlockTypeArrayOffset + i] != type) continue;
            ++found.count;
            const std::array<int, 3> at{2 * cx + i % 32, i / 1024, 2 * cz + (i / 32) % 32};
            for (int a = 0; a < 3; ++a) {
                found.low[a] = std::min(found.low[a], at[a]);
                found.high[a] = std::max(found.high[a], at[a]);
            }
        }
    }
    return found;
}

TEST(SchematicEndToEnd, PlacingASchematicWritesTheWorldAndRestoreUndoesIt) {
    SchematicFolder f("place");
    const StoredWorld original = Stored(f.world());
    ASSERT_EQ(FindType(f.world(), kPlacedStone).count, 0);
    const fs::path file = f.WriteCube();

    WriteFileText(f.program / "place.script",
                  "150 screenshot before.png\n"
                  "151 answer " +
                      file.string() +
                      "\n"
                      "151 menu 0\n"
                      "160 screenshot preview.png\n"
                      "170 key-down LCONTROL\n"
                      "171 key-tap S\n"
                      "173 key-up LCONTROL\n"
                      "330 screenshot after.png\n"
                      "331 answer yes\n"
                      "331 menu 25\n"
                      "500 screenshot restored.png\n");
    const auto run = f.Run({"--script", "place.script", "--frames", "505"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    // The view: the preview shows the cube, the written cube stays after the
    // preview is gone, and the restored world looks as before.
    EXPECT_GT(ChangedShare(f.program / "before.png", f.program / "preview.png"), 0.02);
    EXPECT_GT(ChangedShare(f.program / "before.png", f.program / "after.png"), 0.02);
    EXPECT_LT(ChangedShare(f.program / "before.png", f.program / "restored.png"), 0.005);
    EXPECT_NE(run.errorOutput.find("chunks were put back"), std::string::npos) << run.errorOutput;

    // On disk: the restore put every record back byte for byte.
    EXPECT_EQ(Stored(f.world()), original);
    // The backup that was restored still shows the cube was written: a second
    // run without the restore leaves exactly the cube in the world.
    WriteFileText(f.program / "place-only.script", "5 answer " + file.string() +
                                                       "\n5 menu 0\n"
                                                       "10 key-down LCONTROL\n11 key-tap S\n13 key-up LCONTROL\n");
    ASSERT_EQ(f.Run({"--script", "place-only.script", "--frames", "20"}).exitCode, 0);
    const Found placed = FindType(f.world(), kPlacedStone);
    EXPECT_EQ(placed.count, kEdge * kEdge * kEdge);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(placed.high[a] - placed.low[a], kEdge - 1) << "axis " << a;
}

// The game holds its world while it saves: placing waits a bounded time, says
// so, then refuses and changes nothing.
TEST(SchematicEndToEnd, PlacingWhileAnotherProgramHoldsTheWorldChangesNothing) {
    SchematicFolder f("locked");
    WriteFileText(f.program / "voxmire.settings", "WorldBusyWaitSeconds = 2\n");
    const StoredWorld original = Stored(f.world());
    const fs::path file = f.WriteCube();
    WriteFileText(
        f.program / "place.script",
        "20 answer " + file.string() + "\n20 menu 0\n30 key-down LCONTROL\n31 key-tap S\n33 key-up LCONTROL\n");

    sqlite3* game = nullptr;
    ASSERT_EQ(sqlite3_open((f.world() / "chunkdata.sqlite").c_str(), &game), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(game, "BEGIN IMMEDIATE; CREATE TABLE Saving (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto run = f.Run({"--script", "place.script", "--frames", "40"});
    sqlite3_exec(game, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(game);

    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("voxmire: waiting: the world database is in use by another program ("),
              std::string::npos)
        << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: Error: The world is in use by another program (is the game running?). "
                                   "Nothing was changed. -> ok"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_EQ(Stored(f.world()), original);
    EXPECT_FALSE(edit::LatestBackup(f.program / "backups", f.world())) << "a refused change keeps no backup";
}

TEST(SchematicEndToEnd, ConfirmingASelectionWritesTheBoxToAFile) {
    SchematicFolder f("capture");
    // The saved box must be one piece of the pattern.
    const edit::Schematic pattern = f.PatternAroundMarker();
    const StoredWorld patterned = Stored(f.world());

    const fs::path file = f.root / "cut";  // the program adds ".cySch"
    WriteFileText(f.program / "capture.script", "100 menu 1\n102 answer " + file.string() + "\n103 key-tap RETURN\n");
    const auto run = f.Run({"--script", "capture.script", "--frames", "110"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string saved = ReadFileText(f.root / "cut.cySch");
    const edit::SchematicRead read =
        edit::ReadSchematicFile(world::LoadLz4(), std::vector<uint8_t>(saved.begin(), saved.end()));
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.error) << run.errorOutput;
    EXPECT_EQ(read.schematic.size, (edit::SchematicSize{3, 3, 3}));
    EXPECT_EQ(Stored(f.world()), patterned) << "a capture only reads the world";

    int matches = 0;
    for (int x = 0; x + 3 <= kPattern; ++x)
        for (int z = 0; z + 3 <= kPattern; ++z)
            for (int h = 0; h + 3 <= kPattern; ++h) {
                bool same = true;
                for (int i = 0; i < 27 && same; ++i)
                    same = read.schematic.grid[i] == pattern.grid[pattern.Index(x + i % 3, z + (i / 3) % 3, h + i / 9)];
                matches += same;
            }
    EXPECT_EQ(matches, 1) << "the saved box is one piece of the pattern, cell for cell";
}

// The texts an unattended run wrote as "voxmire: status: TEXT", in order.
std::vector<std::string> StatusLines(const std::string& errorOutput) {
    const std::string prefix = "voxmire: status: ";
    std::vector<std::string> lines;
    std::istringstream in(errorOutput);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

// The status line names the selected box as voxmire-tool takes it: the tool's
// capture at those numbers writes the very file the viewer saved.
TEST(SchematicEndToEnd, TheStatusLinesBoxCapturedByVoxmireToolGivesTheSameFile) {
    SchematicFolder f("status-box");
    f.PatternAroundMarker();
    const fs::path viewerFile = f.root / "viewer.cySch";
    WriteFileText(f.program / "capture.script",
                  "100 menu 1\n102 answer " + viewerFile.string() + "\n103 key-tap RETURN\n");
    const auto run = f.Run({"--script", "capture.script", "--frames", "110"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_EQ(lines.size(), 1u) << run.errorOutput;
    std::istringstream box(lines[0]);
    std::string corner, block, size, x, height, z, sx, sh, sz;
    box >> corner >> block >> x >> height >> z >> size >> sx >> sh >> sz;
    ASSERT_EQ(corner + " " + block + " " + size, "Corner block size") << lines[0];
    z.pop_back();  // the comma after the corner
    const fs::path toolFile = f.root / "tool.cySch";
    std::ostringstream out, err;
    const int code = tools::RunTool({"capture", f.world().string(), x, height, z, sx, sh, sz, toolFile.string(),
                                     "--definitions", (f.program / "demo.xml").string()},
                                    out, err);
    ASSERT_EQ(code, 0) << err.str();
    const std::string saved = ReadFileText(viewerFile);
    EXPECT_GT(saved.size(), 16u);
    EXPECT_EQ(ReadFileText(toolFile), saved) << lines[0];
}

// "Count blocks in the box" while selecting says what voxmire-tool stats
// counts in the status line's box; without a box it says what to do first.
TEST(SchematicEndToEnd, CountingTheSelectedBoxGivesVoxmireToolsStatistics) {
    SchematicFolder f("count-box");
    f.PatternAroundMarker();
    WriteFileText(f.program / "count.script", "90 menu 30\n100 menu 1\n103 menu 30\n");
    const auto run = f.Run({"--script", "count.script", "--frames", "106"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: Blocks in the box: There is no box to count: choose \"Save Schematic "
                                   "Cube\" and size the box, or place a schematic, first. -> ok"),
              std::string::npos)
        << run.errorOutput;

    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_EQ(lines.size(), 1u) << run.errorOutput;
    std::istringstream box(lines[0]);
    std::string corner, block, size, x, height, z, sx, sh, sz;
    box >> corner >> block >> x >> height >> z >> size >> sx >> sh >> sz;
    z.pop_back();  // the comma after the corner
    std::ostringstream out, err;
    ASSERT_EQ(tools::RunTool({"stats", f.world().string(), x, height, z, sx, sh, sz, "--definitions",
                              (f.program / "demo.xml").string()},
                             out, err),
              0)
        << err.str();
    std::string expected = out.str();
    expected.pop_back();
    for (size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at))
        expected.replace(at, 1, "\\n");
    EXPECT_NE(run.errorOutput.find("dialog: Blocks in the box: " + expected + " -> ok"), std::string::npos)
        << expected << "\n"
        << run.errorOutput;
}

// Placing names the box where Left Ctrl + S writes: voxmire-tool's inject at
// those numbers, on a copy of the world, writes the same bytes.
TEST(SchematicEndToEnd, ThePlacedBoxsStatusLineInjectedByVoxmireToolGivesTheSameWorld) {
    SchematicFolder f("status-place");
    edit::Schematic slab;
    slab.size = {5, 8, 3};  // x, z, height: a box whose sizes tell the axes apart
    slab.grid.assign(5 * 8 * 3, kPlacedStone);
    const fs::path file = f.root / "slab.cySch";
    const std::vector<uint8_t> bytes = edit::WriteSchematicFile(world::LoadLz4(), slab);
    WriteFileText(file, std::string(bytes.begin(), bytes.end()));
    const fs::path copy = f.root / "tool-copy" / f.world().filename();
    fs::create_directories(copy.parent_path());
    fs::copy(f.world(), copy, fs::copy_options::recursive);
    const StoredWorld original = Stored(copy);

    WriteFileText(f.program / "place.script", "20 answer " + file.string() +
                                                  "\n20 menu 0\n30 key-down LCONTROL\n31 key-tap S\n33 key-up "
                                                  "LCONTROL\n");
    const auto run = f.Run({"--script", "place.script", "--frames", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_EQ(lines.size(), 3u) << run.errorOutput;
    std::istringstream box(lines[1]);
    std::string corner, block, size, x, height, z, sizes;
    box >> corner >> block >> x >> height >> z >> size;
    std::getline(box, sizes);
    ASSERT_EQ(corner + " " + block + " " + size, "Corner block size") << lines[1];
    EXPECT_EQ(sizes, " 5 3 8 (x height z)");
    z.pop_back();  // the comma after the corner

    std::ostringstream out, err;
    const int code =
        tools::RunTool({"inject", copy.string(), file.string(), x, height, z, "--definitions",
                        (f.program / "demo.xml").string(), "--backups", (f.root / "tool-backups").string()},
                       out, err);
    ASSERT_EQ(code, 0) << err.str();
    const StoredWorld placed = Stored(f.world());
    EXPECT_NE(placed, original);
    EXPECT_EQ(Stored(copy), placed) << lines[1];
}

// Text pixels of a status-panel line: the panel's light blue over its dark background.
int BoxLinePixels(const platform::Rgba8Image& picture, int top) {
    int pixels = 0;
    for (int y = top; y < top + 16; ++y)
        for (int x = 10; x < 460; ++x) {
            const uint8_t* p = picture.at(x, y);
            pixels += p[2] > 150 && p[1] > 120 && p[0] < p[2] - 40;
        }
    return pixels;
}

// Pixels clearly red: the tint over the blocks a paste would erase.
int RedPixels(const platform::Rgba8Image& picture) {
    int red = 0;
    for (int y = 160; y < picture.height; y += 2)
        for (int x = 0; x < picture.width; x += 2) {
            const uint8_t* p = picture.at(x, y);
            red += p[0] > p[1] + 80 && p[0] > p[2] + 80;
        }
    return red;
}

// Placing a schematic of air where the world has blocks: the preview tints
// them red until G keeps them, the status line says which, and a paste that
// keeps them leaves the world as it was.
TEST(SchematicEndToEnd, ThePreviewTintsWhatAPasteWouldEraseUntilGKeepsTheWorld) {
    SchematicFolder f("keep-air");
    const StoredWorld original = Stored(f.world());
    const fs::path file = f.WriteCube(3);
    WriteFileText(f.program / "place.script", "150 answer " + file.string() +
                                                  "\n151 menu 0\n"
                                                  "165 screenshot erased.png\n166 key-tap G\n180 screenshot kept.png\n"
                                                  "181 key-down LCONTROL\n182 key-tap S\n184 key-up LCONTROL\n");
    const auto run = f.Run({"--script", "place.script", "--frames", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_EQ(lines.size(), 4u) << run.errorOutput;
    EXPECT_EQ(lines[0], "G: keep world blocks where schematic is air: off (red: erased)");
    EXPECT_EQ(lines[1].rfind("Corner block ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "T turns, M mirrors: as in the file");
    EXPECT_EQ(lines[3], "G: keep world blocks where schematic is air: on");

    const auto erased = platform::LoadImageFile(f.program / "erased.png");
    const auto kept = platform::LoadImageFile(f.program / "kept.png");
    ASSERT_TRUE(erased && kept);
    EXPECT_GT(RedPixels(*erased), 1000) << "the tinted blocks";
    EXPECT_LT(RedPixels(*kept) * 10, RedPixels(*erased)) << "no tint while the world keeps its blocks";
    // The panel (at 10, 10) shows the air setting at 100 and the box at 120: "off (red: erased)" is the longer text.
    EXPECT_GT(BoxLinePixels(*erased, 110), BoxLinePixels(*kept, 110));
    EXPECT_GT(BoxLinePixels(*kept, 110), 50);
    EXPECT_GT(BoxLinePixels(*erased, 130), 50);
    EXPECT_EQ(Stored(f.world()), original) << "air pasted over a world that keeps its blocks changes nothing";
}

// The last status line that starts with `start`.
std::string LastStatus(const std::vector<std::string>& lines, const std::string& start) {
    std::string last;
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) last = line;
    return last;
}

// The corner block of a "Corner block X H Z, size ..." line.
std::array<int, 3> CornerIn(const std::string& line) {
    std::array<int, 3> corner{};
    std::sscanf(line.c_str(), "Corner block %d %d %d,", &corner[0], &corner[1], &corner[2]);
    return corner;
}

// Where the preview shows in a screenshot, below the status panel: the screen
// columns of its stone and box (light grey, where the view has grass, earth,
// sand and sky), and the torches' flames (pale orange) among them.
struct PreviewSeen {
    int firstColumn = -1, lastColumn = -1, columns = 0;
    int flames = 0;
    double flameX = 0;  // the flames' mean column
};

PreviewSeen SeenIn(const fs::path& screenshot) {
    PreviewSeen seen;
    const auto picture = platform::LoadImageFile(screenshot);
    if (!picture) return seen;
    std::int64_t flameColumns = 0;
    for (int x = 0; x < picture->width; ++x) {
        int grey = 0, flames = 0;
        for (int y = 2 * picture->height / 5; y < 9 * picture->height / 10; ++y) {
            const uint8_t* p = picture->at(x, y);
            const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
            grey += high - low < 16 && low > 90;
            flames += p[0] > 240 && p[1] > 180 && p[1] < 240 && p[2] < 160 && p[0] - p[2] > 90;
        }
        if (grey < 20) continue;
        if (seen.firstColumn < 0) seen.firstColumn = x;
        seen.lastColumn = x;
        ++seen.columns;
        seen.flames += flames;
        flameColumns += std::int64_t{flames} * x;
    }
    if (seen.flames > 0) seen.flameX = static_cast<double>(flameColumns) / seen.flames;
    return seen;
}

// A bar 2 blocks across x, 12 along z and 4 high, its z = 0 end of another
// block, with two torches on top of its z = 11 end: one turnable, one on a wall.
edit::Schematic TorchBar() {
    edit::Schematic bar;
    bar.size = {2, 12, 4};
    bar.grid.assign(2 * 12 * 4, kPlacedStone);
    for (int h = 0; h < 4; ++h)
        for (int x = 0; x < 2; ++x) bar.grid[bar.Index(x, 0, h)] = 1;
    bar.grid[bar.Index(0, 11, 3)] = 15;
    bar.grid[bar.Index(1, 11, 3)] = 15;
    bar.torches = {{0, 11, 3, 2}, {1, 11, 3, 4}};
    return bar;
}

// Turn keys, M and nudges while placing, then Left Ctrl + S, write what
// voxmire-tool's inject --turn --mirror writes at the box the status line
// names; the preview turns the bar from across the view to along it, its
// torches with it.
TEST(SchematicEndToEnd, ATurnedMirroredAndNudgedPlacementWritesWhatTheToolsTurnedInjectWrites) {
    SchematicFolder f("turned-place");
    const fs::path file = f.root / "bar.cySch";
    const std::vector<uint8_t> bytes = edit::WriteSchematicFile(world::LoadLz4(), TorchBar());
    WriteFileText(file, std::string(bytes.begin(), bytes.end()));
    const fs::path copy = f.root / "tool-copy" / f.world().filename();
    fs::create_directories(copy.parent_path());
    fs::copy(f.world(), copy, fs::copy_options::recursive);
    const StoredWorld original = Stored(copy);

    // The camera backs away and looks along +x: I is +x, J is -z. Net: a turn of 90°, then a mirror along z.
    WriteFileText(f.program / "place.script",
                  "20 answer " + file.string() +
                      "\n20 menu 0\n22 key-down S\n62 key-up S\n66 screenshot unturned.png\n"
                      "68 key-tap T\n74 screenshot turned.png\n76 key-tap T\n"
                      "79 key-down LSHIFT\n80 key-tap T\n82 key-up LSHIFT\n85 key-tap M\n"
                      "88 key-down LSHIFT\n89 key-tap I\n91 key-up LSHIFT\n94 key-tap J\n97 key-tap O\n"
                      "100 key-down LCONTROL\n101 key-tap S\n103 key-up LCONTROL\n");
    const auto run = f.Run({"--script", "place.script", "--frames", "110"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_FALSE(lines.empty()) << run.errorOutput;
    EXPECT_EQ(LastStatus(lines, "T turns"), "T turns, M mirrors: turned 90\u00b0, then mirrored along z");
    const std::string first = LastStatus({lines.begin(), lines.begin() + 2}, "Corner block");
    const std::string last = LastStatus(lines, "Corner block");
    ASSERT_NE(first, "") << run.errorOutput;
    EXPECT_NE(last.find(", size 12 4 2 (x height z)"), std::string::npos) << last;
    // A chunk forward, three turns about the centre (x - 5, z + 5 net), a block left and one up.
    const std::array<int, 3> from = CornerIn(first), to = CornerIn(last);
    EXPECT_EQ(to, (std::array<int, 3>{from[0] + 32 - 5, from[1] + 1, from[2] + 5 - 1})) << first << " / " << last;
    EXPECT_NE(run.errorOutput.find("1 blocks mounted on a wall or ceiling kept their rotation"), std::string::npos)
        << run.errorOutput;

    std::ostringstream out, err;
    const int code =
        tools::RunTool({"inject", copy.string(), file.string(), std::to_string(to[0]), std::to_string(to[1]),
                        std::to_string(to[2]), "--turn", "90", "--mirror", "z", "--definitions",
                        (f.program / "demo.xml").string(), "--backups", (f.root / "tool-backups").string()},
                       out, err);
    ASSERT_EQ(code, 0) << err.str();
    const StoredWorld placed = Stored(f.world());
    EXPECT_NE(placed, original);
    EXPECT_EQ(Stored(copy), placed) << last;

    // Across the view the bar is 12 blocks wide, its torches at its z = 11 end, on the right as the camera
    // looks along +x. Turned, it points away from the camera, 2 blocks wide, and the torches went with their
    // end to x = 0, the end nearest the camera: the left of the bar as the camera stands.
    const PreviewSeen across = SeenIn(f.program / "unturned.png"), along = SeenIn(f.program / "turned.png");
    EXPECT_GT(along.columns, 100) << "the turned bar is shown";
    EXPECT_GT(2 * across.columns, 3 * along.columns) << across.columns << " columns across, " << along.columns;
    ASSERT_GT(across.flames, 20);
    ASSERT_GT(along.flames, 20);
    EXPECT_GT(across.flameX, across.firstColumn + 0.75 * (across.lastColumn - across.firstColumn));
    EXPECT_LT(along.flameX, along.firstColumn + 0.5 * (along.lastColumn - along.firstColumn));
}

// While selecting, the nudge keys move the box along the axis nearest the
// view (the camera looks along +x): I forward, Left Shift + J a chunk left, U down.
TEST(SchematicEndToEnd, NudgesMoveTheSelectedBoxAlongTheViewsAxes) {
    SchematicFolder f("nudge-select");
    WriteFileText(f.program / "select.script",
                  "20 menu 1\n25 key-tap I\n28 key-down LSHIFT\n29 key-tap J\n"
                  "31 key-up LSHIFT\n34 key-tap U\n");
    const auto run = f.Run({"--script", "select.script", "--frames", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::vector<std::string> lines = StatusLines(run.errorOutput);
    ASSERT_EQ(lines.size(), 4u) << run.errorOutput;
    const std::array<int, 3> start = CornerIn(lines[0]);
    EXPECT_EQ(CornerIn(lines[1]), (std::array<int, 3>{start[0] + 1, start[1], start[2]})) << lines[1];
    EXPECT_EQ(CornerIn(lines[2]), (std::array<int, 3>{start[0] + 1, start[1], start[2] - 32})) << lines[2];
    EXPECT_EQ(CornerIn(lines[3]), (std::array<int, 3>{start[0] + 1, start[1] - 1, start[2] - 32})) << lines[3];
    for (const std::string& line : lines) EXPECT_NE(line.find(", size 3 3 3 (x height z)"), std::string::npos);
}

// "Place at…" moves the box to the typed corner block; a word that is not a
// number, or a box outside the world, is refused and nothing moves.
TEST(SchematicEndToEnd, PlaceAtMovesTheBoxToTheTypedCornerAndRefusesWhatIsNotInTheWorld) {
    SchematicFolder f("place-at");
    const fs::path file = f.WriteCube();
    const world::StartPosition start = f.Start();
    const int x = static_cast<int>(2 * start.x) + 20, z = static_cast<int>(2 * start.z) - 7, h = 150;
    const std::string typed = std::to_string(x) + " " + std::to_string(h) + " " + std::to_string(z);
    WriteFileText(f.program / "place.script", "20 answer " + file.string() +
                                                  "\n20 menu 0\n"
                                                  "25 answer 12 high 40\n25 menu 27\n"
                                                  "28 answer 12 795 40\n28 menu 27\n"
                                                  "31 answer cancel\n31 menu 27\n"
                                                  "34 answer " +
                                                  typed +
                                                  "\n34 menu 27\n"
                                                  "40 key-down LCONTROL\n41 key-tap S\n43 key-up LCONTROL\n"
                                                  "50 menu 27\n");
    const auto run = f.Run({"--script", "place.script", "--frames", "55"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: Place at\u2026: Nothing was moved: \"high\" is not a number. -> ok"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: Place at\u2026: Nothing was moved: height must be"), std::string::npos)
        << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("voxmire: menu item 27 cannot be chosen"), std::string::npos)
        << "only while placing: " << run.errorOutput;
    std::vector<std::string> corners;
    for (const std::string& line : StatusLines(run.errorOutput))
        if (line.rfind("Corner block", 0) == 0) corners.push_back(line);
    ASSERT_EQ(corners.size(), 2u) << "the refused and cancelled answers moved nothing: " << run.errorOutput;
    EXPECT_EQ(corners[1], "Corner block " + typed + ", size 8 8 8 (x height z)");

    const Found placed = FindType(f.world(), kPlacedStone);
    EXPECT_EQ(placed.count, kEdge * kEdge * kEdge);
    EXPECT_EQ(placed.low, (std::array<int, 3>{x, h, z}));
}

}  // namespace
}  // namespace voxmire::testing
