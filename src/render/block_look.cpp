/*
 * Gives the block-type table and the template shapes their form in the engine.
 * CreatePlaceholderTextures comes first, as CreateMarkerMaterials and BuildTemplates look up
 * textures it makes by number. After BuildTemplates, ApplyBlockType and ApplyCustomBlock only swap
 * materials on the shared face entities. EngineBlockLookOps wraps the engine in the callbacks
 * through which definitions are applied, and ApplyCulling goes over the materials that result.
 * Engine objects are named by integers throughout, with 0 also standing for a failed creation.
 */
#include "render/block_look.h"

#include "platform/painter.h"
#include "render/dds_reader.h"
#include "render/scene.h"
#include "render/template_meshes.h"

#include <algorithm>
#include <vector>

namespace voxmire::render {

namespace {

constexpr int kPlaceholderSize = 32;
constexpr int kTintTextureSize = 256;
constexpr int kMissingTextureSize = 128;
const platform::FontSpec kPlaceholderFont{"Palatino Linotype", 10};
// The drawing layer's default face.
const platform::FontSpec kDefaultFont{"", 9};

// A translucent picture with an opaque outline, for the marked area and the erased blocks.
void DrawOutlinedTint(Engine& engine, int number, platform::Rgba fill, platform::Rgba outline) {
    if (engine.CreateTexture(number, kTintTextureSize, kTintTextureSize) == 0) return;
    platform::Rgba8Image picture(kTintTextureSize, kTintTextureSize);
    {
        // The inner scope ends the painter's life before the picture is uploaded.
        platform::Painter painter(picture);
        painter.FillBox(0, 0, kTintTextureSize, kTintTextureSize, fill, platform::DrawMode::Blend);
        painter.OutlineBox(0, 0, kTintTextureSize, kTintTextureSize, outline);
    }
    engine.UploadTexture(number, picture);
}

// Texture and material both take the block type's own number, which is how ApplyCulling can reach
// them by counting through the types.
void DrawPlaceholder(Engine& engine, int number) {
    // Number 0 is also what a failed creation returns: ask whether it exists.
    engine.CreateTexture(number, kPlaceholderSize, kPlaceholderSize);
    if (!engine.TextureExists(number)) return;
    platform::Rgba8Image picture(kPlaceholderSize, kPlaceholderSize);
    {
        platform::Painter painter(picture);
        painter.FillBox(0, 0, kPlaceholderSize, kPlaceholderSize, {0, 0, 0, 255});
        painter.DrawText(1, 1, std::to_string(number), kPlaceholderFont, {255, 0, 0, 255});
    }
    engine.UploadTexture(number, picture);
    engine.CreateMaterial(number, engine.TextureHandle(number));
}

// Entry i belongs to entity kTopFaceEntity + i, so the list must keep the order of the face
// entities. An entry without a value, or naming a material that doesn't exist, leaves that entity
// with the material it had before.
void SetTemplateMaterials(Engine& engine, const TemplateMaterials& materials) {
    for (int i = 0; i < static_cast<int>(materials.size()); ++i)
        if (materials[i] && engine.MaterialExists(*materials[i]))
            engine.SetEntityMaterial(kTopFaceEntity + i, engine.MaterialHandle(*materials[i]));
}

}  // namespace

void CreatePlaceholderTextures(Engine& engine) {
    for (int n = 0; n < kBlockTypeCount; ++n)
        if (n != kCustomBlockType) DrawPlaceholder(engine, n);

    DrawOutlinedTint(engine, kMarkerAreaMaterial, {50, 200, 50, 70}, {0, 200, 0, 255});
    DrawOutlinedTint(engine, kErasedBlockMaterial, {255, 30, 30, 140}, {255, 0, 0, 255});
    // Only the texture is made here; BuildTemplates adds the material of the same number.
    engine.CreateTexture(kBorderMaterial, 1, 1);
    // A missing marker picture leaves a blank texture, so the marker still has its materials.
    for (const auto& [number, file] :
         {std::pair{kMarkerMaterial, "Toolblock.png"}, std::pair{kMarkerActiveMaterial, "Toolblock_act.png"}})
        if (engine.LoadTexture(number, file) == 0) engine.CreateTexture(number, 1, 1);
}

// Each material looks up the texture of its own number, so those textures must exist first.
// Culling is off because a translucent box also shows the inner side of its far faces.
void CreateMarkerMaterials(Engine& engine) {
    for (int number : {kMarkerMaterial, kMarkerActiveMaterial, kMarkerAreaMaterial, kErasedBlockMaterial}) {
        engine.CreateMaterial(number, engine.TextureHandle(number));
        engine.SetMaterialBlending(number, Blending::Alpha);
        engine.SetMaterialCulling(number, Culling::None);
    }
}

// Meshes come first, then the border material, then the entities, because an entity is created
// from the handles of a mesh and a material.
void BuildTemplates(Engine& engine, const BlockTypeTable& blockTypes) {
    for (int number : kTemplateMeshOrder) {
        if (number == kMarkerCubeMesh) {
            engine.CreateCubeMesh(number, kMarkerCubeEdge);
            continue;
        }
        // The result is used without a null test: each number in kTemplateMeshOrder except the
        // marker cube needs a template mesh.
        const TemplateMesh* mesh = FindTemplateMesh(number);
        engine.CreateMesh(number);
        for (const TemplateVertex& v : mesh->vertices)
            engine.AddMeshVertex(number, v.position, v.u, v.v, kTemplateVertexColour, mesh->normal);
        for (const TemplateTriangle& t : mesh->triangles) engine.AddMeshTriangle(number, t.a, t.b, t.c);
        engine.FinishMesh(number);
        engine.BuildMeshShadowVolume(number);
    }
    engine.CreateMaterial(kBorderMaterial, engine.TextureHandle(kBorderMaterial));
    for (const TemplateEntity& e : TemplateEntities(blockTypes)) {
        engine.CreateEntity(e.entity, engine.MeshHandle(e.mesh), engine.MaterialHandle(e.material));
        engine.SetEntityVisible(e.entity, e.visible);
    }
}

// The template entities are shared, so they show whatever the latest call of this function or
// ApplyCustomBlock put on them.
void ApplyBlockType(Engine& engine, const BlockType& type) { SetTemplateMaterials(engine, BlockTypeMaterials(type)); }

void ApplyCustomBlock(Engine& engine, int mode, const FaceMaterials& materials) {
    SetTemplateMaterials(engine, CustomBlockMaterials(mode, materials));
}

// The callbacks hold the engine by reference, so it must outlive the returned object.
BlockLookOps EngineBlockLookOps(Engine& engine,
                                std::function<void(const std::string& title, const std::string& text)> showMessage) {
    BlockLookOps ops;
    ops.loadTexture = [&engine](const std::string& fileName) { return engine.LoadTexture(-1, fileName); };
    ops.makeMissingTexture = [&engine](const std::string& fileName) {
        MissingTexture missing;
        missing.texture = engine.CreateTexture(-1, kMissingTextureSize, kMissingTextureSize);
        // Returns texture 0 with `drawn` false, so the caller sees both failures.
        if (missing.texture == 0) return missing;
        platform::Rgba8Image picture(kMissingTextureSize, kMissingTextureSize);
        {
            platform::Painter painter(picture);
            // Noted while the painter exists, since the upload decision falls after its scope. If
            // drawing couldn't start, the texture number is still returned, but nothing is
            // uploaded to it.
            missing.drawn = painter.active();
            const int lineHeight = platform::Painter::LineHeight(kDefaultFont);
            int y = 1;
            for (const std::string& line : MissingTextureLines(fileName)) {
                painter.DrawText(1, y, line, kDefaultFont, {255, 255, 255, 255});
                y += lineHeight;
            }
        }
        if (missing.drawn) engine.UploadTexture(missing.texture, picture);
        return missing;
    };
    ops.makeMaterial = [&engine](int texture) { return engine.CreateMaterial(-1, engine.TextureHandle(texture)); };
    ops.setAlphaBlending = [&engine](int material) { engine.SetMaterialBlending(material, Blending::Alpha); };
    ops.loadMesh = [&engine](const std::string& fileName) { return engine.LoadMesh(-1, fileName); };
    ops.transformMesh = [&engine](int mesh, Vector3f offset, float scale, Vector3f rotation) {
        engine.OffsetMesh(mesh, offset);
        // One factor for all three axes keeps the mesh's proportions.
        engine.ScaleMesh(mesh, {scale, scale, scale});
        engine.RotateMesh(mesh, rotation);
    };
    ops.createEntity = [&engine](int mesh, int material) {
        const int entity = engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(material));
        // Creating the entity must not by itself put a block on screen.
        engine.SetEntityVisible(entity, false);
        return entity;
    };
    ops.showMessage = std::move(showMessage);
    return ops;
}

