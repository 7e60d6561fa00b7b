// Static geometry through the engine adapter, 100,000 block faces, in one run
// against baselines that do not go through it. Needs an X server. Ratios:
//   build, static geometry / direct write: the adapter's and the engine's work
//     per face beyond writing the same faces' vertex and index arrays straight
//     into memory (quad_arrays.h, no engine call at all);
//   build, plain mesh / direct write: the same for the plainest engine mesh
//     (one vertex and one index buffer filled vertex by vertex);
//   frame, static geometry / plain mesh: drawing the faces as static geometry
//     against drawing them as that one batch;
//   build with / without stencil shadow volumes: what the edge lists add;
//   overlay update / frame: the status panel's redraw against an empty frame.

#include "../bench_figures.h"
#include "quad_arrays.h"
#include "render/engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using voxmire::render::Colour;
using voxmire::render::Engine;
using voxmire::render::MoveMode;
using voxmire::render::Vector3f;

namespace {

using voxmire::bench::Median;
using voxmire::bench::MillisecondsSince;

constexpr int kFaces = 100'000;
constexpr int kColumns = 100;  // faces per row and per column of one layer
constexpr int kRepeats = 5;
constexpr int kFrames = 20;

using Clock = std::chrono::steady_clock;

// The top face of block i: blocks 0.5 units apart, 100 x 100 per layer.
Vector3f BlockCentre(int i) {
    const int layer = i / (kColumns * kColumns);
    const int row = (i / kColumns) % kColumns;
    const int column = i % kColumns;
    return {0.5f * column, 0.5f * layer * 4, 0.5f * row};
}

const float kCorners[4][5] = {
    // x, y, z, u, v of the face template (a block's top face)
    {-0.25f, 0.25f, -0.25f, 0, 1},
    {0.25f, 0.25f, -0.25f, 0, 0},
    {0.25f, 0.25f, 0.25f, 1, 0},
    {-0.25f, 0.25f, 0.25f, 1, 1},
};

int MakeFaceTemplate(Engine& engine, int material) {
    const int mesh = engine.CreateMesh(-1);
    for (const auto& c : kCorners)
        engine.AddMeshVertex(mesh, {c[0], c[1], c[2]}, c[3], c[4], {255, 255, 255, 255}, Vector3f{0, 1, 0});
    engine.AddMeshTriangle(mesh, 2, 1, 0);
    engine.AddMeshTriangle(mesh, 0, 3, 2);
    engine.FinishMesh(mesh);
    const int entity = engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(material));
    engine.SetEntityVisible(entity, false);
    return entity;
}

// The adapter's static geometry: one copy of the face template per face.
int BuildStatic(Engine& engine, int faceTemplate, bool castsShadows = false) {
    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, castsShadows);
    for (int i = 0; i < kFaces; ++i) engine.AddStaticCopy(geometry, faceTemplate, BlockCentre(i), {1, 1, 1});
    engine.BuildStaticGeometry(geometry);
    return geometry;
}

// The baseline: every face's vertices written into one mesh directly.
int BuildPlainMesh(Engine& engine, int material) {
    const int mesh = engine.CreateMesh(-1);
    for (int i = 0; i < kFaces; ++i) {
        const Vector3f p = BlockCentre(i);
        for (const auto& c : kCorners)
            engine.AddMeshVertex(mesh, {p.x + c[0], p.y + c[1], p.z + c[2]}, c[3], c[4], {255, 255, 255, 255},
                                 Vector3f{0, 1, 0});
        const int first = i * 4;
        engine.AddMeshTriangle(mesh, first + 2, first + 1, first);
        engine.AddMeshTriangle(mesh, first, first + 3, first + 2);
    }
    engine.FinishMesh(mesh);
    return engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(material));
}

double FrameMilliseconds(Engine& engine) {
    engine.RenderFrame();  // first frame uploads and compiles what it needs
    const auto start = Clock::now();
    for (int i = 0; i < kFrames; ++i) engine.RenderFrame();
    return MillisecondsSince(start) / kFrames;
}

}  // namespace

