#pragma once
// voxmire-tool's table of commands, over the world library. A command is one
// entry here and its function in a file of its own (commands.h).

#include <ostream>
#include <string>
#include <vector>

#include "tools/tool_cli.h"

namespace voxmire::tools {

// The commands in the order the command list shows them.
const std::vector<ToolCommand>& ToolCommands();

// args excludes the program name. Returns the exit code: 0 done, 1 failed, 2 usage.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace voxmire::tools
