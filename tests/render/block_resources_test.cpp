// The shipped "demo.xml" against the pictures voxmire-make-resources draws:
// every named texture exists and decodes, and each block type the world
// generator writes gets its intended look.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/image_io.h"
#include "render/block_definitions.h"
#include "tools/world_generator.h"
#include "world/chunk_payload.h"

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

TEST_F(ShippedResources, DefinitionsGiveTheGeneratedBlockTypesTheirLook) {
    const BlockDefinitionsRead read = ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
    ASSERT_FALSE(read.error.has_value()) << *read.error;

    // Textures and meshes are "loaded" when the file is there.
    std::map<int, std::string> textures, materials;
    int next = 0;
    std::vector<std::string> messages, meshes;
    BlockLookOps ops;
    ops.loadTexture = [&](const std::string& name) {
        if (!std::filesystem::exists(*folder_ / name)) return 0;
        textures[++next] = name;
        return next;
    };
    ops.makeMissingTexture = [&](const std::string& name) {
        ADD_FAILURE() << "texture missing: " << name;
        return MissingTexture{++next, true};
    };
    ops.makeMaterial = [&](int texture) {
        materials[++next] = textures[texture];
        return next;
    };
    ops.setAlphaBlending = [](int) {};
    ops.loadMesh = [&](const std::string& name) {
        meshes.push_back(name);
        return 500;
    };
    ops.transformMesh = [](int, Vector3f, float, Vector3f) {};
    ops.createEntity = [](int, int) { return 600; };
    ops.showMessage = [&](const std::string&, const std::string& text) { messages.push_back(text); };

    BlockTypeTable table;
    ResetBlockTypes(table);
    ApplyBlockDefinitions(read.definitions, ops, table);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(meshes, std::vector<std::string>{"torch.mesh"});

    auto face = [&](int type, int k) {
        return materials[table.types[static_cast<std::size_t>(type)].faceMaterials[static_cast<std::size_t>(k)]];
    };
    auto kind = [&](int type) { return int(table.classes[static_cast<std::size_t>(type)]); };

    for (int type : {tools::kStoneType, tools::kDirtType, tools::kGrassType, tools::kSandType, tools::kBedrockType,
                     tools::kLogType}) {
        EXPECT_EQ(kind(type), kKindOpaque) << type;
        EXPECT_FALSE(face(type, 0).empty()) << type;
    }
    EXPECT_EQ(kind(world::kEmptyBlockType), kKindInvisible);
    EXPECT_EQ(kind(tools::kLeavesType), kKindCross);  // see-through and drawn
    EXPECT_EQ(kind(tools::kTorchType), kKindOwnMesh);
    EXPECT_EQ(table.types[tools::kTorchType].meshEntity, 600);
    EXPECT_EQ(kind(world::kCustomBlockType), kKindOpaque);  // not described: drawn from the custom-block map

    // Grass: its own top, bottom and sides; wood: ends differ from the sides.
    EXPECT_EQ(table.types[tools::kGrassType].layout, 3);
    const std::set<std::string> grass{face(tools::kGrassType, 0), face(tools::kGrassType, 1),
                                      face(tools::kGrassType, 2)};
    EXPECT_EQ(grass.size(), 3u);
    EXPECT_EQ(table.types[tools::kLogType].layout, 3);
    EXPECT_EQ(face(tools::kLogType, 0), face(tools::kLogType, 1));
    EXPECT_NE(face(tools::kLogType, 0), face(tools::kLogType, 2));

    // Every named texture decodes to a block texture.
    for (const auto& [material, name] : materials) {
        const platform::Rgba8Image image = Load(name);
        EXPECT_EQ(image.width, 64) << name;
        EXPECT_EQ(image.height, 64) << name;
    }
    const std::set<int> leafAlpha = AlphaValues(Load(face(tools::kLeavesType, 0)));
    EXPECT_TRUE(leafAlpha.count(0) && leafAlpha.count(255)) << "leaves need holes";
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
}

}  // namespace
}  // namespace voxmire::render
