#pragma once
// Runs the real program in a folder of its own, as a person would start it
// from its program folder, with a private home folder, and collects what it
// leaves behind.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace voxmire::testing {

struct ProgramRun {
    int exitCode = -1;
    std::string errorOutput;  // standard error: one line per dialog box in unattended runs
};

// A fresh program folder (with an empty Textures folder) and home folder under the test's temp dir.
struct ProgramFolder {
    std::filesystem::path root;
    std::filesystem::path program;  // the current directory of the run
    std::filesystem::path home;

    explicit ProgramFolder(const std::string& name);
    // Copies what ships next to the program (Textures folder, demo.xml) from the build.
    void InstallResources() const;
    std::filesystem::path localAppData() const { return home / ".local" / "share"; }

    // Starts the program with `args`; `env` entries override or, with an empty value, remove variables.
    ProgramRun Run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) const;
};

// The line of the box a start shows once when the custom-block database its
// settings name cannot be reached (runs have no database unless their
// settings name one, and then no such box).
inline constexpr const char* kNoDatabaseDialogLine =
    "dialog: : Connection to Database failed, custom block database could not be updated with your blocks! -> ok\n";

// A program folder whose worlds folder holds a copy of the build's demo world,
// which its preferences open with the given view distance.
struct DemoWorldFolder : ProgramFolder {
    DemoWorldFolder(const std::string& name, int viewDistance);
    std::filesystem::path world() const;
};

std::string ReadFileText(const std::filesystem::path& file);
void WriteFileText(const std::filesystem::path& file, const std::string& text);

}  // namespace voxmire::testing
