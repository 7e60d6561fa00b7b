// The world map without an engine: block colours from the shipped definitions
// and the textures voxmire-make-resources draws, chunk tiles, and maps of
// generated worlds read through the real chunk store (SQLite rows, chunk
// files, LZ4), with chunks missing, damaged, unreadable and a busy database;
// and voxmire-tool map against the same builder.

#include "render/world_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <random>
#include <set>
#include <string>

#include "platform/file_read.h"
#include "platform/png_codec.h"
#include "render/block_colours.h"
#include "render/block_definitions.h"
#include "render/map_cache.h"
#include "tools/tool_commands.h"
#include "tools/world_generator.h"
#include "world/chunk_store_fixture.h"
#include "world/game_block_types.h"
#include "world/generated_world.h"
#include "world/test_folder.h"
#include "world/world_metadata.h"

namespace voxmire::render {
namespace {

namespace fs = std::filesystem;
using world::ChunkLocation;
using world::kBlockTypeArrayOffset;
using world::kChunkWidthBlocks;
namespace game_type = world::game_type;

// The textures the program ships, drawn once for the whole test program.
class ShippedLooks : public world::testing::TestFolder {
protected:
    // GoogleTest calls this before the first test of a suite, and again for each suite whose
    // fixture derives from this class. It draws the textures by running the resource program, then
    // averages them into colours, so the folder has to be filled before MakeBlockColours reads it.
    static void SetUpTestSuite() {
        // The random number keeps test programs that run at the same time out of each other's
        // folders.
        textures_ = new fs::path(fs::temp_directory_path() /
                                 ("voxmire-map-textures-" + std::to_string(std::random_device{}())));
        fs::remove_all(*textures_);
        // Both paths are quoted because either may contain spaces.
        const std::string command = std::string("\"") + VOXMIRE_MAKE_RESOURCES + "\" \"" + textures_->string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const BlockDefinitionsRead read = ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
        ASSERT_FALSE(read.error.has_value());
        colours_ = new BlockColours(MakeBlockColours(read.definitions, *textures_));
    }
    // The folder goes first, since its path is read through the pointer that the next line frees.
    // A later suite's set-up assigns both pointers anew.
    static void TearDownTestSuite() {
        fs::remove_all(*textures_);
        delete textures_;
        delete colours_;
    }
    static const BlockColours& colours() { return *colours_; }
    static const fs::path& textures() { return *textures_; }

private:
    // Shared by the tests of a suite and valid only between SetUpTestSuite and TearDownTestSuite.
    static fs::path* textures_;
    static BlockColours* colours_;
};
fs::path* ShippedLooks::textures_ = nullptr;
BlockColours* ShippedLooks::colours_ = nullptr;

// Both comparisons are strict, so a grey with equal channels does not count as green.
bool Green(MapColour c) { return c.g > c.r && c.g > c.b; }

MapColour PixelAt(const platform::Rgba8Image& picture, int x, int y) {
    const std::uint8_t* p = picture.at(x, y);
    return {p[0], p[1], p[2]};
}

// A tile holds RGBA rows of kChunkWidthBlocks pixels without padding. Pixel (6, 0) starts at byte
// 24 and has its alpha at byte 27.
MapColour TilePixel(const ChunkTile& tile, int x, int y) {
    const std::uint8_t* p = tile.data() + (static_cast<std::size_t>(y) * kChunkWidthBlocks + x) * 4;
    return {p[0], p[1], p[2]};
}

// The part of a map a chunk covers, as a tile.
ChunkTile TileOf(const WorldMapResult& map, ChunkLocation chunk) {
    ChunkTile tile{};
    // Chunk corners count in steps of two blocks while the area is in blocks, hence the doubling.
    // With cornerX 16 and an area starting at x = -32, the chunk begins at picture column 64. The
    // chunk must lie wholly inside the map, because the copy below does not clip.
    const int left = 2 * chunk.cornerX - map.area.x, top = 2 * chunk.cornerZ - map.area.z;
    for (int y = 0; y < kChunkWidthBlocks; ++y)
        for (int x = 0; x < kChunkWidthBlocks; ++x)
            std::copy_n(map.picture.at(left + x, top + y), 4,
                        tile.data() + (static_cast<std::size_t>(y) * kChunkWidthBlocks + x) * 4);
    return tile;
}

ChunkTile Filled(MapColour colour) {
    ChunkTile tile;
    FillTile(colour, tile);
    return tile;
}

// ------------------------------------------------------------------ colours

TEST(MapColours, AverageWeighsEachPixelByItsAlpha) {
    // In the half alpha case the weights are 255 and 128, together 383: red is 240 * 255 / 383 =
    // 159.8, rounded to 160, and blue is 240 * 128 / 383 = 80.2, rounded to 80. When all weights
    // are zero there is nothing to divide by, and the result is no colour at all.
    const struct {
        const char* name;
        std::vector<std::uint8_t> pixels;  // RGBA, four pixels
        std::optional<MapColour> average;
    } cases[] = {
        {"solid", {200, 10, 20, 255, 200, 10, 20, 255, 200, 10, 20, 255, 200, 10, 20, 255}, MapColour{200, 10, 20}},
        {"clear pixels do not count", {0, 0, 250, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, MapColour{0, 0, 250}},
        {"half alpha weighs half", {240, 0, 0, 255, 0, 0, 240, 128, 0, 0, 0, 0, 0, 0, 0, 0}, MapColour{160, 0, 80}},
        {"every pixel clear", {9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        platform::Rgba8Image picture(2, 2);
        picture.pixels = c.pixels;
        EXPECT_EQ(AverageColour(picture), c.average) << c.name;
    }
}

TEST_F(ShippedLooks, TypesTakeTheirTopTexturesAverage) {
    EXPECT_TRUE(Green(colours().colours[game_type::Grass])) << "grass shows its green top, not its dirt sides";
    EXPECT_FALSE(Green(colours().colours[game_type::Dirt]));
    EXPECT_FALSE(colours().shown[game_type::Air]);
    EXPECT_TRUE(colours().shown[game_type::GrassFoliage]) << "plants are seen from above";
    EXPECT_TRUE(Green(colours().colours[game_type::GrassFoliage]));
    EXPECT_NE(colours().colours[game_type::Sand], colours().colours[game_type::Stone]);
}

TEST_F(ShippedLooks, DefinitionsWithoutALookGetFixedColours) {
    // One definition for each way to lack a look: 7 names a file that does not exist, 8 a file
    // that is no picture, 9 has no texture and is an AlphaBlock, and 11 has a texture but none for
    // its top. Type 200 is not defined at all, and 0 is a working definition beside them.
    const std::string xml =
        "<Blocks><Stone id=\"0\" textype=\"0\" texture0=\"stone.png\"/>"
        "<Lost id=\"7\" textype=\"0\" texture0=\"no-such-file.png\"/>"
        "<NotAPicture id=\"8\" textype=\"0\" texture0=\"demo.xml\"/>"
        "<Ghost id=\"9\" textype=\"0\">AlphaBlock</Ghost>"
        "<Sides id=\"11\" textype=\"2\" texture2=\"stone.png\"/></Blocks>";
    const BlockDefinitionsRead read =
        ParseBlockDefinitions(std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    ASSERT_FALSE(read.error.has_value());
    // The file has to exist for type 8 to differ from type 7: here opening succeeds and decoding
    // fails. It stays in the shared texture folder until the suite ends.
    world::testing::WriteBytes(textures() / "demo.xml", {'<', 'x', '/', '>'});
    const BlockColours table = MakeBlockColours(read.definitions, textures());
    EXPECT_EQ(table.colours[7], kUnreadableTextureColour);
    EXPECT_EQ(table.colours[8], kUnreadableTextureColour);
    EXPECT_FALSE(table.shown[9]) << "an AlphaBlock without a texture is invisible";
    EXPECT_EQ(table.colours[11], kUndefinedTypeColour) << "no top texture";
    EXPECT_TRUE(table.shown[200]);
    EXPECT_EQ(table.colours[200], kUndefinedTypeColour) << "the viewer draws its number in red";
    // The broken definitions leave the good one alone: type 0 gets the same colour as in the
    // shipped table.
    EXPECT_EQ(table.colours[0], colours().colours[0]);
}

// ------------------------------------------------------------------ tiles

class ChunkTiles : public ShippedLooks {
protected:
    // GoogleTest makes a new fixture object for each test, so each one starts with a chunk of
    // empty blocks and puts in only what it needs.
    std::vector<std::uint8_t> types = std::vector<std::uint8_t>(world::kBlocksPerChunk, world::kEmptyBlockType);
    void Put(int x, int y, int height, std::uint8_t type) {
        types[static_cast<std::size_t>(world::LinearBlockIndex(x, y, height))] = type;
    }
    // The tile is not initialised here, so DrawChunkTile has to write all of its pixels, those of
    // empty columns included.
    ChunkTile Draw() {
        ChunkTile tile;
        DrawChunkTile(types, colours(), tile);
        return tile;
    }
};

// Row y = 0 has no column before it, so only its own height shades it.
TEST_F(ChunkTiles, TheTopVisibleBlockGivesTheColour) {
    // Columns 0 to 2 end at the same height, so they get the same light and a difference in colour
    // can only come from the block type. Columns 3 and 4 both end at 51 for the same reason: they
    // match only if the plant, not the grass under it, gives the colour.
    Put(0, 0, 50, game_type::Grass);
    Put(1, 0, 10, game_type::Stone);
    Put(1, 0, 50, game_type::Grass);
    Put(2, 0, 50, game_type::Stone);
    Put(3, 0, 50, game_type::Grass);
    Put(3, 0, 51, game_type::GrassFoliage);
    Put(4, 0, 51, game_type::GrassFoliage);
    Put(5, 0, 799, game_type::Stone);
    const ChunkTile tile = Draw();
    EXPECT_TRUE(Green(TilePixel(tile, 0, 0)));
    EXPECT_EQ(TilePixel(tile, 1, 0), TilePixel(tile, 0, 0)) << "the stone below the grass is hidden";
    EXPECT_NE(TilePixel(tile, 2, 0), TilePixel(tile, 0, 0));
    EXPECT_EQ(TilePixel(tile, 3, 0), TilePixel(tile, 4, 0)) << "a plant on grass shows the plant";
    EXPECT_NE(TilePixel(tile, 5, 0), kEmptyColumnColour) << "the topmost layer counts";
    EXPECT_EQ(TilePixel(tile, 6, 0), kEmptyColumnColour);
    // Byte 27 is the alpha of column 6: an empty column is still opaque.
    EXPECT_EQ(tile[4 * 6 + 3], 255);
}

TEST_F(ChunkTiles, HeightAndSlopeShowAsLight) {
    // Both blocks stand in row 0, where slope plays no part, so the two pixels differ by height
    // alone.
    Put(0, 0, 50, game_type::Stone);
    Put(1, 0, 300, game_type::Stone);
    // Inside the chunk a column is lit against the one before it (-x, -z).
    Put(10, 10, 98, game_type::Stone);
    // This column and the one at (21, 21) are both stone at height 100, so height and type cancel
    // out. What differs is the diagonal neighbour before them: from 98 the ground rises by 2, from
    // 102 it drops by 2.
    Put(11, 11, 100, game_type::Stone);
    Put(20, 20, 102, game_type::Stone);
    Put(21, 21, 100, game_type::Stone);
    const ChunkTile tile = Draw();
    // The columns compared are all stone, so the sum of the channels is enough to rank them by
    // light.
    const auto sum = [](MapColour c) { return c.r + c.g + c.b; };
    EXPECT_GT(sum(TilePixel(tile, 1, 0)), sum(TilePixel(tile, 0, 0))) << "higher ground is lighter";
    EXPECT_GT(sum(TilePixel(tile, 11, 11)), sum(TilePixel(tile, 21, 21))) << "a rise is lighter than a drop";
}

// A slope that runs on across the chunk is lit the same at the chunk's first
// row and column as inside, so that chunk borders do not show as lines.
TEST_F(ChunkTiles, AnEvenSlopeIsLitEvenlyUpToTheChunksEdges) {
    // The height depends on x alone, rising by one block per column, so the slope is the same
    // everywhere and all rows are alike.
    for (int y = 0; y < kChunkWidthBlocks; ++y)
        for (int x = 0; x < kChunkWidthBlocks; ++x) Put(x, y, 100 + x, game_type::Stone);
    const ChunkTile tile = Draw();
    for (int x = 0; x < kChunkWidthBlocks - 1; ++x) {
        // Both pixels stand at height 100 + x, so a difference could only come from the way the
        // first row is lit. The next line uses x as a row number and checks the first column in
        // the same way.
        EXPECT_EQ(TilePixel(tile, x, 0), TilePixel(tile, x, 9)) << x;
        EXPECT_EQ(TilePixel(tile, 0, x), TilePixel(tile, 0, 20)) << x;
    }
    EXPECT_NE(TilePixel(tile, 1, 5), TilePixel(tile, 30, 5)) << "higher up the slope is lighter";
}

// ------------------------------------------------------------------ whole maps

class GeneratedWorldMap : public ShippedLooks {
protected:
    // Generate and GeneratorTile have to use the same seed, or the expected tiles would show
    // another world.
    static constexpr std::uint32_t kSeed = 20251;

    // Fills worldFolder and chunks, which the other helpers read, so a test calls it first. The
    // world reaches radius chunks to each side of the origin: radius 1 gives 4 chunks, radius 2
    // gives 16.
    void Generate(int radius) {
        world::testing::ListedWorld generated;
        // A fatal failure inside a helper only leaves that helper; the macro makes Generate stop
        // too.
        ASSERT_NO_FATAL_FAILURE(world::testing::GenerateListedWorld(folder(), "Map World", kSeed, radius, generated));
        worldFolder = generated.folder;
        chunks = generated.chunks;
        ASSERT_EQ(static_cast<int>(chunks.size()), 4 * radius * radius);
    }
    WorldMapInput Input(std::optional<MapArea> area = std::nullopt) const {
        WorldMapInput input;
        input.worldFolder = worldFolder;
        input.chunks = chunks;
        // The argument of value_or is evaluated even when an area is given, so the list of chunks
        // must already be filled by Generate.
        input.area = area.value_or(*WholeWorldArea(chunks));
        input.colours = colours();
        return input;
    }
    WorldMapResult Build(std::optional<MapArea> area = std::nullopt) const { return BuildWorldMap(Input(area), {}); }
    // The expected picture of a chunk, drawn straight from the generator's payload. It goes round
    // the database, the chunk files and LZ4, so comparing it with a built map tests that whole
    // reading path. Only the block type array is passed on, cut out of the payload at its offset.
    ChunkTile GeneratorTile(ChunkLocation chunk) const {
        const std::vector<std::uint8_t> payload = tools::GenerateChunkPayload(kSeed, chunk.cornerX, chunk.cornerZ);
        ChunkTile tile;
        DrawChunkTile(std::span(payload).subspan(kBlockTypeArrayOffset, world::kBlocksPerChunk), colours(), tile);
        return tile;
    }
    // Looks at the disk each time it is called. Once a test has removed a chunk's file the answer
    // turns to false, so chunks have to be sorted into files and rows before anything is deleted.
    bool FileOnly(const ChunkLocation& chunk) const {
        return fs::exists(world::ChunkFilePath(worldFolder, chunk.chunkId));
    }
    world::testing::Connection Database() const { return world::testing::Connection(worldFolder / "chunkdata.sqlite"); }

    fs::path worldFolder;
    std::vector<ChunkLocation> chunks;
};

TEST_F(GeneratedWorldMap, EveryChunkShowsWhatTheGeneratorPutThere) {
    Generate(2);
    std::vector<std::pair<int, int>> progress;
    const WorldMapResult map =
        BuildWorldMap(Input(), [&progress](int done, int total) { progress.emplace_back(done, total); });
    ASSERT_TRUE(map.error.empty()) << map.error;
    EXPECT_EQ(map.picture.width, 4 * kChunkWidthBlocks);
    EXPECT_EQ(map.picture.height, 4 * kChunkWidthBlocks);
    EXPECT_EQ(map.chunks, 16);
    EXPECT_EQ(map.missing + map.unreadable + map.damaged, 0);
    EXPECT_TRUE(MapProblemsText(map).empty());
    ASSERT_FALSE(progress.empty());
    // Only the last report is checked: it must say that all 16 chunks are done.
    EXPECT_EQ(progress.back(), std::make_pair(16, 16));

    int grassColumns = 0;
    for (const ChunkLocation& chunk : chunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk.chunkId) + (FileOnly(chunk) ? " (chunk file)" : ""));
        const ChunkTile shown = TileOf(map, chunk);
        // This comparison would also pass if both tiles were drawn wrongly in the same way, as
        // both come from the same drawing code. The search below therefore finds the top block
        // from the payload by itself.
        EXPECT_EQ(shown, GeneratorTile(chunk));
        // Grass green where the generator's top block is grass.
        const std::vector<std::uint8_t> payload = tools::GenerateChunkPayload(kSeed, chunk.cornerX, chunk.cornerZ);
        for (int y = 0; y < kChunkWidthBlocks; ++y) {
            for (int x = 0; x < kChunkWidthBlocks; ++x) {
                // Walks down from the top layer to the first block that is not empty. It stops at
                // layer 0 even if that is empty too, and such a column is then skipped because it
                // is not grass.
                int height = world::kChunkHeightBlocks - 1;
                auto typeAt = [&](int h) {
                    return payload[kBlockTypeArrayOffset + static_cast<std::size_t>(world::LinearBlockIndex(x, y, h))];
                };
                while (height > 0 && typeAt(height) == world::kEmptyBlockType) --height;
                if (typeAt(height) != game_type::Grass) continue;
                ++grassColumns;
                EXPECT_TRUE(Green(TilePixel(shown, x, y))) << x << "," << y;
            }
        }
    }
    // Without this the green check could pass by never running, in a world that has no grass on
    // top.
    EXPECT_GT(grassColumns, 100);
}

TEST_F(GeneratedWorldMap, MissingDamagedAndUnreadableChunksShowAndAreCounted) {
    Generate(2);
    std::vector<ChunkLocation> inDatabase, inFiles;
    for (const ChunkLocation& chunk : chunks) (FileOnly(chunk) ? inFiles : inDatabase).push_back(chunk);
    ASSERT_GE(inDatabase.size(), 2u);
    ASSERT_GE(inFiles.size(), 2u);
    // Two chunks from each kind of storage, so that a lost record is tried both as a row and as a
    // file.
    const ChunkLocation missing = inDatabase[0], damaged = inDatabase[1], unreadable = inFiles[0],
                        missingFile = inFiles[1];
    {
        const world::testing::Connection db = Database();
        db.Exec("DELETE FROM CHUNKDATA WHERE chunkid = " + std::to_string(missing.chunkId));
        std::vector<std::uint8_t> garbage = *db.Row(damaged.chunkId);
        // Overwrites every third byte but leaves at least the last four alone and keeps the
        // length: in a row of 10 bytes, bytes 0 and 3 change. Writing i + 4 on the left avoids
        // size() - 4, which would wrap around for a shorter row.
        for (std::size_t i = 0; i + 4 < garbage.size(); i += 3) garbage[i] = 0xff;
        db.PutRow(damaged.chunkId, garbage);
    }
    fs::remove(world::ChunkFilePath(worldFolder, unreadable.chunkId));
    // A folder in the file's place exists but cannot be read as a file, which makes the chunk
    // unreadable instead of missing. The file has to go first, since a folder cannot be made under
    // a name that is taken.
    fs::create_directories(world::ChunkFilePath(worldFolder, unreadable.chunkId));
    fs::remove(world::ChunkFilePath(worldFolder, missingFile.chunkId));

    const WorldMapResult map = Build();
    EXPECT_EQ(map.missing, 2);
    EXPECT_EQ(map.damaged, 1);
    EXPECT_EQ(map.unreadable, 1);
    // Unreadable and damaged chunks are added up as those that could not be read; missing ones get
    // a sentence of their own.
    EXPECT_EQ(MapProblemsText(map),
              "2 chunks could not be read (1 unreadable, 1 damaged). 2 chunks are missing from the world.");
    // Collected in a set because the order of the problems does not matter here.
    std::set<std::int32_t> problemIds;
    for (const MapChunkProblem& problem : map.problems) problemIds.insert(problem.chunkId);
    EXPECT_EQ(problemIds,
              (std::set<std::int32_t>{missing.chunkId, damaged.chunkId, unreadable.chunkId, missingFile.chunkId}));
    for (const ChunkLocation& chunk : chunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk.chunkId));
        const ChunkTile shown = TileOf(map, chunk);
        if (chunk.chunkId == missing.chunkId || chunk.chunkId == missingFile.chunkId)
            EXPECT_EQ(shown, Filled(kMissingChunkColour));
        else if (chunk.chunkId == damaged.chunkId) EXPECT_EQ(shown, Filled(kDamagedChunkColour));
        else if (chunk.chunkId == unreadable.chunkId) EXPECT_EQ(shown, Filled(kUnreadableChunkColour));
        else EXPECT_EQ(shown, GeneratorTile(chunk));
    }
}

// A database the game holds locked cannot answer: its chunks are unreadable, never holes.
TEST_F(GeneratedWorldMap, ABusyDatabaseMakesItsChunksUnreadableNotMissing) {
    Generate(1);
    const world::testing::Connection holder = Database();
    // While this transaction is open, the builder's own connection gets no answer from the
    // database.
    holder.Exec("BEGIN EXCLUSIVE");
    const WorldMapResult map = Build();
    // The lock is needed only during Build; the checks below work on the finished map in memory.
    holder.Exec("COMMIT");
    EXPECT_EQ(map.missing, 0);
    // This covers all chunks, whatever FileOnly says of them: without the database's answer a
    // chunk file is not drawn either.
    EXPECT_EQ(map.unreadable, map.chunks);
    for (const ChunkLocation& chunk : chunks) EXPECT_EQ(TileOf(map, chunk), Filled(kUnreadableChunkColour));
    for (const MapChunkProblem& problem : map.problems) EXPECT_FALSE(problem.problem.empty());
}

TEST_F(GeneratedWorldMap, AnAreaShowsItsPartOfTheWholeMapAndNothingBeyondTheWorld) {
    Generate(2);
    const WorldMapResult whole = Build();
    // The area begins 20 columns inside the world and 7 rows before its first row. Picture pixel
    // (x, y) is therefore pixel (x + 20, y - 7) of the whole map: rows 0 to 6 show no chunk, and
    // the last row, 39, is world row 32.
    const MapArea area{whole.area.x + 20, whole.area.z - 7, 50, 40};
    const WorldMapResult part = Build(area);
    ASSERT_EQ(part.picture.width, 50);
    ASSERT_EQ(part.picture.height, 40);
    EXPECT_EQ(part.chunks, 6) << "the chunks of the area's first three columns and two rows";
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x) {
            const int wy = y - 7, wx = x + 20;
            if (wy < 0) EXPECT_EQ(PixelAt(part.picture, x, y), kNoChunkColour) << x << "," << y;
            else EXPECT_EQ(PixelAt(part.picture, x, y), PixelAt(whole.picture, wx, wy)) << x << "," << y;
        }
    }
}

