// The engine adapter: start and shutdown, the screen, lighting, sky and fog.

#include "render/engine_state.h"
#include "platform/path_text.h"

#include <algorithm>
#include <cstring>

#include "platform/system_paths.h"

namespace voxmire::render {

using namespace engine_detail;

namespace {

// A plugin by its bare name when no plugin folder is configured: the system
// then finds it beside the program, whatever characters the program's folder has.
std::string PluginFile(const char* name) {
    const std::string folder = VOXMIRE_OGRE_PLUGIN_DIR;
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

// OGRE's media: a relative folder lies beside the program.
std::string MediaFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::path(VOXMIRE_OGRE_MEDIA_DIR) / name;
    return platform::PathUtf8(folder.is_absolute() ? folder : platform::ProgramFolder() / folder);
}

}  // namespace

Engine::Engine() : state_(std::make_unique<State>()) {}

Engine::~Engine() { Shutdown(); }

// ---------------------------------------------------------------- Screen

bool Engine::Start() {
    if (state_->root) return true;
    state_->start_problem.clear();
    try {
        // A log that writes no file and prints nothing: the program keeps no log.
        state_->log_manager = std::make_unique<Ogre::LogManager>();
        state_->log_manager->createLog("", true, false, true);
        state_->root = std::make_unique<Ogre::Root>("", "", "");
        state_->root->loadPlugin(PluginFile("RenderSystem_GL"));
        state_->root->loadPlugin(PluginFile("Codec_STBI"));
        const auto& renderers = state_->root->getAvailableRenderers();
        if (renderers.empty()) throw std::runtime_error("no render system");
        state_->root->setRenderSystem(renderers.front());
        state_->root->initialise(false);
        // Stencil shadows extrude their volumes with OGRE's shadow programs.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
            MediaFolder("ShadowVolume"), "FileSystem", Ogre::RGN_INTERNAL);
        return true;
    } catch (const std::exception& error) {
        // Torn down only once the exception is gone: it may come from a plugin
        // that the teardown unloads.
        state_->start_problem = error.what();
    }
    Shutdown();
    return false;
}

bool Engine::Started() const { return state_->root != nullptr; }

std::string Engine::StartProblem() const { return state_->start_problem; }

bool Engine::AddResourceFolder(const std::filesystem::path& folder) {
    if (!state_->root) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
    try {
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(platform::PathUtf8(folder), "FileSystem",
                                                                       Ogre::RGN_DEFAULT);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Engine::SetAntiAliasing(int samples) { state_->antialiasing = std::max(0, samples); }

bool Engine::OpenScreen(std::uintptr_t nativeParentWindow, int width, int height) {
    if (!state_->root || state_->window || width <= 0 || height <= 0) return false;
    try {
        Ogre::NameValuePairList params;
        params["FSAA"] = std::to_string(state_->antialiasing);
        params["vsync"] = "false";
        // A child window of its own inside the given one: it gets the visual
        // GL needs, whatever visual the parent was made with.
        if (nativeParentWindow != 0) params["parentWindowHandle"] = std::to_string(nativeParentWindow);
        state_->embedded = nativeParentWindow != 0;
        state_->window = state_->root->createRenderWindow("Voxmire", static_cast<unsigned>(width),
                                                          static_cast<unsigned>(height), false, &params);
        state_->scene = state_->root->createSceneManager();
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
        return true;
    } catch (const std::exception&) {
        if (state_->window) state_->root->destroyRenderTarget(state_->window);
        state_->window = nullptr;
        return false;
    }
}

void Engine::ResizeScreen(int width, int height) {
    // A window of its own is sized by the window system, not by the program.
    if (!state_->window || !state_->embedded || width <= 0 || height <= 0) return;
    // An embedded window follows the size it is given; OGRE resizes its child window.
    state_->window->resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    // GL picks up a new drawable size at a buffer swap; without one the next
    // draw still went to buffers of the old size.
    state_->window->swapBuffers();
    for (auto& [number, record] : state_->cameras.All()) {
        record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                      std::max(1, record.viewport->getActualHeight()));
    }
}

int Engine::ScreenWidth() const { return state_->window ? static_cast<int>(state_->window->getWidth()) : 0; }
int Engine::ScreenHeight() const { return state_->window ? static_cast<int>(state_->window->getHeight()) : 0; }

platform::Rgba8Image Engine::GrabScreen() { return GrabScreen(0, 0, ScreenWidth(), ScreenHeight()); }

platform::Rgba8Image Engine::GrabScreen(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    platform::Rgba8Image picture(width, height);
    if (!state_->window || state_->window->getNumViewports() == 0) return picture;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, ScreenWidth()));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, ScreenHeight()));
    if (left >= right || top >= bottom) return picture;
    platform::Rgba8Image inside(right - left, bottom - top);
    Ogre::PixelBox box(static_cast<Ogre::uint32>(inside.width), static_cast<Ogre::uint32>(inside.height), 1,
                       Ogre::PF_BYTE_RGBA, inside.pixels.data());
    try {
        // The back buffer is undefined after a swap on many drivers, so the
        // scene is drawn into it once more and read before any swap.
        for (auto& [number, overlay] : state_->overlays.All()) state_->PlaceOverlay(overlay);
        state_->window->update(false);
        state_->window->copyContentsToMemory(Ogre::Box(left, top, right, bottom), box, Ogre::RenderTarget::FB_BACK);
    } catch (const std::exception&) {
        return picture;
    }
    for (int row = 0; row < inside.height; ++row) {
        std::uint8_t* target = picture.at(left - x, top - y + row);
        std::memcpy(target, inside.at(0, row), static_cast<std::size_t>(inside.width) * 4);
        // The screen has no transparency of its own.
        for (int i = 0; i < inside.width; ++i) target[i * 4 + 3] = 255;
    }
    return picture;
}

