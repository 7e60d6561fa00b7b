#pragma once
// voxmire-tool custom-blocks DIR: the custom-block discovery of one folder,
// without engine or database, one line per block folder.

#include <ostream>
#include <string>
#include <vector>

namespace voxmire::tools {

// args[0] is "custom-blocks". Returns the exit code: 0 done, 1 folder unreadable, 2 usage.
int CustomBlocksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace voxmire::tools
