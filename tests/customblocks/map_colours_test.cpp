// Custom blocks on the world map: the colour of each installed block's top
// texture (real DDS files in real block folders, decoded by the DDS reader),
// the map of a generated world whose custom blocks carry installed, missing
// and broken ids, the cache key, and voxmire-tool map --custom-blocks.

#include "customblocks/map_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_read.h"
#include "platform/png_codec.h"
#include "render/block_definitions.h"
#include "render/map_cache.h"
#include "render/world_map.h"
#include "support/dds_fixture.h"
#include "tools/dxt5_encoder.h"
#include "tools/tool_commands.h"
#include "tools/world_generator.h"
#include "world/chunk_payload.h"
#include "world/game_block_types.h"
#include "world/generated_world.h"
#include "world/test_folder.h"
#include "world/world_metadata.h"

namespace voxmire::customblocks {
namespace {

namespace fs = std::filesystem;
using render::MapColour;
using voxmire::testing::BlockPropertiesJson;
using voxmire::testing::WriteFileBytes;
using voxmire::testing::WriteFileString;
using world::kChunkWidthBlocks;

// Checks the map colour of custom blocks in stages: from texture files to an average per id, from
// ids to pixels of one chunk tile, and from there to a whole world map, its cache key and the
// command-line tool. Small banded pictures are encoded as DXT5 and installed in block folders, and
// InstalledBlockColours turns the folders into a table from id to colour. That table goes into
// BlockColours::custom, which the drawing code consults together with the chunk's own custom-block
// entries. Expected pixels come from the same drawing code with the wanted colour put in for the
// whole block type.
struct Texel {
    std::uint8_t r, g, b, a;
};

// A 64 x 64 picture of four bands of whole 4 x 4 blocks, each band one texel;
// the channels are 0 or 255 and alpha is exact in DXT5, so the file decodes to
// this very picture.
platform::Rgba8Image Bands(const std::array<Texel, 4>& bands) {
    platform::Rgba8Image picture(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Each band is 16 rows high: rows 0 to 15 take band 0, and row 40 takes band 40 / 16 =
            // 2.
            const Texel t = bands[static_cast<std::size_t>(y / 16)];
            std::uint8_t* p = picture.at(x, y);
            p[0] = t.r, p[1] = t.g, p[2] = t.b, p[3] = t.a;
        }
    return picture;
}

std::vector<std::uint8_t> BandsDds(const std::array<Texel, 4>& bands, int levels = 1) {
    return tools::EncodeDxt5Dds(Bands(bands), levels);
}

// Red, half-clear blue, and two greens: an average that only alpha weighting gives.
const std::array<Texel, 4> kRedBlue = {{{255, 0, 0, 255}, {0, 0, 255, 128}, {0, 255, 0, 255}, {255, 0, 0, 255}}};
// The last band is clear black. Weighted by alpha it counts for nothing and the average stays
// (255, 255, 0); a plain average would darken red and green to about 191.
const std::array<Texel, 4> kYellow = {{{255, 255, 0, 255}, {255, 255, 0, 255}, {255, 255, 0, 255}, {0, 0, 0, 0}}};
// Green is present in two of the four bands, so the average has full blue and about half green.
const std::array<Texel, 4> kCyan = {{{0, 255, 255, 255}, {0, 255, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}}};
// Black and white bands average to a middle grey, unlike the other pictures. It serves for the
// sides and bottoms, so a colour taken from the wrong texture is noticed.
const std::array<Texel, 4> kGrey = {{{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}};
// The texels hold red but have no alpha, so there is no weight to average by and the block gets no
// colour.
const std::array<Texel, 4> kClear = {{{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}}};

// The average is taken from the picture before encoding, so comparing it with an installed block's
// colour relies on DXT5 keeping these bands exactly. The result is used unchecked, so the bands
// need at least one texel that is not clear.
MapColour AverageOf(const std::array<Texel, 4>& bands) { return *render::AverageColour(Bands(bands)); }

// A block folder with the given texture files (name → bytes).
void InstallBlock(const fs::path& folder, int mode, std::int32_t id,
                  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& textures) {
    WriteFileString(folder / "properties.json", BlockPropertiesJson("Block " + std::to_string(id), mode, id, "Tester"));
    // Made explicitly so that the folder exists even when no textures are given.
    fs::create_directories(folder / "Textures");
    for (const auto& [name, bytes] : textures) WriteFileBytes(folder / "Textures" / name, bytes);
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes) {
    // The header stays whole and the texel data is cut. A 64 x 64 DXT5 file has 128 + 4096 = 4224
    // bytes, of which 2112 remain.
    bytes.resize(bytes.size() / 2);
    return bytes;
}

std::vector<std::uint8_t> TooLarge() {
    std::vector<std::uint8_t> bytes = BandsDds(kGrey);
    // Offsets 12 and 16 hold the height and the width in a DDS header. The file now declares 8192
    // x 8192 while its data is still that of a 64 x 64 picture.
    voxmire::testing::PutU32(bytes, 12, 8192);
    voxmire::testing::PutU32(bytes, 16, 8192);
    return bytes;
}

// ------------------------------------------------------------------ colours of block folders

class InstalledColours : public world::testing::TestFolder {};

TEST_F(InstalledColours, EachModeShowsTheAverageOfItsTopTexture) {
    const auto sides = BandsDds(kGrey);
    // An empty colour means that the block has no entry in the result at all. The cases without
    // updown.dds or up.dds still hold other textures, which shows that neither the sides nor the
    // bottom is taken as a substitute for the top.
    const struct {
        const char* name;
        int mode;
        std::vector<std::pair<std::string, std::vector<std::uint8_t>>> textures;
        std::optional<MapColour> colour;
    } cases[] = {
        {"mode 1, all", 1, {{"all.dds", BandsDds(kRedBlue)}}, AverageOf(kRedBlue)},
        {"mode 1 with mipmaps", 1, {{"all.dds", BandsDds(kCyan, 3)}}, AverageOf(kCyan)},
        {"mode 2, updown", 2, {{"sides.dds", sides}, {"updown.dds", BandsDds(kYellow)}}, AverageOf(kYellow)},
        {"mode 2 without updown", 2, {{"sides.dds", sides}}, std::nullopt},
        {"mode 3, up", 3, {{"sides.dds", sides}, {"up.dds", BandsDds(kCyan)}, {"down.dds", sides}}, AverageOf(kCyan)},
        {"mode 3 without up", 3, {{"sides.dds", sides}, {"down.dds", BandsDds(kCyan)}}, std::nullopt},
        {"mode 4, up",
         4,
         {{"up.dds", BandsDds(kRedBlue)}, {"down.dds", sides}, {"left.dds", sides}},
         AverageOf(kRedBlue)},
        {"letter case of the file name", 1, {{"ALL.DDS", BandsDds(kYellow)}}, AverageOf(kYellow)},
        {"not a DDS file", 1, {{"all.dds", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'd', 's'}}}, std::nullopt},
        {"a DDS cut short", 1, {{"all.dds", Truncated(BandsDds(kRedBlue))}}, std::nullopt},
        {"a picture too large", 1, {{"all.dds", TooLarge()}}, std::nullopt},
        {"every texel clear", 1, {{"all.dds", BandsDds(kClear)}}, std::nullopt},
    };
    std::int32_t id = 500;
    for (const auto& c : cases) {
        // Each case has a root folder of its own, so the scan finds that one block and the blocks
        // of earlier cases cannot add to the result.
        const fs::path blocks = folder() / c.name;
        InstallBlock(blocks / "block", c.mode, ++id, c.textures);
        const render::CustomBlockColours colours = InstalledBlockColours({blocks});
        if (c.colour) {
            ASSERT_EQ(colours.size(), 1u) << c.name;
            EXPECT_EQ(colours.begin()->first, id) << c.name;
            EXPECT_EQ(colours.begin()->second, *c.colour) << c.name;
        } else {
            EXPECT_TRUE(colours.empty()) << c.name;
        }
    }
}

// The workshop folder, then the mods folder, as the start-up import reads them.
TEST_F(InstalledColours, ALaterFolderReplacesABlockOfTheSameId) {
    const fs::path workshop = folder() / "workshop", mods = folder() / "mods";
    InstallBlock(workshop / "a", 1, 1, {{"all.dds", BandsDds(kRedBlue)}});
    InstallBlock(workshop / "b", 1, 2, {{"all.dds", BandsDds(kRedBlue)}});
    InstallBlock(workshop / "c", 1, 3, {{"all.dds", BandsDds(kRedBlue)}});
    InstallBlock(mods / "a", 1, 1, {{"all.dds", BandsDds(kCyan)}});
    // The same id with an unreadable texture. It must remove the workshop block's colour instead
    // of leaving it, because the later folder is the one in force.
    InstallBlock(mods / "b", 1, 2, {{"all.dds", Truncated(BandsDds(kCyan))}});
    // Properties without a mode do not make a block, so this folder must be passed over without
    // spoiling the others.
    WriteFileString(mods / "not a block" / "properties.json", "{\"Name\": \"No Mode\"}");
    fs::create_directories(mods / "not a block" / "Textures");
    // The order of the list decides which folder wins. The last one does not exist and simply adds
    // nothing.
    const render::CustomBlockColours colours = InstalledBlockColours({workshop, mods, folder() / "nowhere"});
    EXPECT_EQ(colours, (render::CustomBlockColours{{1, AverageOf(kCyan)}, {3, AverageOf(kRedBlue)}}))
        << "id 2's later block has no readable top: its type's colour shows";
}

// ------------------------------------------------------------------ the map

// Fixed colours for the block types: only the custom blocks' own colours are under test.
render::BlockColours PlainColours() {
    render::BlockColours colours;
    colours.shown.fill(true);
    colours.shown[world::kEmptyBlockType] = false;
    // Gives each type a colour of its own: type 10 becomes (10, 100, 245). A wrong type on top of
    // a column therefore shows up as a wrong pixel.
    for (std::size_t type = 0; type < colours.colours.size(); ++type)
        colours.colours[type] = {static_cast<std::uint8_t>(type), 100, static_cast<std::uint8_t>(255 - type)};
    // The fallback for custom blocks lies outside the pattern above, with a green of 40 where the
    // other types have 100.
    colours.colours[world::kCustomBlockType] = {190, 40, 40};
    return colours;
}

// A tile has four bytes per pixel, and the column index counts x first, then rows. The alpha byte
// is left out of the comparison.
MapColour TilePixel(const render::ChunkTile& tile, int column) {
    const std::uint8_t* p = tile.data() + static_cast<std::size_t>(column) * 4;
    return {p[0], p[1], p[2]};
}

// A tile drawn without custom colours, the custom blocks in `colour` instead of their type's.
render::ChunkTile TileWithCustomIn(std::span<const std::uint8_t> payload, MapColour colour) {
    // Expected pixels are read from a tile drawn this way instead of being compared with the plain
    // colour, so whatever else the drawing does to a pixel is the same on both sides.
    render::BlockColours colours = PlainColours();
    colours.colours[world::kCustomBlockType] = colour;
    render::ChunkTile tile;
    render::DrawChunkTile(payload.subspan(world::kBlockTypeArrayOffset, world::kBlocksPerChunk), colours, tile);
    return tile;
}

// Tests one chunk with chosen contents. The payload keeps the generated tables but starts with no
// blocks; Put then places block types and WriteCustomBlocks says which id each custom cell has.
// The two are independent, so a test can also make a custom block without an entry, or an entry
// without a block.
class CustomBlockTiles : public ::testing::Test {
protected:
    // A generated chunk's fixed part and tables, its blocks then replaced.
    void SetUp() override {
        payload = tools::GenerateChunkPayload(7, 0, 0);
        std::fill_n(payload.begin() + world::kBlockTypeArrayOffset, world::kBlocksPerChunk, world::kEmptyBlockType);
    }
    // Works on row y = 0 only, which makes the column index given to TilePixel equal to x.
    void Put(int x, int height, std::uint8_t type) {
        payload[world::kBlockTypeArrayOffset + static_cast<std::size_t>(world::LinearBlockIndex(x, 0, height))] = type;
    }
    void WriteCustomBlocks(const std::vector<world::CustomBlockEntry>& entries) {
        // The rotations and the lowest and highest tables are written back as they were; only the
        // custom-block entries are replaced.
        const world::PayloadTables tables = world::LocatePayloadTables(payload);
        ASSERT_TRUE(tables.hasCustomBlockTable);
        world::PayloadTableLayout layout = world::LayoutOf(tables);
        ASSERT_TRUE(world::WriteBackTables(payload, layout, tables.rotations, entries, tables.lowest, tables.highest));
    }
    std::vector<std::uint8_t> payload;
};

TEST_F(CustomBlockTiles, ACustomBlockOnTopShowsTheColourOfTheIdItsCellNames) {
    const MapColour one{10, 200, 30}, two{250, 250, 5};
    // Eight columns with a custom block at height 50. Columns 6 and 7 get no entry below and so
    // must fall back to the type's colour.
    for (int x = 0; x < 8; ++x) Put(x, 50, world::kCustomBlockType);
    Put(3, 60, world::game_type::Stone);  // a custom block under stone
    Put(4, 40, world::kCustomBlockType);  // ... and one under a custom block
    // An entry reads x, y, height, id: {1, 0, 50, 2} gives the block at x 1, height 50, the id 2.
    // The last entry names x 40, where no block was put, and must not affect the columns that are
    // checked.
    WriteCustomBlocks({{0, 0, 50, 1},
                       {1, 0, 50, 2},
                       {2, 0, 50, 1},
                       {2, 0, 50, 2},  // a later entry for the cell replaces the earlier
                       {3, 0, 50, 1},
                       {4, 0, 50, 2},
                       {4, 0, 40, 1},
                       {5, 0, 50, 99},  // not installed
                       {40, 0, 50, 1}});
    render::BlockColours colours = PlainColours();
    colours.custom = {{1, one}, {2, two}};
    render::ChunkTile tile;
    // The payload is passed as the last argument because the ids are in its tables; the block
    // types alone only say that a cell is custom.
    render::DrawChunkTile(std::span(payload).subspan(world::kBlockTypeArrayOffset), colours, tile, payload);

    const render::ChunkTile asOne = TileWithCustomIn(payload, one), asTwo = TileWithCustomIn(payload, two),
                            plain = TileWithCustomIn(payload, colours.colours[world::kCustomBlockType]);
    // At x 4 both stacked blocks have entries, and the upper one, id 2 at height 50, decides. The
    // members refer to the tiles declared just above, which outlive the table.
    const struct {
        int x;
        const render::ChunkTile& expected;
    } cases[] = {{0, asOne}, {1, asTwo}, {2, asTwo}, {3, plain}, {4, asTwo}, {5, plain}, {6, plain}, {7, plain}};
    for (const auto& c : cases) EXPECT_EQ(TilePixel(tile, c.x), TilePixel(c.expected, c.x)) << "x " << c.x;
    // If the colours drew alike, the comparisons above would pass without proving anything.
    EXPECT_NE(TilePixel(asOne, 0), TilePixel(plain, 0));

    render::ChunkTile withoutPayload;
    render::DrawChunkTile(std::span(payload).subspan(world::kBlockTypeArrayOffset), colours, withoutPayload);
    EXPECT_EQ(withoutPayload, plain) << "without the payload's tables every custom block shows its type's colour";
}

// A generated world together with installed blocks in two folders. Ids 100000 and 100001 have a
// readable top texture; 100002 is installed with a cut one and must look like an id that is not
// installed at all.
class CustomBlockMap : public world::testing::TestFolder {
protected:
    // The tests rebuild chunk payloads from this seed, so it has to be the one the world was
    // generated with.
    static constexpr std::uint32_t kSeed = 4242;
    // The generator gives custom blocks the ids 100000-100007.
    static constexpr std::int32_t kRedBlueId = 100000, kCyanId = 100001, kBrokenId = 100002;

