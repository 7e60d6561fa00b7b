#include "render/template_meshes.h"

namespace voxmire::render {

namespace {

constexpr float h = 0.25f;

constexpr TemplateVertex kTop[] = {{{-h, h, -h}, 0, 1}, {{h, h, -h}, 0, 0}, {{h, h, h}, 1, 0}, {{-h, h, h}, 1, 1}};
constexpr TemplateVertex kBottom[] = {
    {{-h, -h, h}, 0, 1}, {{h, -h, h}, 0, 0}, {{h, -h, -h}, 1, 0}, {{-h, -h, -h}, 1, 1}};
constexpr TemplateVertex kMinusX[] = {
    {{-h, h, -h}, 0, 0}, {{-h, h, h}, 1, 0}, {{-h, -h, h}, 1, 1}, {{-h, -h, -h}, 0, 1}};
constexpr TemplateVertex kPlusX[] = {{{h, h, h}, 0, 0}, {{h, h, -h}, 1, 0}, {{h, -h, -h}, 1, 1}, {{h, -h, h}, 0, 1}};
constexpr TemplateVertex kPlusZ[] = {{{-h, h, h}, 0, 0}, {{h, h, h}, 1, 0}, {{h, -h, h}, 1, 1}, {{-h, -h, h}, 0, 1}};
constexpr TemplateVertex kMinusZ[] = {
    {{h, h, -h}, 0, 0}, {{-h, h, -h}, 1, 0}, {{-h, -h, -h}, 1, 1}, {{h, -h, -h}, 0, 1}};
constexpr TemplateVertex kCross[] = {
    {{0, -h, -h}, 1, 1}, {{0, -h, h}, 0, 1}, {{0, h, h}, 0, 0}, {{0, h, -h}, 1, 0},
    {{-h, -h, 0}, 1, 1}, {{h, -h, 0}, 0, 1}, {{h, h, 0}, 0, 0}, {{-h, h, 0}, 1, 0},
};

constexpr TemplateTriangle kFaceTriangles[] = {{2, 1, 0}, {0, 3, 2}};
constexpr TemplateTriangle kCrossTriangles[] = {{2, 1, 0}, {2, 3, 0}, {6, 5, 4}, {6, 7, 4}};

constexpr TemplateMesh kMeshes[] = {
    {10, kTop, Vector3f{0, 1, 0}, kFaceTriangles},
    {11, kBottom, Vector3f{0, -1, 0}, kFaceTriangles},
    {12, kMinusX, Vector3f{-1, 0, 0}, kFaceTriangles},
    {13, kPlusX, Vector3f{1, 0, 0}, kFaceTriangles},
    {14, kPlusZ, Vector3f{0, 0, 1}, kFaceTriangles},
    {15, kMinusZ, Vector3f{0, 0, -1}, kFaceTriangles},
    {16, kCross, std::nullopt, kCrossTriangles},
};

}  // namespace

std::span<const TemplateMesh> TemplateMeshes() { return kMeshes; }

const TemplateMesh* FindTemplateMesh(int number) {
    for (const TemplateMesh& mesh : kMeshes)
        if (mesh.number == number) return &mesh;
    return nullptr;
}

std::array<TemplateEntity, 14> TemplateEntities(const BlockTypeTable& blockTypes) {
    const int crossMaterial = blockTypes.types[0].faceMaterials[0];
    return {{
        {0, 10, kBorderMaterial, false},
        {1, 11, kBorderMaterial, false},
        {2, 12, kBorderMaterial, false},
        {3, 13, kBorderMaterial, false},
        {4, 14, kBorderMaterial, false},
        {5, 15, kBorderMaterial, false},
        {16, 16, crossMaterial, false},
        {10, 10, 0, true},
        {11, 11, 0, true},
        {12, 12, 0, true},
        {13, 13, 0, true},
        {14, 14, 0, true},
        {15, 15, 0, true},
        {306, kMarkerCubeMesh, 0, false},
    }};
}

std::array<TemplateEntity, 6> SelectionMarkerEntities() {
    return {{
        {1003, 10, kMarkerMaterial, false},
        {1004, 11, kMarkerMaterial, false},
        {1005, 12, kMarkerMaterial, false},
        {1006, 13, kMarkerMaterial, false},
        {1008, 15, kMarkerMaterial, false},
        {1007, 14, kMarkerMaterial, false},
    }};
}

}  // namespace voxmire::render
