// Block definition file: reading with expat, the error texts, and the rules
// that fill the block-type and class tables, run against recording callbacks
// standing in for the engine.

#include "render/block_definitions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace voxmire::render {
namespace {

// Converting char to std::uint8_t keeps the bit pattern, so UTF-8 bytes above 0x7F arrive
// unchanged. No terminating zero is added, and an empty string gives an empty buffer.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Engine stand-in: textures whose names start with "missing" and meshes named
// "missing.mesh" do not load; a substitute for a name containing "nodraw"
// cannot be drawn on. Every call is logged.
struct RecordingEngine {
    // Holds the calls in the order they were made, so a test can compare whole sequences. Messages
    // are kept apart in their own list, so an empty log means that no engine work was asked for,
    // even if an error was shown.
    std::vector<std::string> log;
    std::vector<std::pair<std::string, std::string>> messages;
    std::map<int, std::string> textureNames;  // texture number -> file (or "substitute:" file)
    std::map<int, int> materialTextures;      // material -> texture
    std::vector<int> alphaMaterials;
    // Textures and materials draw from this one counter, which is raised before use: the first
    // texture is 101, its material 102, the next texture 103. A mix-up of the two kinds of number
    // therefore shows up, because no number is handed out twice.
    int nextNumber = 100;

    // The callbacks capture this engine by address, so they may be called only while it is alive
    // and stays where it is.
    BlockLookOps Ops() {
        BlockLookOps ops;
        ops.loadTexture = [this](const std::string& name) {
            log.push_back("loadTexture " + name);
            // rfind with start position 0 is a prefix test: "missing-nodraw0.png" fails to load,
            // while a name with "missing" further along would load. The result 0 is what stands
            // for failure here, which is why the counter starts well above it.
            if (name.rfind("missing", 0) == 0) return 0;
            textureNames[++nextNumber] = name;
            return nextNumber;
        };
        ops.makeMissingTexture = [this](const std::string& name) {
            log.push_back("makeMissingTexture " + name);
            textureNames[++nextNumber] = "substitute:" + name;
            return MissingTexture{nextNumber, name.find("nodraw") == std::string::npos};
        };
        ops.makeMaterial = [this](int texture) {
            // Remembers which texture the material was made from, the link that FaceTexture later
            // follows back to a file name.
            materialTextures[++nextNumber] = texture;
            log.push_back("makeMaterial " + std::to_string(texture));
            return nextNumber;
        };
        ops.setAlphaBlending = [this](int material) {
            alphaMaterials.push_back(material);
            log.push_back("alpha " + std::to_string(material));
        };
        ops.loadMesh = [this](const std::string& name) {
            log.push_back("loadMesh " + name);
            return name == "missing.mesh" ? 0 : 700;
        };
        // These checks run inside the code under test, so each mesh that gets transformed must be
        // given exactly this offset, scale and rotation. A deviation fails the test that is
        // running at that moment.
        ops.transformMesh = [this](int mesh, Vector3f offset, float scale, Vector3f rotation) {
            EXPECT_FLOAT_EQ(offset.x, 0.03f);
            EXPECT_FLOAT_EQ(offset.y, -0.36f);
            EXPECT_FLOAT_EQ(offset.z, 0.0f);
            EXPECT_FLOAT_EQ(scale, 0.02f);
            EXPECT_FLOAT_EQ(rotation.x, -90.0f);
            EXPECT_FLOAT_EQ(rotation.y, 90.0f);
            EXPECT_FLOAT_EQ(rotation.z, 0.0f);
            log.push_back("transformMesh " + std::to_string(mesh));
        };
        ops.createEntity = [this](int mesh, int material) {
            log.push_back("createEntity " + std::to_string(mesh) + " " + std::to_string(material));
            // A fixed value other than 0, so that an entity that was really created can be told
            // from a meshEntity left at 0.
            return 800;
        };
        ops.showMessage = [this](const std::string& title, const std::string& text) {
            messages.emplace_back(title, text);
        };
        return ops;
    }