TEST_F(GeneratedWorldMap, AreasThatCannotBeDrawnAreRefused) {
    Generate(1);
    // An empty width, a negative height and a width one above the limit.
    for (const MapArea area : {MapArea{0, 0, 0, 5}, MapArea{0, 0, 5, -1}, MapArea{0, 0, kLargestMapEdge + 1, 5}}) {
        const WorldMapResult map = Build(area);
        EXPECT_FALSE(map.error.empty());
        EXPECT_EQ(map.picture.width, 0);
    }
    WorldMapInput input = Input();
    // A library that cannot be loaded has to end in an error that names it, not in a map full of
    // unreadable chunks.
    input.lz4Library = "no-such-lz4-library.so";
    const WorldMapResult map = BuildWorldMap(std::move(input), {});
    EXPECT_NE(map.error.find("LZ4"), std::string::npos);
}

// ------------------------------------------------------------------ edits and the cache

TEST_F(GeneratedWorldMap, AnEditsChunksAreDrawnAgainAsAFreshMapDrawsThem) {
    Generate(2);
    WorldMapResult map = Build();
    const ChunkLocation changed = chunks[5], deleted = chunks[6];
    const world::Lz4Library lz4 = world::LoadLz4();
    // The payload comes from another seed, so the chunk stays valid but looks different.
    ASSERT_TRUE(world::Stored(world::WriteChunkRecord(
        lz4, worldFolder, changed.chunkId, tools::GenerateChunkPayload(kSeed + 1, changed.cornerX, changed.cornerZ))));
    // The record may be a row or a file, so both are removed to make the chunk missing in either
    // case.
    Database().Exec("DELETE FROM CHUNKDATA WHERE chunkid = " + std::to_string(deleted.chunkId));
    fs::remove(world::ChunkFilePath(worldFolder, deleted.chunkId));

    RedrawChunks(map, worldFolder, {changed, deleted}, colours(), "");
    const WorldMapResult fresh = Build();
    // Comparing the whole picture shows two things: the two chunks were redrawn correctly, and the
    // other chunks' pixels were left as they were.
    EXPECT_EQ(map.picture.pixels, fresh.picture.pixels);
    // Makes sure the edit can be seen at all; otherwise a redraw that did nothing for this chunk
    // would pass.
    EXPECT_NE(TileOf(map, changed), GeneratorTile(changed));
    EXPECT_EQ(map.missing, 1);
    ASSERT_EQ(map.problems.size(), 1u);
    EXPECT_EQ(map.problems[0].chunkId, deleted.chunkId);
}

