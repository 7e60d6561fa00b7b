// The engine adapter: entities, nodes and static geometry.

#include "render/engine_state.h"

#include <cmath>

namespace voxmire::render {

using namespace engine_detail;

// ---------------------------------------------------------------- Entities and nodes

int Engine::CreateEntity(int number, Handle mesh, Handle material) {
    State& s = *state_;
    auto* m = s.Resolve(s.meshes, mesh, Kind::Mesh);
    auto* mat = s.Resolve(s.materials, material, Kind::Material);
    if (!s.scene || !m || !m->mesh || !mat) return kFailedNumber;
    // The number is settled before anything is made in the scene, so a refusal leaves nothing to
    // undo.
    const auto n = s.entities.NumberFor(number);
    if (!n) return kFailedNumber;
    EntityRecord record;
    record.entity = s.scene->createEntity(m->mesh);
    record.entity->setMaterial(mat->material);
    // Each entity gets a node of its own, so moving or scaling it touches no other entity.
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    record.node->attachObject(record.entity);
    // AddStaticCopy finds the mesh's parts again through this number. The handle resolved above,
    // so it does hold one.
    record.mesh = *NumberOf(mesh, Kind::Mesh);
    s.entities.Insert(*n, record);
    return *n;
}

bool Engine::SetEntityMaterial(int entity, Handle material) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    auto* mat = s.Resolve(s.materials, material, Kind::Material);
    if (!e || !mat) return false;
    // Sets the material on every sub-entity. Static copies taken earlier keep the one they were
    // baked with.
    e->entity->setMaterial(mat->material);
    return true;
}

void Engine::SetEntityVisible(int entity, bool visible) {
    if (auto* e = state_->entities.Find(entity)) e->entity->setVisible(visible);
}

// Reports the entity's own visibility flag, not whether it is in view; an unknown number counts as
// hidden.
bool Engine::EntityVisible(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e && e->entity->getVisible();
}

void Engine::ScaleEntity(int entity, Vector3f scale) {
    if (auto* e = state_->entities.Find(entity)) e->node->setScale(ToOgre(scale));
}

Vector3f Engine::EntityScale(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e ? FromOgre(e->node->getScale()) : Vector3f{};
}

void Engine::PositionEntity(int entity, Vector3f position) {
    if (auto* e = state_->entities.Find(entity)) e->node->setPosition(ToOgre(position));
}

// The position is relative to the parent node, so it stays the same when AttachEntityToNode hangs
// the entity under a node that moves. An unknown number gives a default vector; EntityExists tells
// the two cases apart.
Vector3f Engine::EntityPosition(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e ? FromOgre(e->node->getPosition()) : Vector3f{};
}

void Engine::SetEntityPickMask(int entity, std::uint32_t mask) {
    if (auto* e = state_->entities.Find(entity)) e->pick_mask = mask;
}

bool Engine::EntityExists(int entity) const { return state_->entities.Contains(entity); }

// Static geometry built from the entity stays, since its batches have meshes of their own.
void Engine::FreeEntity(int entity) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    if (!e) return;
    s.scene->destroyEntity(e->entity);
    s.scene->destroySceneNode(e->node);
    s.entities.Erase(entity);
}

Handle Engine::EntityHandle(int entity) const { return EntityExists(entity) ? MakeHandle(Kind::Entity, entity) : 0; }

int Engine::CreateNode(int number) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.nodes.NumberFor(number);
    if (!n) return kFailedNumber;
    NodeRecord record;
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    s.nodes.Insert(*n, record);
    return *n;
}

bool Engine::NodeExists(int node) const { return state_->nodes.Contains(node); }

bool Engine::AttachEntityToNode(int entity, int node) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    auto* n = s.nodes.Find(node);
    if (!e || !n) return false;
    // An OGRE node can have only one parent, so it must leave the old one first. Its local
    // position is kept: at (1, 0, 0) under a node at (10, 0, 0), the entity ends up at x = 11 if
    // that node is neither turned nor scaled.
    if (Ogre::Node* parent = e->node->getParent()) parent->removeChild(e->node);
    n->node->addChild(e->node);
    return true;
}

void Engine::MoveNode(int node, Vector3f move, MoveMode mode) {
    auto* n = state_->nodes.Find(node);
    if (!n) return;
    // With the node at x = 5 and a move of 2, Absolute puts it at 2 and any other mode at 7.
    if (mode == MoveMode::Absolute) n->node->setPosition(ToOgre(move));
    else n->node->translate(ToOgre(move));
}

Vector3f Engine::NodePosition(int node) const {
    const auto* n = state_->nodes.Find(node);
    return n ? FromOgre(n->node->getPosition()) : Vector3f{};
}

Handle Engine::NodeHandle(int node) const { return NodeExists(node) ? MakeHandle(Kind::Node, node) : 0; }

