#include "render/engine.h"

#include <Ogre.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "render/numbered_objects.h"

namespace voxmire::render {

namespace {

Ogre::ColourValue ToOgre(Colour c) { return Ogre::ColourValue(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f); }

struct CameraRecord {
    Ogre::Camera* camera = nullptr;
    Ogre::SceneNode* node = nullptr;
    Ogre::Viewport* viewport = nullptr;
};

}  // namespace

struct Engine::State {
    // Owned by the engine when Start created it; Root then uses it.
    std::unique_ptr<Ogre::LogManager> log_manager;
    std::unique_ptr<Ogre::Root> root;
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* scene = nullptr;
    int fsaa = 0;

    NumberedObjects<CameraRecord> cameras;
    int next_viewport_z_order = 0;
};

Engine::Engine() : state_(std::make_unique<State>()) {}

Engine::~Engine() { Shutdown(); }

bool Engine::Start() {
    if (state_->root) return true;
    try {
        // A log that writes no file and prints nothing: the program keeps no log.
        state_->log_manager = std::make_unique<Ogre::LogManager>();
        state_->log_manager->createLog("", true, false, true);
        state_->root = std::make_unique<Ogre::Root>("", "", "");
        state_->root->loadPlugin(std::string(VOXMIRE_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
        state_->root->loadPlugin(std::string(VOXMIRE_OGRE_PLUGIN_DIR) + "/Codec_STBI");
        const auto& renderers = state_->root->getAvailableRenderers();
        if (renderers.empty()) throw std::runtime_error("no render system");
        state_->root->setRenderSystem(renderers.front());
        state_->root->initialise(false);
        // Stencil shadows extrude their volumes with OGRE's shadow programs.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
            std::string(VOXMIRE_OGRE_MEDIA_DIR) + "/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
        return true;
    } catch (const std::exception&) {
        Shutdown();
        return false;
    }
}

bool Engine::Started() const { return state_->root != nullptr; }

bool Engine::AddResourceFolder(const std::filesystem::path& folder) {
    if (!state_->root) return false;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return false;
    try {
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder.string(), "FileSystem",
                                                                      Ogre::RGN_DEFAULT);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::OpenScreen(std::uintptr_t nativeParentWindow, int width, int height) {
    if (!state_->root || state_->window || width <= 0 || height <= 0) return false;
    try {
        Ogre::NameValuePairList params;
        params["FSAA"] = std::to_string(state_->fsaa);
        params["vsync"] = "false";
        if (nativeParentWindow != 0) params["parentWindowHandle"] = std::to_string(nativeParentWindow);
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
    if (!state_->window || width <= 0 || height <= 0) return;
    // An embedded window follows the size it is given; OGRE resizes its child window.
    state_->window->resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    for (auto& [number, record] : state_->cameras.All()) {
        record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                      std::max(1, record.viewport->getActualHeight()));
    }
}

int Engine::ScreenWidth() const { return state_->window ? static_cast<int>(state_->window->getWidth()) : 0; }
int Engine::ScreenHeight() const { return state_->window ? static_cast<int>(state_->window->getHeight()) : 0; }

void Engine::RenderFrame() {
    if (!state_->window) return;
    state_->root->renderOneFrame();
}

platform::Rgba8Image Engine::GrabScreen() { return GrabScreen(0, 0, ScreenWidth(), ScreenHeight()); }

platform::Rgba8Image Engine::GrabScreen(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    platform::Rgba8Image picture(width, height);
    if (!state_->window) return picture;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, ScreenWidth());
    const int bottom = std::min(y + height, ScreenHeight());
    if (left >= right || top >= bottom) return picture;
    platform::Rgba8Image inside(right - left, bottom - top);
    Ogre::PixelBox box(static_cast<Ogre::uint32>(inside.width), static_cast<Ogre::uint32>(inside.height), 1,
                       Ogre::PF_BYTE_RGBA, inside.pixels.data());
    try {
        // The back buffer is undefined after a swap on many drivers, so the
        // scene is drawn into it once more and read before any swap.
        state_->window->update(false);
        state_->window->copyContentsToMemory(Ogre::Box(left, top, right, bottom), box,
                                             Ogre::RenderTarget::FB_BACK);
    } catch (const std::exception&) {
        return picture;
    }
    for (int row = 0; row < inside.height; ++row) {
        std::memcpy(picture.at(left - x, top - y + row), inside.at(0, row), static_cast<std::size_t>(inside.width) * 4);
    }
    return picture;
}

void Engine::Shutdown() {
    if (!state_->root) return;
    // Scene objects first, then Root, so nothing outlives the render system.
    state_->cameras.Clear();
    if (state_->scene) state_->root->destroySceneManager(state_->scene);
    state_->scene = nullptr;
    state_->window = nullptr;
    state_->root.reset();
    state_->log_manager.reset();
}

int Engine::CreateCamera(int number, float leftPercent, float topPercent, float widthPercent,
                         float heightPercent) {
    if (!state_->scene) return kFailedNumber;
    const auto n = state_->cameras.NumberFor(number);
    if (!n) return kFailedNumber;
    const std::string name = "camera." + std::to_string(*n);
    CameraRecord record;
    record.camera = state_->scene->createCamera(name);
    record.camera->setNearClipDistance(0.1f);
    record.camera->setFarClipDistance(0);
    record.node = state_->scene->getRootSceneNode()->createChildSceneNode();
    record.node->setFixedYawAxis(true);
    record.node->attachObject(record.camera);
    record.viewport = state_->window->addViewport(record.camera, state_->next_viewport_z_order++,
                                                  leftPercent / 100.f, topPercent / 100.f, widthPercent / 100.f,
                                                  heightPercent / 100.f);
    record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                  std::max(1, record.viewport->getActualHeight()));
    state_->cameras.Insert(*n, record);
    return *n;
}

bool Engine::CameraExists(int number) const { return state_->cameras.Contains(number); }

void Engine::SetCameraBackground(int number, Colour colour) {
    if (auto* record = state_->cameras.Find(number)) record->viewport->setBackgroundColour(ToOgre(colour));
}

}  // namespace voxmire::render
