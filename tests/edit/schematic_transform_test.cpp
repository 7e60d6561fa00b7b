// Turning and mirroring a schematic: the grid and both tables moved cell by
// cell, compared with the inverse mapping written out for each case; turnable
// rotations turned with the grid and wall or ceiling mounts kept; and
// voxmire-tool's inject --turn/--mirror against injecting a schematic turned
// beforehand, byte for byte.
#include "edit/schematic_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "edit/edit_box.h"
#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::RunToolInProcess;
using testing::Snapshot;
using testing::ToolRun;
using testing::WorldSnapshot;
namespace fs = std::filesystem;

// The solid filler of the test grids; it has no entry in either table.
constexpr uint8_t kStone = 1;
constexpr uint8_t kTorch = 15;  // the definitions file's block with a mesh

// A schematic where every cell differs from its neighbours, with custom blocks
// and torches of every rotation (turnable 0-3, wall mount 4, ceiling 5).
Schematic Lopsided(int32_t sx, int32_t sh, int32_t sz) {
    // The parameters come as x, height, z but the size is stored as x, z, height. Torches go at
    // height 1, so sh has to be at least 2.
    Schematic s;
    s.size = {sx, sz, sh};
    s.grid.resize(static_cast<size_t>(s.size.cells()));
    for (int32_t h = 0; h < sh; ++h)
        for (int32_t z = 0; z < sz; ++z)
            for (int32_t x = 0; x < sx; ++x) s.grid[s.Index(x, z, h)] = (x + 2 * z + 3 * h) % 5 == 0 ? 0 : kStone;
    // Every second z gets one torch, and the rotation counts up with it. A depth of 11 or 12 gives
    // six torches and so every rotation from 0 to 5; a depth of 8 gives four, all of them
    // turnable.
    int32_t rotation = 0;
    for (int32_t z = 0; z < sz; z += 2) {
        s.grid[s.Index(0, z, 1)] = kTorch;
        s.torches.push_back({0, z, 1, rotation++ % 6});
        // Custom blocks sit on the opposite side from the torches and one level lower. Their value
        // includes z, so an entry that ends up in the wrong place shows.
        s.grid[s.Index(sx - 1, z, 0)] = world::kCustomBlockType;
        s.customBlocks.push_back({sx - 1, z, 0, 700 + z});
    }
    return s;
}

// Where the cell (x, z) of the result comes from, written as the inverse of each case.
std::pair<int32_t, int32_t> SourceOf(int32_t x, int32_t z, const SchematicSize& from, const SchematicTransform& t) {
    // An odd number of turns swaps the sides, so the mirror has to use the turned size. As the
    // transform turns first and mirrors last, the inverse undoes the mirror first. With a 5 x 12
    // source and one turn, cell (0, 0) of the 12 x 5 result comes from (0, 11).
    const int32_t turnedX = t.quarterTurns % 2 ? from.z : from.x, turnedZ = t.quarterTurns % 2 ? from.x : from.z;
    if (t.mirror == Mirror::X) x = turnedX - 1 - x;
    if (t.mirror == Mirror::Z) z = turnedZ - 1 - z;
    switch (t.quarterTurns) {
        case 1: return {z, from.z - 1 - x};
        case 2: return {from.x - 1 - x, from.z - 1 - z};
        case 3: return {from.x - 1 - z, x};
        default: return {x, z};
    }
}

// The order of table entries is not compared, only their cells and values, so both sides are
// sorted by position first.
std::vector<SchematicExtra> Sorted(std::vector<SchematicExtra> extras) {
    std::sort(extras.begin(), extras.end(), [](const SchematicExtra& a, const SchematicExtra& b) {
        return std::tie(a.x, a.z, a.height) < std::tie(b.x, b.z, b.height);
    });
    return extras;
}

