/*
 * Checks the arithmetic that places mesh parts and measures their bounds, on a few hand-made
 * vertices and without starting an engine. The tests fill a MeshPart, run AppendPlaced,
 * PlaceInPlace or BoundsOf on it and compare the outcome with numbers worked out by hand. Together
 * the expected values fix the order of a placement: scale first, then rotate about X before Y,
 * then move.
 */
#include "render/mesh_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace voxmire::render {
namespace {

// Sets position and normal only. A test that cares about colour or uv writes them into the vertex
// afterwards.
MeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz) {
    MeshVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[0] = nx;
    v.normal[1] = ny;
    v.normal[2] = nz;
    return v;
}

// The tolerance absorbs float rounding: the cosine of 90 degrees, for one, does not come out as
// exactly 0. The label tells which case of a table failed.
void ExpectNear(const float* got, Vector3f want, const char* what) {
    EXPECT_NEAR(got[0], want.x, 1e-5f) << what;
    EXPECT_NEAR(got[1], want.y, 1e-5f) << what;
    EXPECT_NEAR(got[2], want.z, 1e-5f) << what;
}

struct PlacementCase {
    const char* name;
    Placement placement;
    Vector3f position;  // where (0.25, 0.5, 0) lands
    Vector3f normal;    // where normal (1, 0, 0) points
};

