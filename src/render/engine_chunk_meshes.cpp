// The engine adapter: finished chunk meshes, copied from their packed arrays
// into hardware buffers once and drawn from there.

#include "render/engine_state.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace voxmire::render {

using namespace engine_detail;

namespace {

// A mesh unit in scene units: a block is 0.5 units and world::kMeshUnitsPerBlock mesh units.
constexpr float kSceneUnitsPerMeshUnit = 0.5f / world::kMeshUnitsPerBlock;

constexpr std::size_t kPositionOffset = offsetof(world::PackedVertex, x);
constexpr std::size_t kNormalOffset = offsetof(world::PackedVertex, nx);
constexpr std::size_t kTextureOffset = offsetof(world::PackedVertex, u);

constexpr unsigned short kPackedSource = 0;
constexpr unsigned short kColourSource = 1;
constexpr unsigned short kPositionSource = 2;

bool PartIsSound(const ChunkMeshPartView& part) {
    if (part.vertices.size() > world::kMaxPartVertices || part.indices.size() % 3 != 0) return false;
    return std::all_of(part.indices.begin(), part.indices.end(),
                       [&part](std::uint16_t index) { return index < part.vertices.size(); });
}

// The packed vertices as they are: short4 position, normalised byte4 normal,
// short2 texture coordinates (whole repeats; textures wrap by default).
void DeclarePackedVertex(Ogre::VertexDeclaration* declaration, bool withPosition) {
    if (withPosition) declaration->addElement(kPackedSource, kPositionOffset, Ogre::VET_SHORT4, Ogre::VES_POSITION);
    declaration->addElement(kPackedSource, kNormalOffset, Ogre::VET_BYTE4_NORM, Ogre::VES_NORMAL);
    declaration->addElement(kPackedSource, kTextureOffset, Ogre::VET_SHORT2, Ogre::VES_TEXTURE_COORDINATES, 0);
    declaration->addElement(kColourSource, 0, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE);
}

// Materials follow the vertex colour; without a colour element GL would use
// whatever colour the last draw left (the shadow passes leave black), so every
// chunk mesh reads white from one shared buffer instead of carrying it. A part
// reads it from its own first vertex on, so it holds as many colours as the
// largest mesh has vertices; a larger mesh gets a larger one.
Ogre::HardwareVertexBufferSharedPtr WhiteColours(std::size_t count) {
    const std::vector<std::uint32_t> white(count, 0xffffffffu);
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        sizeof(std::uint32_t), white.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    buffer->writeData(0, buffer->getSizeInBytes(), white.data(), true);
    return buffer;
}

// Shadow volumes are extruded from float positions that OGRE can read back
// (edge lists, the doubled position buffer), so stencil shadow casters get
// their positions expanded into a readable buffer of their own.
void AddFloatPositions(Ogre::VertexData* data, std::span<const world::PackedVertex> vertices) {
    data->vertexDeclaration->addElement(kPositionSource, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    std::vector<float> positions;
    positions.reserve(vertices.size() * 3);
    for (const world::PackedVertex& v : vertices)
        positions.insert(positions.end(), {float(v.x), float(v.y), float(v.z)});
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        3 * sizeof(float), vertices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    buffer->writeData(0, buffer->getSizeInBytes(), positions.data(), true);
    data->vertexBufferBinding->setBinding(kPositionSource, buffer);
}

// Where a part's vertices and indices lie: buffers of its own, or its stretch
// of buffers that every part of its mesh shares.
struct PartBuffers {
    Ogre::HardwareVertexBufferSharedPtr vertices;
    Ogre::HardwareIndexBufferSharedPtr indices;
    std::size_t vertexStart = 0;
    std::size_t indexStart = 0;
};

PartBuffers CreateBuffers(std::size_t vertexCount, std::size_t indexCount, bool readableIndices) {
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    PartBuffers created;
    created.vertices = buffers.createVertexBuffer(sizeof(world::PackedVertex), vertexCount,
                                                  Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, false);
    created.indices = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, indexCount,
                                                Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, readableIndices);
    return created;
}

void WritePart(const PartBuffers& at, const ChunkMeshPartView& part) {
    at.vertices->writeData(at.vertexStart * sizeof(world::PackedVertex), part.vertices.size_bytes(),
                           part.vertices.data());
    at.indices->writeData(at.indexStart * sizeof(std::uint16_t), part.indices.size_bytes(), part.indices.data());
}

// The part's indices count from its own first vertex: GL reads every vertex
// stream from vertexStart on.
void FillChunkSubMesh(Ogre::SubMesh* sub, const ChunkMeshPartView& part, const PartBuffers& at, bool floatPositions,
                      const Ogre::HardwareVertexBufferSharedPtr& colours) {
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();  // owned by the sub-mesh
    sub->vertexData->vertexStart = at.vertexStart;
    sub->vertexData->vertexCount = part.vertices.size();
    DeclarePackedVertex(sub->vertexData->vertexDeclaration, !floatPositions);
    sub->vertexData->vertexBufferBinding->setBinding(kPackedSource, at.vertices);
    sub->vertexData->vertexBufferBinding->setBinding(kColourSource, colours);
    if (floatPositions) AddFloatPositions(sub->vertexData, part.vertices);
    sub->indexData->indexStart = at.indexStart;
    sub->indexData->indexCount = part.indices.size();
    sub->indexData->indexBuffer = at.indices;
    sub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
}

// Every part of a mesh lies in one vertex and one index buffer, so a chunk
// section costs the driver two buffers, not two a material. Shadow volumes
// rework a part's buffers as their own, so their casters keep one pair a part.
std::vector<PartBuffers> PlaceParts(std::span<const ChunkMeshPartView> parts, bool ownBuffers) {
    std::vector<PartBuffers> placed(parts.size());
    std::size_t vertexCount = 0, indexCount = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].indices.empty()) continue;
        if (ownBuffers) {
            placed[i] = CreateBuffers(parts[i].vertices.size(), parts[i].indices.size(), true);
        } else {
            placed[i].vertexStart = vertexCount;
            placed[i].indexStart = indexCount;
        }
        vertexCount += parts[i].vertices.size();
        indexCount += parts[i].indices.size();
    }
    if (!ownBuffers) {
        const PartBuffers shared = CreateBuffers(vertexCount, indexCount, false);
        for (PartBuffers& at : placed) {
            at.vertices = shared.vertices;
            at.indices = shared.indices;
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].indices.empty()) WritePart(placed[i], parts[i]);
    return placed;
}

