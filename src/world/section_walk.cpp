/*
 * Finds the sections the camera may see into by a breadth-first walk over a grid that spans the
 * loaded chunks and the camera's chunk. ReachedSections places the columns on the grid, copies
 * their links into the scratch and starts in the camera's section. A queue entry pairs a section
 * with the side it was entered by, since that side decides where the walk may leave. The sides
 * entered are kept as bits per section, and at the end any set bit marks the section as reached.
 */
#include "world/section_walk.h"

#include <algorithm>
#include <cmath>

#include "world/chunk_addressing.h"

namespace voxmire::world {

namespace {

constexpr float kBlockSize = 0.5f;                         // scene units
// With at most 4,194,304 positions, a queue entry of node · 8 + side stays below 33,554,432 and
// fits int32_t.
constexpr int64_t kLargestWalk = 64 * 64 * 1024;           // grid positions
// Bit 6, above the six side bits, so the start counts as reached though it was entered by no side.
constexpr std::uint8_t kStartEntry = 1u << kSectionSides;  // the camera's section: every side open

// The chunk grid the walk covers: the loaded chunks and the camera's chunk.
struct Grid {
    // lowX and lowZ are chunk steps, and gx and gz count from them. A column's sections are
    // adjacent in node order, which the copy of its links relies on.
    int64_t lowX = 0, lowZ = 0, width = 0, depth = 0;