TEST_F(GeneratedWorldMap, TheCacheGivesTheMapBackOnlyUnderItsKey) {
    Generate(1);
    // One missing chunk gives the cache a count and a problem entry to carry, not just pixels.
    Database().Exec("DELETE FROM CHUNKDATA WHERE chunkid = " + std::to_string(chunks[0].chunkId));
    fs::remove(world::ChunkFilePath(worldFolder, chunks[0].chunkId));
    const WorldMapResult map = Build();
    ASSERT_EQ(map.missing, 1);
    const MapCacheKey key = MakeMapCacheKey(worldFolder, colours(), map.area);
    const std::vector<std::uint8_t> bytes = EncodeMapCache(key, map);
    const std::optional<WorldMapResult> back = DecodeMapCache(bytes, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->picture.pixels, map.picture.pixels);
    EXPECT_EQ(back->area, map.area);
    EXPECT_EQ(back->chunks, map.chunks);
    EXPECT_EQ(back->missing, 1);
    ASSERT_EQ(back->problems.size(), 1u);
    EXPECT_EQ(back->problems[0].chunkId, chunks[0].chunkId);
    EXPECT_EQ(back->problems[0].state, MapChunkState::Missing);

    // Changes a copy of the key, so each case below differs from the real key in one field and
    // shows that this field alone is enough to refuse the cache.
    const auto changed = [&key](const std::function<void(MapCacheKey&)>& change) {
        MapCacheKey other = key;
        change(other);
        return other;
    };
    const struct {
        const char* name;
        MapCacheKey key;
    } others[] = {
        {"another world", changed([](MapCacheKey& k) { k.worldFolder += "2"; })},
        {"the world changed", changed([](MapCacheKey& k) { ++k.worldState; })},
        {"other colours", changed([](MapCacheKey& k) { ++k.colours; })},
        {"another area", changed([](MapCacheKey& k) { ++k.area.sizeX; })},
    };
    for (const auto& other : others) EXPECT_FALSE(DecodeMapCache(bytes, other.key)) << other.name;
    // From no bytes at all to one byte short: a cut cache must give no map, wherever the cut
    // falls.
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{5}, std::size_t{12}, std::size_t{40}, bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(DecodeMapCache(std::span(bytes).first(cut), key)) << "cut at " << cut;
    }
    std::vector<std::uint8_t> longer = bytes;
    // A surplus byte is refused too, so the length has to match exactly.
    longer.push_back(0);
    EXPECT_FALSE(DecodeMapCache(longer, key));

    const fs::path file = MapCacheFile(folder() / "data", worldFolder);
    ASSERT_TRUE(SaveMapCache(file, key, map));
    const std::optional<WorldMapResult> loaded = LoadMapCache(file, key);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->picture.pixels, map.picture.pixels);
    EXPECT_NE(MapCacheFile(folder() / "data", folder() / "another world"), file);
}