// The transform built independently: each cell of the result fetched from its source.
Schematic Expected(const Schematic& from, const SchematicTransform& t) {
    Schematic out;
    out.size = t.quarterTurns % 2 ? SchematicSize{from.size.z, from.size.x, from.size.height} : from.size;
    out.grid.resize(from.grid.size());
    // Both tables are indexed by linear grid index, so one source index serves the cell and its
    // table entries.
    const ExtraByCell custom = IndexExtras(from, from.customBlocks), torches = IndexExtras(from, from.torches);
    for (int32_t h = 0; h < out.size.height; ++h)
        for (int32_t z = 0; z < out.size.z; ++z)
            for (int32_t x = 0; x < out.size.x; ++x) {
                const auto [sx, sz] = SourceOf(x, z, from.size, t);
                const auto index = static_cast<int64_t>(from.Index(sx, sz, h));
                out.grid[out.Index(x, z, h)] = from.grid[static_cast<size_t>(index)];
                if (custom.count(index)) out.customBlocks.push_back({x, z, h, custom.at(index)});
                // The rotation is taken from TransformRotation itself. Comparisons with this
                // result therefore check where an entry goes, while the rotation numbers are
                // checked against a fixed table in a test of their own.
                if (torches.count(index)) out.torches.push_back({x, z, h, TransformRotation(torches.at(index), t)});
            }
    return out;
}

// Four turns times three mirrors, 12 in all, the identity included. Some are equal in effect: 180
// degrees mirrored along x is the same as a mirror along z.
std::vector<SchematicTransform> EveryTransform() {
    std::vector<SchematicTransform> all;
    for (int turns = 0; turns < 4; ++turns)
        for (const Mirror mirror : {Mirror::None, Mirror::X, Mirror::Z}) all.push_back({turns, mirror});
    return all;
}

// The label for failure messages, such as "90 mirror x".
std::string Name(const SchematicTransform& t) {
    return std::to_string(t.quarterTurns * 90) + (t.mirror == Mirror::X   ? " mirror x"
                                                  : t.mirror == Mirror::Z ? " mirror z"
                                                                          : "");
}

TEST(SchematicTransform, EveryCellAndTableEntryGoesWhereTheInverseSays) {
    // Unequal sides reveal a swap of x and z, and a depth of 12 gives six torches, two of them
    // mounts. The count of kept rotations is therefore 2 for every transform, even the identity.
    const Schematic lopsided = Lopsided(5, 3, 12);
    for (const SchematicTransform& t : EveryTransform()) {
        SCOPED_TRACE(Name(t));
        const TransformedSchematic turned = TransformSchematic(lopsided, t);
        Schematic expected = Expected(lopsided, t);
        EXPECT_EQ(turned.schematic.size, expected.size);
        EXPECT_EQ(turned.schematic.grid, expected.grid);
        EXPECT_EQ(Sorted(turned.schematic.customBlocks), Sorted(expected.customBlocks));
        EXPECT_EQ(Sorted(turned.schematic.torches), Sorted(expected.torches));
        EXPECT_EQ(turned.rotationsKept, 2) << "the wall mount (4) and the ceiling mount (5)";
    }
}

