// The builder for finished chunk meshes on the real engine: which material
// each look gets, the numbers registered per chunk and freed with it, and the
// picture of a chunk built from its mesh against the same blocks built from
// face copies.

#include "block_scene_test.h"
#include "render/block_look.h"
#include "render/chunk_mesh_builder.h"
#include "render/template_meshes.h"
#include "support/qt_application.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace voxmire::render::testing {
namespace {

using world::BlockEntry;
using world::ChunkMesh;
using world::MeshFace;
using world::MeshLook;

// LowCorner and AddCross halve this with integer division, so block centres and cross planes land
// exactly only while it is even.
constexpr int kUnit = world::kMeshUnitsPerBlock;

constexpr std::array<MeshFace, 6> kCubeFaces = {MeshFace::Top,   MeshFace::Bottom, MeshFace::MinusX,
                                                MeshFace::PlusX, MeshFace::PlusZ,  MeshFace::MinusZ};

// Holds mesh units as plain ints, so corner sums are not cut short before AddQuad narrows them to
// 16 bits; a coordinate outside -32768 to 32767 would not survive that cast.
struct Point {
    int x = 0, y = 0, z = 0;
};

// A quad through four corners (mesh units), one texture repeat.
void AddQuad(world::ChunkMeshPart& part, const std::array<Point, 4>& corners) {
    // Read before the four corners are pushed, so it is the index of this quad's own first vertex
    // even when the part already holds others.
    const auto first = static_cast<std::uint16_t>(part.vertices.size());
    // Texture v runs downwards, so the corners must come in the order bottom left, bottom right,
    // top right, top left for the picture to stand upright.
    const std::int16_t uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        world::PackedVertex v;
        v.x = static_cast<std::int16_t>(corners[i].x);
        v.y = static_cast<std::int16_t>(corners[i].y);
        v.z = static_cast<std::int16_t>(corners[i].z);
        v.u = uv[i][0];
        v.v = uv[i][1];
        part.vertices.push_back(v);
    }
    // Two triangles share the diagonal from corner 0 to corner 2. For the second quad of a part
    // `first` is 4, which gives 4, 5, 6 and 4, 6, 7.
    for (int i : {0, 1, 2, 0, 2, 3}) part.indices.push_back(static_cast<std::uint16_t>(first + i));
}

// The corners of one face of the block whose low corner is at `at`.
std::array<Point, 4> FaceCorners(Point at, MeshFace face) {
    const auto p = [at](int x, int y, int z) { return Point{at.x + x * kUnit, at.y + y * kUnit, at.z + z * kUnit}; };
    // Each list runs counter-clockwise seen from outside the block. For Top the first edge goes
    // along +x and the next along -z, whose cross product is +y; a reversed list would turn the
    // face inwards and back-face culling would hide it.
    switch (face) {
        case MeshFace::Top: return {p(0, 1, 1), p(1, 1, 1), p(1, 1, 0), p(0, 1, 0)};
        case MeshFace::Bottom: return {p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)};
        case MeshFace::MinusX: return {p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)};
        case MeshFace::PlusX: return {p(1, 0, 1), p(1, 0, 0), p(1, 1, 0), p(1, 1, 1)};
        case MeshFace::PlusZ: return {p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)};
        // Serves MinusZ. Any other look, such as Cross, would get these corners too, so callers
        // pass only the six cube faces.
        default: return {p(1, 0, 0), p(0, 0, 0), p(0, 1, 0), p(1, 1, 0)};
    }
}

// A block entry's low corner in mesh units (x, height, row): half a block below its centre.
Point LowCorner(const BlockEntry& entry) {
    // Entries keep height in z and the row in y, while the mesh has y upwards, so the two swap
    // here. An entry at x 3, y 1, z 0 gives 2.5, -0.5 and 0.5 blocks, in mesh units.
    return {entry.x * kUnit - kUnit / 2, entry.z * kUnit - kUnit / 2, entry.y * kUnit - kUnit / 2};
}

world::ChunkMeshPart Part(int section, MeshLook look) {
    world::ChunkMeshPart part;
    part.section = section;
    part.look = look;
    return part;
}

// Adds six parts per cube, one for each face, because a look names a single face. Faces sharing a
// material stay separate parts, which leaves the joining to the builder.
void AddCubeFaces(ChunkMesh& mesh, const BlockEntry& entry) {
    for (const MeshFace face : kCubeFaces) {
        // Integer division sorts blocks into sections by height: height 0 goes to section 0, and
        // height 60 to section 1.
        world::ChunkMeshPart part = Part(entry.z / world::kLayerHeight, {entry.type, face, 0});
        AddQuad(part, FaceCorners(LowCorner(entry), face));
        mesh.parts.push_back(std::move(part));
    }
}