    // The file name behind face material k of a type ("" for material 0).
    std::string FaceTexture(const BlockType& type, int face) const {
        // Goes from material to texture to name, for example 102 to 101 to "stone.png". The map
        // lookups use at(), which throws for a number this engine did not hand out. Asking about a
        // type that still has its placeholder, such as material 12 on type 12, therefore throws
        // instead of returning an empty name; type 0 is the exception, as its placeholder is
        // material 0.
        const int material = type.faceMaterials[static_cast<std::size_t>(face)];
        if (material == 0) return "";
        return textureNames.at(materialTextures.at(material));
    }
};

struct Applied {
    RecordingEngine engine;
    BlockTypeTable table;
    BlockDefinitionsRead read;
};

// Runs a document through parsing and applying on a fresh table and engine. It is meant for
// documents that parse: a parse error fails the calling test here. The error text is read only
// when that check fails, so the empty optional is not dereferenced on success.
std::unique_ptr<Applied> Apply(const std::string& xml) {
    auto a = std::make_unique<Applied>();
    // Must come before the definitions are applied, since types the document leaves out are
    // compared with their placeholders afterwards.
    ResetBlockTypes(a->table);
    a->read = ParseBlockDefinitions(Bytes(xml));
    EXPECT_FALSE(a->read.error.has_value()) << *a->read.error;
    ApplyBlockDefinitions(a->read.definitions, a->engine.Ops(), a->table);
    return a;
}

// One small document per rule: the entries it must produce.
struct Expect {
    int id;
    // Taken from the element's tag, as in <Stone id="1">, not from an attribute.
    std::string name;
    std::uint8_t kind;
    int layout;
    std::array<std::string, 6> faces;  // texture behind each face material, "" = material 0
};

struct DefinitionCase {
    const char* what;
    const char* xml;
    std::vector<Expect> expect;
    std::vector<int> untouched;  // types that keep their placeholder
};

const std::vector<DefinitionCase>& DefinitionCases() {
    // Each case starts from a clean table, so carrying over happens only within one document. In
    // the carry-over case First has no id and lands on type 0 with layout 3, Second moves to 60
    // and keeps layout 3, and Third inherits both and so replaces Second. With out-of-range ids,
    // After inherits 256 and is ignored like Big, leaving type 0 alone. In the wide-layout case
    // 261 cut to a byte would be 5, which together with AlphaBlock would make a cross; 255 with an
    // opaque kind is expected instead.
    static const std::vector<DefinitionCase> cases = {
        {"plain cube, one texture, root of any name",
         R"(<Anything><Stone id="1" texture0="stone.png"/></Anything>)",
         {{1, "Stone", kKindOpaque, 0, {"stone.png", "", "", "", "", ""}}},
         {0, 2}},
        {"six textures in any attribute order, layout 4",
         R"(<B><Box textype="4" texture5="f.png" id="12" texture0="a.png" texture1="b.png" texture2="c.png" texture3="d.png" texture4="e.png"/></B>)",
         {{12, "Box", kKindOpaque, 4, {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"}}},
         {}},
        {"AlphaBlock with layout 5 is a cross even without texture0",
         R"(<B><Fern id="20" textype="5">AlphaBlock</Fern></B>)",
         {{20, "Fern", kKindCross, 5, {"", "", "", "", "", ""}}},
         {}},
        {"AlphaBlock with texture0 below layout 5 is see-through",
         R"(<B><Glass id="21" textype="1" texture0="glass.png">AlphaBlock</Glass></B>)",
         {{21, "Glass", kKindSeeThrough, 1, {"glass.png", "", "", "", "", ""}}},
         {}},
        {"AlphaBlock without texture0 below layout 5 is invisible",
         R"(<B><Air id="3" texture1="x.png">AlphaBlock</Air></B>)",
         {{3, "Air", kKindInvisible, 0, {"", "x.png", "", "", "", ""}}},
         {}},
        {"AlphaBlock with layout 6 is ordinary and loads its mesh",
         R"(<B><Lamp id="30" textype="6" mesh="lamp.mesh" texture0="lamp.png">AlphaBlock</Lamp></B>)",
         {{30, "Lamp", kKindOwnMesh, 6, {"lamp.png", "", "", "", "", ""}}},
         {}},
        {"text must be exactly AlphaBlock, and only the element's own text counts",
         R"(<B><A id="40" texture0="a.png"> AlphaBlock</A><C id="41" texture0="c.png"><Inner>AlphaBlock</Inner></C><D id="42" texture0="d.png">Alpha<!-- split -->Block</D></B>)",
         {{40, "A", kKindOpaque, 0, {"a.png", "", "", "", "", ""}},
          {41, "C", kKindOpaque, 0, {"c.png", "", "", "", "", ""}},
          {42, "D", kKindSeeThrough, 0, {"d.png", "", "", "", "", ""}}},
         {}},
        {"nested elements are not definitions",
         R"(<B><Outer id="50" texture0="o.png"><Inner id="51" texture0="i.png"/></Outer></B>)",
         {{50, "Outer", kKindOpaque, 0, {"o.png", "", "", "", "", ""}}},
         {51}},
        {"id and layout carry over; the first definition without id is type 0",
         R"(<B><First textype="3" texture0="f.png"/><Second id="60" texture0="s.png"/><Third texture0="t.png"/></B>)",
         {{0, "First", kKindOpaque, 3, {"f.png", "", "", "", "", ""}},
          {60, "Third", kKindOpaque, 3, {"t.png", "", "", "", "", ""}}},
         {}},
        {"same id twice: the later one wins",
         R"(<B><Old id="70" textype="4" texture0="old.png" texture3="old3.png"/><New id="70" texture1="new.png"/></B>)",
         {{70, "New", kKindOpaque, 4, {"", "new.png", "", "", "", ""}}},
         {}},
        {"ids outside 0-255 are ignored, and carry over as they are",
         R"(<B><Neg id="-1" texture0="n.png"/><Big id="256" texture0="b.png"/><After texture0="a.png"/><Ok id="255" texture0="ok.png"/></B>)",
         {{255, "Ok", kKindOpaque, 0, {"ok.png", "", "", "", "", ""}}},
         {0, 1}},
        {"numbers read their leading digits",
         R"(<B><Words id="abc" texture0="w.png"/><Digits id=" 12xyz" textype="2junk" texture0="d.png"/></B>)",
         {{0, "Words", kKindOpaque, 0, {"w.png", "", "", "", "", ""}},
          {12, "Digits", kKindOpaque, 2, {"d.png", "", "", "", "", ""}}},
         {}},
        {"attribute names are exact",
         R"(<B><Case id="80" ID="81" Texture0="x.png" texture6="y.png" textype0="4" texture0="z.png"/></B>)",
         {{80, "Case", kKindOpaque, 0, {"z.png", "", "", "", "", ""}}},
         {81}},
        {"a layout outside a byte is not read as a wrapped-around layout",
         R"(<B><Wide id="90" textype="261" texture0="w.png">AlphaBlock</Wide></B>)",
         {{90, "Wide", kKindOpaque, 255, {"w.png", "", "", "", "", ""}}},
         {}},
        {"missing texture gets a substitute",
         R"(<B><Lost id="95" texture0="missing.png"/></B>)",
         {{95, "Lost", kKindOpaque, 0, {"substitute:missing.png", "", "", "", "", ""}}},
         {}},
        {"a mesh that does not load makes the type see-through",
         R"(<B><Torch id="15" mesh="missing.mesh" texture0="t.png"/></B>)",
         {{15, "Torch", kKindSeeThrough, 0, {"t.png", "", "", "", "", ""}}},
         {}},
        {"a mesh block without texture0 gets no entity and is see-through",
         R"(<B><Torch id="15" mesh="torch.mesh" texture1="handle.png"/></B>)",
         {{15, "Torch", kKindSeeThrough, 0, {"", "handle.png", "", "", "", ""}}},
         {}},
    };
    return cases;
}

TEST(BlockDefinitionRules, Table) {
    for (const DefinitionCase& c : DefinitionCases()) {
        // Names the document in any failure below, including those raised inside Apply and the
        // engine callbacks.
        SCOPED_TRACE(c.what);
        const auto a = Apply(c.xml);
        for (const Expect& e : c.expect) {
            SCOPED_TRACE("type " + std::to_string(e.id));
            const BlockType& type = a->table.types[static_cast<std::size_t>(e.id)];
            EXPECT_EQ(type.name, e.name);
            // The casts to int make a failure print numbers; a std::uint8_t would be printed as a
            // character.
            EXPECT_EQ(int(type.kind), int(e.kind));
            // The kind is stored twice, in the type and in the separate class table, and the two
            // must agree for each type that was defined.
            EXPECT_EQ(int(a->table.classes[static_cast<std::size_t>(e.id)]), int(e.kind));
            EXPECT_EQ(int(type.layout), e.layout);
            for (int face = 0; face < 6; ++face) EXPECT_EQ(a->engine.FaceTexture(type, face), e.faces[face]) << face;
        }
        for (int id : c.untouched) {
            const BlockType& type = a->table.types[static_cast<std::size_t>(id)];
            EXPECT_TRUE(type.name.empty()) << id;
            FaceMaterials placeholder;
            // An untouched type has its own number on all six faces: type 51 must still hold 51
            // six times, which shows that the nested Inner element was not applied.
            placeholder.fill(id);
            EXPECT_EQ(type.faceMaterials, placeholder) << id;
        }
    }
}

TEST(BlockDefinitionRules, AlphaBlendingGoesOnEveryMadeMaterialOnly) {
    const auto a =
        Apply(R"(<B><Leaves id="9" textype="3" texture0="top.png" texture2="side.png">AlphaBlock</Leaves></B>)");
    const BlockType& leaves = a->table.types[9];
    EXPECT_EQ(leaves.kind, kKindSeeThrough);
    // texture1 is absent, so slot 1 has no material and must not be passed on for blending. The
    // two made materials are expected once each, in slot order: 102 for top.png and 104 for
    // side.png.
    const std::vector<int> expected{leaves.faceMaterials[0], leaves.faceMaterials[2]};
    EXPECT_EQ(a->engine.alphaMaterials, expected);

    const auto opaque = Apply(R"(<B><Stone id="1" texture0="s.png"/></B>)");
    EXPECT_TRUE(opaque->engine.alphaMaterials.empty());
}

TEST(BlockDefinitionRules, OwnMeshIsFittedAndGetsAnEntityWithMaterialZero) {
    const auto a = Apply(R"(<B><Torch id="15" mesh="torch.mesh" texture1="handle.png" texture0="flame.png"/></B>)");
    const BlockType& torch = a->table.types[15];
    EXPECT_EQ(torch.kind, kKindOwnMesh);
    EXPECT_EQ(torch.meshEntity, 800);
    // The whole sequence is fixed. Textures load in the order the attributes are written, so
    // handle.png becomes 101 with material 102, and flame.png 103 with material 104. The mesh
    // follows once the textures are done, and is transformed before the entity is made. The entity
    // gets the material of slot 0, here 104, although that slot was filled last.
    const std::vector<std::string> expected{
        "loadTexture handle.png",
        "makeMaterial " + std::to_string(101),
        "loadTexture flame.png",
        "makeMaterial " + std::to_string(103),
        "loadMesh torch.mesh",
        "transformMesh 700",
        "createEntity 700 " + std::to_string(torch.faceMaterials[0]),
    };
    EXPECT_EQ(a->engine.log, expected);
    EXPECT_TRUE(a->engine.messages.empty());
}

TEST(BlockDefinitionRules, MessagesForMissingMeshAndUndrawableSubstitute) {
    // Torch has no texture0 either, yet only the failed mesh is reported for it: the message about
    // a mesh without a texture belongs to meshes that did load.
    const auto a = Apply(
        R"(<B><Torch id="15" mesh="missing.mesh"/><Q id="16" texture0="missing-nodraw0.png" texture2="missing-nodraw2.png" texture3="missing-nodraw3.png"/></B>)");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Error", "Mesh not found: missing.mesh"},
        {"", "Drawing failed!"},
    };  // of the three undrawable substitutes, slot 2 alone reports it
    EXPECT_EQ(a->engine.messages, expected);
    // A substitute that could not be drawn on is still used.
    EXPECT_EQ(a->engine.FaceTexture(a->table.types[16], 2), "substitute:missing-nodraw2.png");
}

TEST(BlockDefinitionRules, AMeshBlockWithoutTextureZeroIsReportedAndNeverCopiesEntityZero) {
    // The mesh itself loads, giving 700, but slot 0 is empty and there is no material to build an
    // entity with. The type then falls back to see-through with meshEntity 0, and the message
    // names the mesh file.
    const auto a = Apply(R"(<B><Torch id="15" mesh="torch.mesh" texture1="handle.png"/></B>)");
    EXPECT_EQ(a->table.types[15].meshEntity, 0);
    EXPECT_EQ(a->table.classes[15], kKindSeeThrough);
    for (const std::string& call : a->engine.log) EXPECT_EQ(call.find("createEntity"), std::string::npos) << call;
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Error", std::string(kMeshWithoutTexture) + "torch.mesh"}};
    EXPECT_EQ(a->engine.messages, expected);
}

TEST(BlockDefinitionRules, DuplicateKeepsEarlierMaterialsMadeAndLeavesMeshEntity) {
    // The first definition makes type 15 an own-mesh block. The second has no mesh attribute, so
    // the kind must return to opaque in both tables.
    const auto a = Apply(R"(<B><T id="15" mesh="torch.mesh" texture0="a.png"/><T2 id="15" texture0="b.png"/></B>)");
    const BlockType& type = a->table.types[15];
    EXPECT_EQ(type.kind, kKindOpaque);
    EXPECT_EQ(a->table.classes[15], kKindOpaque);
    // Both definitions make their material: a.png is still in the engine although no face of type
    // 15 uses it after the second one.
    EXPECT_EQ(a->engine.materialTextures.size(), 2u);
    EXPECT_EQ(a->engine.FaceTexture(type, 0), "b.png");
}

// --- Reading errors ---

struct ErrorCase {
    const char* what;
    std::string xml;
    // The complete expected text. Its parts are separated by a bare carriage return, not a line
    // feed.
    std::string message;
};

TEST(BlockDefinitionErrors, ParseErrorsAndMissingRoot) {
    // Lines count from 1 and characters from 0, as expat reports them. In the mismatched tag case
    // the second line has two spaces, then <A id="1"> in columns 2 to 11 and </ in 12 and 13, so
    // the reported 14 is the name B. The duplicate attribute is reported where the second id
    // begins, at 18. A document without any element is not passed on as an expat error but gets
    // its own text.
    const ErrorCase cases[] = {
        {"mismatched tag", "<Blocks>\n  <A id=\"1\"></B>\n</Blocks>",
         "Error in the Block definition XML:\rMessage: mismatched tag\rLine: 2   Character: 14"},
        {"unclosed root", "<Blocks>\n<A/>\n",
         "Error in the Block definition XML:\rMessage: no element found\rLine: 3   Character: 0"},
        {"duplicate attribute", "<Blocks><A id=\"1\" id=\"2\"/></Blocks>",
         "Error in the Block definition XML:\rMessage: duplicate attribute\rLine: 1   Character: 18"},
        {"text after the root", "<Blocks/>junk",
         "Error in the Block definition XML:\rMessage: junk after document element\rLine: 1   Character: 9"},
        {"empty file", "", kDefinitionsNoRoot},
        {"only a declaration and a comment", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", kDefinitionsNoRoot},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        const BlockDefinitionsRead read = ParseBlockDefinitions(Bytes(c.xml));
        // Stops before the next line dereferences the optional. The definitions must be empty as
        // well, even where complete elements were read before the error.
        ASSERT_TRUE(read.error.has_value());
        EXPECT_EQ(*read.error, c.message);
        EXPECT_TRUE(read.definitions.empty());
    }
}

class DefinitionFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes that run side by side apart, and the test name
        // tells folders of one run from each other.
        folder_ =
            std::filesystem::temp_directory_path() / ("voxmire-defs-" + std::to_string(std::random_device{}()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        ResetBlockTypes(table_);
        // State a previous load could have left, which a new load must clear.
        table_.types[1].name = "Stale";
        table_.types[1].faceMaterials.fill(9999);
        table_.classes[1] = kKindInvisible;
    }
    // Removes recursively, because one test puts a folder where the definition file would be.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Write(const std::string& text) {
        // Binary mode keeps line ends and UTF-8 bytes exactly as given. The stream closes when the
        // function returns, so the text is on disk before a test loads it.
        std::ofstream out(folder_ / kBlockDefinitionFile, std::ios::binary);
        out << text;
    }
    // Checks all types, including the type 1 that SetUp spoiled, so it also proves that the load
    // reset the table. An ASSERT here leaves only this helper at the first wrong type; the calling
    // test goes on.
    void ExpectPlaceholders() {
        for (int n = 0; n < kBlockTypeCount; ++n) {
            FaceMaterials placeholder;
            placeholder.fill(n);
            ASSERT_EQ(table_.types[static_cast<std::size_t>(n)].faceMaterials, placeholder) << n;
            ASSERT_EQ(table_.classes[static_cast<std::size_t>(n)], kKindOpaque) << n;
            ASSERT_TRUE(table_.types[static_cast<std::size_t>(n)].name.empty()) << n;
        }
    }

    std::filesystem::path folder_;
    BlockTypeTable table_;
    RecordingEngine engine_;
};

TEST_F(DefinitionFile, MissingFileKeepsPlaceholders) {
    // SetUp made only the folder, so the path names nothing. The load must still reset the table
    // and show exactly one message.
    LoadBlockDefinitions(folder_ / kBlockDefinitionFile, engine_.Ops(), table_);
    ASSERT_EQ(engine_.messages.size(), 1u);
    EXPECT_EQ(engine_.messages[0], std::make_pair(std::string("Error"), std::string(kDefinitionsNotLoaded)));
    ExpectPlaceholders();
}

TEST_F(DefinitionFile, FolderInsteadOfFileCannotBeLoaded) {
    // The path exists this time, so a check for existence alone would not be enough; it must give
    // the same message as a missing file.
    std::filesystem::create_directories(folder_ / kBlockDefinitionFile);
    LoadBlockDefinitions(folder_ / kBlockDefinitionFile, engine_.Ops(), table_);
    ASSERT_EQ(engine_.messages.size(), 1u);
    EXPECT_EQ(engine_.messages[0].second, kDefinitionsNotLoaded);
}

TEST_F(DefinitionFile, ParseErrorKeepsPlaceholdersAndLoadsNothing) {
    // Stone is complete and valid, but the document breaks after it. The empty log shows that
    // parsing finishes before anything is applied, so a broken file does not leave half of its
    // types loaded.
    Write("<Blocks><Stone id=\"1\" texture0=\"s.png\"/><Broken</Blocks>");
    LoadBlockDefinitions(folder_ / kBlockDefinitionFile, engine_.Ops(), table_);
    ASSERT_EQ(engine_.messages.size(), 1u);
    EXPECT_EQ(engine_.messages[0].first, "Error");
    // Only the fixed beginning is compared; the reason and position that follow are covered by the
    // parse error cases.
    EXPECT_EQ(engine_.messages[0].second.rfind("Error in the Block definition XML:\rMessage: ", 0), 0u);
    EXPECT_TRUE(engine_.log.empty());
    ExpectPlaceholders();
}

TEST_F(DefinitionFile, EmptyFileHasNoRoot) {
    Write("");
    LoadBlockDefinitions(folder_ / kBlockDefinitionFile, engine_.Ops(), table_);
    ASSERT_EQ(engine_.messages.size(), 1u);
    EXPECT_EQ(engine_.messages[0].second, kDefinitionsNoRoot);
    ExpectPlaceholders();
}

TEST_F(DefinitionFile, GoodFileIsAppliedOverAFreshTable) {
    Write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Blocks>\n"
        "  <Gr\xC3\xA4s id=\"4\" textype=\"3\" texture0=\"top.png\" texture1=\"bottom.png\" texture2=\"side.png\"/>\n"
        "</Blocks>\n");
    LoadBlockDefinitions(folder_ / kBlockDefinitionFile, engine_.Ops(), table_);
    EXPECT_TRUE(engine_.messages.empty());
    EXPECT_EQ(table_.types[4].name, "Gr\xC3\xA4s");
    EXPECT_EQ(table_.types[4].layout, 3);
    EXPECT_EQ(engine_.FaceTexture(table_.types[4], 1), "bottom.png");
    // Type 1 is not in the file, so its stale name, materials and class can only have gone through
    // the reset at the start of the load.
    EXPECT_TRUE(table_.types[1].name.empty());
    EXPECT_EQ(table_.types[1].faceMaterials, (FaceMaterials{1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(table_.classes[1], kKindOpaque);
}

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(WrappedText, BreaksAtLineEndsAndEveryFourteenCharacters) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // 30 characters break into 14, 14 and 2, while exactly 14 make one line with no empty one
    // after it. Empty lines between line ends are dropped, so text made of line ends alone gives
    // no lines at all.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", {"abcdefghijklmn", "opqrstuvwxyz01", "23"}},
        {"abcdefghijklmn", {"abcdefghijklmn"}},
        {"one\r\n\r\ntwo", {"one", "two"}},
        {"", {}},
        {"\r\n", {}},
        // Counted in characters: 15 two-byte characters make 14 + 1.
        {Repeat("\xC3\xA4", 15), {Repeat("\xC3\xA4", 14), "\xC3\xA4"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrappedTextLines(c.text), c.lines) << c.text;
    // The heading and the file name are wrapped separately: the 16 characters of "Texture
    // missing:" give 14 and 2, and the name starts a new line instead of following "g:". Its 23
    // characters give 14 and 9.
    EXPECT_EQ(MissingTextureLines("stone_block_texture.png"),
              (std::vector<std::string>{"Texture missin", "g:", "stone_block_te", "xture.png"}));
}

}  // namespace
}  // namespace voxmire::render
