// The template meshes: faces wind outward (counter-clockwise seen from the
// side the normal points to, the engine's front face), lie on the block's
// faces and map the whole texture; the cross has both sides of each plane.

#include "render/template_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace voxmire::render {
namespace {

Vector3f Minus(Vector3f a, Vector3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3f Cross(Vector3f a, Vector3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vector3f a, Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cross product of the edges a-b and a-c points to the side from which a, b, c run
// counter-clockwise, and its length is twice the triangle's area. For (0,0,0), (1,0,0), (0,1,0) it
// gives (0,0,1). It is not normalised, so callers can read both the facing and the area from it.
Vector3f GeometricNormal(const TemplateMesh& mesh, const TemplateTriangle& t) {
    const Vector3f a = mesh.vertices[static_cast<std::size_t>(t.a)].position;
    const Vector3f b = mesh.vertices[static_cast<std::size_t>(t.b)].position;
    const Vector3f c = mesh.vertices[static_cast<std::size_t>(t.c)].position;
    return Cross(Minus(b, a), Minus(c, a));
}

// Entry i belongs to mesh kTopFaceMesh + i, so the order here has to follow the mesh numbers.
const Vector3f kFaceNormals[] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

TEST(TemplateMeshes, FaceMeshesWindOutwardAndCoverTheirFace) {
    for (int i = 0; i < 6; ++i) {
        const int number = kTopFaceMesh + i;
        SCOPED_TRACE("mesh " + std::to_string(number));
        const TemplateMesh* mesh = FindTemplateMesh(number);
        ASSERT_NE(mesh, nullptr);
        ASSERT_TRUE(mesh->normal.has_value());
        const Vector3f n = *mesh->normal;
        EXPECT_EQ(Dot(n, kFaceNormals[i]), 1.0f);
        ASSERT_EQ(mesh->vertices.size(), 4u);
        ASSERT_EQ(mesh->triangles.size(), 2u);

        // A set drops duplicates, so four vertices can only give four entries when each texture
        // corner is used exactly once.
        std::set<std::pair<float, float>> uvs;
        for (const TemplateVertex& v : mesh->vertices) {
            EXPECT_FLOAT_EQ(Dot(v.position, n), 0.25f);  // on the face of a 0.5 cube
            // The line above puts the vertex on the face's plane; this one keeps the other two
            // coordinates within the cube as well.
            EXPECT_FLOAT_EQ(std::max({std::abs(v.position.x), std::abs(v.position.y), std::abs(v.position.z)}), 0.25f);
            uvs.insert({v.u, v.v});
        }
        const std::set<std::pair<float, float>> corners{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        EXPECT_EQ(uvs, corners);

        float area = 0;
        for (const TemplateTriangle& t : mesh->triangles) {
            const Vector3f g = GeometricNormal(*mesh, t);
            EXPECT_GT(Dot(g, n), 0.0f) << "triangle " << t.a << t.b << t.c << " faces inward";
            // Half the cross product's length is the triangle's area. Each half of a 0.5 by 0.5
            // square adds 0.125, which makes 0.25 for both; an inward triangle would subtract
            // instead.
            area += Dot(g, n) / 2;
        }
        EXPECT_FLOAT_EQ(area, 0.25f);  // the two triangles cover the whole square
    }
}

TEST(TemplateMeshes, CrossPlanesAreTwoSided) {
    const TemplateMesh* cross = FindTemplateMesh(kCrossMesh);
    ASSERT_NE(cross, nullptr);
    EXPECT_FALSE(cross->normal.has_value());
    ASSERT_EQ(cross->vertices.size(), 8u);
    ASSERT_EQ(cross->triangles.size(), 4u);
    const Vector3f planeNormals[] = {{1, 0, 0}, {0, 0, 1}};
    for (int plane = 0; plane < 2; ++plane) {
        SCOPED_TRACE("plane " + std::to_string(plane));
        // Triangles and vertices are grouped by plane: plane 0 owns triangles 0 and 1 with
        // vertices 0 to 3, plane 1 owns triangles 2 and 3 with vertices 4 to 7.
        const TemplateTriangle& first = cross->triangles[static_cast<std::size_t>(2 * plane)];
        const TemplateTriangle& second = cross->triangles[static_cast<std::size_t>(2 * plane + 1)];
        for (const TemplateTriangle* t : {&first, &second})
            for (int index : {t->a, t->b, t->c}) {
                EXPECT_GE(index, 4 * plane);
                EXPECT_LT(index, 4 * plane + 4);
                EXPECT_FLOAT_EQ(Dot(cross->vertices[static_cast<std::size_t>(index)].position, planeNormals[plane]),
                                0.0f);
            }
        const float a = Dot(GeometricNormal(*cross, first), planeNormals[plane]);
        const float b = Dot(GeometricNormal(*cross, second), planeNormals[plane]);
        EXPECT_NE(a, 0.0f);
        // Opposite facings give dot products of opposite sign, so their product is negative. A
        // triangle without area would give zero, which the checks above report separately.
        EXPECT_LT(a * b, 0.0f) << "both triangles of the plane face the same way";
    }
}

TEST(TemplateMeshes, BuildOrderNamesEveryMeshOnce) {
    // Equal sizes mean that no number was dropped as a duplicate.
    std::set<int> numbers(kTemplateMeshOrder.begin(), kTemplateMeshOrder.end());
    EXPECT_EQ(numbers.size(), kTemplateMeshOrder.size());
    EXPECT_EQ(kTemplateMeshOrder.front(), kCrossMesh);
    EXPECT_EQ(kTemplateMeshOrder[1], kMarkerCubeMesh);
    for (int n : kTemplateMeshOrder) {
        if (n != kMarkerCubeMesh) {
            EXPECT_NE(FindTemplateMesh(n), nullptr) << n;
        }
    }
    EXPECT_EQ(FindTemplateMesh(kMarkerCubeMesh), nullptr);  // the engine's own cube
    // The six faces and the cross; the marker cube has a place in the order but no mesh of its own
    // here.
    EXPECT_EQ(TemplateMeshes().size(), 7u);
}

TEST(TemplateEntities, CreationOrderMeshesMaterialsAndVisibility) {
    BlockTypeTable table;
    ResetBlockTypes(table);
    // A material number that is easy to recognise, expected back on entity 16 to show that its
    // material comes from the block type table.
    table.types[0].faceMaterials[0] = 4321;
    const auto entities = TemplateEntities(table);
    // The sequence is checked as well as the numbers: 16 comes between 5 and 10.
    const int order[] = {0, 1, 2, 3, 4, 5, 16, 10, 11, 12, 13, 14, 15, 306, 307};
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const TemplateEntity& e = entities[i];
        SCOPED_TRACE("entity " + std::to_string(e.entity));
        EXPECT_EQ(e.entity, order[i]);
        if (e.entity <= 5) {
            // Entities 0 to 5 reuse the meshes of entities 10 to 15, so entity 3 has mesh 13.
            EXPECT_EQ(e.mesh, 10 + e.entity);
            EXPECT_EQ(e.material, kBorderMaterial);
            EXPECT_FALSE(e.visible);
        } else if (e.entity == 16) {
            EXPECT_EQ(e.mesh, kCrossMesh);
            EXPECT_EQ(e.material, 4321);
            EXPECT_FALSE(e.visible);
        } else if (e.entity == 306) {
            EXPECT_EQ(e.mesh, kMarkerCubeMesh);
            EXPECT_EQ(e.material, 0);
            EXPECT_FALSE(e.visible);
        } else if (e.entity == 307) {
            EXPECT_EQ(e.mesh, kMarkerCubeMesh);
            EXPECT_EQ(e.material, kErasedBlockMaterial);
            EXPECT_FALSE(e.visible);
        } else {
            EXPECT_EQ(e.mesh, e.entity);
            EXPECT_EQ(e.material, 0);
            EXPECT_TRUE(e.visible);
        }
    }
    const auto markers = SelectionMarkerEntities();
    // 1008 comes before 1007, but the mesh follows the entity number and not the position: 1008
    // has mesh kTopFaceMesh + 5.
    const int markerOrder[] = {1003, 1004, 1005, 1006, 1008, 1007};
    for (std::size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i].entity, markerOrder[i]);
        EXPECT_EQ(markers[i].mesh, markers[i].entity - 1003 + kTopFaceMesh);
        EXPECT_EQ(markers[i].material, kMarkerMaterial);
        EXPECT_FALSE(markers[i].visible);
    }
}

}  // namespace
}  // namespace voxmire::render
