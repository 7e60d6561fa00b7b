#pragma once
// The chunk builder for finished meshes: hands one chunk's world::ChunkMesh,
// made on a loader thread, to the engine in one call - one engine chunk mesh
// per section, each look drawn with the material the block type's layout (or
// the custom block's mode) gives that face - and places the own-mesh blocks
// as static copies. The numbers go to the chunk's registry entry, so
// FreeChunkGeometry and FreeAllChunkGeometry free them. Main thread only.

#include <cstdint>
#include <vector>

#include "render/chunk_geometry.h"
#include "render/chunk_mesher.h"
#include "world/chunk_mesh.h"

namespace voxmire::render {

// The scene position of a chunk mesh's origin for a chunk whose corner block
// has its centre at (x0, 0, z0): that centre, where the mesher puts position 0.
Vector3f ChunkMeshCorner(float x0, float z0);

// The material number a look is drawn with. A face the layout leaves without
// a material (a cross with layouts 0-4, a cube face with layout 5) takes the
// type's first face material. A custom id that is not installed gets its
// notice material, made through the notice path on first use.
int MaterialForLook(const ChunkBuildContext& context, const world::MeshLook& look);

// Builds the chunk at once, replacing whatever was registered under its id;
// a position the world has no chunk for (id -1) is left out of the registry.
// Parts whose material does not exist are left out. True when every engine
// object was made.
bool BuildChunkFromMesh(ChunkGeometryState& state, const ChunkBuildContext& context, std::int32_t chunkId,
                        const world::ChunkMesh& mesh, float x0, float z0);

// Memory the sealed sections are meshed in, kept from chunk to chunk.
struct SealedMeshing {
    world::LayerLists lists;
    ChunkMesherScratch mesher;
    world::ChunkMesh mesh;
};

// Replaces the chunk's sealed section with the faces toward the cave regions
// `shown` marks (by label - kFirstCaveRegion), meshed as the loaders mesh a
// chunk. True when the engine mesh was made (or nothing was to be drawn).
bool BuildSealedSection(const ChunkBuildContext& context, const BlockKindTable& kinds, ChunkGeometry& record,
                        std::vector<std::uint8_t> shown, SealedMeshing& scratch);

// The block classes by which the loaders close a cell to cave regions: the
// render classes, with every opaque cube that lets the eye through (a face
// without a material, which is not drawn, or a blended one; custom blocks,
// whose look depends on their id) counted as open.
world::RenderClassTable SealingClasses(const BlockTypeTable& table, const Engine& engine);

}  // namespace voxmire::render