// Both upright planes go into one part, crossing at the block's centre, since they share the Cross
// look. The part goes to kNoShadowSection whatever the block's height.
void AddCross(ChunkMesh& mesh, const BlockEntry& entry) {
    world::ChunkMeshPart part = Part(world::kNoShadowSection, {entry.type, MeshFace::Cross, 0});
    const Point c = LowCorner(entry);
    const int h = kUnit / 2;
    AddQuad(part, {{{c.x, c.y, c.z + h},
                    {c.x + kUnit, c.y, c.z + h},
                    {c.x + kUnit, c.y + kUnit, c.z + h},
                    {c.x, c.y + kUnit, c.z + h}}});
    AddQuad(part, {{{c.x + h, c.y, c.z},
                    {c.x + h, c.y, c.z + kUnit},
                    {c.x + h, c.y + kUnit, c.z + kUnit},
                    {c.x + h, c.y + kUnit, c.z}}});
    mesh.parts.push_back(std::move(part));
}

class ChunkMeshBuilderTest : public BlockSceneTest {
protected:
    // Made anew for each call, so changes a test makes to the block types or custom blocks
    // beforehand are seen by the next lookup or build.
    ChunkBuildContext Context() { return {engine, blockTypes, customBlocks, false, notice}; }

    bool Build(std::int32_t chunkId, const ChunkMesh& mesh, float x0 = 0, float z0 = 0) {
        return BuildChunkFromMesh(state, Context(), chunkId, mesh, x0, z0);
    }

    // The registry is keyed by the chunk id as decimal text. The result refers into the registry,
    // so a test that needs the numbers after a rebuild or a free must copy them first.
    const ChunkGeometry& Registered(std::int32_t chunkId) { return state.registry.at(std::to_string(chunkId)); }

    ChunkGeometryState state;
    CustomBlockNotice notice;
};

TEST_F(ChunkMeshBuilderTest, LooksTakeTheMaterialTheirLayoutGivesThatFace) {
    // Every slot holds a different number, so the material returned tells which slot was picked.
    blockTypes.types[7].faceMaterials = {20, 21, 22, 23, 24, 25};
    customBlocks.blocks["12"] = {"Installed", {40, 41, 42, 43, 44, 45}, {}, 12, 3};
    customBlocks.blocks["13"] = {"Odd mode", {50, 51, 52, 53, 54, 55}, {}, 13, 9};
    // Layout 4 gives each face its own slot, and layout 2 sends Bottom to slot 0 but a side to
    // slot 2. Layout 9 and faces a layout has no slot for fall back to slot 0. The border stripe
    // ignores the slots, and custom looks read the materials of the block whose id is their third
    // value.
    const struct {
        int layout;
        MeshLook look;
        int material;
    } cases[] = {
        {4, {7, MeshFace::Top, 0}, 20},
        {4, {7, MeshFace::Bottom, 0}, 21},
        {4, {7, MeshFace::MinusX, 0}, 22},
        {4, {7, MeshFace::PlusX, 0}, 23},
        {4, {7, MeshFace::PlusZ, 0}, 24},
        {4, {7, MeshFace::MinusZ, 0}, 25},
        {0, {7, MeshFace::MinusZ, 0}, 20},
        {2, {7, MeshFace::Bottom, 0}, 20},
        {2, {7, MeshFace::PlusZ, 0}, 22},
        {3, {7, MeshFace::Bottom, 1}, 21},
        {5, {7, MeshFace::Cross, 0}, 20},
        {5, {7, MeshFace::Top, 0}, 20},  // left unchanged: the first
        {2, {7, MeshFace::Cross, 0}, 20},
        {9, {7, MeshFace::PlusX, 0}, 20},
        {4, {7, MeshFace::BorderStripe, 0}, kBorderMaterial},
        {4, {kCustomBlockType, MeshFace::Bottom, 12}, 41},
        {4, {kCustomBlockType, MeshFace::PlusX, 12}, 42},
        {4, {kCustomBlockType, MeshFace::Cross, 12}, 40},
        {4, {kCustomBlockType, MeshFace::MinusZ, 13}, 50},
    };
    for (const auto& c : cases) {
        blockTypes.types[7].layout = static_cast<std::uint8_t>(c.layout);
        EXPECT_EQ(MaterialForLook(Context(), c.look), c.material)
            << "layout " << c.layout << ", type " << int(c.look.type) << ", face " << int(c.look.face);
    }
}