// Works in passes over the same materials, where the last setting wins. A material shared by a
// cube and a plant first gets the normal culling and then, in the final pass, none, so the plant
// stays visible from both sides. Shadows are switched off during the passes and the chosen type is
// set at the end; values of `shadows` other than 1 and 2 mean none.
void ApplyCulling(Engine& engine, bool drawBothNormals, std::int64_t shadows, const BlockTypeTable& blockTypes,
                  CustomBlockMap& customBlocks) {
    engine.SetShadowType(ShadowType::None);
    const Culling normal = drawBothNormals ? Culling::None : Culling::BackFaces;
    auto apply = [&engine](int material, Culling culling) {
        // The loop over type numbers also passes kCustomBlockType, for which
        // CreatePlaceholderTextures makes no material.
        if (engine.MaterialExists(material)) engine.SetMaterialCulling(material, culling);
    };
    apply(kBorderMaterial, normal);
    for (int n = 0; n < kBlockTypeCount; ++n) apply(n, normal);
    // Cross-shaped blocks keep both sides: set after the rest, as their
    // materials may be shared with other types.
    for (const BlockType& type : blockTypes.types)
        if (type.kind != kKindCross)
            for (int material : type.faceMaterials) apply(material, normal);
    customBlocks.faceCulling = normal;
    for (const auto& [id, block] : customBlocks.blocks)
        for (int material : block.materials) apply(material, normal);
    for (const BlockType& type : blockTypes.types)
        if (type.kind == kKindCross)
            for (int material : type.faceMaterials) apply(material, Culling::None);
    engine.SetShadowType(shadows == 1 ? ShadowType::Stencil : shadows == 2 ? ShadowType::Texture : ShadowType::None);
}

