// The shipped "demo.xml" against the pictures voxmire-make-resources draws:
// every named texture exists and decodes, and every block type the game
// stores in its chunks gets its own look.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/image_io.h"
#include "render/block_definitions.h"
#include "world/chunk_payload.h"
#include "world/game_block_types.h"

namespace voxmire::render {
namespace {

class ShippedResources : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder per test process: ctest may run the tests side by side.
        folder_ = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                            ("voxmire-shipped-textures-" + std::to_string(std::random_device{}())));
        std::filesystem::remove_all(*folder_);
        const std::string command = std::string("\"") + VOXMIRE_MAKE_RESOURCES + "\" \"" + folder_->string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(*folder_);
        delete folder_;
    }

    static platform::Rgba8Image Load(const std::string& name) {
        const auto image = platform::LoadImageFile(*folder_ / name);
        EXPECT_TRUE(image.has_value()) << name;
        return image.value_or(platform::Rgba8Image{});
    }

    static std::filesystem::path* folder_;
};

std::filesystem::path* ShippedResources::folder_ = nullptr;

std::set<int> AlphaValues(const platform::Rgba8Image& image) {
    std::set<int> values;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) values.insert(image.at(x, y)[3]);
    return values;
}

// The shipped definitions applied with "loads" that succeed when the file is there.
struct AppliedDefinitions {
    BlockTypeTable table;
    std::map<int, std::string> textures, materials;  // number -> file name
    std::vector<std::string> messages, meshes;
    std::set<int> blended;

    std::string Face(int type, int k) const {
        const auto found =
            materials.find(table.types[static_cast<std::size_t>(type)].faceMaterials[static_cast<std::size_t>(k)]);
        return found == materials.end() ? std::string() : found->second;
    }
    int Kind(int type) const { return table.classes[static_cast<std::size_t>(type)]; }
};

AppliedDefinitions ApplyShipped(const std::filesystem::path& folder) {
    AppliedDefinitions applied;
    const BlockDefinitionsRead read = ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
    EXPECT_FALSE(read.error.has_value()) << read.error.value_or("");
    int next = 1000;
    BlockLookOps ops;
    ops.loadTexture = [&](const std::string& name) {
        if (!std::filesystem::exists(folder / name)) return 0;
        applied.textures[++next] = name;
        return next;
    };
    ops.makeMissingTexture = [&](const std::string& name) {
        ADD_FAILURE() << "texture missing: " << name;
        return MissingTexture{++next, true};
    };
    ops.makeMaterial = [&](int texture) {
        applied.materials[++next] = applied.textures[texture];
        return next;
    };
    ops.setAlphaBlending = [&](int material) { applied.blended.insert(material); };
    ops.loadMesh = [&](const std::string& name) {
        applied.meshes.push_back(name);
        return 500;
    };
    ops.transformMesh = [](int, Vector3f, float, Vector3f) {};
    ops.createEntity = [&](int, int) { return 600 + static_cast<int>(applied.meshes.size()); };
    ops.showMessage = [&](const std::string&, const std::string& text) { applied.messages.push_back(text); };
    ResetBlockTypes(applied.table);
    ApplyBlockDefinitions(read.definitions, ops, applied.table);
    return applied;
}

