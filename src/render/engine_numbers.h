#pragma once
// The numbers the program chooses for its fixed engine objects, all in one
// place. Numbers of different kinds may coincide (camera 0 and overlay 0,
// entity 10 and mesh 10). A texture and the material made from it share a
// number. Fresh numbers handed out by the engine start far above these
// (numbered_objects.h).

#include <array>

namespace voxmire::render {

// Cameras, point lights and overlay pictures.
inline constexpr int kCamera = 0;
inline constexpr std::array<int, 2> kPlayerLights = {0, 1};
inline constexpr int kOverlaySprite = 0;

// Textures and materials 0-255: the placeholder of each block type (none for
// the custom-block type), until the block definitions replace them.
inline constexpr int kFirstPlaceholderMaterial = 0;
// The plain chunk-border material (and its 1 x 1 texture).
inline constexpr int kBorderMaterial = 999;
// The selection marker, idle and active ("Toolblock.png", "Toolblock_act.png").
inline constexpr int kMarkerMaterial = 1001;
inline constexpr int kMarkerActiveMaterial = 1002;
// The translucent green of the marked area.
inline constexpr int kMarkerAreaMaterial = 1010;
// The translucent red over the world's blocks a placed schematic would replace with air.
inline constexpr int kErasedBlockMaterial = 1011;

// Template meshes: one square per cube face (top, bottom, -X, +X, +Z, -Z),
// the cross of plant-like blocks, and the engine's own cube.
inline constexpr int kTopFaceMesh = 10;
inline constexpr int kBottomFaceMesh = 11;
inline constexpr int kMinusXFaceMesh = 12;
inline constexpr int kPlusXFaceMesh = 13;
inline constexpr int kPlusZFaceMesh = 14;
inline constexpr int kMinusZFaceMesh = 15;
inline constexpr int kCrossMesh = 16;
inline constexpr int kMarkerCubeMesh = 306;

// Template entities: the chunk-border stripes (one per face, in the face
// order above), the face templates and the cross that block geometry copies,
// the marked-area volume and the tint of a block a paste would erase.
inline constexpr std::array<int, 6> kBorderStripeEntities = {0, 1, 2, 3, 4, 5};
inline constexpr int kTopFaceEntity = 10;
inline constexpr int kBottomFaceEntity = 11;
inline constexpr int kMinusXFaceEntity = 12;
inline constexpr int kPlusXFaceEntity = 13;
inline constexpr int kPlusZFaceEntity = 14;
inline constexpr int kMinusZFaceEntity = 15;
inline constexpr int kCrossEntity = 16;
inline constexpr int kMarkerAreaEntity = 306;
inline constexpr int kErasedBlockEntity = 307;

// The selection marker: a node carrying six face entities (top, bottom, -X,
// +X, +Z, -Z).
inline constexpr int kMarkerNode = 1001;
inline constexpr std::array<int, 6> kMarkerEntities = {1003, 1004, 1005, 1006, 1007, 1008};

}  // namespace voxmire::render