// Returns 0 only when the texture can't be created; `progress` has then seen 0 but not 100. A file
// from which no pixel is drawn still yields a texture number, without an upload, so a nonzero
// result doesn't prove that the picture was read.
int LoadDdsTexture(Engine& engine, const std::filesystem::path& file, const std::function<void(int)>& progress,
                   const std::function<void()>& afterRow) {
    if (progress) progress(0);
    const int texture = engine.CreateTexture(-1, kDdsTextureSize, kDdsTextureSize);
    if (texture == 0) return 0;
    platform::Rgba8Image picture(kDdsTextureSize, kDdsTextureSize);
    if (DrawDdsFile(file, picture, afterRow).pixelsDrawn > 0) engine.UploadTexture(texture, picture);
    if (progress) progress(100);
    return texture;
}

// Here -1 means that no material has been found yet. Values 8, 4 and 16 take `lowest` from -1 to
// 8, then 4, where it stays; with no existing material the result is 0.
int LowestBlockAnisotropy(const Engine& engine, const BlockTypeTable& blockTypes) {
    int lowest = -1;
    for (const BlockType& type : blockTypes.types)
        for (const std::int32_t material : type.faceMaterials)
            if (engine.MaterialExists(material)) {
                const int value = engine.MaterialAnisotropy(material);
                lowest = lowest < 0 ? value : std::min(lowest, value);
            }
    return std::max(lowest, 0);
}

}  // namespace voxmire::render
