/*
 * Wraps the chunk mesher in a callable that carries its own copy of the block kind table and
 * shares ownership of the border flag, so neither depends on the caller's variables.
 */
#include "shell/chunk_meshing.h"

#include <utility>

namespace voxmire::shell {

world::MeshFinisher ChunkMeshFinisher(const render::BlockKindTable& kinds,
                                      std::shared_ptr<const std::atomic<bool>> visibleChunkBorders) {
    return [kinds, borders = std::move(visibleChunkBorders)](const world::LayerLists& lists, world::ChunkMesh& mesh) {
        thread_local render::ChunkMesherScratch scratch;
        render::MeshChunk(lists, kinds, borders->load(), scratch, mesh);
    };
}

}  // namespace voxmire::shell
