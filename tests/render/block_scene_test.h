#pragma once
// A scene for tests that draw blocks: the block types reset to their
// placeholders, the placeholder and marker materials made and the block
// templates built. The face templates stand at the origin and are hidden, out
// of the way of the chunks the tests draw.

#include "engine_test_support.h"
#include "render/block_look.h"
#include "render/chunk_geometry.h"
#include "render/template_meshes.h"
#include "support/qt_application.h"

namespace voxmire::render::testing {

inline constexpr std::uint8_t kAllFaces = world::kFaceTop | world::kFaceBottom | world::kFaceMinusX |
                                          world::kFacePlusX | world::kFacePlusZ | world::kFaceMinusZ;

class BlockSceneTest : public SceneTest {
protected:
    void SetUp() override {
        voxmire::testing::EnsureApplication();
        SceneTest::SetUp();
        if (HasFatalFailure()) return;
        ResetBlockTypes(blockTypes);
        CreatePlaceholderTextures(engine);
        CreateMarkerMaterials(engine);
        BuildTemplates(engine, blockTypes);
        for (int entity = kTopFaceEntity; entity <= kMinusZFaceEntity; ++entity) engine.SetEntityVisible(entity, false);
    }

    // A plain colour, drawn from both sides.
    int SolidMaterial(Colour colour) {
        const int material = MakeMaterial(colour);
        engine.SetMaterialCulling(material, Culling::None);
        return material;
    }

    BlockTypeTable blockTypes;
    CustomBlockMap customBlocks;
};

}  // namespace voxmire::render::testing