void Engine::Shutdown() {
    State& s = *state_;
    if (!s.root) return;
    // Scene objects and the resources they use go before the scene manager,
    // and everything before Root, so nothing outlives the render system.
    if (s.scene) {
        for (auto& [number, record] : s.static_geometries.All()) s.FreeStaticGeometry(record);
        for (auto& [number, record] : s.chunk_meshes.All()) s.FreeChunkMesh(record);
    }
    std::vector<int> overlays;
    for (auto& [number, record] : s.overlays.All()) overlays.push_back(number);
    for (int number : overlays) HideOverlayImage(number);
    s.static_geometries.Clear();
    s.chunk_meshes.Clear();
    s.entities.Clear();
    s.nodes.Clear();
    s.lights.Clear();
    s.cameras.Clear();
    s.meshes.Clear();
    s.materials.Clear();
    s.textures.Clear();
    s.sky_material.reset();
    s.chunk_mesh_colours.reset();
    s.sun = nullptr;
    s.sun_node = nullptr;
    if (s.scene) s.root->destroySceneManager(s.scene);
    s.scene = nullptr;
    s.draw_gaps.reset();  // it listened to the scene just destroyed
    s.window = nullptr;
    s.shadows = ShadowType::None;
    s.max_anisotropy = 0;
    s.embedded = false;
    s.next_viewport_z_order = 0;
    if (s.drawing_overlap) s.root->removeFrameListener(s.drawing_overlap.get());
    s.drawing_overlap.reset();
    s.root.reset();
    s.log_manager.reset();
}

// ---------------------------------------------------------------- Lighting

void Engine::SetAmbientLight(Colour colour) {
    if (state_->scene) state_->scene->setAmbientLight(ToOgre(colour));
}

void Engine::SetSun(Vector3f position, Colour colour) {
    State& s = *state_;
    if (!s.scene) return;
    if (!s.sun) {
        s.sun = s.scene->createLight();
        s.sun->setType(Ogre::Light::LT_DIRECTIONAL);
        s.sun_node = s.scene->getRootSceneNode()->createChildSceneNode();
        s.sun_node->attachObject(s.sun);
    }
    s.sun->setDiffuseColour(ToOgre(colour));
    s.sun->setSpecularColour(Ogre::ColourValue::Black);
    const Ogre::Vector3 towardsOrigin = -ToOgre(position);
    if (!towardsOrigin.isZeroLength()) s.sun_node->setDirection(towardsOrigin, Ogre::Node::TS_WORLD);
}