    void SetUp() override {
        // The base class must run first, since the world and the block folders are placed inside
        // its folder.
        TestFolder::SetUp();
        world::testing::ListedWorld generated;
        // An ASSERT inside a helper only leaves the helper. The wrapper ends SetUp too, so no test
        // runs on a half-made world.
        ASSERT_NO_FATAL_FAILURE(world::testing::GenerateListedWorld(folder(), "Custom World", kSeed, 2, generated));
        worldFolder = generated.folder;
        chunks = generated.chunks;
        workshop = folder() / "workshop";
        mods = folder() / "mods";
        InstallBlock(workshop / "red blue", 1, kRedBlueId, {{"all.dds", BandsDds(kRedBlue)}});
        // The bottom has a different picture, so the cyan average can only come from up.dds.
        InstallBlock(workshop / "cyan", 4, kCyanId, {{"up.dds", BandsDds(kCyan)}, {"down.dds", BandsDds(kGrey)}});
        InstallBlock(mods / "broken", 1, kBrokenId, {{"all.dds", Truncated(BandsDds(kYellow))}});
    }
    // Scans the folders at every call, so a change a test makes to them shows in the next result.
    render::BlockColours Colours() const {
        render::BlockColours colours = PlainColours();
        colours.custom = InstalledBlockColours({workshop, mods});
        return colours;
    }
    render::WorldMapResult Build(const render::BlockColours& colours) const {
        render::WorldMapInput input;
        input.worldFolder = worldFolder;
        input.chunks = chunks;
        // The area is used unchecked, which relies on the generated world having chunks.
        input.area = *render::WholeWorldArea(chunks);
        input.colours = colours;
        return render::BuildWorldMap(std::move(input), {});
    }