TEST_F(ShippedResources, EveryStoredGameTypeHasItsOwnLook) {
    const AppliedDefinitions d = ApplyShipped(*folder_);
    EXPECT_TRUE(d.messages.empty());

    // What each kind of the game's table becomes in the view.
    struct Expected {
        world::GameKind kind;
        int renderKind;
        const char* what;
    };
    const Expected table[] = {
        {world::GameKind::Block, kKindOpaque, "a textured cube"},
        {world::GameKind::Custom, kKindOpaque, "a cube (the custom blocks give the faces)"},
        {world::GameKind::Foliage, kKindCross, "a see-through cross-shaped plant"},
        {world::GameKind::Torch, kKindOwnMesh, "the torch mesh"},
        {world::GameKind::Empty, kKindInvisible, "nothing"},
    };
    std::set<std::string> torchTextures, foliageTextures;
    for (std::size_t type = 0; type < world::kGameBlockTypes.size(); ++type) {
        const world::GameBlockType& game = world::kGameBlockTypes[type];
        SCOPED_TRACE(std::to_string(type) + " " + std::string(game.name));
        const Expected* expected = nullptr;
        for (const Expected& e : table)
            if (e.kind == game.kind) expected = &e;
        if (!expected) {
            // Never stored as a block: keeps the numbered placeholder.
            EXPECT_EQ(d.table.types[type].faceMaterials[0], static_cast<int>(type));
            EXPECT_EQ(d.Kind(static_cast<int>(type)), kKindOpaque);
            continue;
        }
        SCOPED_TRACE(expected->what);
        EXPECT_EQ(d.Kind(static_cast<int>(type)), expected->renderKind);
        EXPECT_EQ(d.table.types[type].name, game.name);
        if (game.kind == world::GameKind::Empty) continue;
        // A shipped texture on every face the layout shows, never a placeholder.
        const TemplateMaterials faces = BlockTypeMaterials(d.table.types[type]);
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (faces[i]) {
                EXPECT_GE(*faces[i], 1000) << "template " << i;
                EXPECT_TRUE(d.materials.count(*faces[i])) << "template " << i;
            }
        EXPECT_FALSE(d.Face(static_cast<int>(type), 0).empty());
        if (game.kind == world::GameKind::Torch) {
            EXPECT_NE(d.table.types[type].meshEntity, 0);
            torchTextures.insert(d.Face(static_cast<int>(type), 0));
        }
        if (game.kind == world::GameKind::Foliage) {
            EXPECT_EQ(d.table.types[type].layout, 5);
            EXPECT_TRUE(d.blended.count(d.table.types[type].faceMaterials[0]));
            foliageTextures.insert(d.Face(static_cast<int>(type), 0));
            const std::set<int> alpha = AlphaValues(Load(d.Face(static_cast<int>(type), 0)));
            EXPECT_TRUE(alpha.count(0) && alpha.count(255)) << "a plant stands on transparent ground";
        }
    }
    // Every torch colour has its own flame, every plant its own picture.
    EXPECT_EQ(torchTextures.size(), 11u);
    EXPECT_EQ(foliageTextures.size(), 8u);

    // The world format's see-through types never hide their neighbours' faces.
    for (std::uint8_t type : world::kSeeThroughBlockTypes) EXPECT_NE(d.Kind(type), kKindOpaque) << int(type);

    // Grass: its own top, bottom and sides; woods and planks: end grain differs from the sides.
    EXPECT_EQ(d.table.types[world::game_type::Grass].layout, 3);
    const std::set<std::string> grass{d.Face(world::game_type::Grass, 0), d.Face(world::game_type::Grass, 1),
                                      d.Face(world::game_type::Grass, 2)};
    EXPECT_EQ(grass.size(), 3u);
    EXPECT_EQ(d.Face(world::game_type::Grass, 1), d.Face(world::game_type::Dirt, 0));
    for (int wood : {world::game_type::TreeWood, world::game_type::TreeWoodBright, world::game_type::WoodPlank,
                     world::game_type::WoodPlankBright}) {
        EXPECT_EQ(d.table.types[wood].layout, 3) << wood;
        EXPECT_EQ(d.Face(wood, 0), d.Face(wood, 1)) << wood;
        EXPECT_NE(d.Face(wood, 0), d.Face(wood, 2)) << wood;
    }

    // Every named texture decodes to a block texture.
    for (const auto& [material, name] : d.materials) {
        const platform::Rgba8Image image = Load(name);
        EXPECT_EQ(image.width, 64) << name;
        EXPECT_EQ(image.height, 64) << name;
    }
}

