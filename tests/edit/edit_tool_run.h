#pragma once
// voxmire-tool run in-process on a test world, with a block definitions file
// of stone and a torch, as the edit commands need one.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/tool_commands.h"
#include "world/test_folder.h"

namespace voxmire::edit::testing {

struct ToolRun {
    int code = 0;
    std::string out, err;
};

inline ToolRun RunToolInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun run;
    run.code = tools::RunTool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Writes the definitions file and returns its path.
inline std::filesystem::path WriteToolDefinitions(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "demo.xml";
    const std::string xml =
        "<Blocks><Stone id=\"1\" textype=\"0\" texture0=\"s.png\"/>"
        "<Torch id=\"15\" textype=\"0\" texture0=\"t.png\" mesh=\"t.mesh\"/></Blocks>";
    world::testing::WriteBytes(file, {xml.begin(), xml.end()});
    return file;
}

}  // namespace voxmire::edit::testing