    int64_t Column(int64_t gx, int64_t gz) const { return gx * depth + gz; }
    int64_t Node(int64_t gx, int64_t gz, int64_t section) const { return Column(gx, gz) * kLayerCount + section; }
};

// The grid step of a chunk whose corner block's centre is at `corner` (corners lie 16 apart).
int64_t ChunkStep(float corner) {
    // Corners at -8, 8 and 24 give -1, 0 and 1.
    return static_cast<int64_t>(std::floor((static_cast<double>(corner) + 0.25) / kChunkSpanMetres));
}

// The chunk step that holds a camera position: a chunk covers its corner
// block's centre - 0.25 to + 15.75 (corners lie 16 apart, at 8 more than a multiple of 16).
int64_t CameraStep(float position) {
    // Positions from 7.75 to just under 23.75 give 0, the step ChunkStep gives the corner at 8, so
    // camera and chunks share one grid.
    return static_cast<int64_t>(std::floor((static_cast<double>(position) - 7.75) / kChunkSpanMetres));
}

struct Step {
    int dx = 0, dz = 0, ds = 0;
};

constexpr Step StepThrough(int side) {
    switch (side) {
        case kSideAbove: return {0, 0, 1};
        case kSideBelow: return {0, 0, -1};
        case kSideMinusX: return {-1, 0, 0};
        case kSidePlusX: return {1, 0, 0};
        case kSidePlusZ: return {0, 1, 0};
        default: return {0, -1, 0};
    }
}

// A step away from the camera's position along its axis, or level with it.
bool Away(int64_t at, int64_t camera, int delta) { return delta > 0 ? at >= camera : at <= camera; }

}  // namespace

std::vector<std::uint16_t> ReachedSections(std::span<const SectionColumn> columns, float cameraX, float cameraHeight,
                                           float cameraZ, SectionWalkScratch& scratch) {
    std::vector<std::uint16_t> reached(columns.size(), kEverySection);
    // Rounds to the nearest block centre: height 10.3 is 20.6 blocks, so cell 21.
    const double cell = std::nearbyint(static_cast<double>(cameraHeight) / kBlockSize);
    // The range test is negated as a whole so that a NaN height also ends here.
    if (columns.empty() || !(cell >= 0 && cell < kChunkHeightBlocks)) return reached;
    const int64_t camS = static_cast<int64_t>(cell) / kLayerHeight;
    const int64_t camX = CameraStep(cameraX);
    const int64_t camZ = CameraStep(cameraZ);

    Grid grid;
    int64_t highX = camX, highZ = camZ;
    // Starting from the camera's chunk keeps the start inside the grid even when that chunk is not
    // loaded.
    grid.lowX = camX;
    grid.lowZ = camZ;
    for (const SectionColumn& column : columns) {
        grid.lowX = std::min(grid.lowX, ChunkStep(column.cornerX));
        grid.lowZ = std::min(grid.lowZ, ChunkStep(column.cornerZ));
        highX = std::max(highX, ChunkStep(column.cornerX));
        highZ = std::max(highZ, ChunkStep(column.cornerZ));
    }
    grid.width = highX - grid.lowX + 1;
    grid.depth = highZ - grid.lowZ + 1;
    if (grid.width * grid.depth > kLargestWalk / kLayerCount) return reached;

    const auto nodes = static_cast<size_t>(grid.width * grid.depth * kLayerCount);
    scratch.links.assign(nodes, kAllSidesLinked);
    scratch.entered.assign(nodes, 0);
    for (const SectionColumn& column : columns) {
        const int64_t first =
            grid.Node(ChunkStep(column.cornerX) - grid.lowX, ChunkStep(column.cornerZ) - grid.lowZ, 0);
        std::copy(column.links.begin(), column.links.end(), scratch.links.begin() + first);
    }

    // Queue entries: node · 8 + the side it was entered by (kSectionSides for the start).
    std::vector<int32_t>& queue = scratch.queue;
    queue.clear();
    const int64_t start = grid.Node(camX - grid.lowX, camZ - grid.lowZ, camS);
    scratch.entered[static_cast<size_t>(start)] = kStartEntry;
    queue.push_back(static_cast<int32_t>(start * 8 + kSectionSides));
    for (size_t next = 0; next < queue.size(); ++next) {
        // Node 5 entered by side 3 is queued as 43: 43 / 8 = 5 and 43 % 8 = 3.
        const int64_t node = queue[next] / 8;
        const int from = queue[next] % 8;
        const int64_t s = node % kLayerCount, column = node / kLayerCount;
        const int64_t gx = column / grid.depth, gz = column % grid.depth;
        const SectionLinks links = scratch.links[static_cast<size_t>(node)];
        for (int to = 0; to < kSectionSides; ++to) {
            // The camera may be in any region of its section, so the start may leave by every
            // side. SidesLinked is false for equal sides, so the walk does not turn straight back.
            if (from != kSectionSides && !SidesLinked(links, from, to)) continue;
            const Step step = StepThrough(to);
            const int64_t nx = gx + step.dx, nz = gz + step.dz, ns = s + step.ds;
            if (nx < 0 || nx >= grid.width || nz < 0 || nz >= grid.depth || ns < 0 || ns >= kLayerCount) continue;
            // With the camera at gx 3, a section at gx 5 may step to 6 but not to 4; from gx 3
            // both ways are allowed.
            if ((step.dx && !Away(gx, camX - grid.lowX, step.dx)) ||
                (step.dz && !Away(gz, camZ - grid.lowZ, step.dz)) || (step.ds && !Away(s, camS, step.ds)))
                continue;
            const int64_t neighbour = grid.Node(nx, nz, ns);
            const int side = OppositeSide(to);
            std::uint8_t& entered = scratch.entered[static_cast<size_t>(neighbour)];
            // Visits are tracked per side, not per section, because a section entered by another
            // side may link onward to different sides. This also bounds the queue.
            if (entered & (1u << side)) continue;
            entered |= static_cast<std::uint8_t>(1u << side);
            queue.push_back(static_cast<int32_t>(neighbour * 8 + side));
        }
    }

    for (size_t i = 0; i < columns.size(); ++i) {
        const int64_t first =
            grid.Node(ChunkStep(columns[i].cornerX) - grid.lowX, ChunkStep(columns[i].cornerZ) - grid.lowZ, 0);
        std::uint16_t mask = 0;
        for (int s = 0; s < kLayerCount; ++s)
            if (scratch.entered[static_cast<size_t>(first + s)] != 0) mask |= static_cast<std::uint16_t>(1u << s);
        reached[i] = mask;
    }
    return reached;
}

}  // namespace voxmire::world
