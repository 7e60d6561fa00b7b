// The engine adapter: cameras and picking.

#include "render/engine_state.h"

#include <algorithm>

namespace voxmire::render {

using namespace engine_detail;

// ---------------------------------------------------------------- Camera

int Engine::CreateCamera(int number, float leftPercent, float topPercent, float widthPercent, float heightPercent) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.cameras.NumberFor(number);
    if (!n) return kFailedNumber;
    CameraRecord record;
    record.camera = s.scene->createCamera(s.UniqueName("camera", *n));
    record.camera->setNearClipDistance(0.1f);
    // An infinite far plane, as stencil shadow volumes need.
    record.camera->setFarClipDistance(0);
    // The node hangs directly under the root, so with the root unmoved its local position is also
    // its scene position. CameraLookAt, CameraPosition and FollowNode rely on this when they
    // compare getPosition() with scene points.
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    // Keeps the vertical fixed when lookAt or setDirection turns the node, so aiming adds no roll.
    record.node->setFixedYawAxis(true);
    record.node->attachObject(record.camera);
    // Ogre wants a distinct Z order for each viewport of a window, hence the running counter; a
    // later camera draws over an earlier one where they overlap.
    record.viewport = s.window->addViewport(record.camera, s.next_viewport_z_order++, leftPercent / 100.f,
                                            topPercent / 100.f, widthPercent / 100.f, heightPercent / 100.f);
    // Taken from the pixels the viewport really covers: the left half of a 1920 x 1080 window
    // gives 960 / 1080 = 0.89.
    record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                  std::max(1, record.viewport->getActualHeight()));
    s.cameras.Insert(*n, record);
    return *n;
}

bool Engine::CameraExists(int camera) const { return state_->cameras.Contains(camera); }

void Engine::SetCameraFieldOfView(int camera, float degrees) {
    if (auto* r = state_->cameras.Find(camera); r && degrees > 0 && degrees < 180)
        r->camera->setFOVy(Ogre::Degree(degrees));
}

void Engine::SetCameraBackground(int camera, Colour colour) {
    if (auto* r = state_->cameras.Find(camera)) r->viewport->setBackgroundColour(ToOgre(colour));
}

void Engine::MoveCamera(int camera, Vector3f move, MoveMode mode) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    // The local move follows the node's orientation: after a yaw of 90 degrees, (0, 0, -2) shifts
    // the camera by -2 along scene X.
    if (mode == MoveMode::Absolute) r->node->setPosition(ToOgre(move));
    else r->node->translate(ToOgre(move), Ogre::Node::TS_LOCAL);
}

void Engine::CameraLookAt(int camera, Vector3f target) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    const Ogre::Vector3 to = ToOgre(target);
    // A target at the camera's own position gives no direction to look in, so the orientation
    // stays.
    if (to == r->node->getPosition()) return;
    r->node->lookAt(to, Ogre::Node::TS_WORLD);
}

void Engine::RotateCamera(int camera, float pitchDegrees, float yawDegrees) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    // Yaw turns about the scene's vertical and pitch about the camera's own X axis. Yawing a
    // pitched camera about its own Y axis instead would tilt the horizon.
    r->node->yaw(Ogre::Degree(yawDegrees), Ogre::Node::TS_WORLD);
    r->node->pitch(Ogre::Degree(pitchDegrees), Ogre::Node::TS_LOCAL);
}

Vector3f Engine::CameraPosition(int camera) const {
    const auto* r = state_->cameras.Find(camera);
    return r ? FromOgre(r->node->getPosition()) : Vector3f{};
}

Vector3f Engine::CameraDirection(int camera) const {
    const auto* r = state_->cameras.Find(camera);
    return r ? FromOgre(r->node->getOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z) : Vector3f{};
}