// The sample point has different x and y values, so swapped axes or a wrong sign show up in the
// result.
TEST(AppendPlaced, PlacesPositionsAndNormals) {
    // A yaw of 90 takes (x, y, z) to (z, y, -x). In the last row 0.25 is scaled to 0.5, turned to
    // z = -0.5 and moved by (1, 2, 3), which gives (1, 2.5, 2.5). Normals ignore the move and keep
    // length 1 under scaling.
    const PlacementCase cases[] = {
        {"identity", {}, {0.25f, 0.5f, 0}, {1, 0, 0}},
        {"moved", {{10, 20, 30}, {1, 1, 1}, {}}, {10.25f, 20.5f, 30}, {1, 0, 0}},
        {"scaled", {{}, {2, 1.4f, 1}, {}}, {0.5f, 0.7f, 0}, {1, 0, 0}},
        {"yaw 90", {{}, {1, 1, 1}, {0, 90, 0}}, {0, 0.5f, -0.25f}, {0, 0, -1}},
        {"yaw -90", {{}, {1, 1, 1}, {0, -90, 0}}, {0, 0.5f, 0.25f}, {0, 0, 1}},
        {"yaw 180", {{}, {1, 1, 1}, {0, 180, 0}}, {-0.25f, 0.5f, 0}, {-1, 0, 0}},
        {"pitch 180", {{}, {1, 1, 1}, {180, 0, 0}}, {0.25f, -0.5f, 0}, {1, 0, 0}},
        {"roll 90", {{}, {1, 1, 1}, {0, 0, 90}}, {-0.5f, 0.25f, 0}, {0, 1, 0}},
        // X first, then Y: (0.25, 0.5, 0) -> X 90 -> (0.25, 0, 0.5) -> Y 90 -> (0.5, 0, -0.25)
        {"X then Y", {{}, {1, 1, 1}, {90, 90, 0}}, {0.5f, 0, -0.25f}, {0, 0, -1}},
        {"scale, rotate, move", {{1, 2, 3}, {2, 1, 1}, {0, 90, 0}}, {1, 2.5f, 2.5f}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        MeshPart from;
        from.vertices = {Vertex(0.25f, 0.5f, 0, 1, 0, 0)};
        MeshPart to;
        AppendPlaced(from, c.placement, to);
        ASSERT_EQ(to.vertices.size(), 1u) << c.name;
        ExpectNear(to.vertices[0].position, c.position, c.name);
        ExpectNear(to.vertices[0].normal, c.normal, c.name);
    }
}

// Normals are divided by the scale, not multiplied: (n, n) becomes (n/2, n), which at length 1 is
// about (0.447, 0.894). Multiplying would give (0.894, 0.447), which is no longer perpendicular to
// the stretched face.
TEST(AppendPlaced, StretchedFaceKeepsItsNormalPerpendicular) {
    // A slanted face x + y = 1 stretched 2x along x: the plane becomes x/2 + y = 1.
    MeshPart from;
    const float n = 1 / std::sqrt(2.f);
    from.vertices = {Vertex(1, 0, 0, n, n, 0)};
    MeshPart to;
    AppendPlaced(from, {{}, {2, 1, 1}, {}}, to);
    const float m = 1 / std::sqrt(1.25f);
    ExpectNear(to.vertices[0].normal, {0.5f * m, m, 0}, "stretched");
}

// The second quad lands behind four vertices, so its indices grow by 4 and 2, 1, 0 become 6, 5, 4.
// The marked vertex 1 turns up as vertex 5, with its colour and uv unchanged and its x moved from
// 1 to 6.
TEST(AppendPlaced, IndicesFollowTheVerticesAlreadyThere) {
    MeshPart quad;
    quad.vertices = {Vertex(0, 0, 0, 0, 1, 0), Vertex(1, 0, 0, 0, 1, 0), Vertex(1, 0, 1, 0, 1, 0),
                     Vertex(0, 0, 1, 0, 1, 0)};
    quad.indices = {2, 1, 0, 0, 3, 2};
    quad.vertices[1].colour[0] = 7;
    quad.vertices[1].uv[0] = 0.75f;
    MeshPart batch;
    AppendPlaced(quad, {}, batch);
    AppendPlaced(quad, {{5, 0, 0}, {1, 1, 1}, {}}, batch);
    ASSERT_EQ(batch.vertices.size(), 8u);
    const std::vector<std::uint32_t> want = {2, 1, 0, 0, 3, 2, 6, 5, 4, 4, 7, 6};
    EXPECT_EQ(batch.indices, want);
    EXPECT_EQ(batch.vertices[5].colour[0], 7);
    EXPECT_FLOAT_EQ(batch.vertices[5].uv[0], 0.75f);
    EXPECT_FLOAT_EQ(batch.vertices[5].position[0], 6);
}

// The move is added after scaling, so y ends at 1 and not at 3. The index list stays as it was,
// since no vertices are added.
TEST(PlaceInPlace, ChangesThePartItself) {
    MeshPart part;
    part.vertices = {Vertex(1, 0, 0, 1, 0, 0)};
    part.indices = {0, 0, 0};
    PlaceInPlace(part, {{0, 1, 0}, {3, 3, 3}, {}});
    ExpectNear(part.vertices[0].position, {3, 1, 0}, "in place");
    EXPECT_EQ(part.indices.size(), 3u);
}

// The extremes are spread over both parts: a gives the smallest x and largest y, b the others.
// Looking at one part alone would therefore fail. An empty list has to give 0, not a leftover
// start value of the search.
TEST(BoundsOf, SpansEveryPart) {
    MeshPart a;
    a.vertices = {Vertex(-1, 2, 0, 0, 0, 0)};
    MeshPart b;
    b.vertices = {Vertex(3, -4, 5, 0, 0, 0), Vertex(0, 0, -6, 0, 0, 0)};
    const Bounds bounds = BoundsOf({a, b});
    EXPECT_FLOAT_EQ(bounds.min.x, -1);
    EXPECT_FLOAT_EQ(bounds.min.y, -4);
    EXPECT_FLOAT_EQ(bounds.min.z, -6);
    EXPECT_FLOAT_EQ(bounds.max.x, 3);
    EXPECT_FLOAT_EQ(bounds.max.y, 2);
    EXPECT_FLOAT_EQ(bounds.max.z, 5);
    const Bounds empty = BoundsOf({});
    EXPECT_FLOAT_EQ(empty.max.x, 0);
}

}  // namespace
}  // namespace voxmire::render
