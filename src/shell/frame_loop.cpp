#include "shell/frame_loop.h"

#include "platform/image_io.h"

#include <chrono>
#include <cstdio>

namespace voxmire::shell {

namespace {

// Plays the script's actions of one pass into the input table, the dialog
// answers and the program's own events, as a person would cause them.
class ScriptPlayer {
public:
    explicit ScriptPlayer(const std::vector<ScriptAction>& actions) : actions_(actions) {}

    // Returns the menu items picked in this pass and whether the script asked to quit.
    void Play(std::int64_t frame, Services& services, std::vector<int>& menuItems, bool& quit,
              std::vector<std::filesystem::path>& screenshots) {
        for (int code : tapped_) services.input.keyHeld[code] = false;
        tapped_.clear();
        for (; next_ < actions_.size() && actions_[next_].frame <= frame; ++next_) {
            const ScriptAction& a = actions_[next_];
            auto& in = services.input;
            switch (a.kind) {
                case ScriptAction::Kind::KeyDown: in.keyHeld[a.key] = true; break;
                case ScriptAction::Kind::KeyUp: in.keyHeld[a.key] = false; break;
                case ScriptAction::Kind::KeyTap:
                    in.keyHeld[a.key] = true;
                    tapped_.push_back(a.key);
                    break;
                case ScriptAction::Kind::MouseMove:
                    in.motionX += a.x;
                    in.motionY += a.y;
                    break;
                case ScriptAction::Kind::MousePointer:
                    in.pointerX = a.x;
                    in.pointerY = a.y;
                    break;
                case ScriptAction::Kind::MouseDown: in.buttonHeld[a.key] = true; break;
                case ScriptAction::Kind::MouseUp: in.buttonHeld[a.key] = false; break;
                case ScriptAction::Kind::Wheel: in.wheel += a.x; break;
                case ScriptAction::Kind::Menu: menuItems.push_back(a.key); break;
                case ScriptAction::Kind::Answer: services.dialogs.QueueAnswer(a.text); break;
                case ScriptAction::Kind::Screenshot: screenshots.emplace_back(a.text); break;
                case ScriptAction::Kind::Quit: quit = true; break;
            }
        }
    }

private:
    const std::vector<ScriptAction>& actions_;
    std::size_t next_ = 0;
    std::vector<int> tapped_;
};

bool WriteScreenshot(render::Engine& engine, const std::filesystem::path& file) {
    if (platform::SavePng(engine.GrabScreen(), file)) return true;
    std::fprintf(stderr, "voxmire: cannot write the screenshot %s\n", file.string().c_str());
    return false;
}

// Menu commands join here as they are built; an item without one is reported.
void HandleMenuCommand(int item) { std::fprintf(stderr, "voxmire: menu item %d has no command\n", item); }

void RequestQuit(AppState& app) {
    std::lock_guard lock(app.chunkIds.lock);
    app.QuitRequested = 1;
}

}  // namespace

FrameLoopResult RunFrameLoop(AppState& app, Services& services, const RunOptions& options,
                             const std::vector<ScriptAction>& script) {
    FrameLoopResult result;
    ScriptPlayer player(script);
    std::vector<int> scriptedMenuItems;
    std::vector<std::filesystem::path> screenshots;
    auto last = std::chrono::steady_clock::now();

    while (app.QuitRequested == 0) {
        bool scriptQuit = false;
        scriptedMenuItems.clear();
        screenshots.clear();
        player.Play(result.frames, services, scriptedMenuItems, scriptQuit, screenshots);

        if (auto event = services.window.TakeEvent()) {
            switch (event->kind) {
                case platform::WindowEvent::Kind::Close: RequestQuit(app); break;
                case platform::WindowEvent::Kind::Resize:
                    services.engine.ResizeScreen(services.window.viewWidth(), services.window.viewHeight());
                    break;
                case platform::WindowEvent::Kind::Menu: HandleMenuCommand(event->menuItem); break;
            }
        }
        for (int item : scriptedMenuItems) HandleMenuCommand(item);

        services.input.discardMotion();
        services.engine.RenderFrame();

        for (const auto& file : screenshots)
            if (!WriteScreenshot(services.engine, file)) result.screenshotFailed = true;

        const auto now = std::chrono::steady_clock::now();
        if (result.frames == 0) result.firstFramePresented = now;
        result.stats.frameMilliseconds.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++result.frames;

        if (scriptQuit || (options.frames && result.frames >= *options.frames)) RequestQuit(app);
    }
    if (options.screenshot && !WriteScreenshot(services.engine, *options.screenshot)) result.screenshotFailed = true;
    return result;
}

}  // namespace voxmire::shell
