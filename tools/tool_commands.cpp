/*
 * Holds the table of voxmire-tool's commands and connects it to the general dispatcher. Each entry
 * joins a name, the texts shown to the user, the syntax that parsing enforces and the function
 * that does the work. RunTool hands the table and the arguments to RunCommandTable, which picks
 * the entry by name, parses the remaining words by its syntax and calls its function. The syntax
 * drives both parsing and the printed usage line, whereas the help is plain text printed as it
 * stands. A changed option, default or limit therefore has to be changed in the help by hand too.
 */
#include "tools/tool_commands.h"

#include "tools/commands.h"

namespace voxmire::tools {

// The table is built on the first call and kept for the rest of the program; later calls return
// the same object, and the language makes that first construction happen once even if several
// threads arrive together. Callers get a const reference, so nothing is copied and the entries
// cannot be changed through it. The name, summary and help of an entry are string views that own
// no text. They stay valid because string literals last as long as the program; a text put
// together at run time would need storage that lives equally long.
const std::vector<ToolCommand>& ToolCommands() {
    // The inner braces fill CommandSyntax by position: positionals, valued options, flags, then
    // the number of optional positionals and whether the last one repeats. The last two may be
    // left out and are then 0 and false. In restore, the 1 makes BACKUP optional; in stats, the 6
    // leaves only WORLD required out of 7. In delete-chunks, "1, true" lets AREA be absent or
    // given many times. A valued option needs a blank between its name and its placeholder, since
    // parsing cuts the name there; without the placeholder in the second list, "--replace" belongs
    // in the third, where no value is consumed.
    static const std::vector<ToolCommand> commands = {
        {"worlds",
         "lists the worlds in a save folder",
         "DIR is a folder that holds world folders, such as the game's WorldData folder.\n"
         "Prints one \"world: NAME\" line a world and \"worlds: COUNT\". A missing folder is an error.\n",
         {{"DIR"}, {}, {}},
         RunWorlds},
        {"info",
         "describes a world: its metadata file, chunk count and player position",
         "WORLD is a world folder (it holds WorldMetadataN.important and chunkdata.sqlite).\n"
         "Positions are printed x, height, z, as every command takes them: player-position-cm in the game's\n"
         "centimetres, start-position in scene units.\n"
         "Exits with 1 when the world has no readable metadata.\n",
         {{"WORLD"}, {}, {}},
         RunInfo},
        {"chunk",
         "describes one chunk record of a world: where it is stored and its tables",
         "WORLD is a world folder, ID a chunk id of its chunk directory. Each rotation and custom-block line\n"
         "gives the block's place in the chunk as X,H,Z (x, height, z in blocks from the chunk's corner block).\n"
         "  --lz4 LIBRARY   the LZ4 library to load (default: the system's)\n"
         "Exits with 1 when the chunk cannot be read.\n",
         {{"WORLD", "ID"}, {"--lz4 LIBRARY"}, {}},
         RunChunk},
        {"gen-world",
         "writes a generated world made of the game's block types",
         "DIR is the save folder; the world goes into DIR/NAME (DIR is made when missing).\n"
         "  --seed N         terrain seed, 0 to 4294967295 (default 1)\n"
         "  --radius R       the world is 2R x 2R chunks around the player, 1 to 64 (default 6)\n"
         "  --name NAME      the world's folder name (default \"My Great World\")\n"
         "  --file-every K   every K-th chunk is stored as a chunk file only, 0 for none (default 7)\n"
         "  --replace        replace an existing world of that name (never another folder)\n"
         "  --lz4 LIBRARY    the LZ4 library to load (default: the system's)\n",
         {{"DIR"}, {"--seed N", "--radius R", "--name NAME", "--file-every K", "--lz4 LIBRARY"}, {"--replace"}},
         RunGenWorld},
        {"capture",
         "saves a box of a world into a schematic file",
         "X H Z is the box's corner block (its block with the least x, height and z) and SX SH SZ its size, in\n"
         "whole blocks and in this order, as the viewer's status line shows a selected box; the box must lie inside\n"
         "the world. OUT is written as given (a new file or a regular file, never a device or FIFO). Cells of\n"
         "chunks the world does not store are air.\n"
         "Exits with 1, writing nothing, when chunks in the box cannot be read.\n"
         "  --definitions FILE  the block definitions (default: demo.xml beside the program)\n"
         "  --lz4 LIBRARY       the LZ4 library to load (default: the system's)\n"
         "  --allow-unreadable  write the schematic anyway (unreadable chunks are named on stderr)\n",
         {{"WORLD", "X", "H", "Z", "SX", "SH", "SZ", "OUT"},
          {"--definitions FILE", "--lz4 LIBRARY"},
          {"--allow-unreadable"}},
         RunCapture},
        {"inject",
         "writes a schematic file into a world, after backing up every chunk it touches",
         "X H Z is the corner block where the schematic's first block goes (x, height, z, in whole blocks), as the\n"
         "viewer's status line shows a placed schematic. Files ending in .gz are read the same way.\n"
         "Exits with 1 when some chunks could not be changed (restore undoes the rest); when nothing was\n"
         "written, no backup is kept.\n"
         "  --turn DEGREES      turn the schematic first: 90, 180 or 270 (one turn moves the cell x, h, z of an\n"
         "                      SX x SH x SZ schematic to SZ-1-z, h, x); turnable blocks turn with it\n"
         "  --mirror x|z        then mirror it along x (x becomes SX-1-x) or z (z becomes SZ-1-z)\n"
         "  --backups DIR       where the backup goes (default: backups/ beside the program)\n"
         "  --definitions FILE  the block definitions (default: demo.xml beside the program)\n"
         "  --lz4 LIBRARY       the LZ4 library to load (default: the system's)\n"
         "  --wait SECONDS      how long to wait for a world database another program holds, 0 to 3600 (default 60)\n"
         "  --keep-world-where-air  keep the world's blocks where the schematic holds air (by default the whole\n"
         "                      box is replaced, air included)\n",
         {{"WORLD", "FILE", "X", "H", "Z"},
          {"--definitions FILE", "--backups DIR", "--lz4 LIBRARY", "--wait SECONDS", "--turn DEGREES", "--mirror AXIS"},
          {"--keep-world-where-air"}},
         RunInject},
        {"restore",
         "puts back the chunks of a world's newest (or the given) backup, byte for byte",
         "Each restore goes one change further back.\n"
         "  --backups DIR       where the backups are (default: backups/ beside the program)\n"
         "  --wait SECONDS      how long to wait for a world database another program holds, 0 to 3600 (default 60)\n",
         {{"WORLD", "BACKUP"}, {"--backups DIR", "--wait SECONDS"}, {}, 1},
         RunRestore},
        {"backups",
         "lists a world's backups, newest first, for restore to choose from",
         "Prints per backup folder its path, time (UTC), change, the number of chunks it holds, the metadata file\n"
         "it holds if any, and whether it was restored, then \"backups: COUNT\". restore WORLD BACKUP puts back\n"
         "the one named; restore WORLD the newest one not restored yet.\n"
         "  --backups DIR       where the backups are (default: backups/ beside the program)\n",
         {{"WORLD"}, {"--backups DIR"}, {}},
         RunBackups},
        {"delete-chunks",
         "deletes the chunks that areas touch (or all others), after backing them up",
         "AREA is x,z,sx,sz: the centre in scene units and the size in blocks, as a marker area.\n"
         "  --unmarked          delete every chunk the areas do not touch instead\n"
         "  --backups DIR       where the backup goes (default: backups/ beside the program)\n"
         "  --wait SECONDS      how long to wait for a world database another program holds, 0 to 3600 (default 60)\n"
         "Prints \"Chunks: N\", the number of chunks deleted, and exits with 1 when a chunk could not be deleted.\n",
         {{"WORLD", "AREA"}, {"--backups DIR", "--wait SECONDS"}, {"--unmarked"}, 1, true},
         RunDeleteChunks},
        {"set-player",
         "prints a world's player position, or stores a new one",
         "X H Z is the position in scene units (x, height, z), as the camera reads it. The world's metadata file\n"
         "is backed up first; restore puts it back.\n",
         {{"WORLD", "X", "H", "Z"}, {"--backups DIR"}, {}, 3},
         RunSetPlayer},
        {"stats",
         "counts the blocks of a world, or of a box of it, by type and custom block id",
         "Without a box, every block of every chunk the world stores; X H Z SX SH SZ is a box as capture takes it\n"
         "(its cells in chunks the world does not store are air). Prints the number of blocks and chunks, then one\n"
         "line a block type, most first, with its name from the block definitions, then the custom blocks by id.\n"
         "Exits with 1 when chunks could not be read whole (what did not decode counts as air).\n"
         "  --definitions FILE  the block definitions (default: demo.xml beside the program)\n"
         "  --custom-blocks DIR the folder of installed custom block folders, to name custom blocks\n"
         "  --lz4 LIBRARY       the LZ4 library to load (default: the system's)\n",
         {{"WORLD", "X", "H", "Z", "SX", "SH", "SZ"},
          {"--definitions FILE", "--custom-blocks DIR", "--lz4 LIBRARY"},
          {},
          6},
         RunStats},
        {"map",
         "draws a world seen from above into a PNG picture, one pixel a block column",
         "OUT is written as a PNG picture: each pixel the colour of the top block of one column (the average\n"
         "colour of the texture its top face is drawn with), lighter where the ground is higher. Pixel (column, row)\n"
         "shows the block x + column, z + row in whole blocks. Without --area the picture covers every chunk of the\n"
         "world. Chunks the world names but does not store are black, unreadable chunks magenta, damaged ones\n"
         "orange, places no chunk covers dark grey.\n"
         "Prints the area and the counts of chunks, missing, unreadable and damaged ones. Exits with 1 when some\n"
         "chunks could not be read (the picture is written all the same).\n"
         "  --area x,z,sx,sz    the corner block and the size of the area in whole blocks (sizes 1 to 16384)\n"
         "  --definitions FILE  the block definitions (default: demo.xml beside the program)\n"
         "  --textures DIR      the block textures (default: Textures beside the program)\n"
         "  --custom-blocks DIR a folder of installed custom block folders: custom blocks show the average colour\n"
         "                      of their top texture (others the colour of block type 66). Give it again for more\n"
         "                      folders, as the viewer reads them: the workshop folder, then the mods folder (a\n"
         "                      later folder's block replaces an earlier one of the same id)\n"
         "  --lz4 LIBRARY       the LZ4 library to load (default: the system's)\n"
         "  --threads N         worker threads, 1 to 4 (default: one a core, at most 4)\n",
         {{"WORLD", "OUT"},
          {"--area X,Z,SX,SZ", "--definitions FILE", "--textures DIR", "--custom-blocks DIR", "--lz4 LIBRARY",
           "--threads N"},
          {}},
         RunMap},
        {"custom-blocks",
         "lists the custom blocks installed in a folder of block folders",
         "DIR holds one folder a custom block (the workshop or mods folder). Prints one line a block: id, name,\n"
         "creator, mode and the texture file of each face, or why a folder was skipped.\n",
         {{"DIR"}, {}, {}},
         RunCustomBlocks},
    };
    // The order of the entries is the order in which the command list prints them, and it has no
    // other effect as long as the names differ: the dispatcher takes the first entry whose name
    // matches exactly, so a second entry of the same name would be listed but never run. The word
    // "help" is answered before the table is searched, so a command of that name could not be
    // reached either. A new command needs its entry above and a function with the signature of
    // ToolCommand::run; the list, the help and the usage line then follow from the entry.
    return commands;
}

// The arguments start with the command's name, not the program's, because the dispatcher looks up
// args[0] in the table: {"map", "World", "out.png"} runs RunMap with the positionals "World" and
// "out.png". Both streams are passed in, so a caller can collect the output in string streams
// instead of the console. The result is meant as the process's exit code: 0 when done or when help
// was asked for, 1 when the command failed and 2 for wrong usage, which includes an empty argument
// list.
int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunCommandTable(ToolCommands(), args, out, err);
}

}  // namespace voxmire::tools
