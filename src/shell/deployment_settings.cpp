/*
 * Builds the settings in layers: compiled-in defaults, then the file's lines in order, then the
 * password variable. Parsing works on text alone, so it needs no file. A bad line or number never
 * stops it; the field concerned keeps the value it had.
 */
#include "shell/deployment_settings.h"
#include "platform/path_text.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace voxmire::shell {

namespace {

// Removing "\r" matters because the file is read in binary mode, where Windows line ends keep it.
// The result is a view into the argument's text, which must outlive it.
std::string_view Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A whole number from `lowest` to `highest`, else the fallback.
int WholeNumberOr(const std::string& text, int lowest, int highest, int fallback) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be a number in range: "3306x" stops at the x and gives the fallback, as
    // do an empty text and a number too large for int.
    if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest)
        return fallback;
    return number;
}

int PortOr(const std::string& text, int fallback) { return WholeNumberOr(text, 1, 65535, fallback); }
// Unlike a port, a wait may be 0.
int WaitSecondsOr(const std::string& text, int fallback) { return WholeNumberOr(text, 0, 3600, fallback); }

}  // namespace

DeploymentSettings ParseDeploymentSettings(std::string_view text) {
    DeploymentSettings settings;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // The last line may lack a line end. Without this case, npos + 1 would wrap to 0 and the
        // same text would be parsed forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Only a leading "#" starts a comment; one later in the line stays part of the value.
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // Splitting at the first "=" lets a value contain more of them: "DatabaseName = a=b" gives
        // "a=b".
        const std::string_view key = Trimmed(line.substr(0, equals));
        const std::string value(Trimmed(line.substr(equals + 1)));
        if (key == "QuickstartAddress") settings.QuickstartAddress = value;
        else if (key == "VersionAddress") settings.VersionAddress = value;
        else if (key == "CustomBlockListAddress") settings.CustomBlockListAddress = value;
        else if (key == "DatabaseHost") settings.DatabaseHost = value;
        else if (key == "DatabasePort") settings.DatabasePort = PortOr(value, settings.DatabasePort);
        else if (key == "DatabaseName") settings.DatabaseName = value;
        else if (key == "DatabaseUser") settings.DatabaseUser = value;
        else if (key == "DatabasePassword") settings.DatabasePassword = value;
        else if (key == "DatabaseLibrary") settings.DatabaseLibrary = value;
        else if (key == "PngOptimiser") settings.PngOptimiser = value;
        else if (key == "WorldBusyWaitSeconds")
            settings.WorldBusyWaitSeconds = WaitSecondsOr(value, settings.WorldBusyWaitSeconds);
    }
    return settings;
}

DeploymentSettings ReadDeploymentSettings(const std::filesystem::path& file) {
    DeploymentSettings settings;
    if (std::ifstream in(file, std::ios::binary); in) {
        std::ostringstream text;
        text << in.rdbuf();
        settings = ParseDeploymentSettings(text.str());
    }
    // Comes last so that it wins over the file, and applies even when the file could not be read.
    if (const char* password = std::getenv(kDatabasePasswordVariable)) settings.DatabasePassword = password;
    return settings;
}

std::string WebPageAddress(const std::string& configured, const std::filesystem::path& programFolder,
                           std::string_view anchor) {
    // A configured address is returned unchanged; the anchor is added only to the bundled page.
    if (!configured.empty()) return configured;
    std::error_code ec;
    const std::filesystem::path page = std::filesystem::absolute(programFolder / kBundledHelpPage, ec);
    return "file://" + platform::GenericPathUtf8(page) + std::string(anchor);
}

}  // namespace voxmire::shell
