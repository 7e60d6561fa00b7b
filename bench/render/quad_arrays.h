#pragma once
// The render benchmarks' baseline that shares no engine path: the vertex and
// index arrays of a number of block faces written directly into fresh memory,
// as plain stores. A face is a quad: four vertices in the engine's vertex
// layout today (position, normal, colour, texture coordinate: 36 bytes) and
// six 16-bit indices. What a geometry path costs beyond this is the path's
// own work, not the bytes it has to produce.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxmire::bench {

struct QuadVertex {
    float position[3];
    float normal[3];
    std::uint8_t colour[4];
    float uv[2];
};
static_assert(sizeof(QuadVertex) == 36, "the engine's vertex layout today");

struct QuadArrays {
    std::vector<QuadVertex> vertices;
    std::vector<std::uint16_t> indices;
};

struct QuadCorner {
    float dx, dz, u, v;
};
inline constexpr QuadCorner kQuadCorners[4] = {
    {-0.25f, -0.25f, 0, 1}, {0.25f, -0.25f, 0, 0}, {0.25f, 0.25f, 1, 0}, {-0.25f, 0.25f, 1, 1}};

// The top faces of `faces` blocks half a unit apart, 16-bit indices restarting
// every 16,384 faces (as buffers of at most 65,536 vertices do).
inline QuadArrays WriteQuadArrays(std::size_t faces) {
    QuadArrays arrays;
    arrays.vertices.resize(faces * 4);
    arrays.indices.resize(faces * 6);
    constexpr std::size_t kFacesPerBuffer = 65'536 / 4;
    for (std::size_t f = 0; f < faces; ++f) {
        const float x = 0.5f * static_cast<float>(f % 100), z = 0.5f * static_cast<float>((f / 100) % 100);
        const float y = 2.0f * static_cast<float>(f / 10'000);
        for (int c = 0; c < 4; ++c) {
            const QuadCorner& k = kQuadCorners[c];
            arrays.vertices[f * 4 + c] = {{x + k.dx, y + 0.25f, z + k.dz}, {0, 1, 0}, {255, 255, 255, 255}, {k.u, k.v}};
        }
        const auto first = static_cast<std::uint16_t>((f % kFacesPerBuffer) * 4);
        const std::uint16_t quad[6] = {
            static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 1), first, first,
            static_cast<std::uint16_t>(first + 3), static_cast<std::uint16_t>(first + 2)};
        for (int i = 0; i < 6; ++i) arrays.indices[f * 6 + i] = quad[i];
    }
    return arrays;
}

// Milliseconds to write the arrays of `faces` faces; the sum into `sink`, taken after the
// clock stops, keeps every write from being left out.
inline double QuadArraysMilliseconds(std::size_t faces, double& sink) {
    const auto start = std::chrono::steady_clock::now();
    const QuadArrays arrays = WriteQuadArrays(faces);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const QuadVertex& vertex : arrays.vertices) sink += vertex.position[0];
    for (const std::uint16_t index : arrays.indices) sink += index;
    return ms;
}

}  // namespace voxmire::bench
