#pragma once
// Unattended runs: the command-line options, the script of timed user actions
// that the frame loop plays as if a person did them, and the statistics file
// written at exit.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dialogs.h"

namespace voxmire::shell {

struct RunOptions {
    std::optional<std::int64_t> frames;               // quit after this many frame passes
    std::optional<std::filesystem::path> screenshot;  // grab the 3D screen here before quitting
    std::optional<std::filesystem::path> script;
    std::optional<std::filesystem::path> stats;
    std::optional<std::filesystem::path> world;  // a world folder to open instead of the last one
    // An unattended run counts one 1/60 s step a pass, as its clock too, unless it runs on the real
    // clock as a person's run does.
    bool realTime = false;
    bool help = false;
    // Benchmark runs: the loaders claim positions and publish empty results without reading the
    // world and nothing is built (the streaming's pacing alone); frames are not drawn; the run
    // ends a little after every position of the view distance has been built.
    bool pacingOnly = false;
    bool noDrawing = false;
    bool untilFilled = false;
    // Every cave's faces meshed, also those the camera cannot see into (for comparing pictures).
    bool noCulling = false;

    // No dialog may wait for a person.
    bool unattended() const { return frames || screenshot || script || untilFilled; }
};

struct OptionsResult {
    RunOptions options;
    std::string error;  // non-empty when the command line is wrong
};

OptionsResult ParseRunOptions(const std::vector<std::string>& args);
std::string RunOptionsHelp();

// One scripted action, applied at the start of frame pass `frame` (counted from 0).
struct ScriptAction {
    enum class Kind {
        KeyDown,
        KeyUp,
        KeyTap,        // scan code in `key`; a tap releases at the next pass
        MouseMove,     // relative motion x, y
        MousePointer,  // pointer position x, y inside the 3D view
        MouseDown,
        MouseUp,     // button in `key`: 1 primary, 2 secondary, 3 middle
        Wheel,       // steps in x
        Menu,        // item number in `key`
        Answer,      // queued for the next dialogs: `text`
        Screenshot,  // file in `text`
        Mark,        // records the camera position and the time under the name in `text`
        // On the map window, in whole blocks: a click at (x, y), a drag from (x, y)
        // to (x2, y2), a right click at (x, y); its drawing or its built picture to the file in `text`.
        MapClick,
        MapDrag,
        MapRemove,
        MapScreenshot,
        MapPicture,
        Quit,
    };
    std::int64_t frame = 0;
    Kind kind = Kind::Quit;
    int key = 0;
    int x = 0;
    int y = 0;
    int x2 = 0;
    int y2 = 0;
    std::string text;
};

struct ScriptResult {
    std::vector<ScriptAction> actions;  // in frame order, file order within a frame
    std::string error;                  // "line N: what is wrong"
};

// Lines "FRAME ACTION ARGS..."; blank lines and lines starting with "#" are skipped.
ScriptResult ParseScript(std::string_view text);

// Frame-time statistics for the --stats file.
struct FrameStats {
    std::vector<double> frameMilliseconds;
    double median() const;
    double percentile99() const;
};

// Extra named values later subsystems add to the statistics file: a number,
// or a text when `text` is set.
struct StatsEntry {
    StatsEntry(std::string entryName, double number) : name(std::move(entryName)), value(number) {}
    StatsEntry(std::string entryName, std::string words) : name(std::move(entryName)), text(std::move(words)) {}
    std::string name;
    double value = 0;
    std::optional<std::string> text;
};

// One "voxmire: script: ..." line for each scripted answer that no dialog took,
// written at the end of the run so that a script that went wrong says where.
std::string UnusedAnswersReport(const platform::DialogService& dialogs);

std::string StatsJson(std::int64_t frames, const FrameStats& stats, const std::vector<StatsEntry>& extra);

}  // namespace voxmire::shell
