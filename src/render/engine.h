#pragma once
// The 3D engine behind the view. Every scene object is addressed by a number
// (see numbered_objects.h): the program chooses it, or passes -1 to get a fresh
// one back; 0 means nothing was created. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/image.h"

namespace voxmire::render {

struct Vector3f {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Screen ---
    // Loads the GL render system and the image codec; false when the engine
    // cannot run here.
    bool Start();
    bool Started() const;
    // Registers a folder whose textures, meshes and images are then found by
    // bare file name. False when the folder is missing or unusable.
    bool AddResourceFolder(const std::filesystem::path& folder);
    // Opens the render window inside the native window nativeParentWindow (on
    // X11 the window id), covering w x h pixels; 0 opens a window of its own.
    bool OpenScreen(std::uintptr_t nativeParentWindow, int width, int height);
    void ResizeScreen(int width, int height);
    int ScreenWidth() const;
    int ScreenHeight() const;
    // Renders all cameras and the overlay images and presents the frame.
    void RenderFrame();
    // The rectangle of the last presented frame; pixels outside the screen
    // stay transparent black. An empty picture for a rectangle without area.
    platform::Rgba8Image GrabScreen(int x, int y, int width, int height);
    platform::Rgba8Image GrabScreen();
    // Releases every engine object; safe to call twice.
    void Shutdown();

    // --- Camera ---
    // A camera over a part of the screen, given in percent of its size.
    int CreateCamera(int number, float leftPercent = 0, float topPercent = 0, float widthPercent = 100,
                     float heightPercent = 100);
    bool CameraExists(int number) const;
    void SetCameraBackground(int number, Colour colour);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace voxmire::render
