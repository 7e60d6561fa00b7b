/*
 * Holds the block shapes as constant tables and lists which entities are made from which mesh and
 * material. Corner and triangle tables are joined into kMeshes by spans, so what TemplateMeshes
 * and FindTemplateMesh hand out points into static storage and stays valid for the whole run. The
 * entity lists refer to meshes by number, and SetUpSceneSecondStage turns the selection marker's
 * list into engine entities.
 */
#include "render/template_meshes.h"

namespace voxmire::render {

namespace {

// Half a block's edge: blocks are 0.5 scene units wide, so each shape is centred on its block's
// centre.
constexpr float h = 0.25f;

constexpr TemplateVertex kTop[] = {{{-h, h, -h}, 0, 1}, {{h, h, -h}, 0, 0}, {{h, h, h}, 1, 0}, {{-h, h, h}, 1, 1}};
constexpr TemplateVertex kBottom[] = {
    {{-h, -h, h}, 0, 1}, {{h, -h, h}, 0, 0}, {{h, -h, -h}, 1, 0}, {{-h, -h, -h}, 1, 1}};
// On the four side faces, seen from outside, u grows to the right and v downwards, so a texture is
// neither mirrored nor turned between sides.
constexpr TemplateVertex kMinusX[] = {
    {{-h, h, -h}, 0, 0}, {{-h, h, h}, 1, 0}, {{-h, -h, h}, 1, 1}, {{-h, -h, -h}, 0, 1}};
constexpr TemplateVertex kPlusX[] = {{{h, h, h}, 0, 0}, {{h, h, -h}, 1, 0}, {{h, -h, -h}, 1, 1}, {{h, -h, h}, 0, 1}};
constexpr TemplateVertex kPlusZ[] = {{{-h, h, h}, 0, 0}, {{h, h, h}, 1, 0}, {{h, -h, h}, 1, 1}, {{-h, -h, h}, 0, 1}};
constexpr TemplateVertex kMinusZ[] = {
    {{h, h, -h}, 0, 0}, {{-h, h, -h}, 1, 0}, {{-h, -h, -h}, 1, 1}, {{h, -h, -h}, 0, 1}};
// Two upright squares through the centre, corners 0-3 in the plane x = 0 and corners 4-7 in the
// plane z = 0.
constexpr TemplateVertex kCross[] = {
    {{0, -h, -h}, 1, 1}, {{0, -h, h}, 0, 1}, {{0, h, h}, 0, 0}, {{0, h, -h}, 1, 0},
    {{-h, -h, 0}, 1, 1}, {{h, -h, 0}, 0, 1}, {{h, h, 0}, 0, 0}, {{-h, h, 0}, 1, 0},
};

// Corners run round the square, so 0 and 2 span the shared diagonal. Both triangles wind
// counter-clockwise seen from the side the normal points to; for kTop, corners 2, 1, 0 give +y. A
// new face table must keep that corner order.
constexpr TemplateTriangle kFaceTriangles[] = {{2, 1, 0}, {0, 3, 2}};
constexpr TemplateTriangle kCrossTriangles[] = {{2, 1, 0}, {2, 3, 0}, {6, 5, 4}, {6, 7, 4}};

constexpr TemplateMesh kMeshes[] = {
    {kTopFaceMesh, kTop, Vector3f{0, 1, 0}, kFaceTriangles},
    {kBottomFaceMesh, kBottom, Vector3f{0, -1, 0}, kFaceTriangles},
    {kMinusXFaceMesh, kMinusX, Vector3f{-1, 0, 0}, kFaceTriangles},
    {kPlusXFaceMesh, kPlusX, Vector3f{1, 0, 0}, kFaceTriangles},
    {kPlusZFaceMesh, kPlusZ, Vector3f{0, 0, 1}, kFaceTriangles},
    {kMinusZFaceMesh, kMinusZ, Vector3f{0, 0, -1}, kFaceTriangles},
    {kCrossMesh, kCross, std::nullopt, kCrossTriangles},
};

}  // namespace

std::span<const TemplateMesh> TemplateMeshes() { return kMeshes; }

// The marker cube's number gives nullptr although entities below use that mesh, so callers need
// another source for it.
const TemplateMesh* FindTemplateMesh(int number) {
    for (const TemplateMesh& mesh : kMeshes)
        if (mesh.number == number) return &mesh;
    return nullptr;
}

std::array<TemplateEntity, 15> TemplateEntities(const BlockTypeTable& blockTypes) {
    // Read at the time of the call, so block type 0 must have its materials by then.
    const int crossMaterial = blockTypes.types[0].faceMaterials[0];
    // The array size must match the list: with an entry removed and 15 kept, the last element
    // would silently be entity 0 with mesh 0.
    return {{
        {kBorderStripeEntities[0], kTopFaceMesh, kBorderMaterial, false},
        {kBorderStripeEntities[1], kBottomFaceMesh, kBorderMaterial, false},
        {kBorderStripeEntities[2], kMinusXFaceMesh, kBorderMaterial, false},
        {kBorderStripeEntities[3], kPlusXFaceMesh, kBorderMaterial, false},
        {kBorderStripeEntities[4], kPlusZFaceMesh, kBorderMaterial, false},
        {kBorderStripeEntities[5], kMinusZFaceMesh, kBorderMaterial, false},
        {kCrossEntity, kCrossMesh, crossMaterial, false},
        {kTopFaceEntity, kTopFaceMesh, kFirstPlaceholderMaterial, true},
        {kBottomFaceEntity, kBottomFaceMesh, kFirstPlaceholderMaterial, true},
        {kMinusXFaceEntity, kMinusXFaceMesh, kFirstPlaceholderMaterial, true},
        {kPlusXFaceEntity, kPlusXFaceMesh, kFirstPlaceholderMaterial, true},
        {kPlusZFaceEntity, kPlusZFaceMesh, kFirstPlaceholderMaterial, true},
        {kMinusZFaceEntity, kMinusZFaceMesh, kFirstPlaceholderMaterial, true},
        {kMarkerAreaEntity, kMarkerCubeMesh, kFirstPlaceholderMaterial, false},
        {kErasedBlockEntity, kMarkerCubeMesh, kErasedBlockMaterial, false},
    }};
}

std::array<TemplateEntity, 6> SelectionMarkerEntities() {
    return {{
        {kMarkerEntities[0], kTopFaceMesh, kMarkerMaterial, false},
        {kMarkerEntities[1], kBottomFaceMesh, kMarkerMaterial, false},
        {kMarkerEntities[2], kMinusXFaceMesh, kMarkerMaterial, false},
        {kMarkerEntities[3], kPlusXFaceMesh, kMarkerMaterial, false},
        {kMarkerEntities[5], kMinusZFaceMesh, kMarkerMaterial, false},
        {kMarkerEntities[4], kPlusZFaceMesh, kMarkerMaterial, false},
    }};
}

}  // namespace voxmire::render
