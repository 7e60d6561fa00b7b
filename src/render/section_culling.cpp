#include "render/section_culling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voxmire::render {

namespace {

constexpr std::uint32_t kAlwaysShown = 1u << world::kNoShadowSection;
constexpr std::uint32_t kSealedShown = 1u << world::kSealedSection;
constexpr float kBlockSize = 0.5f;  // scene units

// Shows exactly the sections of `shown` (bit s: section s), changing only those that differ.
std::int64_t ShowSections(ChunkGeometry& chunk, Engine& engine, std::uint32_t shown) {
    std::int64_t quads = 0;
    for (int section = 0; section < world::kMeshSectionCount; ++section) {
        const std::uint32_t bit = 1u << section;
        const std::int32_t mesh = chunk.chunkMeshes[static_cast<std::size_t>(section)];
        if (mesh != 0 && (chunk.shownSections & bit) != (shown & bit)) engine.SetChunkMeshVisible(mesh, shown & bit);
        if (shown & bit) quads += chunk.sectionQuads[static_cast<std::size_t>(section)];
    }
    chunk.shownSections = shown;
    return quads;
}

// Whether the camera stands in or next to one of the chunk's sealed pockets:
// only from inside one are the faces around it seen.
bool NearSealedPocket(const ChunkGeometry& chunk, Vector3f camera) {
    auto block = [](float offset) { return static_cast<std::int32_t>(std::lround(offset / kBlockSize)); };
    const std::int32_t x = block(camera.x - chunk.cornerX), y = block(camera.z - chunk.cornerZ), z = block(camera.y);
    return std::any_of(chunk.sealedPockets.begin(), chunk.sealedPockets.end(),
                       [&](const world::PocketBox& box) { return world::NearPocket(box, x, y, z); });
}

}  // namespace

std::int64_t ShowSeenSections(GeometryRegistry& registry, Engine& engine, Vector3f camera, bool cull,
                              world::SectionWalkScratch& scratch) {
    std::vector<world::SectionColumn> columns;
    columns.reserve(registry.size());
    for (const auto& [id, chunk] : registry) columns.push_back({chunk.cornerX, chunk.cornerZ, chunk.sectionLinks});
    std::vector<std::uint16_t> reached(columns.size(), world::kEverySection);
    if (cull) reached = world::ReachedSections(columns, camera.x, camera.y, camera.z, scratch);
    std::int64_t quads = 0;
    std::size_t i = 0;
    for (auto& [id, chunk] : registry) {
        const bool pocket = !cull || NearSealedPocket(chunk, camera);
        quads += ShowSections(chunk, engine, reached[i++] | kAlwaysShown | (pocket ? kSealedShown : 0u));
    }
    return quads;
}

}  // namespace voxmire::render