TEST_F(GeneratedWorldMap, TheCacheKeyFollowsTheWorldsRecordFiles) {
    Generate(1);
    const MapArea area = *WholeWorldArea(chunks);
    const MapCacheKey first = MakeMapCacheKey(worldFolder, colours(), area);
    EXPECT_EQ(MakeMapCacheKey(worldFolder, colours(), area), first) << "nothing changed";
    BlockColours otherColours = colours();
    // Flips the lowest bit of one channel of one type, the smallest change a colour table can
    // have.
    otherColours.colours[game_type::Grass].r ^= 1;
    EXPECT_NE(MakeMapCacheKey(worldFolder, otherColours, area).colours, first.colours);

    const ChunkLocation inFile =
        *std::find_if(chunks.begin(), chunks.end(), [this](const ChunkLocation& c) { return FileOnly(c); });
    const fs::path chunkFile = world::ChunkFilePath(worldFolder, inFile.chunkId);
    std::vector<std::uint8_t> record = world::testing::ReadBytes(chunkFile);
    // The extra byte changes the file's size as well as its content.
    record.push_back(0);
    world::testing::WriteBytes(chunkFile, record);
    const MapCacheKey afterFile = MakeMapCacheKey(worldFolder, colours(), area);
    EXPECT_NE(afterFile.worldState, first.worldState) << "a chunk file changed";

    const ChunkLocation inRow =
        *std::find_if(chunks.begin(), chunks.end(), [this](const ChunkLocation& c) { return !FileOnly(c); });
    {
        const world::testing::Connection db = Database();
        // Writes back the bytes the row already had. The key must change all the same, so it has
        // to follow the writing itself and not the content of the rows. Comparing with afterFile
        // keeps this step apart from the change to the chunk file.
        db.PutRow(inRow.chunkId, *db.Row(inRow.chunkId));
    }
    EXPECT_NE(MakeMapCacheKey(worldFolder, colours(), area).worldState, afterFile.worldState) << "a row was written";
}