TEST_F(ChunkMeshBuilderTest, ACustomIdThatIsNotInstalledGetsItsNoticeRequestedOnce) {
    std::vector<int> requested;
    notice.request = [&](std::int32_t id) { requested.push_back(id); };
    const MeshLook look{kCustomBlockType, MeshFace::Top, 4711};
    const int first = MaterialForLook(Context(), look);
    EXPECT_TRUE(engine.MaterialExists(first));
    EXPECT_EQ(MaterialForLook(Context(), {kCustomBlockType, MeshFace::PlusX, 4711}), first);
    EXPECT_EQ(requested, std::vector<int>{4711});
    EXPECT_EQ(customBlocks.blocks.at("4711").name, kUnknownCustomBlockName);
}

TEST_F(ChunkMeshBuilderTest, EachSectionBecomesOneMeshRegisteredAndFreedWithItsChunk) {
    blockTypes.types[1].faceMaterials.fill(SolidMaterial(kRed));
    const int meshEntity =
        engine.CreateEntity(-1, engine.MeshHandle(kMarkerCubeMesh), engine.MaterialHandle(SolidMaterial(kYellow)));
    engine.SetEntityVisible(meshEntity, false);
    blockTypes.types[7].kind = kKindOwnMesh;
    blockTypes.types[7].meshEntity = meshEntity;
    // Returns an equal but separate mesh on each call, so the builds share no data. Its thirteen
    // parts fall into three sections, and the own-mesh block travels outside the parts.
    const auto makeMesh = [] {
        ChunkMesh mesh;
        AddCubeFaces(mesh, {0, 0, 0, 1, kAllFaces, 0});
        AddCubeFaces(mesh, {0, 0, 60, 1, kAllFaces, 0});  // section 1
        AddCross(mesh, {2, 0, 0, 1, world::kFaceCross, 0});
        mesh.ownMeshBlocks.push_back({4, 0, 0, 7, 0, 0});
        return mesh;
    };
    ASSERT_TRUE(Build(5, makeMesh()));
    ASSERT_TRUE(Build(6, makeMesh(), 32, 0));

    // A copy, not a reference: the rebuild below replaces the entry for chunk 5, and the old
    // numbers are needed to check that they were freed.
    const ChunkGeometry five = Registered(5);
    for (int section = 0; section < world::kMeshSectionCount; ++section) {
        const bool expected = section == 0 || section == 1 || section == world::kNoShadowSection;
        EXPECT_EQ(engine.ChunkMeshExists(five.chunkMeshes[section]), expected) << section;
    }
    EXPECT_TRUE(engine.StaticGeometryExists(five.ownMeshGeometry));

    // Built again under the same id: the first meshes are freed, not leaked.
    ASSERT_TRUE(Build(5, makeMesh()));
    // This holds only if the rebuild registers numbers other than the old ones, so the new meshes
    // cannot be mistaken for those freed.
    EXPECT_FALSE(engine.ChunkMeshExists(five.chunkMeshes[0]));
    EXPECT_FALSE(engine.StaticGeometryExists(five.ownMeshGeometry));

    const ChunkGeometry again = Registered(5);
    const ChunkGeometry six = Registered(6);
    FreeChunkGeometry(state.registry, engine, 5);
    EXPECT_FALSE(state.registry.contains("5"));
    EXPECT_FALSE(engine.ChunkMeshExists(again.chunkMeshes[1]));
    EXPECT_FALSE(engine.StaticGeometryExists(again.ownMeshGeometry));
    EXPECT_TRUE(engine.ChunkMeshExists(six.chunkMeshes[1]));

    FreeAllChunkGeometry(state, engine);
    EXPECT_TRUE(state.registry.empty());
    EXPECT_FALSE(engine.ChunkMeshExists(six.chunkMeshes[0]));
    EXPECT_FALSE(engine.ChunkMeshExists(six.chunkMeshes[world::kNoShadowSection]));
}