void Engine::FollowNode(int camera, int node, float angleDegrees, float height, float distance, float rotationShare,
                        float positionShare) {
    auto* c = state_->cameras.Find(camera);
    auto* n = state_->nodes.Find(node);
    if (!c || !n) return;
    const Ogre::Vector3 target = n->node->_getDerivedPosition();
    const Ogre::Radian angle = Ogre::Degree(angleDegrees);
    // With the node at (10, 0, 0), angle 90, height 2 and distance 4, the goal is (14, 2, 0).
    const Ogre::Vector3 goal =
        target + Ogre::Vector3(distance * Ogre::Math::Sin(angle), height, distance * Ogre::Math::Cos(angle));
    const Ogre::Vector3 position = c->node->getPosition();
    // Covers a share of the remaining way: 0.25 takes x from 0 to 2 when the goal is at 8. The
    // clamp prevents overshooting.
    c->node->setPosition(position + (goal - position) * std::clamp(positionShare, 0.f, 1.f));
    // Measured after the move, so the camera turns towards the node from where it now stands.
    const Ogre::Vector3 toTarget = target - c->node->getPosition();
    if (toTarget.isZeroLength()) return;
    // Must be read before setDirection, which overwrites the orientation merely to work out the
    // full turn; the blend below then replaces it, taking the shorter way round.
    const Ogre::Quaternion current = c->node->getOrientation();
    c->node->setDirection(toTarget, Ogre::Node::TS_WORLD);
    const Ogre::Quaternion facing = c->node->getOrientation();
    c->node->setOrientation(Ogre::Quaternion::Slerp(std::clamp(rotationShare, 0.f, 1.f), current, facing, true));
}

// ---------------------------------------------------------------- Picking

std::optional<PickHit> Engine::Pick(int x, int y, std::uint32_t mask, int camera) {
    State& s = *state_;
    auto* c = s.cameras.Find(camera);
    if (!c) return std::nullopt;
    const Ogre::Viewport* viewport = c->viewport;
    // Screen pixels become fractions of this camera's viewport: x = 1440 in a viewport starting at
    // 960 and 960 wide gives 0.5.
    const float sx = static_cast<float>(x - viewport->getActualLeft()) / std::max(1, viewport->getActualWidth());
    const float sy = static_cast<float>(y - viewport->getActualTop()) / std::max(1, viewport->getActualHeight());
    const Ogre::Ray ray = c->camera->getCameraToViewportRay(sx, sy);

    std::optional<PickHit> best;
    // Distance along the ray, used for all comparisons in the loop; the returned distance is
    // measured differently at the end.
    float best_ray_distance = 0;
    for (auto& [number, e] : s.entities.All()) {
        if (!(e.pick_mask & mask) || !e.entity->isVisible() || !e.entity->isInScene()) continue;
        // Bounding boxes only sort out entities the ray misses; the triangles decide.
        const auto box = ray.intersects(e.entity->getWorldBoundingBox(true));
        // A box entered beyond the best hit cannot hold a nearer triangle, so its triangles are
        // skipped.
        if (!box.first || (best && box.second > best_ray_distance)) continue;
        const auto* m = s.meshes.Find(e.mesh);
        if (!m) continue;
        const Ogre::Affine3& transform = e.node->_getFullTransform();
        for (const MeshPart& part : m->parts) {
            // Adding to i rather than subtracting from the unsigned size keeps an empty list from
            // wrapping round.
            for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3) {
                Ogre::Vector3 corner[3];
                for (int k = 0; k < 3; ++k) {
                    const float* p = part.vertices[part.indices[i + k]].position;
                    // Corners go into scene space, where the ray is, so distances compare across
                    // entities of different scale.
                    corner[k] = transform * Ogre::Vector3(p[0], p[1], p[2]);
                }
                // Both sides of a triangle count, so a hit from behind returns a normal pointing
                // away from the viewer.
                const auto hit = Ogre::Math::intersects(ray, corner[0], corner[1], corner[2], true, true);
                // On equal distances the triangle found first stays.
                if (!hit.first || hit.second < 0 || (best && hit.second >= best_ray_distance)) continue;
                Ogre::Vector3 normal = (corner[1] - corner[0]).crossProduct(corner[2] - corner[0]);
                normal.normalise();
                best = PickHit{number, hit.second, FromOgre(ray.getPoint(hit.second)), FromOgre(normal)};
                best_ray_distance = hit.second;
            }
        }
    }
    // The ray starts on the near plane; callers measure from the camera.
    if (best) best->distance = (ToOgre(best->point) - c->camera->getDerivedPosition()).length();
    return best;
}

}  // namespace voxmire::render
