#pragma once
// Mesh geometry kept in memory beside the engine's buffers: static geometry
// bakes placed copies of it into batches, picking tests its triangles, and
// in-place mesh changes rewrite it. Plain C++, no engine types.

#include <cstdint>
#include <string>
#include <vector>

namespace voxmire::render {

struct Vector3f {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

// Laid out as the vertex buffers hold it: position, normal, RGBA bytes, u, v.
struct MeshVertex {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    std::uint8_t colour[4] = {255, 255, 255, 255};
    float uv[2] = {0, 0};
};
static_assert(sizeof(MeshVertex) == 36, "vertex buffers are filled with a plain copy");

// One drawable part of a mesh: a triangle list with one material.
struct MeshPart {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::string material;
};

// Where a copy goes: scaled first, then rotated about X, Y and Z in that
// order, then moved to position.
struct Placement {
    Vector3f position;
    Vector3f scale{1, 1, 1};
    Vector3f rotationDegrees;
};

// Appends the placed vertices and triangles of `from` to `to`.
void AppendPlaced(const MeshPart& from, const Placement& placement, MeshPart& to);

// Applies the placement to the part itself.
void PlaceInPlace(MeshPart& part, const Placement& placement);

// Smallest box holding every vertex; both corners 0 for no vertices.
struct Bounds {
    Vector3f min;
    Vector3f max;
};
Bounds BoundsOf(const std::vector<MeshPart>& parts);

}  // namespace voxmire::render