// The white colours a mesh's parts read: from each part's first vertex to the
// end of its vertex buffer.
std::size_t ColoursRead(const std::vector<PartBuffers>& placed) {
    std::size_t count = 0;
    for (const PartBuffers& at : placed)
        if (at.vertices) count = std::max(count, at.vertices->getNumVertices());
    return count;
}

// In mesh units, about the mesh origin.
void SetChunkMeshBounds(Ogre::Mesh* mesh, std::span<const ChunkMeshPartView> parts) {
    Ogre::Vector3 low(std::numeric_limits<float>::max());
    Ogre::Vector3 high(std::numeric_limits<float>::lowest());
    for (const ChunkMeshPartView& part : parts)
        for (const world::PackedVertex& v : part.vertices) {
            low.makeFloor(Ogre::Vector3(v.x, v.y, v.z));
            high.makeCeil(Ogre::Vector3(v.x, v.y, v.z));
        }
    const Ogre::AxisAlignedBox box(low, high);
    mesh->_setBounds(box, false);
    mesh->_setBoundingSphereRadius(box.getCenter().length() + box.getHalfSize().length());
}

}  // namespace

int Engine::CreateChunkMesh(int number, Vector3f corner, std::span<const ChunkMeshPartView> parts, bool castsShadows) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    std::vector<const MaterialRecord*> materials;
    bool anyTriangle = false;
    for (const ChunkMeshPartView& part : parts) {
        const MaterialRecord* material = s.Resolve(s.materials, part.material, Kind::Material);
        if (!material || !PartIsSound(part)) return kFailedNumber;
        materials.push_back(material);
        anyTriangle = anyTriangle || !part.indices.empty();
    }
    if (!anyTriangle) return kFailedNumber;
    const auto n = s.chunk_meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    const bool volumes = castsShadows && s.shadows == ShadowType::Stencil;
    ChunkMeshRecord record;
    try {
        const std::vector<PartBuffers> placed = PlaceParts(parts, volumes);
        const std::size_t colours = ColoursRead(placed);
        if (!s.chunk_mesh_colours || s.chunk_mesh_colours->getNumVertices() < colours)
            s.chunk_mesh_colours = WhiteColours(std::max(colours, world::kMaxPartVertices));
        record.mesh = Ogre::MeshManager::getSingleton().createManual(s.UniqueName("chunk", *n), Ogre::RGN_DEFAULT);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].indices.empty()) continue;
            Ogre::SubMesh* sub = record.mesh->createSubMesh();
            FillChunkSubMesh(sub, parts[i], placed[i], volumes, s.chunk_mesh_colours);
            sub->setMaterialName(materials[i]->material->getName(), materials[i]->material->getGroup());
        }
        SetChunkMeshBounds(record.mesh.get(), parts);
        // Once stencil shadows have been on, OGRE would otherwise build edge
        // lists for every mesh it loads and rework its buffers for volumes,
        // which it can only do with float positions it can read.
        record.mesh->setAutoBuildEdgeLists(volumes);
        record.mesh->load();
        if (volumes) record.mesh->buildEdgeList();
        record.entity = s.scene->createEntity(record.mesh);
        record.entity->setCastShadows(castsShadows);
        record.node = s.scene->getRootSceneNode()->createChildSceneNode(ToOgre(corner));
        record.node->setScale(Ogre::Vector3(kSceneUnitsPerMeshUnit));
        record.node->attachObject(record.entity);
    } catch (const std::exception&) {
        s.FreeChunkMesh(record);
        return kFailedNumber;
    }
    s.chunk_meshes.Insert(*n, std::move(record));
    return *n;
}

bool Engine::ChunkMeshExists(int mesh) const { return state_->chunk_meshes.Contains(mesh); }

void Engine::FreeChunkMesh(int mesh) {
    State& s = *state_;
    if (mesh == kFreshNumber) {
        for (auto& [number, record] : s.chunk_meshes.All()) s.FreeChunkMesh(record);
        s.chunk_meshes.Clear();
        return;
    }
    auto* record = s.chunk_meshes.Find(mesh);
    if (!record) return;
    s.FreeChunkMesh(*record);
    s.chunk_meshes.Erase(mesh);
}

DrawnFigures Engine::LastFrameDrawn() const {
    DrawnFigures figures;
    if (state_->window) {
        const Ogre::RenderTarget::FrameStats& drawn = state_->window->getStatistics();
        figures.triangles = static_cast<std::int64_t>(drawn.triangleCount);
        figures.batches = static_cast<std::int64_t>(drawn.batchCount);
    }
    figures.backlogWaits = state_->backlog_waits;
    Ogre::VertexDeclaration chunkVertex;
    DeclarePackedVertex(&chunkVertex, true);
    figures.chunkVertexBytes = static_cast<int>(chunkVertex.getVertexSize(kPackedSource));
    return figures;
}

}  // namespace voxmire::render
