/*
 * Turns chunk meshes that are already meshed into engine objects and keeps their numbers in the
 * chunk's registry record. For a whole chunk the old record is freed first, then the parts are
 * grouped by section with a material resolved for each look, and the own-mesh blocks follow as one
 * static geometry. The sealed section is rebuilt separately from the faces kept in that record, so
 * the chunk build has to come first. The same layout lookup picks the materials for drawing and
 * decides which block types can close off a cave, so both judge a face alike.
 */
#include "render/chunk_mesh_builder.h"

#include <vector>

#include "render/engine_numbers.h"
#include "render/numbered_objects.h"

namespace voxmire::render {

namespace {

constexpr std::size_t kCrossTemplate = 6;  // index of the cross entity in TemplateMaterials

// Cube faces index the layout by their own value, 0 to 5, and a cross uses slot 6. An index past
// the end or an empty slot falls back to the first face material.
int LayoutMaterial(const TemplateMaterials& byTemplate, const FaceMaterials& faceMaterials, world::MeshFace face) {
    const std::size_t index = face == world::MeshFace::Cross ? kCrossTemplate : static_cast<std::size_t>(face);
    if (index < byTemplate.size() && byTemplate[index]) return *byTemplate[index];
    return faceMaterials[0];
}

}  // namespace

Vector3f ChunkMeshCorner(float x0, float z0) { return {x0, 0, z0}; }

int MaterialForLook(const ChunkBuildContext& context, const world::MeshLook& look) {
    // Tested before the type, because the mesher gives border stripes type 0 and the type lookup
    // below would draw them with that type's material.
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
        // The range check guards the array index below.
        if (part.section < 0 || part.section >= world::kMeshSectionCount || part.indices.empty()) continue;
        const Handle material = engine.MaterialHandle(MaterialForLook(context, part.look));
        if (material == 0) continue;
        sections[static_cast<std::size_t>(part.section)].push_back({part.vertices, part.indices, material});
        // A quad is two triangles, so a part with 12 indices counts as 2. Parts skipped above for
        // lack of a material add nothing.
        record.sectionQuads[static_cast<std::size_t>(part.section)] +=
            static_cast<std::int64_t>(part.indices.size() / 6);
    }
    bool built = true;
    for (int section = 0; section < world::kMeshSectionCount; ++section) {
        const auto& views = sections[static_cast<std::size_t>(section)];
        if (views.empty()) continue;
        // The flag is false only for the section into which the mesher puts the crosses.
        const int number = engine.CreateChunkMesh(kFreshNumber, corner, views, section != world::kNoShadowSection);
        record.chunkMeshes[static_cast<std::size_t>(section)] = number;
        // A failure is remembered but does not stop the loop, so the remaining sections are still
        // made.
        built = built && number != kFailedNumber;
    }
    return built;
}

}  // namespace

bool BuildChunkFromMesh(ChunkGeometryState& state, const ChunkBuildContext& context, std::int32_t chunkId,
                        const world::ChunkMesh& mesh, float x0, float z0) {
    // A position the world has no chunk for draws nothing and has no id to be
    // registered by: the cave culling sees through it as through any position
    // where no chunk is built.
    if (chunkId < 0) return true;
    Engine& engine = context.engine;
    // Must come before the reference below is taken: freeing forgets the entry, which would leave
    // that reference dangling. It also means the quad counts start from zero.
    FreeChunkGeometry(state.registry, engine, chunkId);
    ChunkGeometry& record = state.registry[std::to_string(chunkId)];
    record.cornerX = x0;
    record.cornerZ = z0;
    record.caveRegions = mesh.caveRegions;
    record.sealedFaces = mesh.sealedFaces;
    // Incremented before use, so the first chunk built gets 1 and 0 stays the mark of a record not
    // yet built.
    record.serial = ++state.builds;
    record.caveJoins.assign(mesh.caveRegions.caveCount, CaveJoin{});
    bool built = BuildSections(context, mesh, ChunkMeshCorner(x0, z0), record);
    if (!mesh.ownMeshBlocks.empty()) {
        const int geometry = engine.CreateStaticGeometry(kFreshNumber, kGeometryRegion, false);
        record.ownMeshGeometry = geometry;
        for (const world::BlockEntry& entry : mesh.ownMeshBlocks)
            AddBlockToGeometry(state, context, geometry, entry, BlockCentre(entry, x0, z0));
        // The build call stands first in the condition so that it runs even when a section has
        // failed.
        built = engine.BuildStaticGeometry(geometry) && built;
    }
    return built;
}

bool BuildSealedSection(const ChunkBuildContext& context, const BlockKindTable& kinds, ChunkGeometry& record,
                        std::vector<std::uint8_t> shown, SealedMeshing& scratch) {
    Engine& engine = context.engine;
    std::int32_t& number = record.chunkMeshes[world::kSealedSection];
    if (number != 0) engine.FreeChunkMesh(number);
    number = 0;
    record.sectionQuads[world::kSealedSection] = 0;
    // Stored before listing, since the next call reads the marks from the record and `shown` has
    // been moved from.
    record.sealedShown = std::move(shown);
    world::ListSealedFaces(record.sealedFaces, record.sealedShown, scratch.lists);
    MeshChunk(scratch.lists, kinds, context.visibleChunkBorders, scratch.mesher, scratch.mesh);
    std::vector<ChunkMeshPartView> views;
    // Parts of all the mesher's sections go into a single engine mesh here; their section numbers
    // are ignored.
    for (const world::ChunkMeshPart& part : scratch.mesh.parts) {
        const Handle material = engine.MaterialHandle(MaterialForLook(context, part.look));
        if (material == 0 || part.indices.empty()) continue;
        views.push_back({part.vertices, part.indices, material});
        record.sectionQuads[world::kSealedSection] += static_cast<std::int64_t>(part.indices.size() / 6);
    }
    // With nothing to draw the number stays 0, which counts as success.
    if (views.empty()) return true;
    number = engine.CreateChunkMesh(kFreshNumber, ChunkMeshCorner(record.cornerX, record.cornerZ), views, true);
    if (number != kFailedNumber) return true;
    // Back to 0, so the next rebuild does not try to free a mesh that was never made.
    number = 0;
    return false;
}

world::RenderClassTable SealingClasses(const BlockTypeTable& table, const Engine& engine) {
    world::RenderClassTable sealing = table.classes;
    for (std::size_t t = 0; t < sealing.size(); ++t) {
        // Only opaque classes can change; the others are passed on as they are.
        if (sealing[t] != world::kRenderOpaque) continue;
        // A custom block's look depends on its id, which may be see-through.
        bool closed = t != kCustomBlockType;
        const BlockType& type = table.types[t];
        for (int face = 0; face < 6 && closed; ++face) {
            const int material =
                LayoutMaterial(BlockTypeMaterials(type), type.faceMaterials, static_cast<world::MeshFace>(face));
            // One failing face is enough: five solid faces and one blended face make the whole
            // type open. The answer reflects the engine's materials at the time of the call.
            closed = material != 0 && engine.MaterialExists(material) && !engine.MaterialBlends(material);
        }
        if (!closed) sealing[t] = world::kRenderNever;
    }
    return sealing;
}

}  // namespace voxmire::render
