// Mesh files as the block definitions name them, made here with OGRE's own
// converter from a small XML description.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "engine_test_support.h"

namespace voxmire::render::testing {
namespace {

// Two sub-meshes: the left and the right half of a 4 x 2 square facing +z.
constexpr const char* kTwoHalves = R"(<mesh><submeshes>
<submesh material="Left" usesharedvertices="false" use32bitindexes="false" operationtype="triangle_list">
 <faces count="2"><face v1="0" v2="1" v3="2" /><face v1="0" v2="2" v3="3" /></faces>
 <geometry vertexcount="4"><vertexbuffer positions="true" normals="true" texture_coords="1" texture_coord_dimensions_0="2">
  <vertex><position x="-2" y="-1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="0" v="1" /></vertex>
  <vertex><position x="0" y="-1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="1" v="1" /></vertex>
  <vertex><position x="0" y="1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="1" v="0" /></vertex>
  <vertex><position x="-2" y="1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="0" v="0" /></vertex>
 </vertexbuffer></geometry>
</submesh>
<submesh material="Right" usesharedvertices="false" use32bitindexes="true" operationtype="triangle_list">
 <faces count="2"><face v1="0" v2="1" v3="2" /><face v1="0" v2="2" v3="3" /></faces>
 <geometry vertexcount="4"><vertexbuffer positions="true" normals="true" texture_coords="1" texture_coord_dimensions_0="2">
  <vertex><position x="0" y="-1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="0" v="1" /></vertex>
  <vertex><position x="2" y="-1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="1" v="1" /></vertex>
  <vertex><position x="2" y="1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="1" v="0" /></vertex>
  <vertex><position x="0" y="1" z="0" /><normal x="0" y="0" z="1" /><texcoord u="0" v="0" /></vertex>
 </vertexbuffer></geometry>
</submesh>
</submeshes></mesh>
)";

// Each test gets its own folder with a freshly converted halves.mesh, on top of the engine that
// SceneTest sets up. The conversion is part of SetUp, so a converter that cannot run fails the
// test before any mesh is loaded.
class MeshFileTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A fatal assertion returns only from the function it stands in, so a failure in the base
        // SetUp has to be looked for here, or the steps below would run on a half-made scene.
        if (HasFatalFailure()) return;
        const auto xml = folder.path() / "halves.mesh.xml";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the XML file before the converter reads it.
        std::ofstream(xml) << kTwoHalves;
        // Each path is put in quotes because the temporary folder may have spaces in its name. The
        // log goes into the same folder instead of the working directory.
        const std::string command = std::string("\"") + VOXMIRE_OGRE_XML_CONVERTER + "\" -q -log \"" +
                                    (folder.path() / "converter.log").string() + "\" \"" + xml.string() + "\" \"" +
                                    (folder.path() / "halves.mesh").string() + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Registered only after the conversion, so halves.mesh is already there when the engine
        // first sees the folder.
        ASSERT_TRUE(engine.AddResourceFolder(folder.path()));
    }

    TemporaryFolder folder;
};

// The file names the materials Left and Right, but the entity's own red material has to cover both
// halves. One sample is taken in each half, and one at x = 2.5, past the edge at x = 2.
TEST_F(MeshFileTest, LoadedMeshDrawsPicksAndCopiesLikeABuiltOne) {
    const int mesh = engine.LoadMesh(-1, "halves.mesh");
    ASSERT_NE(mesh, 0);
    const int entity =
        engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(MakeMaterial({255, 0, 0})));
    ASSERT_NE(entity, 0);
    auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-1), PixelY(0), {255, 0, 0}));
    EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(0.5f), {255, 0, 0}));
    EXPECT_TRUE(PixelIs(picture, PixelX(2.5f), PixelY(0), {0, 0, 0}));

    // x = 1 lies in the right half, the one with 32-bit indices, while the left half has 16-bit
    // ones, so picking must cope with the wider kind too.
    const auto hit = engine.Pick(PixelX(1), PixelY(0), 0xffffffff);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->entity, entity);
    EXPECT_NEAR(hit->normal.z, 1, 1e-4);

    // Both halves go into the copy; turned upside down it still covers the same square.
    engine.SetEntityVisible(entity, false);
    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, false);
    // Scaling by 0.5 makes the 4 x 2 square 2 x 1, and half a turn about z maps it onto itself,
    // still facing +z. Moved up by 2 it spans x -1 to 1 and y 1.5 to 2.5, so (0.5, 2.25) is inside
    // and (1.5, 2) is outside.
    ASSERT_TRUE(engine.AddStaticCopy(geometry, entity, {0, 2, 0}, {0.5f, 0.5f, 1}, {0, 0, 180}));
    ASSERT_TRUE(engine.BuildStaticGeometry(geometry));
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-0.5f), PixelY(2), {255, 0, 0}));
    EXPECT_TRUE(PixelIs(picture, PixelX(0.5f), PixelY(2.25f), {255, 0, 0}));
    EXPECT_TRUE(PixelIs(picture, PixelX(1.5f), PixelY(2), {0, 0, 0}));
}

}  // namespace
}  // namespace voxmire::render::testing