    fs::path worldFolder, workshop, mods;
    std::vector<world::ChunkLocation> chunks;
};

TEST_F(CustomBlockMap, InstalledIdsShowTheirTopTexturesOthersTheirTypesColour) {
    const render::BlockColours colours = Colours();
    // Three blocks are installed but only two have colours, as the broken one is left out.
    ASSERT_EQ(colours.custom.size(), 2u);
    const render::WorldMapResult map = Build(colours);
    ASSERT_TRUE(map.error.empty()) << map.error;
    // Every chunk must have been read; a chunk left blank would make the pixel checks below fail
    // for another reason.
    ASSERT_EQ(map.notRead() + map.missing, 0);

    const MapColour fallback = colours.colours[world::kCustomBlockType];
    std::map<std::int32_t, int> seen;
    for (const world::ChunkLocation& chunk : chunks) {
        SCOPED_TRACE("chunk " + std::to_string(chunk.chunkId));
        // Generated again from the seed and the chunk's corner instead of read from the world
        // files, so the expected pixels do not depend on the reading code.
        const std::vector<std::uint8_t> payload = tools::GenerateChunkPayload(kSeed, chunk.cornerX, chunk.cornerZ);
        const render::ChunkTile plain = TileWithCustomIn(payload, fallback);
        // Corners count in steps of two blocks and the map has one pixel per block. With a corner
        // of -16 and an area starting at -64, the chunk begins at pixel -32 + 64 = 32.
        const int left = 2 * chunk.cornerX - map.area.x, top = 2 * chunk.cornerZ - map.area.z;
        const auto shown = [&](int x, int y) {
            const std::uint8_t* p = map.picture.at(left + x, top + y);
            return MapColour{p[0], p[1], p[2]};
        };
        std::set<int> customColumns;
        for (const world::CustomBlockEntry& entry : world::LocatePayloadTables(payload).customBlocks) {
            const int column = entry.x + kChunkWidthBlocks * entry.y;
            customColumns.insert(column);
            // Only the two ids with a readable top have a colour of their own; the broken one and
            // the ids without a folder take the type's colour.
            const MapColour expected = entry.customBlockId == kRedBlueId ? AverageOf(kRedBlue)
                                       : entry.customBlockId == kCyanId  ? AverageOf(kCyan)
                                                                         : fallback;
            ++seen[entry.customBlockId];
            // If another kind of block covers the custom one, the expected tile shows that block
            // too, so the comparison still holds. It does rely on the generator not showing an id
            // different from the entry's in the same column.
            EXPECT_EQ(shown(entry.x, entry.y), TilePixel(TileWithCustomIn(payload, expected), column))
                << "id " << entry.customBlockId << " at " << entry.x << "," << entry.y;
        }
        // The columns without a custom block must be the same as on a map that knows no custom
        // colours.
        for (int column = 0; column < kChunkWidthBlocks * kChunkWidthBlocks; ++column) {
            if (customColumns.contains(column)) continue;
            EXPECT_EQ(shown(column % kChunkWidthBlocks, column / kChunkWidthBlocks), TilePixel(plain, column));
        }
    }
    // Makes sure that each kind of id was really compared: two with colours, one broken, and
    // 100005, which has no folder. A count of zero would mean that the loop above had skipped that
    // kind.
    for (const std::int32_t id : {kRedBlueId, kCyanId, kBrokenId, std::int32_t{100005}})
        EXPECT_GT(seen[id], 0) << "the world has no custom block " << id << " on top";
}

TEST_F(CustomBlockMap, TheCacheKeyFollowsTheCustomColours) {
    const render::MapArea area = *render::WholeWorldArea(chunks);
    const render::BlockColours installed = Colours();
    render::BlockColours none = installed, changed = installed;
    none.custom.clear();
    // Flips the lowest bit of one channel, so 200 would become 201: even the smallest change of a
    // colour must give another key.
    changed.custom[kCyanId].g ^= 1;
    const std::uint64_t key = render::MakeMapCacheKey(worldFolder, installed, area).colours;
    // The folders are scanned a second time here, so the key has to depend on the colours found
    // and not on the particular object that holds them.
    EXPECT_EQ(render::MakeMapCacheKey(worldFolder, Colours(), area).colours, key);
    EXPECT_NE(render::MakeMapCacheKey(worldFolder, none, area).colours, key) << "a block installed";
    EXPECT_NE(render::MakeMapCacheKey(worldFolder, changed, area).colours, key) << "a block's texture changed";
}

// ------------------------------------------------------------------ voxmire-tool map

struct ToolRun {
    int code = 0;
    std::string out, err;
};

TEST_F(CustomBlockMap, TheToolTakesTheFoldersInTheViewersOrder) {
    // This folder is not created. The same path goes to the tool and to MakeBlockColours below, so
    // both work out the ordinary block colours under the same conditions.
    const fs::path textures = folder() / "no textures";
    // Runs the tool with extra arguments and returns its result with the decoded map. Each run
    // writes to the same map.png, so the picture is read back at once, before the next run
    // replaces it.
    const auto run = [&](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"map",
                                         world::PathToUtf8(worldFolder),
                                         world::PathToUtf8(folder() / "map.png"),
                                         "--definitions",
                                         VOXMIRE_DEMO_XML,
                                         "--textures",
                                         world::PathToUtf8(textures)};
        args.insert(args.end(), more.begin(), more.end());
        std::ostringstream out, err;
        ToolRun result;
        result.code = tools::RunTool(args, out, err);
        result.out = out.str();
        result.err = err.str();
        const platform::FileReadResult read = platform::ReadRegularFile(folder() / "map.png", 1ull << 30);
        EXPECT_TRUE(read.ok()) << result.err;
        // A file that cannot be decoded becomes an empty picture, which then fails the pixel
        // comparison instead of stopping the program. The map's own edge limit is handed to the
        // decoder.
        return std::make_pair(
            result, platform::DecodePng(read.bytes, render::kLargestMapEdge).value_or(platform::Rgba8Image{}));
    };
    const render::BlockDefinitionsRead definitions = render::ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
    ASSERT_FALSE(definitions.error.has_value());
    // Built from the same definitions file that the tool is given, so the two pictures can be
    // compared pixel by pixel.
    render::BlockColours colours = render::MakeBlockColours(definitions.definitions, textures);

