#pragma once
// The program's entry and exit sequences.

#include "shell/app_state.h"

#include <optional>

namespace voxmire::shell {

// Number of the progress window's controls.
inline constexpr int kProgressBarMain = 100;
inline constexpr int kProgressBarSecond = 101;
inline constexpr int kProgressText = 102;

// SaveDir + LastWorld + "/", exactly as built from the two preferences.
std::filesystem::path CurrentWorldFolder(const Preferences& prefs);

// Runs the start-up steps in order. Returns the exit code when start-up ended
// the program (after its message), nothing when the frame loop may run.
std::optional<int> RunStartup(AppState& app, Services& services,
                              const std::optional<std::filesystem::path>& worldFolder = std::nullopt);

// Saves the preferences; when the file cannot be opened shows the message and
// returns false: the program must end at once (a later call shows nothing and
// returns false again). A write-out that failed is reported too, and the run
// then ends with exit code 1; the program goes on.
bool SavePreferencesOrReport(AppState& app, Services& services);

// Reads the current world's metadata into the chunk-id map and the camera
// start; prints a line for what it had to skip. Returns the worth-loading flag.
double ReadCurrentWorldMetadata(AppState& app);

// Signals the worker threads to stop and saves the preferences first; also
// used by the commands that restart the workers. False when the preferences
// could not be saved (the message was shown; the program must end).
bool StopLoaderThreads(AppState& app, Services& services);

// The exit sequence after the frame loop; returns the process exit code.
int RunShutdown(AppState& app, Services& services);

// Creates the progress window over the main window (hidden until shown).
std::unique_ptr<platform::ToolWindow> ShowProgressWindow(platform::MainWindow& window);

}  // namespace voxmire::shell
