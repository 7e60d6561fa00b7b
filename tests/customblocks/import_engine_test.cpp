// The import on the real engine: textures and materials per mode, the
// record of an id found twice, the no-connection message, the progress texts
// and the preview files.

#include "customblocks/import.h"
#include "platform/png_codec.h"
#include "render/engine_test_support.h"
#include "support/dds_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace voxmire::customblocks {
namespace {

namespace fs = std::filesystem;
using voxmire::testing::BlockPropertiesJson;
using voxmire::testing::SolidDds;
using voxmire::testing::WriteFileBytes;
using voxmire::testing::WriteFileString;

// Imports block folders written to a temporary directory and checks the materials, records,
// messages and preview files that result. Install writes a folder, Services wires the import to
// the fixture, and ImportCustomBlocks then fills the shared blocks map, whose keys are the ids as
// text. The callbacks append to the fixture's counters and lists, so these add up over several
// imports in one test. Previews and their stamps stay in the temporary folder between imports, and
// this is what lets a later import find a block already drawn.
class ImportTest : public render::testing::EngineTest {
protected:
    // Writes one block folder with a 16 x 16 green texture for each given name. A test leaves a
    // name out to see how a missing file is handled.
    void Install(const fs::path& folder, const std::string& name, int mode, int id,
                 const std::vector<std::string>& textures) {
        WriteFileString(folder / "properties.json", BlockPropertiesJson(name, mode, id, "Tester"));
        for (const std::string& t : textures) WriteFileBytes(folder / "Textures" / t, SolidDds(16, 16, 10, 200, 10));
    }

    // The callbacks capture this, so the result must not outlive the fixture. Each call uses the
    // same preview folder, so a second set of services sees the previews of the first.
    ImportServices Services() {
        ImportServices services{engine, blocks, nullptr, {}, {}, {}, {}, {}};
        services.preview.folder = temp.path() / "cblock_prev";
        fs::create_directories(services.preview.folder);
        services.processEvents = [this] { ++events; };
        services.setProgressText = [this](const std::string& text) { progressTexts.push_back(text); };
        services.showMessage = [this](const std::string& title, const std::string& text) {
            messages.push_back(title + "|" + text);
        };
        return services;
    }

    render::testing::TemporaryFolder temp;
    render::CustomBlockMap blocks;
    int events = 0;
    std::vector<std::string> progressTexts;
    std::vector<std::string> messages;
};

TEST_F(ImportTest, EachModeGetsItsMaterialsAndMissingOptionalFilesGetBlankTexturesOfTheirOwn) {
    const fs::path root = temp.path() / "blocks";
    Install(root / "a", "Pillar", 2, 11, {"sides.dds"});
    Install(root / "b", "Lid", 4, 12, {"up.dds"});
    Install(root / "c", "Crate", 3, 13, {"sides.dds", "up.dds", "down.dds"});
    for (const char* folder : {"a", "b", "c"}) {
        const FolderScan scan = ScanBlockFolder(root / folder);
        ASSERT_EQ(scan.verdict, FolderVerdict::Usable) << folder;
        ASSERT_TRUE(LoadBlockMaterials(engine, scan.block, blocks, {})) << folder;
    }
    const render::CustomBlock& pillar = blocks.blocks.at("11");
    EXPECT_EQ(pillar.mode, 2);
    EXPECT_EQ(pillar.name, "Pillar");
    EXPECT_TRUE(engine.MaterialExists(pillar.materials[2]));
    EXPECT_TRUE(engine.MaterialExists(pillar.materials[0]));
    EXPECT_NE(pillar.materials[0], pillar.materials[2]) << "a blank top and bottom, not the sides";

    const render::CustomBlock& lid = blocks.blocks.at("12");
    // Only up.dds was installed, yet all six handles differ: each of the five missing faces has a
    // blank texture to itself instead of one they share.
    EXPECT_EQ(std::set<int>(lid.materials.begin(), lid.materials.end()).size(), 6u);
    for (int material : lid.materials) EXPECT_TRUE(engine.MaterialExists(material));

    const render::CustomBlock& crate = blocks.blocks.at("13");
    EXPECT_EQ(std::set<int>(crate.materials.begin(), crate.materials.begin() + 3).size(), 3u);
    EXPECT_EQ(crate.materials[3], 0) << "not named by mode 3";
}

TEST_F(ImportTest, TheSecondFolderOfAnIdOverwritesNameModeAndTheMaterialsItLoads) {
    const fs::path workshop = temp.path() / "workshop";
    const fs::path mods = temp.path() / "mods";
    Install(workshop / "1", "Dice", 4, 21, {"up.dds", "down.dds", "left.dds", "right.dds", "front.dds", "back.dds"});
    // Mode 7 is not accepted, so this folder adds no record, no progress text and no preview.
    Install(workshop / "2", "Broken", 7, 22, {"all.dds"});
    Install(mods / "x", "Dice Again", 1, 21, {"all.dds"});
    ImportServices services = Services();

    ImportCustomBlocks(services, workshop, 0);
    ASSERT_EQ(blocks.blocks.size(), 1u);
    // Taken as a copy, because the second import writes into this same record.
    const render::FaceMaterials first = blocks.blocks.at("21").materials;
    // The title is empty, so the recorded message begins with the separator.
    EXPECT_EQ(messages, std::vector<std::string>{"|" + std::string(kNoConnectionText)});
    ASSERT_EQ(progressTexts.size(), 1u);
    EXPECT_EQ(progressTexts.back(), "Last Added 'Dice' from Tester\n\rFound 1 custom blocks so far.");

    ImportCustomBlocks(services, mods, 1);
    EXPECT_EQ(messages.size(), 1u) << "the mods run with the share flag set says nothing";
    const render::CustomBlock& dice = blocks.blocks.at("21");
    EXPECT_EQ(dice.name, "Dice Again");
    EXPECT_EQ(dice.mode, 1);
    EXPECT_NE(dice.materials[0], first[0]);
    // Mode 1 loads a single texture, into index 0. The other five handles stay as the earlier mode
    // 4 block left them.
    for (int m = 1; m < 6; ++m) EXPECT_EQ(dice.materials[m], first[m]) << m;
    EXPECT_GT(events, 10) << "the windows were kept alive";

    // The later block's preview replaced the earlier one under the same id.
    std::ifstream in(PreviewFile(services.preview.folder, 21), std::ios::binary);
    const std::vector<std::uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    const auto picture = platform::DecodePng(png);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, kPreviewSize);
    EXPECT_EQ(picture->height, kPreviewSize);
    EXPECT_FALSE(fs::exists(PreviewFile(services.preview.folder, 22)));
}

