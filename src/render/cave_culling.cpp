#include "render/cave_culling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "render/chunk_mesh_builder.h"
#include "world/chunk_addressing.h"

namespace voxmire::render {

namespace {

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

// A chunk covers its corner block's centre - 0.25 to + 15.75 scene units, and heights -0.25 to 399.75.
constexpr float kChunkLow = -0.25f, kChunkHigh = world::kChunkSpanMetres - 0.25f;
constexpr float kHeightLow = -0.25f, kHeightHigh = world::kChunkHeightBlocks * kBlockSize - 0.25f;

ChunkWindow WindowOf(const ChunkGeometry& a, std::size_t side) {
    const bool alongX = side < 2;
    const float corner = alongX ? a.cornerX : a.cornerZ, across = alongX ? a.cornerZ : a.cornerX;
    const bool plus = side == 1 || side == 2;
    return {alongX ? 0 : 2, corner + (plus ? kChunkHigh : kChunkLow), plus ? 1.0f : -1.0f, across + kChunkLow,
            across + kChunkHigh};
}

float Axis(Vector3f v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Whether a line from the camera through the window may reach the chunk: the
// part of the chunk's box beyond the window's plane, seen from the camera,
// overlaps the window (compared as the bounds of the box's corners' images on
// the plane, which holds the box's whole image).
bool SeenThrough(const ChunkWindow& window, Vector3f camera, const ChunkGeometry& chunk) {
    const float eye = Axis(camera, window.axis);
    if ((eye - window.at) * window.facing <= 0) return false;  // the camera is not beyond the window
    const int other = 2 - window.axis;
    const float boxLow[3] = {chunk.cornerX + kChunkLow, kHeightLow, chunk.cornerZ + kChunkLow};
    const float boxHigh[3] = {chunk.cornerX + kChunkHigh, kHeightHigh, chunk.cornerZ + kChunkHigh};
    // The box's span along the window's axis, cut to the side away from the camera.
    float near = boxLow[window.axis], far = boxHigh[window.axis];
    if (window.facing > 0) far = std::min(far, window.at);
    else near = std::max(near, window.at);
    if (near > far) return false;
    float lowAcross = std::numeric_limits<float>::infinity(), highAcross = -lowAcross;
    float lowHeight = lowAcross, highHeight = highAcross;
    for (const float depth : {near, far})
        for (const float across : {boxLow[other], boxHigh[other]})
            for (const float height : {boxLow[1], boxHigh[1]}) {
                const float t = (window.at - eye) / (depth - eye);
                const float onAcross = Axis(camera, other) + t * (across - Axis(camera, other));
                const float onHeight = camera.y + t * (height - camera.y);
                lowAcross = std::min(lowAcross, onAcross);
                highAcross = std::max(highAcross, onAcross);
                lowHeight = std::min(lowHeight, onHeight);
                highHeight = std::max(highHeight, onHeight);
            }
    return lowAcross <= window.high && highAcross >= window.low && lowHeight <= kHeightHigh && highHeight >= kHeightLow;
}

// Joins the cave regions of the built chunks across the sides they share and
// notes which are joined to the air their tops reach; returns the windows of
// the sides toward positions with no built chunk (one not loaded yet, or
// beyond the world's chunks).
std::vector<ChunkWindow> JoinRegions(GeometryRegistry& registry) {
    RegionJoin join;
    std::unordered_map<std::int64_t, JoinedChunk> chunks;
    for (auto& [id, chunk] : registry) {
        JoinedChunk& joined = chunks[KeyOf(chunk)];
        joined = {&chunk, RegionsKnown(chunk), join.Add(chunk.caveRegions.caveCount)};
    }
    constexpr std::int64_t kSpan = world::kChunkSpanMetres;
    const std::int64_t dx[world::kChunkSides] = {-kSpan, kSpan, 0, 0}, dz[world::kChunkSides] = {0, 0, kSpan, -kSpan};
    constexpr std::size_t kOpposite[world::kChunkSides] = {1, 0, 3, 2};
    std::vector<ChunkWindow> windows;
    for (const auto& [key, a] : chunks) {
        for (std::size_t side = 0; side < world::kChunkSides; ++side) {
            const auto found = chunks.find(
                PositionKey(std::lround(a.chunk->cornerX) + dx[side], std::lround(a.chunk->cornerZ) + dz[side]));
            if (!a.known || found == chunks.end() || !found->second.known) {
                windows.push_back(WindowOf(*a.chunk, side));
            } else if (side == 1 || side == 2) {
                JoinAcross(join, a, a.chunk->caveRegions.sides[side], found->second,
                           found->second.chunk->caveRegions.sides[kOpposite[side]]);
            }
        }
    }
    const std::size_t sky = join.Find(0);
    for (auto& [key, joined] : chunks) {
        std::vector<CaveJoin>& joins = joined.chunk->caveJoins;
        joins.resize(joined.chunk->caveRegions.caveCount);
        for (std::size_t r = 0; r < joins.size(); ++r) {
            joins[r].joined = join.Find(joined.first + r);
            joins[r].sky = joins[r].joined == sky;
        }
    }
    return windows;
}

// Where the camera stands, for the cave culling.
struct CameraCell {
    enum Kind { Outside, Cave, Closed } kind = Outside;
    std::size_t joined = 0;  // Cave: the joined regions it stands in
};

// Outside: in air joined to the chunk's top, above or below the chunks, or
// where no chunk is built (nothing is drawn there); Cave: in a cave region;
// Closed: inside a block that closes its cell, from where every cave region's
// faces may be in sight.
CameraCell CameraCellOf(const GeometryRegistry& registry, Vector3f camera) {
    const std::int32_t cornerX = world::ChunkCornerOf(camera.x), cornerZ = world::ChunkCornerOf(camera.z);
    for (const auto& [id, chunk] : registry) {
        if (chunk.cornerX != static_cast<float>(cornerX) || chunk.cornerZ != static_cast<float>(cornerZ)) continue;
        const world::BlockIndices cell = world::BlockIndex(camera.x, camera.y, camera.z, cornerX, cornerZ);
        const std::uint16_t label = world::CellLabel(chunk.caveRegions, cell.x, cell.y, cell.z);
        if (label == world::kClosedCell) return {CameraCell::Closed};
        if (label == world::kTopRegion) return {CameraCell::Outside};
        const std::size_t region = label - world::kFirstCaveRegion;
        if (region >= chunk.caveJoins.size()) return {CameraCell::Closed};
        return {CameraCell::Cave, chunk.caveJoins[region].joined};
    }
    return {CameraCell::Outside};
}

// Which of the chunk's cave regions the camera may see into.
std::vector<std::uint8_t> RegionsInSight(const ChunkGeometry& chunk, const CameraCell& at, bool all) {
    std::vector<std::uint8_t> shown(chunk.caveRegions.caveCount, 1);
    if (all) return shown;
    for (std::size_t r = 0; r < shown.size(); ++r) {
        const CaveJoin& join = chunk.caveJoins[r];
        shown[r] = join.sky || (at.kind == CameraCell::Cave && join.joined == at.joined);
    }
    return shown;
}

// Changes whenever a chunk is built, rebuilt or freed: every build has a larger serial than all before it.
std::uint64_t SignatureOf(const GeometryRegistry& registry) {
    std::uint64_t sum = registry.size();
    for (const auto& [id, chunk] : registry) sum += chunk.serial << 20;
    return sum;
}

}  // namespace

std::int64_t ShowCavesInSight(ChunkGeometryState& geometry, const ChunkBuildContext& context,
                              const BlockKindTable& kinds, Vector3f camera, bool cull, CullingState& state) {
    GeometryRegistry& registry = geometry.registry;
    if (const std::uint64_t signature = SignatureOf(registry); signature != state.joinedSignature) {
        state.windows = JoinRegions(registry);
        state.joinedSignature = signature;
    }
    const CameraCell at = CameraCellOf(registry, camera);
    const bool all = !cull || at.kind == CameraCell::Closed;
    std::int64_t quads = 0;
    for (auto& [id, chunk] : registry) {
        if (!chunk.sealedFaces.empty()) {
            const bool exposed =
                all || std::any_of(state.windows.begin(), state.windows.end(),
                                   [&](const ChunkWindow& w) { return SeenThrough(w, camera, chunk); });
            std::vector<std::uint8_t> shown = RegionsInSight(chunk, at, exposed);
            if (shown != chunk.sealedShown) BuildSealedSection(context, kinds, chunk, std::move(shown), state.meshing);
        }
        for (const std::int64_t sectionQuads : chunk.sectionQuads) quads += sectionQuads;
    }
    return quads;
}

}  // namespace voxmire::render
