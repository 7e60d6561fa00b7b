#pragma once
// The template meshes and entities built once at start-up: one flat square
// per cube face (meshes 10-15), the cross of plant-like blocks (16) and the
// marker cube (306). Block geometry is made of copies of these entities.
// Plain data; the engine side feeds it to the mesh and entity calls.

#include <array>
#include <optional>
#include <span>

#include "render/block_types.h"
#include "render/mesh_geometry.h"

namespace voxmire::render {

struct TemplateVertex {
    Vector3f position;
    float u = 0;
    float v = 0;
};

struct TemplateTriangle {
    int a = 0;
    int b = 0;
    int c = 0;
};

// Every vertex is white RGBA(255, 255, 255, 255). The mesh is finished and
// then given a shadow volume.
struct TemplateMesh {
    int number = 0;
    std::span<const TemplateVertex> vertices;
    std::optional<Vector3f> normal;  // the same for every vertex; none for the cross
    std::span<const TemplateTriangle> triangles;
};

inline constexpr Colour kTemplateVertexColour{255, 255, 255, 255};

inline constexpr float kMarkerCubeEdge = 0.5f;

// Meshes 10-15 (top, bottom, -X, +X, +Z, -Z) then 16.
std::span<const TemplateMesh> TemplateMeshes();
// The mesh with that number among TemplateMeshes(); nullptr for others.
const TemplateMesh* FindTemplateMesh(int number);

// Creation order of the meshes: 16, 306, 10, 11, 12, 13, 14, 15.
inline constexpr std::array<int, 8> kTemplateMeshOrder{kCrossMesh,      kMarkerCubeMesh, kTopFaceMesh,
                                                       kBottomFaceMesh, kMinusXFaceMesh, kPlusXFaceMesh,
                                                       kPlusZFaceMesh,  kMinusZFaceMesh};

// The border material is made while the meshes are built, before the entities.

struct TemplateEntity {
    int entity = 0;
    int mesh = 0;
    int material = 0;
    bool visible = false;
};

// The template entities in creation order: 0-5 (chunk-border stripes), 16
// (cross; it takes face material 0 of block type 0), 10-15 (face templates,
// shown at the origin) and 306 (marker volumes).
std::array<TemplateEntity, 15> TemplateEntities(const BlockTypeTable& blockTypes);

// The selection marker's six face entities in creation order (1003 top ...
// 1008 -Z; 1008 is made before 1007), all hidden with material 1001.
std::array<TemplateEntity, 6> SelectionMarkerEntities();

}  // namespace voxmire::render
