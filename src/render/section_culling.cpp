#include "render/section_culling.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "world/chunk_addressing.h"

namespace voxmire::render {

namespace {

constexpr std::uint32_t kAlwaysShown = 1u << world::kNoShadowSection;
constexpr std::uint32_t kSealedShown = 1u << world::kSealedSection;
constexpr float kBlockSize = 0.5f;  // scene units
constexpr std::size_t kSideCells = static_cast<std::size_t>(world::kChunkWidthBlocks) * world::kChunkHeightBlocks;

std::int64_t PositionKey(std::int64_t x, std::int64_t z) { return (x << 32) ^ (z & 0xffffffff); }
std::int64_t KeyOf(const ChunkGeometry& chunk) {
    return PositionKey(std::lround(chunk.cornerX), std::lround(chunk.cornerZ));
}

// Whether the loader found the chunk's regions (every side labelled whole).
bool RegionsKnown(const ChunkGeometry& chunk) {
    return std::all_of(chunk.caveRegions.sides.begin(), chunk.caveRegions.sides.end(), [](const auto& runs) {
        std::size_t cells = 0;
        for (const world::LabelRun& run : runs) cells += run.count;
        return cells == kSideCells;
    });
}

// Union-find over the cave regions of every built chunk; node 0 is the sky.
class RegionJoin {
public:
    std::size_t Add(std::size_t count) {
        const std::size_t first = parent_.size();
        for (std::size_t i = 0; i < count; ++i) parent_.push_back(first + i);
        return first;
    }
    std::size_t Find(std::size_t node) {
        while (parent_[node] != node) node = parent_[node] = parent_[parent_[node]];
        return node;
    }
    void Join(std::size_t a, std::size_t b) { parent_[Find(a)] = Find(b); }

private:
    std::vector<std::size_t> parent_{0};
};

struct JoinedChunk {
    ChunkGeometry* chunk = nullptr;
    bool known = false;
    std::size_t first = 0;  // node of its first cave region