    const auto [withoutRun, without] = run({});
    ASSERT_EQ(withoutRun.code, 0) << withoutRun.err;
    EXPECT_EQ(without.pixels, Build(colours).picture.pixels);

    const auto [withRun, with] =
        run({"--custom-blocks", world::PathToUtf8(workshop), "--custom-blocks", world::PathToUtf8(mods)});
    ASSERT_EQ(withRun.code, 0) << withRun.err;
    colours.custom = InstalledBlockColours({workshop, mods});
    EXPECT_EQ(with.pixels, Build(colours).picture.pixels);
    // Shows that the option changed the map; otherwise the equality above could hold with the
    // custom colours ignored on both sides.
    EXPECT_NE(with.pixels, without.pixels);

    // The mods folder's block of the cyan id replaces the workshop's.
    InstallBlock(mods / "cyan again", 1, kCyanId, {{"all.dds", BandsDds(kYellow)}});
    const auto [laterRun, later] =
        run({"--custom-blocks", world::PathToUtf8(workshop), "--custom-blocks", world::PathToUtf8(mods)});
    ASSERT_EQ(laterRun.code, 0) << laterRun.err;
    // The expected colour is set by hand instead of by another scan, so the check does not rest on
    // the replacement it is testing.
    colours.custom[kCyanId] = AverageOf(kYellow);
    EXPECT_EQ(later.pixels, Build(colours).picture.pixels);

    const auto [nowhereRun, nowhere] = run({"--custom-blocks", world::PathToUtf8(folder() / "nowhere")});
    EXPECT_EQ(nowhereRun.code, 0) << "a folder without blocks installs none";
    EXPECT_EQ(nowhere.pixels, without.pixels);
}

}  // namespace
}  // namespace voxmire::customblocks
