#pragma once
// The unload distance: ChunkStreaming forgets every loaded chunk beyond it at
// once when the camera moves, and hands the ids to the frame loop, which frees
// the geometry. Geometry belongs to the render side: it is freed through the
// callback the main thread passes in.

#include <cstdint>
#include <functional>

namespace voxmire::world {

// sqrt(ViewDistance · 2 · 16 · 16) - ViewDistance / 4: 150 gives ≈ 239.63, 50 gives 147.5.
double UnloadDistanceLimit(int64_t viewDistance);

// The largest ViewDistance at which every position the loaders search lies
// within the unload limit. Beyond it chunks are loaded and dropped again for
// ever; from 8192 on the limit is not even positive.
inline constexpr int64_t kLargestViewDistance = 2026;

// The ViewDistance the streaming can work with: larger values are clamped to
// kLargestViewDistance; every other value (0 and below too) stays as it is.
int64_t WorkingViewDistance(int64_t viewDistance);

// Whether a chunk whose corner lies at (cornerX, cornerZ) is dropped with the camera at (cameraX, cameraZ).
bool BeyondUnloadLimit(int32_t cornerX, int32_t cornerZ, float cameraX, float cameraZ, int64_t viewDistance);

using FreeChunkGeometryFn = std::function<void(int32_t chunkId)>;

}  // namespace voxmire::world
