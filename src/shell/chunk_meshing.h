#pragma once
// The loaders' mesh finisher: the engine-free mesher, run on each loader
// thread right after a chunk's scan, so that the frame loop only hands
// finished arrays to the engine.

#include <atomic>
#include <memory>

#include "render/chunk_mesher.h"
#include "world/streaming_state.h"

namespace voxmire::shell {

// Meshes with the block kinds the definitions gave and the chunk-border view
// as `visibleChunkBorders` holds it when the chunk is meshed. Each loader
// thread keeps its own scratch memory until it ends.
world::MeshFinisher ChunkMeshFinisher(const render::BlockKindTable& kinds,
                                      std::shared_ptr<const std::atomic<bool>> visibleChunkBorders);

}  // namespace voxmire::shell
