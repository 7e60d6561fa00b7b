#pragma once
// The commands of voxmire-tool, one file each (or one file for a few that
// belong together). Output is text, one fact a line as "key: value", stable
// for scripts. Each returns the exit code: 0 done, 1 failed; a value that does
// not fit sets `usageError` (the caller then exits with 2).

#include <ostream>
#include <string>

#include "tools/tool_cli.h"

namespace voxmire::tools {

int RunWorlds(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunInfo(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunChunk(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunGenWorld(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
// Editing: over the same code as the viewer's commands (edit_tool_commands.cpp).
int RunCapture(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunInject(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunRestore(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunDeleteChunks(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
// Blocks of a world or a box counted by type and custom id.
int RunStats(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
int RunSetPlayer(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
// The backups of one world, newest first (backups_command.cpp).
int RunBackups(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
// The world seen from above as a PNG picture (map_command.cpp).
int RunMap(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);
// Custom blocks of one folder, without engine or database (custom_blocks_command.cpp).
int RunCustomBlocks(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError);

}  // namespace voxmire::tools
