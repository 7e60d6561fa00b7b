// The world map in the real program, driven by the script of an unattended
// run: its picture against voxmire-tool's, a click that flies the camera, a
// drag that adds the marker area the marker-area command adds, areas drawn and
// removed, and a deletion drawn on the open map.

#include "platform/image_io.h"
#include "run_program.h"
#include "support/dds_fixture.h"
#include "tools/tool_commands.h"
#include "tools/world_generator.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

// The seed PlacePlayer hands to SurfaceHeight, so it has to match the seed the copied world was
// generated with; otherwise the computed ground height belongs to different terrain.
constexpr uint32_t kDemoSeed = 20240611;  // the build's demo world
constexpr int kViewDistance = 12;
constexpr int kMapItem = 27;

// Finds the entry by its quoted name, so a name that is only the tail of a longer one does not
// match. An absent entry gives an empty string, which the callers must tell apart from a real
// value.
std::string StatsText(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": \"");
    if (at == std::string::npos) return {};
    // The 5 is the two quotes around the name, the colon, the space and the opening quote of the
    // value.
    const auto start = at + name.size() + 5;
    return json.substr(start, json.find('"', start) - start);
}

// An absent entry gives NaN, which equals nothing and is near nothing, so a missing statistic
// fails EXPECT_EQ and EXPECT_NEAR even where 0 is expected.
double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

// The first block and size across of a marker area as the statistics give it
// ("x height z sx sh sz"), counted as deletion counts its blocks.
std::array<int, 4> AreaBlocks(const std::string& text) {
    // Text that is empty or cannot be parsed leaves the zeros in place and ends as {0, 0, 0, 0},
    // which no expected area matches. The heights are read only to get past them.
    std::istringstream in(text);
    double x = 0, height = 0, z = 0;
    int sx = 0, sh = 0, sz = 0;
    in >> x >> height >> z >> sx >> sh >> sz;
    // The text gives the area's centre in metres, and block n has its centre at n / 2 metres. A
    // 32-block area from block 24 has its centre at 19.75: 2 * 19.75 is 39.5, less 31 / 2.0 gives
    // 24 again. Rounding absorbs the digits lost in the printed text.
    return {static_cast<int>(std::nearbyint(2 * x - (sx - 1) / 2.0)),
            static_cast<int>(std::nearbyint(2 * z - (sz - 1) / 2.0)), sx, sz};
}

// What one run of the tool left behind; the code stays -1 until RunTool has returned.
struct ToolMap {
    int code = -1;
    std::string out, err;
};