// ------------------------------------------------------------------ voxmire-tool map

struct ToolRun {
    int code = 0;
    std::string out, err;
};

// Runs the command inside the test process with string streams for its output, so a test can check
// the exit code and both texts.
ToolRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun run;
    run.code = tools::RunTool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

class MapTool : public GeneratedWorldMap {
protected:
    // Passes the fixture's own definitions and textures, so that the tool draws with the same
    // colours as Build. The extra arguments come last, which lets a test give an option such as
    // --definitions a second time.
    ToolRun Map(const fs::path& picture, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {
            "map",        world::PathToUtf8(worldFolder), world::PathToUtf8(picture), "--definitions", VOXMIRE_DEMO_XML,
            "--textures", world::PathToUtf8(textures())};
        args.insert(args.end(), more.begin(), more.end());
        return RunTool(args);
    }
    // A file that cannot be decoded becomes an empty picture, so the caller's comparison fails
    // instead of the test program stopping.
    static platform::Rgba8Image Decoded(const fs::path& file) {
        const platform::FileReadResult read = platform::ReadRegularFile(file, 1ull << 30);
        EXPECT_TRUE(read.ok()) << read.error;
        return platform::DecodePng(read.bytes, kLargestMapEdge).value_or(platform::Rgba8Image{});
    }
};