void Engine::SetShadowType(ShadowType type) {
    State& s = *state_;
    if (!s.scene) return;
    switch (type) {
        case ShadowType::Stencil: s.scene->setShadowTechnique(Ogre::SHADOWTYPE_STENCIL_MODULATIVE); break;
        case ShadowType::Texture: s.scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_MODULATIVE); break;
        default:
            type = ShadowType::None;
            s.scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
            break;
    }
    s.shadows = type;
}

void Engine::SetShadows(ShadowType type, float distance, Colour colour, int textureSize) {
    State& s = *state_;
    SetShadowType(type);
    if (!s.scene || s.shadows == ShadowType::None) return;
    s.scene->setShadowFarDistance(distance);
    s.scene->setShadowColour(ToOgre(colour));
    if (s.shadows == ShadowType::Texture && textureSize > 0)
        s.scene->setShadowTextureSize(static_cast<unsigned short>(std::min(textureSize, 8192)));
}

ShadowType Engine::Shadows() const { return state_->shadows; }

int Engine::CreatePointLight(int number, Colour colour, Vector3f position) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.lights.NumberFor(number);
    if (!n) return kFailedNumber;
    LightRecord record;
    record.light = s.scene->createLight();
    record.light->setType(Ogre::Light::LT_POINT);
    record.light->setDiffuseColour(ToOgre(colour));
    record.light->setSpecularColour(Ogre::ColourValue::Black);
    // The sun alone casts shadows; a shadow pass per point light would double the cost.
    record.light->setCastShadows(false);
    record.node = s.scene->getRootSceneNode()->createChildSceneNode(ToOgre(position));
    record.node->attachObject(record.light);
    s.lights.Insert(*n, record);
    return *n;
}

bool Engine::PointLightExists(int light) const { return state_->lights.Contains(light); }

void Engine::MovePointLight(int light, Vector3f position) {
    if (auto* r = state_->lights.Find(light)) r->node->setPosition(ToOgre(position));
}

void Engine::SetPointLightDiffuse(int light, Colour colour) {
    if (auto* r = state_->lights.Find(light)) r->light->setDiffuseColour(ToOgre(colour));
}

bool Engine::SetSkyDome(const std::string& imageName, float curvature) {
    State& s = *state_;
    if (!s.scene) return false;
    try {
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(imageName)) return false;
        Ogre::TextureManager::getSingleton().load(imageName, Ogre::RGN_DEFAULT);
        if (!s.sky_material) {
            s.sky_material = Ogre::MaterialManager::getSingleton().create(s.UniqueName("sky", 0), Ogre::RGN_DEFAULT);
        }
        Ogre::Pass* pass = s.sky_material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthWriteEnabled(false);
        pass->setFog(true, Ogre::FOG_NONE);
        pass->removeAllTextureUnitStates();
        pass->createTextureUnitState(imageName);
        s.sky_material->load();
        // Drawn after the opaque world and depth-tested, the dome shades only the
        // pixels nothing opaque covers; at its distance it lies behind every chunk.
        // See-through objects follow it (engine_frame.cpp).
        constexpr Ogre::Real kTiling = 8;  // OGRE's default
        constexpr Ogre::Real kDistance = 4000;
        s.scene->setSkyDome(true, s.sky_material->getName(), curvature, kTiling, kDistance, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Engine::SetFog(Colour colour, float intensity, float start, float end) {
    if (state_->scene) state_->scene->setFog(Ogre::FOG_LINEAR, ToOgre(colour), intensity, start, end);
}

void Engine::SetAnisotropicFiltering(int maxAnisotropy) {
    State& s = *state_;
    if (!s.root || maxAnisotropy <= 0) return;
    s.max_anisotropy = maxAnisotropy;
    auto& materials = Ogre::MaterialManager::getSingleton();
    materials.setDefaultTextureFiltering(Ogre::TFO_ANISOTROPIC);
    materials.setDefaultAnisotropy(static_cast<unsigned>(maxAnisotropy));
    for (auto& [number, record] : s.materials.All()) s.ApplyFiltering(record.material.get());
}

}  // namespace voxmire::render
