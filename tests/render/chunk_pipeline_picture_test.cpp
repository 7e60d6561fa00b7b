// The whole new chunk path against the old one on a generated chunk: the
// loader's scan, the mesher and the builder of finished meshes must give the
// picture that block-by-block face copies give, from several cameras. The
// placeholder textures (a number per block type) show any face that is
// misplaced, turned or stretched across a merged rectangle.

#include "block_scene_test.h"
#include "render/chunk_mesh_builder.h"
#include "render/chunk_mesher.h"
#include "world/chunk_addressing.h"
#include "world/loader_slots.h"

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace voxmire::render::testing {
namespace {

constexpr std::uint8_t kStone = 1;
constexpr std::uint8_t kGrass = 2;
constexpr std::uint8_t kSand = 4;
constexpr std::uint8_t kFlower = 5;  // cross-shaped
constexpr int kHeights = 800;
constexpr float kCornerX = -8;
constexpr float kCornerZ = -8;

// Rolling hills of stone under grass with sand patches, a few pits and
// flowers: large coplanar areas to merge, and steps, holes and plants that
// break them up.
std::vector<std::uint8_t> HillsChunk() {
    std::vector<std::uint8_t> types(static_cast<std::size_t>(32 * 32 * kHeights), 0);
    std::mt19937 random(2026);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y) {
            const int ground = 8 + static_cast<int>(3 * std::sin(x * 0.35) + 2 * std::cos(y * 0.25));
            const bool pit = (x - 20) * (x - 20) + (y - 9) * (y - 9) < 6;
            const int top = pit ? ground - 4 : ground;
            for (int z = 0; z <= top; ++z)
                types[world::LinearBlockIndex(x, y, z)] = z == top ? (x > 24 ? kSand : kGrass) : kStone;
            if (!pit && random() % 9 == 0) types[world::LinearBlockIndex(x, y, top + 1)] = kFlower;
        }
    return types;
}

class ChunkPipelinePicture : public BlockSceneTest {
protected:
    void SetUp() override {
        BlockSceneTest::SetUp();
        if (HasFatalFailure()) return;
        blockTypes.types[0].kind = kKindInvisible;  // air
        blockTypes.classes[0] = kKindInvisible;
        for (const std::uint8_t type : {kStone, kGrass, kSand, kFlower}) GiveQuadrantFaces(type);
        blockTypes.types[kFlower].kind = kKindCross;
        blockTypes.types[kFlower].layout = 5;
        blockTypes.classes[kFlower] = kKindCross;
        engine.SetEntityVisible(kCrossEntity, false);
        lists = Scan(HillsChunk());
    }

    // Six faces of four bright colours each, different per face and type, so
    // that a face turned, mirrored or stretched shows.
    void GiveQuadrantFaces(std::uint8_t type) {
        static constexpr Colour kPalette[] = {{230, 40, 40},  {40, 230, 40},   {40, 40, 230},   {230, 230, 40},
                                              {40, 230, 230}, {230, 40, 230},  {250, 250, 250}, {250, 140, 20},
                                              {120, 60, 250}, {150, 250, 120}, {250, 120, 160}};
        constexpr int kColours = std::size(kPalette);
        BlockType& look = blockTypes.types[type];
        look.layout = 4;
        for (int face = 0; face < 6; ++face) {
            const int first = type * 3 + face;
            const int material = engine.CreateMaterial(
                -1, engine.TextureHandle(
                        MakeTexture(Quadrants(kPalette[first % kColours], kPalette[(first + 1) % kColours],
                                              kPalette[(first + 2) % kColours], kPalette[(first + 4) % kColours]))));
            engine.SetMaterialCulling(material, type == kFlower ? Culling::None : Culling::BackFaces);
            look.faceMaterials[static_cast<std::size_t>(face)] = material;
        }
    }

    world::LayerLists Scan(const std::vector<std::uint8_t>& types) {
        const std::vector<std::uint8_t> air(types.size(), 0);
        world::ScanInput input;
        input.types = types;
        std::array<world::NeighbourEdge, 4> edges;
        for (std::size_t n = 0; n < edges.size(); ++n) {
            world::ReadNeighbourEdge(static_cast<world::Neighbour>(n), air, blockTypes.classes,
                                     world::kChunkHeightBlocks - 1, edges[n]);
            input.neighbours[n] = &edges[n];
        }
        input.band = world::DefaultHeightBand(false);
        input.classes = &blockTypes.classes;
        const world::BlockValues none;
        input.rotations = &none;
        input.customBlocks = &none;
        auto scanned = world::ScanChunk(input, [] { return false; });
        EXPECT_TRUE(scanned.has_value());
        return scanned.value_or(world::LayerLists{});
    }

    ChunkBuildContext Context() { return {engine, blockTypes, customBlocks, false, {}}; }

    // Every listed block as face copies in one static geometry, as the placement preview draws blocks.
    platform::Rgba8Image FromFaceCopies() {
        ChunkGeometryState copies;
        const int geometry = engine.CreateStaticGeometry(-1, {64, 512, 64}, false);
        for (const auto& list : lists)
            for (const world::BlockEntry& entry : list)
                AddBlockToGeometry(copies, Context(), geometry, entry, BlockCentre(entry, kCornerX, kCornerZ));
        EXPECT_TRUE(engine.BuildStaticGeometry(geometry));
        auto picture = RenderAndGrab();
        engine.FreeStaticGeometry(geometry);
        return picture;
    }

    platform::Rgba8Image FromMesher() {
        ChunkMesherScratch scratch;
        world::ChunkMesh mesh;
        MeshChunk(lists, blockTypes.classes, false, scratch, mesh);
        ChunkGeometryState state;
        EXPECT_TRUE(BuildChunkFromMesh(state, Context(), 7, mesh, kCornerX, kCornerZ));
        auto picture = RenderAndGrab();
        FreeAllChunkGeometry(state, engine);
        return picture;
    }

    world::LayerLists lists;
};

TEST_F(ChunkPipelinePicture, MergedMeshesShowWhatFaceCopiesShow) {
    struct View {
        Vector3f eye;
        Vector3f target;
    };
    const View views[] = {
        {{14, 14, 14}, {0, 4, 0}},   // over a corner, the hills and the pit
        {{0, 24, 0.1f}, {0, 0, 0}},  // straight down on the merged tops
        {{-20, 5, 3}, {0, 4, 0}},    // low along the -X side: merged sides and steps
        {{3, 6, 3}, {6, 4, -2}},     // close by: flowers and texture repeats large on screen
    };
    for (const View& view : views) {
        engine.MoveCamera(0, view.eye, MoveMode::Absolute);
        engine.CameraLookAt(0, view.target);
        const auto copies = FromFaceCopies();
        const auto meshed = FromMesher();
        EXPECT_GT(LitPixels(copies), kScreenWidth * kScreenHeight / 4) << "the chunk fills much of the view";
        // Rasterisation of differently split triangles moves single edge pixels at most.
        EXPECT_LT(DifferingPixels(copies, meshed), kScreenWidth * kScreenHeight / 200)
            << "camera at " << view.eye.x << " " << view.eye.y << " " << view.eye.z;
    }
}

}  // namespace
}  // namespace voxmire::render::testing
