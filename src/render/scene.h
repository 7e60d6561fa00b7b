#pragma once
// The fixed scene around the chunk geometry: camera 0, ambient light, sun,
// shadows, the two point lights that follow the player position, sky dome,
// fog and background, and the selection marker (node 1001 carrying the six
// face entities 1003-1008).

#include "render/engine.h"
#include "render/engine_numbers.h"
#include "render/template_meshes.h"

#include <array>
#include <cstdint>

namespace voxmire::render {

inline constexpr float kMarkerMargin = 0.01f;  // marker faces lie just outside the blocks

inline constexpr Colour kWorldBackground{100, 156, 251, 255};

// First stage, right after the 3D screen opens: camera, ambient light, sun,
// shadows by the `Shadows` setting.
void SetUpSceneFirstStage(Engine& engine, std::int64_t shadows);

// Second stage, after the built-in meshes and materials exist: the selection
// marker (hidden, scaled to one block) and the pose in which custom-block
// previews are rendered (camera height from the main window's inner height).
void SetUpSceneSecondStage(Engine& engine, int mainWindowInnerHeight);

// Third stage, before the frame loop: the face templates hidden, camera
// and lights at the start position, background, sky dome from "clouds.jpg"
// and fog. Culling is applied by the caller afterwards.
void SetUpSceneThirdStage(Engine& engine, float x, float z, float height);

// Point light 0 at (x - 100, height + 300, z - 200), light 1 at
// (x + 300, height + 400, z + 200), camera 0 at (x, height, z) looking along +x.
void PlaceLightsAndCamera(Engine& engine, float x, float z, float height);

void HideMarkers(Engine& engine, bool hide);
// Absolute scale of each marker face entity.
void ScaleMarkers(Engine& engine, Vector3f scale);

// Shadows for a new `Shadows` value (0 none, 1 stencil, 2 texture).
void ApplyShadows(Engine& engine, std::int64_t shadows);

}  // namespace voxmire::render