TEST_F(ImportTest, TruncatedOrLyingTexturesAreDrawnAsFarAsTheyGoAndTheBlockIsStillImported) {
    const fs::path root = temp.path() / "bad-textures";
    std::vector<std::uint8_t> truncated = SolidDds(2048, 2048, 255, 0, 0);
    // A third of the file remains: the header still promises 2048 x 2048 texels, but most of the
    // data is gone.
    truncated.resize(truncated.size() / 3);
    std::vector<std::uint8_t> lying = SolidDds(16, 16, 255, 0, 0);
    voxmire::testing::PutU32(lying, 12, 0x7fffffff);  // a height far beyond the file and the texture
    // The width, which follows the height in the DDS header at offset 16.
    voxmire::testing::PutU32(lying, 16, 0x7fffffff);
    std::vector<std::uint8_t> headerOnly = SolidDds(8, 8, 0, 0, 0);
    // A DDS header with its magic number takes 128 bytes, so at 60 bytes even the header is
    // incomplete.
    headerOnly.resize(60);
    const std::pair<const char*, std::vector<std::uint8_t>> files[] = {
        {"truncated", truncated}, {"lying", lying}, {"header-only", headerOnly}};
    int id = 31;
    for (const auto& [folder, bytes] : files) {
        WriteFileString(root / folder / "properties.json", BlockPropertiesJson(folder, 1, id++, "Tester"));
        // The folder is spelt "textures" here and "Textures" in Install; the import must find
        // both.
        WriteFileBytes(root / folder / "textures" / "all.dds", bytes);
    }
    ImportServices services = Services();
    ImportCustomBlocks(services, root, 1);
    ASSERT_EQ(blocks.blocks.size(), 3u);
    for (const auto& [key, block] : blocks.blocks) EXPECT_TRUE(engine.MaterialExists(block.materials[0])) << key;
}

TEST_F(ImportTest, AFolderThatCannotBeListedYieldsNothingButTheMessage) {
    ImportServices services = Services();
    // The first call passes 0 and gives the message; the second passes 1 and adds none, so the
    // total stays at one.
    ImportCustomBlocks(services, temp.path() / "absent", 0);
    ImportCustomBlocks(services, temp.path() / "absent", 1);
    EXPECT_TRUE(blocks.blocks.empty());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(progressTexts.empty());
}

