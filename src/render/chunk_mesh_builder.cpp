#include "render/chunk_mesh_builder.h"

#include <vector>

#include "render/engine_numbers.h"
#include "render/numbered_objects.h"

namespace voxmire::render {

namespace {

constexpr std::size_t kCrossTemplate = 6;  // index of the cross entity in TemplateMaterials

int LayoutMaterial(const TemplateMaterials& byTemplate, const FaceMaterials& faceMaterials, world::MeshFace face) {
    const std::size_t index = face == world::MeshFace::Cross ? kCrossTemplate : static_cast<std::size_t>(face);
    if (index < byTemplate.size() && byTemplate[index]) return *byTemplate[index];
    return faceMaterials[0];
}

}  // namespace

Vector3f ChunkMeshCorner(float x0, float z0) { return {x0, 0, z0}; }

int MaterialForLook(const ChunkBuildContext& context, const world::MeshLook& look) {
    if (look.face == world::MeshFace::BorderStripe) return kBorderMaterial;
    if (look.type == kCustomBlockType) {
        const CustomBlock& record = CustomBlockFor(context, look.customId);
        return LayoutMaterial(CustomBlockMaterials(record.mode, record.materials), record.materials, look.face);
    }
    const BlockType& type = context.blockTypes.types[look.type];
    return LayoutMaterial(BlockTypeMaterials(type), type.faceMaterials, look.face);
}

namespace {

// One engine chunk mesh per section that has something to draw.
bool BuildSections(const ChunkBuildContext& context, const world::ChunkMesh& mesh, Vector3f corner,
                   ChunkGeometry& record) {
    Engine& engine = context.engine;
    std::array<std::vector<ChunkMeshPartView>, world::kMeshSectionCount> sections;
    for (const world::ChunkMeshPart& part : mesh.parts) {
        if (part.section < 0 || part.section >= world::kMeshSectionCount || part.indices.empty()) continue;
        const Handle material = engine.MaterialHandle(MaterialForLook(context, part.look));
        if (material == 0) continue;
        sections[static_cast<std::size_t>(part.section)].push_back({part.vertices, part.indices, material});
        if (part.section == world::kSealedSection) {
            record.sealedPartRegions.push_back(part.caveRegion);
            record.sealedPartQuads.push_back(static_cast<std::int64_t>(part.indices.size() / 6));
        }
        record.sectionQuads[static_cast<std::size_t>(part.section)] +=
            static_cast<std::int64_t>(part.indices.size() / 6);
    }
    bool built = true;
    for (int section = 0; section < world::kMeshSectionCount; ++section) {
        const auto& views = sections[static_cast<std::size_t>(section)];
        if (views.empty()) continue;
        const int number = engine.CreateChunkMesh(kFreshNumber, corner, views, section != world::kNoShadowSection);
        record.chunkMeshes[static_cast<std::size_t>(section)] = number;
        built = built && number != kFailedNumber;
    }
    return built;
}

}  // namespace

bool BuildChunkFromMesh(ChunkGeometryState& state, const ChunkBuildContext& context, std::int32_t chunkId,
                        const world::ChunkMesh& mesh, float x0, float z0) {
    Engine& engine = context.engine;
    FreeChunkGeometry(state.registry, engine, chunkId);
    ChunkGeometry& record = state.registry[std::to_string(chunkId)];
    record.cornerX = x0;
    record.cornerZ = z0;
    record.sectionLinks = mesh.sectionLinks;
    record.caveRegions = mesh.caveRegions;
    record.serial = ++state.builds;
    record.caveOpenings.assign(mesh.caveRegions.caveCount, CaveOpenings{true});
    bool built = BuildSections(context, mesh, ChunkMeshCorner(x0, z0), record);
    if (!mesh.ownMeshBlocks.empty()) {
        const int geometry = engine.CreateStaticGeometry(kFreshNumber, kGeometryRegion, false);
        record.ownMeshGeometry = geometry;
        for (const world::BlockEntry& entry : mesh.ownMeshBlocks)
            AddBlockToGeometry(state, context, geometry, entry, BlockCentre(entry, x0, z0));
        built = engine.BuildStaticGeometry(geometry) && built;
    }
    return built;
}

}  // namespace voxmire::render