TEST_F(ChunkMeshBuilderTest, PartsWithoutAnExistingMaterialAreLeftOut) {
    blockTypes.types[1].faceMaterials.fill(SolidMaterial(kRed));
    // No material is made under this number here, so the parts of type 9 have nothing to draw
    // with; the build must still succeed for the rest.
    blockTypes.types[9].faceMaterials.fill(5000);
    ChunkMesh mesh;
    AddCubeFaces(mesh, {0, 0, 0, 1, kAllFaces, 0});
    AddCubeFaces(mesh, {4, 0, 0, 9, kAllFaces, 0});
    ASSERT_TRUE(Build(3, mesh, -1, 0));
    const auto shot = RenderAndGrab();
    // A block is half a scene unit wide, so with the chunk at x -1 the block at 0 shows at -1 and
    // the one at 4 would show at 1.
    EXPECT_TRUE(PixelIs(shot, PixelX(-1), PixelY(0), kRed));
    EXPECT_TRUE(PixelIs(shot, PixelX(1), PixelY(0), kBlack));
}

// Pixels whose colours differ by more than a little in some channel.
TEST_F(ChunkMeshBuilderTest, AChunkFromItsMeshLooksLikeTheSameBlocksFromFaceCopies) {
    // A cube of six colours, a cross and an own-mesh block, seen from above and to the side.
    blockTypes.types[2].layout = 4;
    // In slot order: Top red, Bottom green, MinusX blue, PlusX yellow, PlusZ cyan, MinusZ magenta.
    const Colour faces[] = {kRed, kGreen, kBlue, kYellow, kCyan, kMagenta};
    for (int i = 0; i < 6; ++i) blockTypes.types[2].faceMaterials[i] = SolidMaterial(faces[i]);
    blockTypes.types[3].kind = kKindCross;
    blockTypes.types[3].layout = 5;
    blockTypes.types[3].faceMaterials.fill(SolidMaterial({255, 128, 0}));
    const int meshEntity =
        engine.CreateEntity(-1, engine.MeshHandle(kMarkerCubeMesh), engine.MaterialHandle(SolidMaterial(kYellow)));
    // The entity is only a template. Left visible, it would appear in both pictures and break the
    // check for an empty screen between them.
    engine.SetEntityVisible(meshEntity, false);
    blockTypes.types[7].kind = kKindOwnMesh;
    blockTypes.types[7].meshEntity = meshEntity;
    engine.MoveCamera(0, {2, 2.5f, 4}, MoveMode::Absolute);
    engine.CameraLookAt(0, {0, 0, 0});

    const BlockEntry cube{0, 0, 0, 2, kAllFaces, 0};
    const BlockEntry cross{3, 1, 0, 3, world::kFaceCross, 0};
    const BlockEntry ownMesh{6, 0, 1, 7, 0, 0};
    // A state of its own lets the face copies be freed as a whole before the mesh version is
    // registered in the fixture's state.
    ChunkGeometryState copies;
    const int geometry = engine.CreateStaticGeometry(-1, kGeometryRegion, false);
    for (const BlockEntry& entry : {cube, cross, ownMesh})
        AddBlockToGeometry(copies, Context(), geometry, entry, BlockCentre(entry, -1.5f, 0));
    ASSERT_TRUE(engine.BuildStaticGeometry(geometry));
    const auto fromCopies = RenderAndGrab();
    FreeAllChunkGeometry(copies, engine);
    // Proves the screen is empty again, so nothing in the second picture can be left over from the
    // first.
    ASSERT_EQ(LitPixels(RenderAndGrab()), 0);

    ChunkMesh mesh;
    AddCubeFaces(mesh, cube);
    AddCross(mesh, cross);
    mesh.ownMeshBlocks.push_back(ownMesh);
    ASSERT_TRUE(Build(1, mesh, -1.5f, 0));
    const auto fromMesh = RenderAndGrab();

    // Without this, two black pictures would pass the comparison below with no differing pixels.
    EXPECT_GT(LitPixels(fromMesh), 3000);
    // Only edge pixels may differ (rasterisation of other triangles).
    EXPECT_LT(DifferingPixels(fromCopies, fromMesh), 200);
    // The camera stands above, to the right and in front, so these are the cube sides turned
    // towards it: Top, PlusX and PlusZ.
    for (const Colour colour : {kRed, kYellow, kCyan}) {
        bool seen = false;
        for (int y = 0; y < fromMesh.height && !seen; ++y)
            for (int x = 0; x < fromMesh.width && !seen; ++x)
                seen = static_cast<bool>(PixelIs(fromMesh, x, y, colour, 3));
        EXPECT_TRUE(seen) << int(colour.r) << " " << int(colour.g) << " " << int(colour.b);
    }
}

}  // namespace
}  // namespace voxmire::render::testing