// A preview made from the block folder as it is now is kept at the next start;
// a changed texture or properties file, or a missing stamp, draws it again.
TEST_F(ImportTest, PreviewsAreKeptUntilTheirBlockFolderChanges) {
    const fs::path root = temp.path() / "blocks";
    Install(root / "a", "Kept", 1, 21, {"all.dds"});
    Install(root / "b", "Other", 1, 22, {"all.dds"});
    ImportServices services = Services();
    const fs::path preview = PreviewFile(services.preview.folder, 21);
    // Reads the file anew at each call. A missing file gives an empty string, which also differs
    // from the marker.
    const auto previewBytes = [&] {
        std::ifstream in(preview, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ImportCustomBlocks(services, root, 1);
    const std::string drawn = previewBytes();
    ASSERT_TRUE(platform::DecodePng(std::vector<std::uint8_t>(drawn.begin(), drawn.end())));
    ASSERT_TRUE(fs::exists(PreviewStampFile(services.preview.folder, 21)));

    // A picture no drawing makes shows whether the preview was drawn again.
    const std::string marker = "not drawn again";
    // One change to the block folder or the preview files, and whether the next import must draw
    // the preview again.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool drawnAgain;
    };
    // The steps run in order on the same folders. Each import brings preview and stamp up to date
    // again, so a step begins from a current state and tests its own change alone.
    const Step steps[] = {
        {"nothing changed", [] {}, false},
        {"a texture changed",
         [&] { WriteFileBytes(root / "a" / "Textures" / "all.dds", SolidDds(32, 32, 200, 10, 10)); }, true},
        {"the properties changed",
         [&] { WriteFileString(root / "a" / "properties.json", BlockPropertiesJson("Kept", 1, 21, "Someone else")); },
         true},
        {"the stamp is gone", [&] { fs::remove(PreviewStampFile(services.preview.folder, 21)); }, true},
        {"the preview is gone", [&] { fs::remove(preview); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The marker goes in before the change, so the step that removes the preview really leaves
        // none. The stamp is not touched, and so in the first step the marker must survive.
        if (fs::exists(preview)) WriteFileString(preview, marker);
        step.change();
        // Emptied so that the two records counted below come from this import and not from an
        // earlier one.
        blocks.blocks.clear();
        ImportCustomBlocks(services, root, 1);
        EXPECT_EQ(blocks.blocks.size(), 2u) << "the block is imported either way";
        EXPECT_EQ(previewBytes() != marker, step.drawnAgain);
        EXPECT_TRUE(fs::exists(PreviewStampFile(services.preview.folder, 21)));
    }
}

// A block whose preview is current is not drawn at start-up at all: its textures
// are made when a chunk first shows it, with the culling the others have.
TEST_F(ImportTest, ABlockWithACurrentPreviewGetsItsLooksWhenAChunkFirstShowsIt) {
    const fs::path root = temp.path() / "blocks";
    Install(root / "a", "Deferred", 3, 31, {"sides.dds", "up.dds"});
    // No preview exists yet, so this import has to make the textures in order to draw one.
    ImportServices first = Services();
    ImportCustomBlocks(first, root, 1);
    ASSERT_TRUE(engine.MaterialExists(blocks.blocks.at("31").materials[2])) << "made at once for its preview";

    // Drops the records but leaves the preview folder, as a restart of the program would.
    blocks = {};
    ImportServices next = Services();
    ImportCustomBlocks(next, root, 1);
    render::CustomBlock& record = blocks.blocks.at("31");
    EXPECT_TRUE(record.looksPending);
    EXPECT_EQ(record.name, "Deferred");
    EXPECT_EQ(record.mode, 3);
    EXPECT_EQ(record.materials, render::FaceMaterials{}) << "no texture made yet";

    // Set after the import and before the first use, which is when the textures are made.
    blocks.faceCulling = render::Culling::None;
    const render::BlockTypeTable types;
    const render::ChunkBuildContext context{engine, types, blocks, false, {}};
    const render::CustomBlock& shown = render::CustomBlockFor(context, 31);
    EXPECT_FALSE(shown.looksPending);
    for (const int m : {0, 2}) EXPECT_TRUE(engine.MaterialExists(shown.materials[m])) << "m" << m;
    // The pending record in the map is completed in place; a filled copy would leave the map's own
    // record pending.
    EXPECT_EQ(&shown, &record);
    // Making the textures a second time would give new handles, so equal ones show that the first
    // were kept.
    EXPECT_EQ(render::CustomBlockFor(context, 31).materials, shown.materials) << "made once";
}

}  // namespace
}  // namespace voxmire::customblocks