int main() {
    Engine engine;
    if (!engine.Start() || !engine.OpenScreen(0, 1280, 1024)) {
        std::fprintf(stderr, "the engine cannot start here (is there a display?)\n");
        return 1;
    }
    engine.CreateCamera(0);
    engine.SetCameraBackground(0, {100, 156, 251});
    engine.SetAmbientLight({200, 200, 220});
    engine.MoveCamera(0, {25, 40, 85}, MoveMode::Absolute);
    engine.CameraLookAt(0, {25, 0, 25});

    voxmire::platform::Rgba8Image picture(32, 32);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
    const int texture = engine.CreateTexture(-1, 32, 32);
    engine.UploadTexture(texture, picture);
    const int material = engine.CreateMaterial(-1, engine.TextureHandle(texture));
    const int faceTemplate = MakeFaceTemplate(engine, material);

    // Builds and frames alternate between the two, so that load from other
    // processes falls on both alike.
    std::vector<double> staticBuild, plainBuild, directWrite, staticFrame, plainFrame;
    double sink = 0;
    for (int r = 0; r < kRepeats; ++r) {
        directWrite.push_back(voxmire::bench::QuadArraysMilliseconds(kFaces, sink));

        auto start = Clock::now();
        const int geometry = BuildStatic(engine, faceTemplate);
        staticBuild.push_back(MillisecondsSince(start));
        staticFrame.push_back(FrameMilliseconds(engine));
        engine.FreeStaticGeometry(geometry);

        start = Clock::now();
        const int entity = BuildPlainMesh(engine, material);
        plainBuild.push_back(MillisecondsSince(start));
        plainFrame.push_back(FrameMilliseconds(engine));
        engine.FreeEntity(entity);
    }

    // Shadow-casting geometry under stencil shadows also needs edge lists.
    engine.SetSun({10, 800, 10}, {255, 200, 150});
    engine.SetShadows(voxmire::render::ShadowType::Stencil, 30, {210, 205, 230}, 0);
    std::vector<double> shadowBuild;
    for (int r = 0; r < 3; ++r) {
        const auto start = Clock::now();
        const int geometry = BuildStatic(engine, faceTemplate, true);
        shadowBuild.push_back(MillisecondsSince(start));
        engine.FreeStaticGeometry(geometry);
    }
    engine.SetShadows(voxmire::render::ShadowType::None, 0, {}, 0);

    // The status overlay is redrawn and shown again often: its update should
    // cost little next to a frame.
    voxmire::platform::Rgba8Image panel(450, 100);
    engine.ShowOverlayImage(0, panel, 10, 10);
    std::vector<double> overlayUpdate;
    for (int r = 0; r < kFrames; ++r) {
        panel.pixels[static_cast<std::size_t>(r) * 4] = static_cast<std::uint8_t>(r);
        const auto start = Clock::now();
        engine.ShowOverlayImage(0, panel, 10, 10);
        overlayUpdate.push_back(MillisecondsSince(start));
    }
    const double emptyFrame = FrameMilliseconds(engine);

    const double sb = Median(staticBuild), pb = Median(plainBuild), dw = Median(directWrite);
    const double sf = Median(staticFrame), pf = Median(plainFrame);
    std::printf("faces per build: %d (medians of %d rounds, each timing %d frames)\n", kFaces, kRepeats, kFrames);
    std::printf("build  static geometry %8.2f ms   direct write %8.2f ms   ratio %.2f\n", sb, dw, sb / dw);
    std::printf("build  plain mesh      %8.2f ms   direct write %8.2f ms   ratio %.2f   (checksum %.0f)\n", pb, dw,
                pb / dw, sink);
    std::printf("frame  static geometry %8.2f ms   plain mesh %8.2f ms   ratio %.2f\n", sf, pf, sf / pf);
    const double shb = Median(shadowBuild);
    std::printf("build  with stencil shadow volumes %8.2f ms   without %8.2f ms   ratio %.2f\n", shb, sb, shb / sb);
    const double ou = Median(overlayUpdate);
    std::printf("overlay 450x100 update %8.3f ms   frame with it %8.2f ms   ratio %.3f\n", ou, emptyFrame,
                ou / emptyFrame);
    engine.Shutdown();
    return 0;
}
