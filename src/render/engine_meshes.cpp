// The engine adapter: meshes built, loaded and changed in place.

#include "render/engine_state.h"

#include <cstring>

namespace voxmire::render {

using namespace engine_detail;

namespace {

// The offsets come out as 0, 12, 24 and 28, for a vertex of 36 bytes. FillSubMesh copies
// MeshVertex objects into the buffer byte for byte, so the order and sizes here must match that
// struct; change both together.
void DeclareVertex(Ogre::VertexDeclaration* declaration) {
    std::size_t offset = 0;
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE).getSize();
    declaration->addElement(0, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
}

// Fills a sub-mesh's buffers from a part; readable copies are kept only when
// shadow volumes will be extruded from them.
void FillSubMesh(Ogre::SubMesh* sub, const MeshPart& part, bool readable) {
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();  // owned by the sub-mesh
    DeclareVertex(sub->vertexData->vertexDeclaration);
    sub->vertexData->vertexStart = 0;
    sub->vertexData->vertexCount = part.vertices.size();
    // An empty part gets a vertex count of 0 and no buffer bound.
    if (!part.vertices.empty()) {
        auto vertices = buffers.createVertexBuffer(sizeof(MeshVertex), part.vertices.size(),
                                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, readable);
        vertices->writeData(0, vertices->getSizeInBytes(), part.vertices.data(), true);
        sub->vertexData->vertexBufferBinding->setBinding(0, vertices);
    }
    sub->indexData->indexStart = 0;
    sub->indexData->indexCount = part.indices.size();
    if (!part.indices.empty()) {
        // Sixteen bits suffice while each index is below the vertex count: 65535 vertices have
        // 65534 as their highest index. From 65536 vertices on, the indices are stored in 32 bits.
        const bool small = part.vertices.size() <= 0xffff;
        auto indices =
            buffers.createIndexBuffer(small ? Ogre::HardwareIndexBuffer::IT_16BIT : Ogre::HardwareIndexBuffer::IT_32BIT,
                                      part.indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, readable);
        if (small) {
            // Parts hold 32-bit indices, so the small case writes from a narrowed copy, which is
            // needed only until writeData returns.
            std::vector<std::uint16_t> narrow(part.indices.begin(), part.indices.end());
            indices->writeData(0, indices->getSizeInBytes(), narrow.data(), true);
        } else {
            indices->writeData(0, indices->getSizeInBytes(), part.indices.data(), true);
        }
        sub->indexData->indexBuffer = indices;
    }
    sub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
}

}  // namespace

// Runs when a mesh is built and again after ChangeMesh moves its vertices; with old bounds OGRE
// could cull a mesh that is in view.
void engine_detail::SetMeshBounds(Ogre::Mesh* mesh, const std::vector<MeshPart>& parts) {
    const Bounds b = BoundsOf(parts);
    // The box is passed on unpadded. For the sphere, a box from x = 1 to x = 3 with no height or
    // depth has its centre 2 from the origin and a half size of 1, so the radius is 3.
    const Ogre::AxisAlignedBox box(ToOgre(b.min), ToOgre(b.max));
    mesh->_setBounds(box, false);
    // A sphere about the mesh origin that holds the whole box.
    mesh->_setBoundingSphereRadius(box.getCenter().length() + box.getHalfSize().length());
}

// Makes one sub-mesh for each part, empty ones included, in the same order. ChangeMesh relies on
// this when it pairs part i with sub-mesh i.
Ogre::MeshPtr engine_detail::BuildOgreMesh(const std::string& name, const std::vector<MeshPart>& parts, bool readable) {
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, Ogre::RGN_DEFAULT);
    for (const MeshPart& part : parts) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        FillSubMesh(sub, part, readable);
        // A part without a material name leaves the sub-mesh with OGRE's default.
        if (!part.material.empty()) sub->setMaterialName(part.material);
    }
    SetMeshBounds(mesh.get(), parts);
    // The mesh is manual and has no loader, so this reads nothing in; it marks the finished mesh
    // as loaded, which is why buffers and bounds are set first.
    mesh->load();
    return mesh;
}

