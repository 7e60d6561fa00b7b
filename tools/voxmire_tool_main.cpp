/*
 * Hands the command line, in the form the platform layer gives it, to RunTool and returns its exit
 * code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/system_paths.h"
#include "tools/tool_commands.h"

int main(int argc, char** argv) {
    // Called before any output is written, so it covers everything RunTool prints.
    voxmire::platform::ReportOversizedWritesAsErrors();
    const std::vector<std::string> args = voxmire::platform::CommandLineArguments(argc, argv);
    return voxmire::tools::RunTool(args, std::cout, std::cerr);
}