// Runs the map command inside the test process on the world as it is on disk at that moment, so a
// call after a viewer run sees that run's edits. Definitions and textures come from the viewer's
// own program folder, because the pictures are compared pixel by pixel.
ToolMap RunToolMap(const DemoWorldFolder& f, const fs::path& picture, const std::vector<fs::path>& customFolders = {}) {
    std::ostringstream out, err;
    ToolMap run;
    std::vector<std::string> args = {"map",
                                     f.world().string(),
                                     picture.string(),
                                     "--definitions",
                                     (f.program / "demo.xml").string(),
                                     "--textures",
                                     (f.program / "Textures").string()};
    // Each folder gets its own option, in the order given; the order matters because two folders
    // may hold the same block id.
    for (const fs::path& folder : customFolders) args.insert(args.end(), {"--custom-blocks", folder.string()});
    run.code = tools::RunTool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class MapEndToEnd : public ::testing::Test {
protected:
    // Custom blocks where the viewer finds them: a workshop block, and a mods
    // block that replaces another workshop block of its id (the demo world
    // holds custom ids 100000-100007). The folders in the viewer's order.
    std::vector<fs::path> InstallCustomBlocks(const DemoWorldFolder& f) {
        const fs::path steam = f.root / "steamapps";
        const fs::path workshop = steam / "workshop" / "content" / "619500";
        const fs::path mods = steam / "common" / "cyubeVR" / "cyubeVR" / "Mods" / "Blocks";
        // Each block is one flat colour on all faces, so the colour on the map tells which folder
        // supplied it.
        const auto install = [](const fs::path& folder, int id, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
            WriteFileString(folder / "properties.json", BlockPropertiesJson("Block", 1, id, "Tester"));
            WriteFileBytes(folder / "Textures" / "all.dds", SolidDds(64, 64, r, g, b));
        };
        install(workshop / "2000001", 100000, 0, 255, 255);
        install(workshop / "2000002", 100001, 255, 255, 0);
        // Same id as the yellow workshop block above, now magenta: viewer and tool have to settle
        // the duplicate alike for their pictures to agree.
        install(mods / "Mod Block", 100001, 255, 0, 255);
        // Appends to the settings DemoWorldFolder already wrote, keeping its world and view
        // distance. This must happen before the viewer is run.
        WriteFileText(f.program / "prefs.ini",
                      ReadFileText(f.program / "prefs.ini") + "SteamAppsDir = " + steam.string() + "/\r\n");
        return {workshop, mods};
    }
    // The player above the ground at (12, 12), looking along +x.
    void PlacePlayer(const DemoWorldFolder& f) {
        // SurfaceHeight takes and returns blocks, two to the metre: column (24, 24) is the
        // player's (12, 12), and a surface at block 80 is 40 metres high, which puts the player at
        // 46.
        const float ground = static_cast<float>(tools::SurfaceHeight(kDemoSeed, 24, 24)) / 2.0f;
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(world::WritePlayerPosition(f.world(), 12.0, ground + 6.0, 12.0));
    }
};

TEST_F(MapEndToEnd, TheMapIsTheToolsPictureAndAClickFliesTheCameraThere) {
    DemoWorldFolder f("map-click", kViewDistance);
    PlacePlayer(f);
    const std::vector<fs::path> customFolders = InstallCustomBlocks(f);
    const fs::path toolPicture = f.root / "tool-map.png";
    const ToolMap tool = RunToolMap(f, toolPicture, customFolders);
    ASSERT_EQ(tool.code, 0) << tool.err;
    // A second picture without the custom folders, used below to prove that the installed blocks
    // really change the map.
    const ToolMap withoutCustom = RunToolMap(f, f.root / "tool-map-without-custom.png");
    ASSERT_EQ(withoutCustom.code, 0) << withoutCustom.err;
    // The picture is taken before the click, and the mark comes three frames after it, when the
    // camera has to have reached the clicked column.
    WriteFileText(f.program / "map.script",
                  "5 menu 28\n"
                  "6 map-picture viewer-map.png\n"
                  "7 map-click 41 -23\n"
                  "10 mark clicked\n");
    const auto run = f.Run({"--script", "map.script", "--frames", "12", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const auto viewer = platform::LoadImageFile(f.program / "viewer-map.png");
    const auto fromTool = platform::LoadImageFile(toolPicture);
    ASSERT_TRUE(viewer && fromTool);
    // Equal pixel vectors alone could hide a different shape, such as 2 x 8 against 4 x 4, so the
    // width is compared too.
    EXPECT_EQ(viewer->width, fromTool->width);
    EXPECT_EQ(viewer->pixels, fromTool->pixels) << "the viewer's map is the tool's picture";
    const auto plainCustom = platform::LoadImageFile(f.root / "tool-map-without-custom.png");
    ASSERT_TRUE(plainCustom);
    // Without this check the comparison above would also pass if viewer and tool both ignored the
    // custom blocks.
    EXPECT_NE(plainCustom->pixels, fromTool->pixels) << "installed custom blocks show their own colours";
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsValue(stats, "map_chunks"), 144);
    EXPECT_EQ(StatsValue(stats, "map_missing"), 0);
    // The clicked column's centre: block 41 lies at 20.5, block -23 at -11.5.
    EXPECT_NEAR(StatsValue(stats, "mark_clicked_x"), 20.5, 1e-3);
    EXPECT_NEAR(StatsValue(stats, "mark_clicked_z"), -11.5, 1e-3);
}

// Three runs share one world folder. The first gives the reference area, the second repeats it
// with a drag, and the third removes it. The test counts on marker areas not carrying over from
// one run to the next.
TEST_F(MapEndToEnd, ADragAddsTheMarkerAreaTheMarkerCommandAddsAndARightClickRemovesIt) {
    DemoWorldFolder f("map-drag", kViewDistance);
    PlacePlayer(f);
    // The marker-area command's area over the chunk ahead of the camera.
    WriteFileText(f.program / "command.script", "5 menu 20\n6 key-tap RETURN\n");
    const auto command = f.Run({"--script", "command.script", "--frames", "9", "--stats", "command.json"});
    ASSERT_EQ(command.exitCode, 0) << command.errorOutput;
    const std::string commandArea = StatsText(ReadFileText(f.program / "command.json"), "marker_area_0");
    ASSERT_FALSE(commandArea.empty());
    const std::array<int, 4> blocks = AreaBlocks(commandArea);
    // The area has to be one whole chunk, 32 blocks across, because the offsets of the drags below
    // are measured from its first block.
    ASSERT_EQ(blocks[2], 32);

    // A drag inside that chunk on the map, then one over 2 x 3 chunks, screenshots of the map between.
    const int x = blocks[0], z = blocks[1];
    std::ostringstream script;
    // The first drag runs backwards in z and stays within offsets 0 to 31, so it must snap to the
    // single chunk. The second covers x offsets -64 to -1, two chunks, and z offsets 33 to 127,
    // which touch the three chunks from 32 to 127. The answer is queued before menu 23 asks its
    // question, and "no" keeps the world whole for the steps after it.
    script << "5 menu 28\n"
           << "6 map-screenshot before.png\n"
           << "7 map-drag " << x + 3 << " " << z + 30 << " " << x + 20 << " " << z + 2 << "\n"
           << "8 map-screenshot after.png\n"
           << "9 map-drag " << x - 64 << " " << z + 127 << " " << x - 1 << " " << z + 33 << "\n"
           << "10 answer no\n10 menu 23\n";
    WriteFileText(f.program / "drag.script", script.str());
    const auto drag = f.Run({"--script", "drag.script", "--frames", "12", "--stats", "drag.json"});
    ASSERT_EQ(drag.exitCode, 0) << drag.errorOutput;
    const std::string stats = ReadFileText(f.program / "drag.json");
    // Compared as text, so height and vertical size must agree as well as the blocks across.
    EXPECT_EQ(StatsText(stats, "marker_area_0"), commandArea);
    const std::array<int, 4> wide = AreaBlocks(StatsText(stats, "marker_area_1"));
    // Snapped outwards to chunk borders: z starts at offset 32 rather than 33. These 2 x 3 chunks
    // and the first area's one make the 7 in the message below.
    EXPECT_EQ(wide, (std::array<int, 4>{x - 64, z + 32, 64, 96}));
    EXPECT_NE(drag.errorOutput.find("This deletes 7 chunks inside the marked areas"), std::string::npos)
        << drag.errorOutput;

    // The area is drawn where its blocks lie on the map, which fits the window's 640 x 640 canvas.
    const auto before = platform::LoadImageFile(f.program / "before.png");
    const auto after = platform::LoadImageFile(f.program / "after.png");
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->width, after->width);
    const std::string toolOut = RunToolMap(f, f.root / "tool.png").out;
    int areaX = 0, areaZ = 0, sizeX = 0, sizeZ = 0;
    // The tool prints the first block and the size of its picture in blocks, which ties map pixels
    // to world blocks.
    ASSERT_EQ(std::sscanf(toolOut.c_str(), "area: %d,%d,%d,%d", &areaX, &areaZ, &sizeX, &sizeZ), 4) << toolOut;
    // The smaller ratio makes the whole map fit, and the map is centred on the canvas. A map of
    // 400 x 320 blocks on 640 x 640 pixels gets zoom 1.6, so the canvas shows 400 blocks each way
    // and top lies 40 blocks before areaZ.
    const double zoom =
        std::min(static_cast<double>(before->width) / sizeX, static_cast<double>(before->height) / sizeZ);
    const double left = areaX + sizeX / 2.0 - before->width / (2 * zoom);
    const double top = areaZ + sizeZ / 2.0 - before->height / (2 * zoom);
    int inside = 0, changedInside = 0, changedOutside = 0;
    for (int py = 0; py < before->height; ++py) {
        for (int px = 0; px < before->width; ++px) {
            const double bx = left + (px + 0.5) / zoom, bz = top + (py + 0.5) / zoom;
            // Pixels within one block of the border, on either side, are in neither count, since
            // rounding and the outline may colour them either way.
            const bool in = bx >= x + 1 && bx < x + 31 && bz >= z + 1 && bz < z + 31;
            const bool edge = bx >= x - 1 && bx < x + 33 && bz >= z - 1 && bz < z + 33;
            const uint8_t *p = before->at(px, py), *q = after->at(px, py);
            // The colour differences are summed over the three channels, and a small sum counts as
            // unchanged.
            const bool changed = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 20;
            if (in) {
                ++inside;
                changedInside += changed;
                if (changed) {
                    EXPECT_GT(q[1], p[1]) << "the area is drawn green";
                }
            } else if (!edge) {
                changedOutside += changed;
            }
        }
    }
    // Guards the next check, which would mean little if the area covered hardly any pixels.
    EXPECT_GT(inside, 100);
    EXPECT_GT(changedInside, inside * 9 / 10);
    // The second drag comes after this screenshot, so nothing beyond the first area may differ.
    EXPECT_EQ(changedOutside, 0);

    // A right click on the first area removes it alone.
    WriteFileText(f.program / "remove.script", "5 menu 20\n6 key-tap RETURN\n7 menu 28\n8 map-remove " +
                                                   std::to_string(x + 5) + " " + std::to_string(z + 5) +
                                                   "\n9 map-remove " + std::to_string(x - 200) + " 0\n");
    // The second removal points 200 blocks to the side, where no area lies, and must do no harm.
    const auto remove = f.Run({"--script", "remove.script", "--frames", "11", "--stats", "remove.json"});
    ASSERT_EQ(remove.exitCode, 0) << remove.errorOutput;
    EXPECT_EQ(StatsValue(ReadFileText(f.program / "remove.json"), "marker_areas"), 0);
}

// Deleting marked chunks while the map is open draws them as missing at once.
TEST_F(MapEndToEnd, ChunksAnEditDeletesTurnIntoHolesOnTheOpenMap) {
    DemoWorldFolder f("map-edit", kViewDistance);
    PlacePlayer(f);
    // The area is marked before the map opens, and the deletion is confirmed while it is open. The
    // last picture follows one frame later, so the map has to be redrawn without being reopened.
    WriteFileText(f.program / "edit.script",
                  "5 menu 20\n6 key-tap RETURN\n"
                  "7 menu 28\n"
                  "8 map-picture before.png\n"
                  "10 answer yes\n10 menu 23\n"
                  "11 map-picture after.png\n");
    const auto run = f.Run({"--script", "edit.script", "--frames", "13", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsValue(stats, "map_missing"), 1);
    const std::array<int, 4> blocks = AreaBlocks(StatsText(stats, "marker_area_0"));
    const auto before = platform::LoadImageFile(f.program / "before.png");
    const auto after = platform::LoadImageFile(f.program / "after.png");
    ASSERT_TRUE(before && after);
    int areaX = 0, areaZ = 0, sizeX = 0, sizeZ = 0;
    const std::string toolOut = RunToolMap(f, f.root / "tool.png").out;
    ASSERT_EQ(std::sscanf(toolOut.c_str(), "area: %d,%d,%d,%d", &areaX, &areaZ, &sizeX, &sizeZ), 4) << toolOut;
    for (int y = 0; y < after->height; ++y) {
        for (int x = 0; x < after->width; ++x) {
            // A map picture has one pixel per block, so no zoom is needed here, unlike with the
            // screenshots.
            const int bx = areaX + x, bz = areaZ + y;
            const bool deleted = bx >= blocks[0] && bx < blocks[0] + 32 && bz >= blocks[1] && bz < blocks[1] + 32;
            const uint8_t* q = after->at(x, y);
            if (deleted) {
                ASSERT_TRUE(q[0] == 0 && q[1] == 0 && q[2] == 0) << "a hole at " << bx << "," << bz;
            } else {
                // All four channels are compared, alpha included; the marker area does not show in
                // these pictures.
                ASSERT_TRUE(std::equal(q, q + 4, before->at(x, y))) << "unchanged at " << bx << "," << bz;
            }
        }
    }
    // The tool, reading the world afresh, draws the same.
    const auto tool = platform::LoadImageFile(f.root / "tool.png");
    ASSERT_TRUE(tool);
    // Agreement with a fresh reading shows that the redrawn hole matches what the edit stored on
    // disk.
    EXPECT_EQ(tool->pixels, after->pixels);
    EXPECT_EQ(StatsValue(stats, "map_from_cache"), 0);

    // The next run takes the map, as the edit left it, from the cache in the program's data folder.
    WriteFileText(f.program / "again.script", "5 menu 28\n6 map-picture again.png\n");
    // Runs in the same folder on purpose, since the cache lies in its local data.
    const auto again = f.Run({"--script", "again.script", "--frames", "8", "--stats", "again.json"});
    ASSERT_EQ(again.exitCode, 0) << again.errorOutput;
    EXPECT_EQ(StatsValue(ReadFileText(f.program / "again.json"), "map_from_cache"), 1);
    const auto cached = platform::LoadImageFile(f.program / "again.png");
    ASSERT_TRUE(cached);
    // A cache written before the deletion and never updated would still show the chunk and fail
    // here.
    EXPECT_EQ(cached->pixels, after->pixels);
    EXPECT_FALSE(fs::is_empty(f.localAppData() / "Voxmire" / "maps"));
}

}  // namespace
}  // namespace voxmire::testing
