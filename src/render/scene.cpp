/*
 * Sends the engine the calls that build the fixed scene in three stages, and later moves or
 * changes parts of it. Nothing is stored here: camera, lights, node and marker entities live in
 * the engine and are reached again by their fixed numbers. The order of the stages therefore
 * matters: the first creates the camera that the later two aim, and the second creates the marker
 * entities that HideMarkers and ScaleMarkers change.
 */
#include "render/scene.h"

namespace voxmire::render {

namespace {

constexpr Colour kWhite{255, 255, 255, 255};

}  // namespace

void SetUpSceneFirstStage(Engine& engine, std::int64_t shadows) {
    engine.CreateCamera(kCamera, 0, 0, 100, 100);
    engine.SetCameraFieldOfView(kCamera, 50);
    engine.SetAmbientLight({200, 200, 220, 255});
    engine.SetSun({10, 800, 10}, {255, 200, 150, 255});
    if (shadows == 1) engine.SetShadows(ShadowType::Stencil, 30, {210, 205, 230, 255}, 0);
    else engine.SetShadows(static_cast<ShadowType>(shadows == 2 ? 2 : 0), 25, {10, 10, 30, 255}, 256);
}

void SetUpSceneSecondStage(Engine& engine, int mainWindowInnerHeight) {
    for (const TemplateEntity& e : SelectionMarkerEntities())
        engine.CreateEntity(e.entity, engine.MeshHandle(e.mesh), engine.MaterialHandle(e.material));
    engine.CreateNode(kMarkerNode);
    for (int entity : kMarkerEntities) engine.AttachEntityToNode(entity, kMarkerNode);
    // At 1.01 a marker face lies 0.2525 from the centre, while a block's own face lies at 0.25; in
    // one shared plane the two would flicker.
    ScaleMarkers(engine, {1.0f + kMarkerMargin, 1.0f + kMarkerMargin, 1.0f + kMarkerMargin});
    // The loop above does not read the entries' visible flag, so this call is what hides the
    // markers.
    HideMarkers(engine, true);

    // An inner height of 1000 gives 1.1 and 720 gives 0.792: a taller window puts the camera
    // further from the origin.
    const float h = static_cast<float>(mainWindowInnerHeight) / 1000.0f * 1.1f;
    engine.MoveCamera(kCamera, {h, h, h}, MoveMode::Absolute);
    engine.CameraLookAt(kCamera, {0.06f, 0, 0.06f});
    const Colour previewLight{250, 250, 230, 255};
    for (const auto& [light, position] : {std::pair{kPlayerLights[0], Vector3f{-100, 100, -100}},
                                          std::pair{kPlayerLights[1], Vector3f{-100, 100, 100}}}) {
        if (!engine.PointLightExists(light)) {
            engine.CreatePointLight(light, previewLight, position);
            continue;
        }
        engine.MovePointLight(light, position);
        engine.SetPointLightDiffuse(light, previewLight);
    }
    engine.SetCameraBackground(kCamera, kWhite);
}

void SetUpSceneThirdStage(Engine& engine, float x, float z, float height) {
    // The face templates have served the start-up previews; from now on only
    // their copies are drawn, so no block stands in the world at the origin.
    for (int entity = kTopFaceEntity; entity <= kMinusZFaceEntity; ++entity) engine.SetEntityVisible(entity, false);
    PlaceLightsAndCamera(engine, x, z, height);
    engine.SetCameraBackground(kCamera, kWorldBackground);
    engine.SetSkyDome("clouds.jpg", 10);
    engine.SetFog({30, 40, 40, 255}, 2, 32, 512);
}

void PlaceLightsAndCamera(Engine& engine, float x, float z, float height) {
    const Vector3f light0{x - 100, height + 300, z - 200};
    // White goes only to a light created here. After the second stage light 0 exists, so it is
    // moved and keeps its preview colour.
    if (engine.PointLightExists(kPlayerLights[0])) engine.MovePointLight(kPlayerLights[0], light0);
    else engine.CreatePointLight(kPlayerLights[0], kWhite, light0);

    const Vector3f light1{x + 300, height + 400, z + 200};
    if (engine.PointLightExists(kPlayerLights[1])) engine.MovePointLight(kPlayerLights[1], light1);
    else engine.CreatePointLight(kPlayerLights[1], kWhite, light1);
    // Set after both branches, so light 1 ends with this colour whether moved or new.
    engine.SetPointLightDiffuse(kPlayerLights[1], {205, 200, 155, 255});

    engine.MoveCamera(kCamera, {x, height, z}, MoveMode::Absolute);
    engine.CameraLookAt(kCamera, {x + 10, height, z});
}

void HideMarkers(Engine& engine, bool hide) {
    for (int entity : kMarkerEntities) engine.SetEntityVisible(entity, !hide);
}

// The margin is not added here; callers include it in the scale, as the second stage does.
void ScaleMarkers(Engine& engine, Vector3f scale) {
    for (int entity : kMarkerEntities) engine.ScaleEntity(entity, scale);
}

void ApplyShadows(Engine& engine, std::int64_t shadows) {
    switch (shadows) {
        case 1: engine.SetShadows(ShadowType::Stencil, 30, {150, 150, 170, 255}, 0); break;
        case 2: engine.SetShadows(ShadowType::Texture, 25, {10, 10, 30, 255}, 256); break;
        // Takes 0 and any unknown value.
        default: engine.SetShadows(ShadowType::None, 0, {0, 0, 0, 0}, 0); break;
    }
}

}  // namespace voxmire::render
