#pragma once
// The commands of voxmire-tool, over the world library. Output is text, one
// fact a line as "key: value", stable for scripts.

#include <ostream>
#include <string>
#include <vector>

namespace voxmire::tools {

// args excludes the program name. Returns the exit code: 0 done, 1 failed, 2 usage.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace voxmire::tools