// ---------------------------------------------------------------- Static geometry

int Engine::CreateStaticGeometry(int number, Vector3f regionSize, bool castsShadows) {
    State& s = *state_;
    // AddStaticCopy divides by the region size, so zero and negative sizes are refused here.
    if (!s.scene || regionSize.x <= 0 || regionSize.y <= 0 || regionSize.z <= 0) return kFailedNumber;
    const auto n = s.static_geometries.NumberFor(number);
    if (!n) return kFailedNumber;
    // Only a record is made now; the scene gets nothing until BuildStaticGeometry runs.
    StaticGeometryRecord record;
    record.region_size = regionSize;
    record.casts_shadows = castsShadows;
    s.static_geometries.Insert(*n, std::move(record));
    return *n;
}

bool Engine::AddStaticCopy(int geometry, int entity, Vector3f position, Vector3f scale, Vector3f rotationDegrees) {
    State& s = *state_;
    auto* g = s.static_geometries.Find(geometry);
    auto* e = s.entities.Find(entity);
    if (!g || !e) return false;
    // The entity remembers its mesh by number only, so the mesh record may be gone by now; the
    // copy is then refused.
    const auto* m = s.meshes.Find(e->mesh);
    if (!m) return false;
    // Region of the copy; a position too far out to name a region is refused.
    int cell[3];
    const float along[3] = {position.x / g->region_size.x, position.y / g->region_size.y,
                            position.z / g->region_size.z};
    for (int i = 0; i < 3; ++i) {
        // Rounding down keeps regions equally wide on both sides of zero. With a region size of
        // 16, x = 40 gives 2 and x = -1 gives -1; cutting off the fraction would put -1 into
        // region 0.
        const double c = std::floor(static_cast<double>(along[i]));
        // Written as a negated comparison so that NaN is refused too; whatever passes fits an int.
        if (!(std::abs(c) < 1e9)) return false;
        cell[i] = static_cast<int>(c);
    }
    // The key is the region plus a material name, which is filled in for each part below.
    const BatchKey region{cell[0], cell[1], cell[2], std::string()};
    const Placement placement{position, scale, rotationDegrees};
    // The copy is baked now, with the materials the entity has at this moment.
    for (std::size_t i = 0; i < m->parts.size(); ++i) {
        BatchKey key = region;
        // Part i of the mesh and sub-entity i belong together, so both must keep the same order.
        std::get<3>(key) = e->entity->getSubEntity(i)->getMaterialName();
        // The first copy with a key creates its batch and later ones append to it. A hundred
        // copies of one material in one region thus become a single drawn entity.
        AppendPlaced(m->parts[i], placement, g->pending[key]);
    }
    return true;
}

bool Engine::BuildStaticGeometry(int geometry) {
    State& s = *state_;
    auto* g = s.static_geometries.Find(geometry);
    if (!g) return false;
    try {
        // The node is made at the first build and reused by later ones, which add their batches
        // beside those already there.
        if (!g->node) g->node = s.scene->getRootSceneNode()->createChildSceneNode();
        // Shadow volumes need edge lists and readable buffers; skip that cost
        // when no stencil shadows are drawn (a shadow change rebuilds anyway).
        const bool volumes = g->casts_shadows && s.shadows == ShadowType::Stencil;
        for (auto& [key, part] : g->pending) {
            if (part.indices.empty()) continue;
            // Until now the material name was held in the key; the part needs it before the mesh
            // is built from it.
            part.material = std::get<3>(key);
            Ogre::MeshPtr mesh = BuildOgreMesh(s.UniqueName("batch", geometry), {part}, volumes);
            if (volumes) mesh->buildEdgeList();
            Ogre::Entity* batch = s.scene->createEntity(mesh);
            batch->setCastShadows(g->casts_shadows);
            g->node->attachObject(batch);
            g->batches.push_back(batch);
            g->batch_meshes.push_back(mesh);
        }
        // Once the pending copies are built they are dropped, so a later build adds only what
        // AddStaticCopy has gathered since.
        g->pending.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::StaticGeometryExists(int geometry) const { return state_->static_geometries.Contains(geometry); }

void Engine::FreeStaticGeometry(int geometry) {
    State& s = *state_;
    // The fresh number stands for all static geometries here. Each record's engine objects are
    // released before Clear drops the records that point to them.
    if (geometry == kFreshNumber) {
        for (auto& [number, record] : s.static_geometries.All()) s.FreeStaticGeometry(record);
        s.static_geometries.Clear();
        return;
    }
    auto* g = s.static_geometries.Find(geometry);
    if (!g) return;
    s.FreeStaticGeometry(*g);
    s.static_geometries.Erase(geometry);
}

}  // namespace voxmire::render
