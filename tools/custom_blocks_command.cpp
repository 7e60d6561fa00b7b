/*
 * Goes through the subfolders of one folder and prints one line for each: the block's properties
 * and textures if the scan calls it usable, otherwise the reason it was skipped. Skipped folders
 * do not change the exit code; a path that is not a folder gives 1.
 */
#include "tools/commands.h"
#include "platform/path_text.h"

#include "customblocks/block_folders.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace voxmire::tools {

namespace {

namespace fs = std::filesystem;
using customblocks::FolderVerdict;

// A text from a block folder between double quotes, with quotes, backslashes
// and control bytes escaped so that one record stays one line.
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    // Read as unsigned, bytes from 0x80 up are not below 0x20, so UTF-8 letters pass through
    // unchanged; as negative signed values they would be escaped. A line feed becomes the four
    // characters \x0a.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

void PrintBlock(const customblocks::BlockFolder& block, std::ostream& out) {
    const auto& p = block.properties;
    out << "block: id=" << p.uniqueId << " mode=" << p.mode << " name=" << Quoted(p.name)
        << " creator=" << Quoted(p.creatorName) << " folder=" << Quoted(platform::PathUtf8(block.folder.filename()));
    for (const customblocks::FoundTexture& texture : block.textures) {
        // A file that was found is shown relative to the block's folder; one that was not keeps
        // its place in the line, marked missing.
        out << " m" << texture.face.material << "=";
        if (texture.file) out << Quoted(platform::GenericPathUtf8(fs::relative(*texture.file, block.folder)));
        else out << "missing:" << texture.face.fileName;
    }
    out << "\n";
}

}  // namespace

int RunCustomBlocks(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string&) {
    const fs::path folder = arguments.positionals[0];
    // With an error code the check does not throw: a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        err << "error: not a folder: " << arguments.positionals[0] << "\n";
        return 1;
    }
    int found = 0;
    for (const fs::path& sub : customblocks::ListSubFolders(folder)) {
        const customblocks::FolderScan scan = customblocks::ScanBlockFolder(sub);
        if (scan.verdict == FolderVerdict::Usable) {
            PrintBlock(scan.block, out);
            ++found;
        } else {
            out << "skipped: folder=" << Quoted(platform::PathUtf8(sub.filename()))
                << " reason=" << Quoted(customblocks::VerdictText(scan.verdict)) << "\n";
        }
    }
    out << "blocks: " << found << "\n";
    return 0;
}

}  // namespace voxmire::tools
