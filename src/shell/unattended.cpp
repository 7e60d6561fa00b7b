/*
 * Handles the text going into and coming out of unattended runs: command-line options and timed
 * scripts are parsed into plain structures, and frame times and leftover answers are turned into
 * reports. Both parsers stop at the first mistake and put a message in the result's error field
 * instead of throwing, so a caller must look at that field before using the rest. Nothing here
 * plays an action or writes a file. The functions share no state and work only on what they are
 * given.
 */
#include "shell/unattended.h"

#include "platform/input.h"
#include "platform/path_text.h"
#include "platform/utf8_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace voxmire::shell {

namespace {

// Accepts a number only when it fills the whole text: "-5" passes, while "", "+5", "12x" and a
// value too large for 64 bits give nothing.
std::optional<std::int64_t> ParseInteger(std::string_view s) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Splits at any white space, which includes the carriage return of a Windows line end, so that
// never sticks to the last word.
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The rest of the line after the first `count` words, trimmed: file names may hold spaces.
std::string RestAfterWords(std::string_view line, int count) {
    // Each round moves pos to the start of a word and then to the blank after it. For "120
    // screenshot my shot.png" and a count of 2, pos ends at 14, behind "screenshot", and the
    // result is "my shot.png". A line that ends with the last counted word has no rest and gives
    // an empty text.
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string_view::npos) return {};
    }
    const auto start = line.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos) return {};
    const auto end = line.find_last_not_of(" \t\r");
    return std::string(line.substr(start, end - start + 1));
}

// Names are matched exactly, in lower case; anything else gives no number, which ParseScript
// reports as an error.
std::optional<int> ButtonNumber(std::string_view name) {
    if (name == "primary" || name == "left" || name == "1") return 1;
    if (name == "secondary" || name == "right" || name == "2") return 2;
    if (name == "middle" || name == "3") return 3;
    return std::nullopt;
}

}  // namespace

// On an error the options read so far stay in the result beside the message. An option given twice
// keeps its last value, and --help does not end the parsing, so a mistake after it is still
// reported.
OptionsResult ParseRunOptions(const std::vector<std::string>& args) {
    OptionsResult result;
    auto& o = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like: in "--world --stats" the folder is named
        // "--stats". Advancing i here keeps the loop from reading the value again as an option.
        // The reference a still names the option afterwards, so later messages can use it.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                result.error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--frames") {
            auto v = value();
            if (!v) return result;
            auto n = ParseInteger(*v);
            if (!n || *n < 1) {
                result.error = "--frames needs a whole number of at least 1, not \"" + *v + "\"";
                return result;
            }
            o.frames = *n;
        } else if (a == "--real-time") {
            o.realTime = true;
        } else if (a == "--pacing-only") {
            o.pacingOnly = true;
        } else if (a == "--no-drawing") {
            o.noDrawing = true;
        } else if (a == "--no-culling") {
            o.noCulling = true;
        } else if (a == "--until-filled") {
            o.untilFilled = true;
        } else if (a == "--screenshot" || a == "--script" || a == "--stats" || a == "--world") {
            // These four differ only in the field they fill. The chained conditional below yields
            // the field itself, which is why it can stand on the left of the assignment.
            auto v = value();
            if (!v) return result;
            if (v->empty()) {
                result.error = a + (a == "--world" ? " needs a folder name" : " needs a file name");
                return result;
            }
            (a == "--screenshot" ? o.screenshot
             : a == "--script"   ? o.script
             : a == "--stats"    ? o.stats
                                 : o.world) = platform::Utf8Path(*v);
        } else {
            result.error = "unknown option \"" + a + "\" (see --help)";
            return result;
        }
    }
    return result;
}

// This text is not derived from the parsers, so a new option in ParseRunOptions or a new action in
// ParseScript needs its own line here.
std::string RunOptionsHelp() {
    return "Usage: voxmire [options]\n"
           "Views and edits cyubeVR worlds. Run it from its own folder.\n"
           "  --world FOLDER     open this world folder (its parent becomes the worlds folder)\n"
           "\n"
           "Options for unattended runs (no dialog waits for a person: each is answered\n"
           "with its default or from the script, and written to standard error):\n"
           "  --frames N         quit after N frame passes\n"
           "  --screenshot FILE  grab the 3D screen to a PNG file before quitting\n"
           "  --script FILE      play timed user actions, one per line: FRAME ACTION ARGS\n"
           "                       key-down KEY | key-up KEY | key-tap KEY   (W, LSHIFT, RETURN, UP...)\n"
           "                       mouse-move DX DY | mouse-pointer X Y | wheel STEPS\n"
           "                       mouse-down BUTTON | mouse-up BUTTON       (primary, secondary, middle)\n"
           "                       menu ITEM | answer ok|yes|no|cancel|close|PATH|TEXT | screenshot FILE | quit\n"
           "                       map-click X Z | map-drag X0 Z0 X1 Z1 | map-remove X Z (blocks, on the map\n"
           "                       window: they wait for its map) | map-screenshot FILE | map-picture FILE\n"
           "                       mark NAME   (the camera position and time into the statistics)\n"
           "  --real-time        run an unattended run on the clock, as a person's run\n"
           "                     (otherwise each frame pass counts as one step of 1/60 s)\n"
           "  --stats FILE       write frame statistics as JSON at exit\n"
           "\n"
           "Options for benchmark runs (unattended):\n"
           "  --until-filled     quit 60 frame passes after every position of the view\n"
           "                     distance is built (the statistics give the time it took)\n"
           "  --pacing-only      the loaders claim positions and hand over empty results\n"
           "                     without reading the world, and nothing is built: the\n"
           "                     pace the streaming's claims allow, on its own\n"
           "  --no-drawing       run the frame loop without drawing frames\n"
           "  --no-culling       mesh also the caves the camera cannot see into\n"
           "  --help             show this text\n";
}

