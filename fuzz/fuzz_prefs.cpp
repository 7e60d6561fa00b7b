// prefs.ini: parsed, read as the start-up reads it, written and parsed again;
// a second write gives the same text, and saved values read back the same.
#include <cstddef>
#include <cstdint>

#include "shell/preferences.h"

using namespace voxmire::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrefsDocument document = ParsePrefsText(std::span<const uint8_t>(data, size));
    Preferences prefs;
    ReadStartupPreferences(document, {"/save/", "/instaload/", "/steam/"}, prefs);
    const std::vector<uint8_t> first = RenderPrefsText(document);
    if (RenderPrefsText(ParsePrefsText(first)) != first) __builtin_trap();
    WritePreferences(document, prefs);
    const std::vector<uint8_t> saved = RenderPrefsText(document);
    Preferences back;
    ReadStartupPreferences(ParsePrefsText(saved), {}, back);
    // Line breaks inside a value are written as spaces; every other value comes back as it was.
    const bool oneLine = prefs.LastWorld.find_first_of("\r\n") == std::string::npos;
    if (back.ViewDistance != prefs.ViewDistance || (oneLine && back.LastWorld != prefs.LastWorld)) __builtin_trap();
    return 0;
}