TEST_F(MapTool, WritesTheBuildersPicture) {
    Generate(2);
    // No area stands for the whole world. The second area starts at a negative x, so the tool also
    // has to accept a value that begins with a minus sign. Both rounds write to the same file, so
    // the second has to replace the first picture.
    for (const std::optional<MapArea> area :
         {std::optional<MapArea>{}, std::optional<MapArea>{MapArea{-30, 5, 70, 33}}}) {
        const fs::path picture = folder() / "map.png";
        std::vector<std::string> more;
        if (area)
            more = {"--area", std::to_string(area->x) + "," + std::to_string(area->z) + "," +
                                  std::to_string(area->sizeX) + "," + std::to_string(area->sizeZ)};
        const ToolRun run = Map(picture, more);
        ASSERT_EQ(run.code, 0) << run.err;
        const WorldMapResult map = Build(area);
        // The line end belongs to the search text: without it, a count of 1 would also be found in
        // 16.
        EXPECT_NE(run.out.find("chunks: " + std::to_string(map.chunks) + "\n"), std::string::npos) << run.out;
        EXPECT_EQ(Decoded(picture).pixels, map.picture.pixels);
    }
}

TEST_F(MapTool, ReportsChunksItCouldNotReadAndStillWritesThePicture) {
    Generate(1);
    // The damage is done through the database, so the chunk must be one that is stored as a row.
    const ChunkLocation damaged =
        *std::find_if(chunks.begin(), chunks.end(), [this](const ChunkLocation& c) { return !FileOnly(c); });
    {
        const world::testing::Connection db = Database();
        std::vector<std::uint8_t> garbage = *db.Row(damaged.chunkId);
        for (std::size_t i = 0; i + 4 < garbage.size(); i += 3) garbage[i] = 0xff;
        db.PutRow(damaged.chunkId, garbage);
    }
    const fs::path picture = folder() / "map.png";
    const ToolRun run = Map(picture);
    // Code 1 reports the damaged chunk although the picture is written; the last check compares it
    // with the builder's, which marks the same chunk as damaged.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("1 chunk could not be read"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("damaged: 1\n"), std::string::npos) << run.out;
    EXPECT_EQ(Decoded(picture).pixels, Build().picture.pixels);
}

