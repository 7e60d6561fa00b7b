// The map's marker areas and pointer line without a window: a drag's area is
// the marker-area command's box grown by the marker drag's chunk steps, and it
// marks exactly the chunks the drag touched.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "edit/chunk_deletion.h"
#include "shell/map_view.h"
#include "shell/marker_drag.h"
#include "shell/world_commands.h"

namespace voxmire::shell {
namespace {

// One Shift-drag step of `chunks` chunks on the face with this normal, as a person resizes the marker.
void Grow(MarkerBox& box, render::Vector3f normal, int chunks) {
    MarkerDrag drag;
    StartMarkerDrag(drag, normal, 30, InteractionMode::MarkerAreaPlacement);
    MarkerDragStep(drag, box, -chunks * (drag.DragStepPixels + 1), 0, 0, true, InteractionMode::MarkerAreaPlacement);
}

MarkerArea AreaOf(const MarkerBox& box) {
    return {box.position, static_cast<int>(std::lround(box.scale.x)), static_cast<int>(std::lround(box.scale.y)),
            static_cast<int>(std::lround(box.scale.z)), 0};
}

TEST(MapMarkerAreas, ADragMarksTheChunksItTouchesAsAGrownMarkerDoes) {
    const struct {
        int x0, z0, x1, z1;
        int chunksX, chunksZ;
    } cases[] = {
        {48, 16, 79, 47, 1, 1},       // one whole chunk
        {50, 20, 52, 21, 1, 1},       // a few blocks inside it
        {47, 16, 48, 16, 2, 1},       // across a chunk border
        {-80, -200, -1, -101, 3, 4},  // negative blocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.z0));
        MarkerBox one = MarkerOverBlocks(c.x0, c.z0, c.x0, c.z0, 100.4f);
        Grow(one, {0, 0, -1}, c.chunksX - 1);
        Grow(one, {1, 0, 0}, c.chunksZ - 1);
        const MarkerBox box = MarkerOverBlocks(c.x0, c.z0, c.x1, c.z1, 100.4f);
        EXPECT_FLOAT_EQ(box.position.x, one.position.x);
        EXPECT_FLOAT_EQ(box.position.z, one.position.z);
        EXPECT_EQ(box.scale.x, one.scale.x);
        EXPECT_EQ(box.scale.z, one.scale.z);
        EXPECT_EQ(box.position.y, 76.0f) << "item 20's height for a camera at 100.4";

        // The area marks the chunks under the dragged blocks, no more.
        world::ChunkIdMap ids;
        std::set<std::int32_t> expected;
        int next = 0;
        for (int bx = c.x0 - 64; bx <= c.x1 + 64; bx += 32) {
            for (int bz = c.z0 - 64; bz <= c.z1 + 64; bz += 32) {
                const std::int32_t cx = world::ChunkCornerOf(bx / 2.0f), cz = world::ChunkCornerOf(bz / 2.0f);
                const std::string key = world::ChunkKeyText(cx, cz);
                if (ids.ids.contains(key)) continue;
                ids.ids[key] = next;
                const bool under = 2 * cx + 31 >= c.x0 && 2 * cx <= c.x1 && 2 * cz + 31 >= c.z0 && 2 * cz <= c.z1;
                if (under) expected.insert(next);
                ++next;
            }
        }
        const MarkerArea area = AreaOf(box);
        const std::vector<edit::MarkedArea> areas = {{area.centre.x, area.centre.z, area.sizeX, area.sizeZ}};
        const auto marked = edit::MarkedChunks(ids, areas);
        std::set<std::int32_t> got;
        for (const auto& [id, chunk] : marked) got.insert(id);
        EXPECT_EQ(got, expected);
        const std::array<int, 4> blocks = MarkerAreaBlocks(area);
        EXPECT_EQ(blocks[2], 32 * c.chunksX);
        EXPECT_EQ(blocks[3], 32 * c.chunksZ);
        EXPECT_LE(blocks[0], c.x0);
        EXPECT_GT(blocks[0] + blocks[2], c.x1);
    }
}

TEST(MapMarkerAreas, ThePointerLineNamesTheChunkUnderTheBlock) {
    world::ChunkIdMap ids;
    ids.ids[world::ChunkKeyText(8, -24)] = 7;
    EXPECT_EQ(MapPointerText(ids, 20, -30), "Block 20,-30: chunk 7, corner 8,-24 (blocks 16,-48 to 47,-17)");
    EXPECT_EQ(MapPointerText(ids, 15, -30), "Block 15,-30: no chunk");
}

}  // namespace
}  // namespace voxmire::shell