TEST_F(ShippedResources, OreTexturesShowTheirOwnColour) {
    // Mean colour of the pixels that differ from plain stone.
    auto flecks = [&](const std::string& name) {
        const platform::Rgba8Image ore = Load(name), stone = Load("stone.png");
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int y = 0; y < ore.height; ++y)
            for (int x = 0; x < ore.width; ++x) {
                const std::uint8_t *p = ore.at(x, y), *q = stone.at(x, y);
                if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 40) continue;
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
                ++count;
            }
        EXPECT_GT(count, 64 * 64 / 20) << name;
        return std::array<double, 3>{sum[0] / count, sum[1] / count, sum[2] / count};
    };
    const auto coal = flecks("ore_coal.png"), copper = flecks("ore_copper.png"), gold = flecks("ore_gold.png");
    EXPECT_LT(coal[0] + coal[1] + coal[2], 250) << "coal is dark";
    EXPECT_GT(copper[0], copper[2] + 60) << "copper is orange";
    EXPECT_GT(gold[1], gold[2] + 80) << "gold is yellow";
}

TEST_F(ShippedResources, MarkerFacesAreTranslucentAndTheActiveOneStandsOut) {
    const platform::Rgba8Image marker = Load("Toolblock.png");
    const platform::Rgba8Image active = Load("Toolblock_act.png");
    ASSERT_GT(marker.width, 0);
    ASSERT_EQ(marker.width, active.width);
    ASSERT_EQ(marker.height, active.height);
    const int cx = marker.width / 2, cy = marker.height / 2;
    // The middle is see-through, the frame more solid.
    EXPECT_LT(marker.at(cx, cy)[3], 128);
    EXPECT_GT(marker.at(0, cy)[3], marker.at(cx, cy)[3]);
    EXPECT_GT(active.at(0, cy)[3], active.at(cx, cy)[3]);
    // The active face differs clearly in colour from the plain one.
    int difference = 0;
    for (int ch = 0; ch < 3; ++ch) difference += std::abs(marker.at(0, cy)[ch] - active.at(0, cy)[ch]);
    EXPECT_GT(difference, 150);
    EXPECT_GT(active.at(cx, cy)[3], marker.at(cx, cy)[3]);
}

TEST_F(ShippedResources, SkyImageIsThere) {
    const platform::Rgba8Image sky = Load("clouds.jpg");
    EXPECT_GE(sky.width, 256);
    EXPECT_GE(sky.height, 256);
    // Mostly blue, with some white.
    long blue = 0, white = 0;
    for (int y = 0; y < sky.height; ++y)
        for (int x = 0; x < sky.width; ++x) {
            const std::uint8_t* p = sky.at(x, y);
            if (p[2] > p[0] + 40) ++blue;
            if (p[0] > 220 && p[1] > 220 && p[2] > 220) ++white;
        }
    EXPECT_GT(blue, static_cast<long>(sky.width) * sky.height / 3);
    EXPECT_GT(white, 0);
    // The dome repeats the picture: its opposite edges meet without a step.
    auto step = [&](const std::uint8_t* a, const std::uint8_t* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    long across = 0, inside = 0;
    for (int i = 0; i < sky.width; ++i) {
        across += step(sky.at(i, 0), sky.at(i, sky.height - 1)) + step(sky.at(0, i), sky.at(sky.width - 1, i));
        // Compared with the step between two rows in the middle that lie, like the
        // edges, in different blocks of the JPEG encoding.
        const int mid = sky.height / 2;
        inside += step(sky.at(i, mid - 1), sky.at(i, mid)) + step(sky.at(mid - 1, i), sky.at(mid, i));
    }
    // JPEG blocks at the picture's edges differ a little more; a seam (a gradient
    // that restarts) would differ ten times as much.
    EXPECT_LE(across, inside * 4) << "no seam where the sky picture repeats";
}

}  // namespace
}  // namespace voxmire::render
