/*
 * Moves mesh parts into place and measures them. A Placement becomes a Placer, which scales,
 * rotates and then shifts each vertex; AppendPlaced uses it to merge a copy into another part,
 * PlaceInPlace to change a part itself. BoundsOf works on positions as they stand, so bounds taken
 * before a placement do not cover the result.
 */
#include "render/mesh_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace voxmire::render {

namespace {

// Row-major, multiplying column vectors: in a * b the rotation b is applied first.
struct Matrix3 {
    float m[3][3];

    Vector3f operator*(const Vector3f& v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Matrix3 operator*(const Matrix3& o) const {
        Matrix3 r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
        return r;
    }
};

// Exact for multiples of 90 degrees, so block-aligned copies stay on the grid.
void SinCos(float degrees, float& s, float& c) {
    const double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    s = static_cast<float>(std::sin(radians));
    c = static_cast<float>(std::cos(radians));
    // The cosine of 90 degrees comes out as a tiny non-zero number, which rounding turns into 0.
    // Negative multiples such as -90 pass the test too.
    if (std::fmod(degrees, 90.f) == 0.f) {
        s = std::round(s);
        c = std::round(c);
    }
}

// Turns about x first, then y, then z. With degrees (90, 90, 0) the vector (0, 1, 0) becomes (0,
// 0, 1) and then (1, 0, 0).
Matrix3 RotationOf(const Vector3f& degrees) {
    float sx, cx, sy, cy, sz, cz;
    SinCos(degrees.x, sx, cx);
    SinCos(degrees.y, sy, cy);
    SinCos(degrees.z, sz, cz);
    const Matrix3 rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Matrix3 ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Matrix3 rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
    return rz * ry * rx;
}

// Places vertices; normals go through the inverse scale so that they stay
// perpendicular to stretched faces.
class Placer {
public:
    explicit Placer(const Placement& p) : placement_(p), rotation_(RotationOf(p.rotationDegrees)) {}

    MeshVertex operator()(MeshVertex v) const {
        const Vector3f& s = placement_.scale;
        const Vector3f scaled{v.position[0] * s.x, v.position[1] * s.y, v.position[2] * s.z};
        const Vector3f moved = rotation_ * scaled;
        v.position[0] = moved.x + placement_.position.x;
        v.position[1] = moved.y + placement_.position.y;
        v.position[2] = moved.z + placement_.position.z;
        // With scale (2, 1, 1) the normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0), and about (0.35,
        // 0.94, 0) once brought back to length 1.
        Vector3f n{Inverse(v.normal[0], s.x), Inverse(v.normal[1], s.y), Inverse(v.normal[2], s.z)};
        n = rotation_ * n;
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A zero normal has no direction to normalise, so it is left as it was instead of being
        // divided by zero.
        if (length > 0) {
            v.normal[0] = n.x / length;
            v.normal[1] = n.y / length;
            v.normal[2] = n.z / length;
        }
        return v;
    }

private:
    // A scale of zero leaves the component unchanged, which avoids infinities.
    static float Inverse(float n, float scale) { return scale != 0 ? n / scale : n; }

    Placement placement_;
    Matrix3 rotation_;
};

}  // namespace

// The two parts must be different objects, since growing the vertices while looping over them
// would invalidate the loop.
void AppendPlaced(const MeshPart& from, const Placement& placement, MeshPart& to) {
    const Placer place(placement);
    // Taken before the vertices are added: if the target already holds 4, index 2 of the copy
    // becomes 6.
    const auto first = static_cast<std::uint32_t>(to.vertices.size());
    for (const MeshVertex& v : from.vertices) to.vertices.push_back(place(v));
    for (std::uint32_t i : from.indices) to.indices.push_back(first + i);
}

void PlaceInPlace(MeshPart& part, const Placement& placement) {
    const Placer place(placement);
    for (MeshVertex& v : part.vertices) v = place(v);
}

Bounds BoundsOf(const std::vector<MeshPart>& parts) {
    constexpr float kMax = std::numeric_limits<float>::max();
    // The box starts inside out, so the first vertex sets both corners. Without any vertex these
    // extremes must not escape, hence the default Bounds at the end.
    Vector3f lo{kMax, kMax, kMax};
    Vector3f hi{-kMax, -kMax, -kMax};
    bool any = false;
    for (const MeshPart& part : parts) {
        for (const MeshVertex& v : part.vertices) {
            any = true;
            lo = {std::min(lo.x, v.position[0]), std::min(lo.y, v.position[1]), std::min(lo.z, v.position[2])};
            hi = {std::max(hi.x, v.position[0]), std::max(hi.y, v.position[1]), std::max(hi.z, v.position[2])};
        }
    }
    return any ? Bounds{lo, hi} : Bounds{};
}

}  // namespace voxmire::render