// Reads one action per line and returns either all of them, ordered by frame, or an error and no
// actions. Blank lines and lines starting with # are skipped.
ScriptResult ParseScript(std::string_view text) {
    ScriptResult result;
    std::size_t lineStart = 0;
    int lineNumber = 0;
    while (lineStart <= text.size()) {
        auto lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // For the last line lineEnd is text.size(), so this step goes past the end and stops the
        // loop. A text ending in a newline gives one more, empty line, which is skipped like any
        // blank one.
        lineStart = lineEnd + 1;
        // Counted before anything is skipped, so the number in a message matches the line as an
        // editor shows it.
        ++lineNumber;

        const auto words = Words(line);
        // Only a # at the start of the first word makes a comment. In "10 quit # end" the extra
        // words count as arguments and the line is refused.
        if (words.empty() || words[0][0] == '#') continue;
        // Clears the actions already collected, so a script with a mistake on a late line is not
        // played in part.
        auto fail = [&](const std::string& why) {
            result.error = "line " + std::to_string(lineNumber) + ": " + why;
            result.actions.clear();
            return result;
        };
        if (words.size() < 2) return fail("expected FRAME ACTION");
        const auto frame = ParseInteger(words[0]);
        if (!frame || *frame < 0) return fail("\"" + words[0] + "\" is not a frame number");

        ScriptAction action;
        action.frame = *frame;
        const std::string& verb = words[1];
        // The count leaves out FRAME and ACTION, so two arguments mean four words. intArg does not
        // check its index, so the conditions below call needArgs first and rely on || stopping
        // there.
        auto needArgs = [&](std::size_t n) { return words.size() == 2 + n; };
        auto intArg = [&](std::size_t i) { return ParseInteger(words[2 + i]); };

        if (verb == "key-down" || verb == "key-up" || verb == "key-tap") {
            if (!needArgs(1)) return fail(verb + " needs one key name");
            const auto code = platform::ScanCodeFromName(words[2]);
            if (!code) return fail("unknown key \"" + words[2] + "\"");
            action.kind = verb == "key-down" ? ScriptAction::Kind::KeyDown
                          : verb == "key-up" ? ScriptAction::Kind::KeyUp
                                             : ScriptAction::Kind::KeyTap;
            action.key = *code;
        } else if (verb == "mouse-move" || verb == "mouse-pointer") {
            if (!needArgs(2) || !intArg(0) || !intArg(1)) return fail(verb + " needs two whole numbers");
            action.kind = verb == "mouse-move" ? ScriptAction::Kind::MouseMove : ScriptAction::Kind::MousePointer;
            action.x = static_cast<int>(*intArg(0));
            action.y = static_cast<int>(*intArg(1));
        } else if (verb == "mouse-down" || verb == "mouse-up") {
            // The button may be left out and is then the primary one. Four or more words also get
            // 1 here, which is why the next line checks the word count separately.
            const auto button = words.size() == 3 ? ButtonNumber(words[2]) : std::optional<int>(1);
            if (words.size() > 3 || !button) return fail(verb + " takes one button: primary, secondary or middle");
            action.kind = verb == "mouse-down" ? ScriptAction::Kind::MouseDown : ScriptAction::Kind::MouseUp;
            // The key field is shared: it holds a scan code for key actions, a button number here
            // and an item number for menu. The kind tells which is meant.
            action.key = *button;
        } else if (verb == "wheel") {
            if (!needArgs(1) || !intArg(0)) return fail("wheel needs a whole number of steps");
            action.kind = ScriptAction::Kind::Wheel;
            action.x = static_cast<int>(*intArg(0));
        } else if (verb == "menu") {
            if (!needArgs(1) || !intArg(0)) return fail("menu needs an item number");
            action.kind = ScriptAction::Kind::Menu;
            action.key = static_cast<int>(*intArg(0));
        } else if (verb == "mark") {
            if (!needArgs(1)) return fail("mark needs one name");
            action.kind = ScriptAction::Kind::Mark;
            action.text = words[2];
        } else if (verb == "map-click" || verb == "map-remove") {
            if (!needArgs(2) || !intArg(0) || !intArg(1)) return fail(verb + " needs two whole numbers: X Z");
            action.kind = verb == "map-click" ? ScriptAction::Kind::MapClick : ScriptAction::Kind::MapRemove;
            action.x = static_cast<int>(*intArg(0));
            // On the map actions y carries the Z coordinate, not a height.
            action.y = static_cast<int>(*intArg(1));
        } else if (verb == "map-drag") {
            if (!needArgs(4) || !intArg(0) || !intArg(1) || !intArg(2) || !intArg(3))
                return fail("map-drag needs four whole numbers: X0 Z0 X1 Z1");
            action.kind = ScriptAction::Kind::MapDrag;
            // The drag starts at x, y and ends at x2, y2, with Z in both y fields.
            action.x = static_cast<int>(*intArg(0));
            action.y = static_cast<int>(*intArg(1));
            action.x2 = static_cast<int>(*intArg(2));
            action.y2 = static_cast<int>(*intArg(3));
        } else if (verb == "map-screenshot" || verb == "map-picture") {
            // Taken from the line itself, not from words, because joining the words again would
            // lose repeated spaces inside a file name.
            action.text = RestAfterWords(line, 2);
            if (action.text.empty()) return fail(verb + " needs a file name");
            action.kind = verb == "map-screenshot" ? ScriptAction::Kind::MapScreenshot : ScriptAction::Kind::MapPicture;
        } else if (verb == "answer" || verb == "screenshot") {
            // An answer can be a path or free text, so it too keeps its inner spaces.
            action.text = RestAfterWords(line, 2);
            if (action.text.empty()) return fail(verb + " needs " + (verb == "answer" ? "an answer" : "a file name"));
            action.kind = verb == "answer" ? ScriptAction::Kind::Answer : ScriptAction::Kind::Screenshot;
        } else if (verb == "quit") {
            if (!needArgs(0)) return fail("quit takes nothing");
            action.kind = ScriptAction::Kind::Quit;
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
        result.actions.push_back(std::move(action));
    }
    // Lines may be written out of frame order. The sort must be stable so that actions of the same
    // frame keep their written order, such as a key-down followed by its key-up.
    std::stable_sort(result.actions.begin(), result.actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.frame < b.frame; });
    return result;
}