TEST(SchematicTransform, RotationsTurnAsTheRendererDrawsThemAndMountsStay) {
    // Renderer yaw: 0 none, 1 180°, 2 +90°, 3 -90°; one turn of the grid is -90°.
    struct Case {
        SchematicTransform transform;
        std::array<int32_t, 4> turnable;  // what 0, 1, 2, 3 become
    };
    // One turn takes yaw 0 to -90, so 0 becomes 3, and +90 to 0, so 2 becomes 0. In the last case
    // the turn comes first: 2 becomes 0, which the mirror along x then makes 1.
    const Case cases[] = {
        {{1, Mirror::None}, {3, 2, 0, 1}}, {{2, Mirror::None}, {1, 0, 3, 2}}, {{3, Mirror::None}, {2, 3, 1, 0}},
        {{0, Mirror::X}, {1, 0, 2, 3}},    {{0, Mirror::Z}, {0, 1, 3, 2}},    {{1, Mirror::X}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases)
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_EQ(TransformRotation(r, c.transform), c.turnable[r]) << Name(c.transform);
    // Values beyond the known mounts, 17 and -1, also have to come through unchanged.
    for (const int32_t mount : {4, 5, 17, -1})
        for (const SchematicTransform& t : EveryTransform()) EXPECT_EQ(TransformRotation(mount, t), mount);
    // Four turns, or a mirror twice, give the schematic back.
    const Schematic lopsided = Lopsided(4, 2, 12);
    // Compared whole and without sorting, unlike in the tests above.
    Schematic turned = lopsided;
    for (int i = 0; i < 4; ++i) turned = TransformSchematic(turned, {1, Mirror::None}).schematic;
    EXPECT_EQ(turned, lopsided);
    for (const Mirror mirror : {Mirror::X, Mirror::Z}) {
        const Schematic once = TransformSchematic(lopsided, {0, mirror}).schematic;
        EXPECT_EQ(TransformSchematic(once, {0, mirror}).schematic, lopsided);
    }
}

// The viewer keeps one turn-then-mirror for the keys pressed so far: every
// sequence of its keys (a turn either way, a mirror along x or z), up to four
// long, composed into one transform gives what applying each key's transform
// one after the other gives, grid, tables and rotations.
TEST(SchematicTransform, ComposedKeyPressesEqualTheirTransformsOneAfterTheOther) {
    const SchematicTransform keys[] = {{1, Mirror::None}, {3, Mirror::None}, {0, Mirror::X}, {0, Mirror::Z}};
    const Schematic lopsided = Lopsided(5, 2, 8);
    // Starts with the empty sequence, so pressing no key is covered too. Each pass extends only
    // the sequences from begin to end, those added by the pass before, by one key each.
    std::vector<std::vector<int>> sequences{{}};
    for (size_t begin = 0, length = 0; length < 4; ++length) {
        const size_t end = sequences.size();
        for (size_t i = begin; i < end; ++i)
            for (int k = 0; k < 4; ++k) {
                // A copy is needed: push_back may move the vector's storage, which would leave a
                // reference to sequences[i] dangling.
                std::vector<int> longer = sequences[i];
                longer.push_back(k);
                sequences.push_back(longer);
            }
        begin = end;
    }
    ASSERT_EQ(sequences.size(), 1u + 4 + 16 + 64 + 256);
    for (const std::vector<int>& sequence : sequences) {
        SchematicTransform composed;
        Schematic stepwise = lopsided;
        std::string keysPressed;
        for (const int k : sequence) {
            // The order of the arguments matters: what has been pressed so far comes first, then
            // the new key. A mirror along x followed by one along z has to become two turns and no
            // mirror, as a transform holds one mirror at most.
            composed = ComposeTransforms(composed, keys[k]);
            stepwise = TransformSchematic(stepwise, keys[k]).schematic;
            keysPressed += Name(keys[k]) + ";";
        }
        SCOPED_TRACE(keysPressed);
        // The turns have to stay in 0 to 3 however many are added up; a sum such as 3 + 3 wraps to
        // 2.
        EXPECT_GE(composed.quarterTurns, 0);
        EXPECT_LT(composed.quarterTurns, 4);
        const Schematic once = TransformSchematic(lopsided, composed).schematic;
        EXPECT_EQ(once.size, stepwise.size);
        EXPECT_EQ(once.grid, stepwise.grid);
        EXPECT_EQ(Sorted(once.customBlocks), Sorted(stepwise.customBlocks));
        EXPECT_EQ(Sorted(once.torches), Sorted(stepwise.torches));
    }
}

// Only the exact texts count. An equivalent number such as "90.0", a full turn or a capital letter
// gives no value at all, so the tool can report it instead of guessing.
TEST(SchematicTransform, TurnAndMirrorTextsAreTheToolsOnly) {
    EXPECT_EQ(QuarterTurnsOf("90"), 1);
    EXPECT_EQ(QuarterTurnsOf("270"), 3);
    for (const char* wrong : {"45", "-90", "360", "", "90.0"}) EXPECT_FALSE(QuarterTurnsOf(wrong)) << wrong;
    EXPECT_EQ(MirrorOf("z"), Mirror::Z);
    for (const char* wrong : {"y", "X", ""}) EXPECT_FALSE(MirrorOf(wrong)) << wrong;
}

class TurnedInjection : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        // The tool runs with its own definitions file, so each run below has to name it.
        definitions = testing::WriteToolDefinitions(folder());
    }
    // inject with the given options; the world as it then is, after which the change is undone.
    WorldSnapshot InjectAndUndo(const fs::path& file, std::vector<std::string> options) {
        // The position is the same for every run, so two snapshots can differ only through the
        // file and the options.
        std::vector<std::string> args = {
            "inject", worldFolder.string(), file.string(),        "17",        "118",
            "15",     "--definitions",      definitions.string(), "--backups", backupRoot.string()};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = RunToolInProcess(args);
        EXPECT_EQ(run.code, 0) << run.err;
        // Has to be taken before the restore, which puts the world back. That restore is also what
        // lets the next call start from the same world.
        const WorldSnapshot changed = Snapshot(worldFolder);
        const ToolRun undo = RunToolInProcess({"restore", worldFolder.string(), "--backups", backupRoot.string()});
        EXPECT_EQ(undo.code, 0) << undo.err;
        return changed;
    }
    // An existing name is written over, so the loop below reuses a single file for all its turned
    // schematics.
    fs::path WriteFile(const std::string& name, const Schematic& schematic) {
        const fs::path file = folder() / name;
        world::testing::WriteBytes(file, WriteSchematicFile(world::LoadLz4(), schematic));
        return file;
    }
    fs::path definitions;
};