    std::size_t Node(std::uint16_t label) const {
        return label == world::kTopRegion ? 0 : first + (label - world::kFirstCaveRegion);
    }
};

// Joins the regions whose cells meet across a shared side, walking both sides' runs together.
void JoinAcross(RegionJoin& join, const JoinedChunk& a, const std::vector<world::LabelRun>& aSide, const JoinedChunk& b,
                const std::vector<world::LabelRun>& bSide) {
    std::size_t i = 0, j = 0, aLeft = aSide.empty() ? 0 : aSide[0].count, bLeft = bSide.empty() ? 0 : bSide[0].count;
    while (i < aSide.size() && j < bSide.size()) {
        if (aSide[i].label != world::kClosedCell && bSide[j].label != world::kClosedCell)
            join.Join(a.Node(aSide[i].label), b.Node(bSide[j].label));
        const std::size_t step = std::min(aLeft, bLeft);
        aLeft -= step;
        bLeft -= step;
        if (aLeft == 0 && ++i < aSide.size()) aLeft = aSide[i].count;
        if (bLeft == 0 && ++j < bSide.size()) bLeft = bSide[j].count;
    }
}

// The openings of the regions along a side of chunk `a` with no built chunk beyond it.
CaveOpenings SideOpening(const ChunkGeometry& a, std::size_t side) {
    // A chunk covers its corner block's centre - 0.25 to + 15.75 scene units.
    constexpr float kLow = -0.25f, kHigh = world::kChunkSpanMetres - 0.25f;
    CaveOpenings opening;
    if (side == 0) opening.highestMinusX = a.cornerX + kLow;
    if (side == 1) opening.lowestPlusX = a.cornerX + kHigh;
    if (side == 2) opening.lowestPlusZ = a.cornerZ + kHigh;
    if (side == 3) opening.highestMinusZ = a.cornerZ + kLow;
    return opening;
}

// Works out, for every built chunk, where each of its cave regions is seen
// from: the regions are joined across the sides built chunks share, and a
// region with a side toward a position with no built chunk (one not loaded
// yet, or beyond the world's chunks) is seen through it from beyond.
void JoinRegions(GeometryRegistry& registry) {
    RegionJoin join;
    std::unordered_map<std::int64_t, JoinedChunk> chunks;
    for (auto& [id, chunk] : registry) {
        JoinedChunk& joined = chunks[KeyOf(chunk)];
        joined = {&chunk, RegionsKnown(chunk), join.Add(chunk.caveRegions.caveCount)};
    }
    constexpr std::int64_t kSpan = world::kChunkSpanMetres;
    const std::int64_t dx[world::kChunkSides] = {-kSpan, kSpan, 0, 0}, dz[world::kChunkSides] = {0, 0, kSpan, -kSpan};
    constexpr std::size_t kOpposite[world::kChunkSides] = {1, 0, 3, 2};
    std::vector<std::pair<std::size_t, CaveOpenings>> openings;
    for (const auto& [key, a] : chunks) {
        if (!a.known) continue;
        for (std::size_t side = 0; side < world::kChunkSides; ++side) {
            const auto& runs = a.chunk->caveRegions.sides[side];
            const auto found = chunks.find(
                PositionKey(std::lround(a.chunk->cornerX) + dx[side], std::lround(a.chunk->cornerZ) + dz[side]));
            if (found == chunks.end() || !found->second.known) {
                const CaveOpenings opening = SideOpening(*a.chunk, side);
                for (const world::LabelRun& run : runs)
                    if (run.label >= world::kFirstCaveRegion) openings.emplace_back(a.Node(run.label), opening);
            } else if (side == 1 || side == 2) {
                JoinAcross(join, a, runs, found->second, found->second.chunk->caveRegions.sides[kOpposite[side]]);
            }
        }
    }
    std::unordered_map<std::size_t, CaveOpenings> byRoot;
    byRoot[join.Find(0)].sky = true;
    for (const auto& [node, opening] : openings) byRoot[join.Find(node)].Add(opening);
    for (auto& [key, joined] : chunks) {
        std::vector<CaveOpenings>& seen = joined.chunk->caveOpenings;
        seen.assign(joined.chunk->caveRegions.caveCount, CaveOpenings{});
        for (std::size_t r = 0; r < seen.size(); ++r)
            if (const auto root = byRoot.find(join.Find(joined.first + r)); root != byRoot.end()) seen[r] = root->second;
    }
}

// The corner of the chunk position that holds a scene position: a chunk covers
// its corner block's centre - 0.25 to + 15.75.
double CornerAt(double position) { return 16.0 * std::floor((position - 7.75) / 16.0) + 8.0; }

// Whether the camera stands in air open to the sky (above the highest block of
// its column) or outside the built chunks, where nothing is drawn: inside
// the ground a camera may see any cave region.
bool CameraInOpenAir(const GeometryRegistry& registry, Vector3f camera) {
    const auto cell = [](double offset) { return static_cast<std::int64_t>(std::lround(offset / kBlockSize)); };
    const std::int64_t height = cell(camera.y);
    if (height >= world::kChunkHeightBlocks) return true;
    if (height < 0) return false;
    const double cornerX = CornerAt(camera.x), cornerZ = CornerAt(camera.z);
    for (const auto& [id, chunk] : registry) {
        if (chunk.cornerX != static_cast<float>(cornerX) || chunk.cornerZ != static_cast<float>(cornerZ)) continue;
        if (!RegionsKnown(chunk)) return false;
        const std::int64_t x = std::clamp<std::int64_t>(cell(camera.x - cornerX), 0, world::kChunkWidthBlocks - 1);
        const std::int64_t y = std::clamp<std::int64_t>(cell(camera.z - cornerZ), 0, world::kChunkWidthBlocks - 1);
        return height > chunk.caveRegions.groundTop[static_cast<std::size_t>(x + world::kChunkWidthBlocks * y)];
    }
    return true;
}

// Shows the sealed section's parts whose cave region the camera may see into
// (every one when `all`); returns the quads shown.
std::int64_t ShowSealedParts(ChunkGeometry& chunk, Engine& engine, Vector3f camera, bool all) {
    const std::int32_t mesh = chunk.chunkMeshes[world::kSealedSection];
    chunk.sealedPartShown.resize(chunk.sealedPartRegions.size(), 1);
    std::int64_t quads = 0;
    for (std::size_t part = 0; part < chunk.sealedPartRegions.size(); ++part) {
        const std::size_t region = chunk.sealedPartRegions[part] - world::kFirstCaveRegion;
        const bool shown = all || region >= chunk.caveOpenings.size() || chunk.caveOpenings[region].SeenFrom(camera);
        if (mesh != 0 && shown != (chunk.sealedPartShown[part] != 0)) engine.SetChunkMeshPartVisible(mesh, part, shown);
        chunk.sealedPartShown[part] = shown;
        if (shown) quads += chunk.sealedPartQuads[part];
    }
    return quads;
}

// Shows exactly the sections of `shown` (bit s: section s), changing only
// those that differ; returns the quads shown but the sealed section's.
std::int64_t ShowSections(ChunkGeometry& chunk, Engine& engine, std::uint32_t shown) {
    std::int64_t quads = 0;
    for (int section = 0; section < world::kMeshSectionCount; ++section) {
        const std::uint32_t bit = 1u << section;
        const std::int32_t mesh = chunk.chunkMeshes[static_cast<std::size_t>(section)];
        if (mesh != 0 && (chunk.shownSections & bit) != (shown & bit)) engine.SetChunkMeshVisible(mesh, shown & bit);
        if ((shown & bit) && section != world::kSealedSection)
            quads += chunk.sectionQuads[static_cast<std::size_t>(section)];
    }
    chunk.shownSections = shown;
    return quads;
}

// Changes whenever a chunk is built, rebuilt or freed: every build has a larger serial than all before it.
std::uint64_t SignatureOf(const GeometryRegistry& registry) {
    std::uint64_t sum = registry.size();
    for (const auto& [id, chunk] : registry) sum += chunk.serial << 20;
    return sum;
}

}  // namespace

std::int64_t ShowSeenSections(ChunkGeometryState& geometry, Engine& engine, Vector3f camera, bool cull,
                              CullingState& state) {
    GeometryRegistry& registry = geometry.registry;
    std::vector<world::SectionColumn> columns;
    columns.reserve(registry.size());
    for (const auto& [id, chunk] : registry) columns.push_back({chunk.cornerX, chunk.cornerZ, chunk.sectionLinks});
    std::vector<std::uint16_t> reached(columns.size(), world::kEverySection);
    bool allSealed = true;
    if (cull) {
        reached = world::ReachedSections(columns, camera.x, camera.y, camera.z, state.walk);
        allSealed = !CameraInOpenAir(registry, camera);
        if (const std::uint64_t signature = SignatureOf(registry); !allSealed && signature != state.joinedSignature) {
            JoinRegions(registry);
            state.joinedSignature = signature;
        }
    }
    std::int64_t quads = 0;
    std::size_t i = 0;
    for (auto& [id, chunk] : registry) {
        const std::int64_t sealedQuads = ShowSealedParts(chunk, engine, camera, allSealed);
        quads += sealedQuads +
                 ShowSections(chunk, engine, reached[i++] | kAlwaysShown | (sealedQuads > 0 ? kSealedShown : 0u));
    }
    return quads;
}

}  // namespace voxmire::render