TEST_F(MapTool, RefusesBadArgumentsWithoutWriting) {
    Generate(1);
    const fs::path picture = folder() / "map.png";
    // Code 2 is for arguments that are wrong in themselves: too few or too many numbers, text
    // where a number belongs, a zero size, or a thread count of 9. Code 1 is for well-formed
    // arguments that name a file which cannot be loaded.
    const struct {
        std::vector<std::string> more;
        int code;
    } cases[] = {
        {{"--area", "1,2,3"}, 2},
        {{"--area", "1,2,3,x"}, 2},
        {{"--area", "1,2,0,4"}, 2},
        {{"--area", "1,2,3,4,5"}, 2},
        {{"--threads", "9"}, 2},
        {{"--definitions", "no-such-file.xml"}, 1},
        {{"--lz4", "no-such-lz4-library.so"}, 1},
    };
    for (const auto& c : cases) {
        const ToolRun run = Map(picture, c.more);
        EXPECT_EQ(run.code, c.code) << c.more.back() << ": " << run.err;
        // The cases share one path, so this has to hold after each of them; a picture left by one
        // would fail the following ones too.
        EXPECT_FALSE(fs::exists(picture)) << c.more.back();
    }
    // A folder without a world is a failure of the run, code 1, and not a mistake in the
    // arguments.
    const ToolRun noWorld = RunTool({"map", world::PathToUtf8(folder() / "nowhere"), world::PathToUtf8(picture)});
    EXPECT_EQ(noWorld.code, 1);
    EXPECT_NE(noWorld.err.find("names no chunks"), std::string::npos) << noWorld.err;
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace voxmire::render