// The box keeps its corner block whichever way it is turned.
TEST_F(TurnedInjection, InjectTurnedEqualsInjectingTheTurnedFileByteForByte) {
    const Schematic lopsided = Lopsided(7, 5, 11);
    const fs::path original = WriteFile("lopsided.cySch", lopsided);
    const WorldSnapshot untouched = Snapshot(worldFolder);
    for (const SchematicTransform& t : EveryTransform()) {
        if (t.identity()) continue;
        SCOPED_TRACE(Name(t));
        // A transform that only mirrors passes a turn of 0 here, and the run is still expected to
        // succeed.
        std::vector<std::string> options = {"--turn", std::to_string(t.quarterTurns * 90)};
        if (t.mirror != Mirror::None) options.insert(options.end(), {"--mirror", t.mirror == Mirror::X ? "x" : "z"});
        const WorldSnapshot turnedByTool = InjectAndUndo(original, options);
        // The file holds the independently built result and is injected without options, so the
        // tool's own turning is compared with a plain injection.
        const WorldSnapshot turnedBefore = InjectAndUndo(WriteFile("turned.cySch", Expected(lopsided, t)), {});
        // Without this check, two runs that both wrote nothing would count as equal.
        EXPECT_NE(turnedByTool, untouched);
        EXPECT_EQ(turnedByTool, turnedBefore);
        EXPECT_EQ(Snapshot(worldFolder), untouched) << "restore gives back every byte";
    }
}

TEST_F(TurnedInjection, WrongTurnsAndMirrorsAreRefusedAndMountsAreCounted) {
    const fs::path file = WriteFile("lopsided.cySch", Lopsided(7, 5, 11));
    const WorldSnapshot untouched = Snapshot(worldFolder);
    // Each message has to quote the refused value, and exit code 2 sets a wrong option apart from
    // success. The snapshot after the loop shows that nothing was written before the refusal.
    for (const auto& [option, value, message] : {std::tuple{"--turn", "45", "--turn takes 90, 180 or 270, not \"45\""},
                                                 std::tuple{"--mirror", "y", "--mirror takes x or z, not \"y\""}}) {
        const ToolRun run = RunToolInProcess({"inject", worldFolder.string(), file.string(), "17", "118", "15",
                                              "--definitions", definitions.string(), option, value});
        EXPECT_EQ(run.code, 2) << option;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
    EXPECT_EQ(Snapshot(worldFolder), untouched);
    const ToolRun turned =
        RunToolInProcess({"inject", worldFolder.string(), file.string(), "17", "118", "15", "--definitions",
                          definitions.string(), "--backups", backupRoot.string(), "--turn", "90"});
    // Kept mounts are only a warning, so the run still succeeds. A depth of 11 puts torches at z =
    // 0, 2, 4, 6, 8 and 10, and the last two have rotations 4 and 5, the two that are counted.
    EXPECT_EQ(turned.code, 0) << turned.err;
    EXPECT_NE(turned.err.find("warning: 2 blocks mounted on a wall or ceiling keep their rotation"), std::string::npos)
        << turned.err;
}

}  // namespace
}  // namespace voxmire::edit
