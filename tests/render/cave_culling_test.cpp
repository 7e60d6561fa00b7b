// Cave culling on the real engine: a chunk with one cave reaching its +X side,
// beside a neighbour of each kind, seen from cameras that may or may not see
// into the cave. The faces toward the cave are meshed exactly when a line of
// sight can reach them.

#include "block_scene_test.h"
#include "render/cave_culling.h"
#include "render/chunk_mesh_builder.h"
#include "world/cave_regions.h"
#include "world/chunk_addressing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voxmire::render::testing {
namespace {

constexpr std::uint8_t kAir = 0;
constexpr std::uint8_t kRock = 1;
constexpr std::int32_t kCaveChunk = 7;
constexpr std::int32_t kNeighbourChunk = 8;
constexpr std::int32_t kNoChunk = -1;
// Chunk corners lie 8 m off the multiples of the chunk span.
constexpr float kCaveCorner = 8;
constexpr float kNeighbourCorner = kCaveCorner + world::kChunkSpanMetres;

world::RenderClassTable Sealing() {
    world::RenderClassTable classes{};
    classes.fill(world::kRenderOpaque);
    classes[kAir] = world::kRenderNever;
    return classes;
}

// Rock up to height 599 under open air; `cave` carves a room from x 20 to the +X side, y 10-12, heights 100-102.
world::ChunkMesh RockChunk(bool cave) {
    std::vector<std::uint8_t> types(world::kBlocksPerChunk, kRock);
    const auto fill = [&](int x0, int y0, int z0, int x1, int y1, int z1) {
        for (int z = z0; z <= z1; ++z)
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) types[static_cast<std::size_t>(world::LinearBlockIndex(x, y, z))] = kAir;
    };
    fill(0, 0, 600, 31, 31, world::kChunkHeightBlocks - 1);
    if (cave) fill(20, 10, 100, 31, 12, 102);
    world::RegionScratch scratch;
    world::ChunkMesh mesh;
    mesh.caveRegions = world::FindCaveRegions(types, Sealing(), 0, world::kChunkHeightBlocks - 1, scratch);
    // The cave's floor block at (25, 11, 99) shows its top face into the cave.
    if (cave) mesh.sealedFaces.push_back({world::kFirstCaveRegion, kRock, world::kFaceTop, 25, 11, 99});
    return mesh;
}

// A chunk that could not be read draws nothing: it is open throughout.
world::ChunkMesh UnreadChunk() {
    world::ChunkMesh mesh;
    mesh.caveRegions = world::AllOpenRegions();
    return mesh;
}

class CaveCullingTest : public BlockSceneTest {
protected:
    ChunkBuildContext Context() { return {engine, blockTypes, customBlocks, false, notice}; }

    std::int64_t SealedQuads(const ChunkGeometryState& state) {
        return state.registry.at(std::to_string(kCaveChunk)).sectionQuads[world::kSealedSection];
    }

    CustomBlockNotice notice;
};

TEST_F(CaveCullingTest, FacesTowardACaveAreMeshedWhenALineOfSightReachesThem) {
    blockTypes.types[kRock].faceMaterials.fill(SolidMaterial(kRed));
    const world::ChunkMesh caveChunk = RockChunk(true);
    ASSERT_EQ(caveChunk.caveRegions.caveCount, 1);
    ASSERT_EQ(world::CellLabel(caveChunk.caveRegions, 25, 11, 100), world::kFirstCaveRegion);

    enum class Neighbour { NoWorldChunk, Unread, Rock };
    const Vector3f aboveTheGround{12, 350, 16}, beyondTheCaveSide{50, 50, 16}, inTheCave{20.5f, 50.5f, 13.5f},
        inTheRock{12, 20, 16};
    const struct {
        std::string name;
        Neighbour neighbour;
        Vector3f camera;
        bool cull;
        bool shown;
    } cases[] = {
        // Nothing is drawn where the world has no chunk, but only a camera beyond the side looks through it.
        {"no chunk beside it, seen from above", Neighbour::NoWorldChunk, aboveTheGround, true, false},
        {"no chunk beside it, seen from beyond that side", Neighbour::NoWorldChunk, beyondTheCaveSide, true, true},
        // An unread chunk beside it is open air up to the sky.
        {"an unread chunk beside it", Neighbour::Unread, aboveTheGround, true, true},
        {"rock beside it", Neighbour::Rock, aboveTheGround, true, false},
        {"the camera in the cave", Neighbour::Rock, inTheCave, true, true},
        {"the camera inside the rock", Neighbour::Rock, inTheRock, true, true},
        {"culling off", Neighbour::Rock, aboveTheGround, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkGeometryState state;
        CullingState culling;
        ASSERT_TRUE(BuildChunkFromMesh(state, Context(), kCaveChunk, caveChunk, kCaveCorner, kCaveCorner));
        switch (c.neighbour) {
            case Neighbour::NoWorldChunk:
                ASSERT_TRUE(
                    BuildChunkFromMesh(state, Context(), kNoChunk, UnreadChunk(), kNeighbourCorner, kCaveCorner));
                break;
            case Neighbour::Unread:
                ASSERT_TRUE(BuildChunkFromMesh(state, Context(), kNeighbourChunk, UnreadChunk(), kNeighbourCorner,
                                               kCaveCorner));
                break;
            case Neighbour::Rock:
                ASSERT_TRUE(BuildChunkFromMesh(state, Context(), kNeighbourChunk, RockChunk(false), kNeighbourCorner,
                                               kCaveCorner));
                break;
        }
        ShowCavesInSight(state, Context(), blockTypes.classes, c.camera, c.cull, culling);
        EXPECT_EQ(SealedQuads(state) > 0, c.shown);
        FreeAllChunkGeometry(state, engine);
    }
}

}  // namespace
}  // namespace voxmire::render::testing