namespace {

// Takes the values as a copy because it sorts them; the caller's list keeps its order. No values
// give 0.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank: the smallest value with at least q of the values at or below it.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    // Ranks count from 1: five values and q = 0.5 give rank 3, index 2, while four values give
    // rank 2, the lower of the middle pair. The clamp keeps a rank of 0 from wrapping around when
    // 1 is taken off.
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string Number(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string EscapedByte(unsigned char u) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
    return escaped;
}

// A JSON string. A byte that is not part of well-formed UTF-8 (a folder name
// in another encoding) is written as the character of the same number, so
// that the file stays valid JSON.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const std::size_t length = platform::Utf8SequenceLength(text, i);
            out += length == 0 ? EscapedByte(u) : text.substr(i, length);
            i += length == 0 ? 1 : length;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += EscapedByte(u);
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

}  // namespace

// Sorts a fresh copy on each call, so it suits a report at the end better than a call in each
// frame.
double FrameStats::median() const { return Quantile(frameMilliseconds, 0.5); }
double FrameStats::percentile99() const { return Quantile(frameMilliseconds, 0.99); }

// Gives one line for each queued answer that no dialog took, and an empty text when there are
// none.
std::string UnusedAnswersReport(const platform::DialogService& dialogs) {
    std::string report;
    for (const platform::QueuedAnswer& unused : dialogs.unusedAnswers())
        report += "voxmire: script: the answer \"" + unused.answer + "\" queued at frame " +
                  std::to_string(unused.frame) + " was never used\n";
    return report;
}

std::string StatsJson(std::int64_t frames, const FrameStats& stats, const std::vector<StatsEntry>& extra) {
    std::string json = "{\n";
    json += "  \"frames\": " + std::to_string(frames) + ",\n";
    json += "  \"frame_ms_median\": " + Number(stats.median()) + ",\n";
    json += "  \"frame_ms_p99\": " + Number(stats.percentile99());
    // The comma comes before each entry, so the object stays valid with no extra entries at all.
    // An entry with text is written as a string, otherwise its number is used. Names are written
    // as they are, so they must not need escaping.
    for (const auto& e : extra) json += ",\n  \"" + e.name + "\": " + (e.text ? JsonText(*e.text) : Number(e.value));
    json += "\n}\n";
    return json;
}

}  // namespace voxmire::shell
