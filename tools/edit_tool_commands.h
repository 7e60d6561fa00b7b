#pragma once
// voxmire-tool's editing commands: capture, inject, restore, chunk deletion and
// the player position, over the same code as the viewer's commands.

#include <ostream>
#include <string>
#include <vector>

namespace voxmire::tools {

// capture WORLD X H Z SX SH SZ OUT: the box centred at scene (X, H, Z) of SX x SH x SZ blocks into OUT.
int CaptureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// inject WORLD FILE X H Z: the schematic centred at scene (X, H, Z), after backing up the chunks it touches.
int InjectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// restore WORLD [BACKUP]: puts back the newest (or the named) backup of the world.
int RestoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// delete-chunks WORLD AREA... [--unmarked]: deletes the chunks the areas ("x,z,sx,sz") touch, or all others.
int DeleteChunksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// set-player WORLD [X H Z]: prints the stored player position, or stores the scene position (x, height, z).
int SetPlayerCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* kEditUsage =
    "  voxmire-tool capture WORLD X H Z SX SH SZ OUT [--definitions FILE] [--lz4 LIBRARY]\n"
    "  voxmire-tool inject WORLD FILE X H Z [--definitions FILE] [--backups DIR] [--lz4 LIBRARY]\n"
    "  voxmire-tool restore WORLD [BACKUP] [--backups DIR]\n"
    "  voxmire-tool delete-chunks WORLD AREA... [--unmarked] [--backups DIR]   (AREA: x,z,sx,sz)\n"
    "  voxmire-tool set-player WORLD [X H Z]\n";

}  // namespace voxmire::tools