namespace {

// Reads one element of a vertex into floats (positions, normals, uvs) or bytes (colours).
void ReadElement(const Ogre::VertexElement& element, const unsigned char* vertex, float* out, int count) {
    // OGRE adds the element's offset to the start of the vertex. The floats are then copied
    // without conversion, so the caller has to rule out packed element types beforehand.
    float* source = nullptr;
    element.baseVertexPointerToElement(const_cast<unsigned char*>(vertex), &source);
    std::memcpy(out, source, sizeof(float) * static_cast<std::size_t>(count));
}

// The geometry of a loaded mesh file, as parts of our own vertex layout.
std::vector<MeshPart> ReadMeshParts(Ogre::Mesh* mesh) {
    std::vector<MeshPart> parts;
    for (Ogre::SubMesh* sub : mesh->getSubMeshes()) {
        // Parts keep their indices as separate triangles, so strips, fans and lines are passed
        // over.
        if (sub->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST) continue;
        // A sub-mesh on shared vertices gets its own copy of the whole shared set, so its indices
        // hold without renumbering. Two such sub-meshes store the vertices twice.
        Ogre::VertexData* data = sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
        if (!data) continue;
        MeshPart part;
        part.material = sub->getMaterialName();
        // Vertices start with MeshVertex's own defaults, and whatever the file lacks stays that
        // way. Colours are not among the wanted elements, so they keep their default too.
        part.vertices.resize(data->vertexCount);
        auto* declaration = data->vertexDeclaration;
        const struct {
            Ogre::VertexElementSemantic semantic;
            int count;
        } wanted[] = {{Ogre::VES_POSITION, 3}, {Ogre::VES_NORMAL, 3}, {Ogre::VES_TEXTURE_COORDINATES, 2}};
        for (const auto& w : wanted) {
            const Ogre::VertexElement* element = declaration->findElementBySemantic(w.semantic);
            if (!element) continue;
            const Ogre::VertexElementType type = element->getType();
            // Other element types, such as packed normals, are skipped because ReadElement copies
            // plain floats.
            if (type != Ogre::VET_FLOAT3 && type != Ogre::VET_FLOAT2) continue;
            auto buffer = data->vertexBufferBinding->getBuffer(element->getSource());
            // The lock ends with each turn of the loop. Position, normal and texture coordinates
            // often lie in one buffer, and OGRE refuses to lock a buffer that is still locked.
            Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            const auto* base = static_cast<const unsigned char*>(lock.pData);
            for (std::size_t i = 0; i < data->vertexCount; ++i) {
                // With vertexStart 10 and 32 bytes a vertex, vertex 2 lies (10 + 2) * 32 = 384
                // bytes in.
                const unsigned char* vertex = base + (data->vertexStart + i) * buffer->getVertexSize();
                MeshVertex& v = part.vertices[i];
                float* target = w.semantic == Ogre::VES_POSITION ? v.position
                                : w.semantic == Ogre::VES_NORMAL ? v.normal
                                                                 : v.uv;
                ReadElement(*element, vertex, target, w.count);
            }
        }
        Ogre::IndexData* indexData = sub->indexData;
        if (indexData->indexBuffer) {
            Ogre::HardwareBufferLockGuard lock(indexData->indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            // The index width decides how the locked memory is stepped through; both widths end up
            // as 32-bit indices in the part.
            const bool wide = indexData->indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
            for (std::size_t i = 0; i < indexData->indexCount; ++i) {
                const std::size_t at = indexData->indexStart + i;
                const std::uint32_t index = wide ? static_cast<const std::uint32_t*>(lock.pData)[at]
                                                 : static_cast<const std::uint16_t*>(lock.pData)[at];
                // Indices count from the first vertex copied, so they must be below the part's
                // vertex count. One that is not discards all parts, and LoadMesh reports the empty
                // result as a failure.
                if (index >= part.vertices.size()) return {};
                part.indices.push_back(index);
            }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Builds a cube centred on the origin. Corners are not shared between faces, since each face needs
// its own normal and the whole texture: 6 faces of 4 vertices and 6 indices make 24 vertices and
// 36 indices.
MeshPart CubePart(float edge) {
    const float h = edge / 2;
    // Each face: outward normal, then two in-face axes u and v (u x v = normal).
    const struct {
        Vector3f n, u, v;
    } faces[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    MeshPart part;
    for (const auto& f : faces) {
        // The index of the face's first corner: the second face starts at 4 and gets the indices
        // 4, 5, 6, 4, 6, 7.
        const auto first = static_cast<std::uint32_t>(part.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            MeshVertex v;
            // From the cube's centre, one step along the normal and one back or forth along each
            // face axis, scaled by half the edge. For an edge of 2, the first corner of the first
            // face is (-1, 1, 1).
            v.position[0] = (f.n.x + c[0] * f.u.x + c[1] * f.v.x) * h;
            v.position[1] = (f.n.y + c[0] * f.u.y + c[1] * f.v.y) * h;
            v.position[2] = (f.n.z + c[0] * f.u.z + c[1] * f.v.z) * h;
            v.normal[0] = f.n.x;
            v.normal[1] = f.n.y;
            v.normal[2] = f.n.z;
            v.uv[0] = (c[0] + 1) / 2;
            // Texture rows run downwards while the v axis runs up the face, so the value is
            // flipped: -1 gives 1 and 1 gives 0.
            v.uv[1] = (1 - c[1]) / 2;
            part.vertices.push_back(v);
        }
        // The corners go round counter-clockwise seen from outside, because u x v is the outward
        // normal. CULL_CLOCKWISE therefore keeps the outer sides; reversing the order would show
        // the cube's inside.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) part.indices.push_back(first + i);
    }
    return part;
}
}  // namespace

// ---------------------------------------------------------------- Meshes

int Engine::CreateMesh(int number) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    MeshRecord record;
    // The single empty part that AddMeshVertex and AddMeshTriangle fill through front(). The OGRE
    // mesh stays null until FinishMesh, and that null is what marks the mesh as open for
    // additions.
    record.parts.emplace_back();
    s.meshes.Insert(*n, std::move(record));
    return *n;
}

bool Engine::AddMeshVertex(int mesh, Vector3f position, float u, float v, Colour colour,
                           std::optional<Vector3f> normal) {
    auto* r = state_->meshes.Find(mesh);
    // Once the OGRE mesh exists its buffers have a fixed size, so nothing more can be added.
    if (!r || r->mesh) return false;
    MeshVertex vertex;
    vertex.position[0] = position.x;
    vertex.position[1] = position.y;
    vertex.position[2] = position.z;
    // Without a normal the vertex keeps the one MeshVertex starts with; none is worked out from
    // the triangles.
    if (normal) {
        vertex.normal[0] = normal->x;
        vertex.normal[1] = normal->y;
        vertex.normal[2] = normal->z;
    }
    vertex.colour[0] = colour.r;
    vertex.colour[1] = colour.g;
    vertex.colour[2] = colour.b;
    vertex.colour[3] = colour.a;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    r->parts.front().vertices.push_back(vertex);
    return true;
}

bool Engine::AddMeshTriangle(int mesh, int a, int b, int c) {
    auto* r = state_->meshes.Find(mesh);
    if (!r || r->mesh) return false;
    MeshPart& part = r->parts.front();
    // Vertices have to be added before the triangles that use them. All three indices are checked
    // before the first is stored, so a refused triangle leaves the list in whole threes. With 4
    // vertices, 0 to 3 pass and 4 does not.
    const auto count = static_cast<long long>(part.vertices.size());
    for (int i : {a, b, c})
        if (i < 0 || i >= count) return false;
    for (int i : {a, b, c}) part.indices.push_back(static_cast<std::uint32_t>(i));
    return true;
}

bool Engine::FinishMesh(int mesh) {
    auto* r = state_->meshes.Find(mesh);
    // Refuses an unknown mesh, one already finished and one without triangles.
    if (!r || r->mesh || r->parts.front().indices.empty()) return false;
    try {
        r->parts.front().material = "BaseWhite";
        // The buffers are made readable because BuildMeshShadowVolume may later have OGRE read
        // them for the edge list. If building throws, the mesh pointer is not assigned and the
        // mesh still counts as unfinished.
        r->mesh = BuildOgreMesh(state_->UniqueName("mesh", mesh), r->parts, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::BuildMeshShadowVolume(int mesh) {
    auto* r = state_->meshes.Find(mesh);
    if (!r || !r->mesh) return false;
    try {
        // OGRE does nothing here when the edge list is already built, so a repeated call still
        // returns true.
        r->mesh->buildEdgeList();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int Engine::CreateCubeMesh(int number, float edge) {
    State& s = *state_;
    // An edge of 0 would collapse the cube to a point, and a negative one would put each face on
    // the side opposite its normal.
    if (!s.scene || edge <= 0) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        MeshRecord record;
        record.parts.push_back(CubePart(edge));
        record.parts.front().material = "BaseWhite";
        record.mesh = BuildOgreMesh(s.UniqueName("mesh", *n), record.parts, true);
        s.meshes.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

int Engine::LoadMesh(int number, const std::string& fileName) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName)) return kFailedNumber;
        // The last two arguments ask for readable copies of the vertex and index buffers, which
        // ReadMeshParts needs since the buffers themselves are write-only.
        Ogre::MeshPtr file = Ogre::MeshManager::getSingleton().load(
            fileName, Ogre::RGN_DEFAULT, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
            Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true, true);
        MeshRecord record;
        record.parts = ReadMeshParts(file.get());
        // The parts hold their own copy of the geometry by now, so the file's mesh is dropped from
        // the manager, also when the next check fails. Loading the same name again reads the file
        // anew.
        Ogre::MeshManager::getSingleton().remove(file);
        // Empty when the file has no usable triangle list or an index pointed past its vertices.
        if (record.parts.empty()) return kFailedNumber;
        // Kept in our own layout, so that copies, picking and in-place changes
        // treat loaded and built meshes alike.
        record.mesh = BuildOgreMesh(s.UniqueName("mesh", *n), record.parts, true);
        s.meshes.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::MeshExists(int mesh) const { return state_->meshes.Contains(mesh); }

namespace {

// Writes vertices into a mesh's existing buffers, whatever layout they have
// now: stencil shadows move positions into a buffer of their own that holds
// each position twice.
void RewriteVertices(Ogre::VertexData* data, const std::vector<MeshVertex>& vertices) {
    // Also keeps the division by the vertex count below from dividing by zero.
    if (vertices.empty()) return;
    for (const auto& [source, buffer] : data->vertexBufferBinding->getBindings()) {
        // A normal lock keeps the old contents, which matters because elements that do not match
        // are left unwritten.
        Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_NORMAL);
        auto* base = static_cast<unsigned char*>(lock.pData);
        // How often the buffer repeats the vertices: 100 vertices in a buffer of 200 make 2
        // copies, and an ordinary buffer makes 1. Writing only the first would leave the extruded
        // half of a shadow volume at the old positions.
        const std::size_t copies = buffer->getNumVertices() / vertices.size();
        for (const Ogre::VertexElement& element : data->vertexDeclaration->findElementsBySource(source)) {
            for (std::size_t copy = 0; copy < copies; ++copy) {
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    const MeshVertex& v = vertices[i];
                    const void* from = nullptr;
                    std::size_t size = 0;
                    switch (element.getSemantic()) {
                        case Ogre::VES_POSITION: from = v.position, size = sizeof v.position; break;
                        case Ogre::VES_NORMAL: from = v.normal, size = sizeof v.normal; break;
                        case Ogre::VES_DIFFUSE: from = v.colour, size = sizeof v.colour; break;
                        case Ogre::VES_TEXTURE_COORDINATES: from = v.uv, size = sizeof v.uv; break;
                        default: break;
                    }
                    // An element the switch does not know, or one whose size differs from the
                    // MeshVertex field, keeps its bytes; copying regardless could overwrite the
                    // element next to it.
                    if (!from || size != element.getSize()) continue;
                    // Copies follow one another whole: with 100 vertices, the second copy of
                    // vertex 5 is in slot 105.
                    std::memcpy(base + (copy * vertices.size() + i) * buffer->getVertexSize() + element.getOffset(),
                                from, size);
                }
            }
        }
    }
}

// The parts are changed first and the hardware buffers rewritten from them, so both hold the same
// geometry and successive changes add up. The callers pass on the result of Find unchecked; a null
// record or an unfinished mesh gives false.
bool ChangeMesh(MeshRecord* r, const Placement& placement) {
    if (!r || !r->mesh) return false;
    try {
        for (std::size_t i = 0; i < r->parts.size(); ++i) {
            PlaceInPlace(r->parts[i], placement);
            // The rewrite fills the existing buffers, so the number of vertices must not change
            // here. Indices stay as they are.
            RewriteVertices(r->mesh->getSubMesh(static_cast<unsigned short>(i))->vertexData, r->parts[i].vertices);
        }
        SetMeshBounds(r->mesh.get(), r->parts);
        // An edge list holds data worked out from the old positions. It is freed first because
        // buildEdgeList leaves an existing list alone; meshes without one are not given one.
        if (r->mesh->isEdgeListBuilt()) {
            r->mesh->freeEdgeList();
            r->mesh->buildEdgeList();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool Engine::OffsetMesh(int mesh, Vector3f offset) {
    // Only the position is filled in; the other fields keep Placement's defaults. ScaleMesh and
    // RotateMesh set their one field in the same way.
    Placement placement;
    placement.position = offset;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

bool Engine::ScaleMesh(int mesh, Vector3f scale) {
    Placement placement;
    placement.scale = scale;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

bool Engine::RotateMesh(int mesh, Vector3f degrees) {
    Placement placement;
    placement.rotationDegrees = degrees;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

Handle Engine::MeshHandle(int mesh) const { return MeshExists(mesh) ? MakeHandle(Kind::Mesh, mesh) : 0; }

}  // namespace voxmire::render
