/*
 * Lists the backups of one world as text on the output stream, one group of lines for each backup
 * and a count at the end. A backup that cannot be read is still listed, with its reason, and does
 * not change the exit code.
 */
#include "tools/commands.h"

#include <filesystem>

#include "edit/chunk_backup.h"
#include "platform/system_paths.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace {

namespace fs = std::filesystem;

// "20261215-213309-123[-N]" as "2026-12-15 21:33:09.123 UTC"; a name of another form is shown as it is.
std::string ReadableTime(const std::string& stamp) {
    // 19 characters is the shortest full form, 8 + 1 + 6 + 1 + 3. The check keeps each substr
    // start inside the text, since a start past the end throws. A "-N" suffix is left out of the
    // result.
    if (stamp.size() < 19 || stamp[8] != '-' || stamp[15] != '-') return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
           stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + "." + stamp.substr(16, 3) + " UTC";
}

void PrintBackup(const fs::path& folder, std::ostream& out, std::ostream& err) {
    out << "backup: " << world::PathToUtf8(folder) << "\n";
    out << "  time: " << ReadableTime(edit::BackupTimeStamp(folder)) << "\n";
    const edit::BackupRead read = edit::ReadBackup(folder);
    if (read.backup) {
        out << "  change: " << read.backup->change << "\n";
        out << "  chunks: " << read.backup->records.size() << "\n";
        if (read.backup->metadata) out << "  metadata: " << read.backup->metadata->name << "\n";
    } else {
        // The reason goes to both streams, so a script reading only the output still sees it.
        err << "warning: " << read.error << "\n";
        out << "  unusable: " << read.error << "\n";
    }
    out << "  restored: " << (edit::IsRestored(folder) ? "yes" : "no") << "\n";
}

}  // namespace

int RunBackups(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string&) {
    const fs::path worldFolder = world::Utf8ToPath(arguments.positionals[0]);
    const fs::path root = world::Utf8ToPath(
        arguments.Value("--backups").value_or(world::PathToUtf8(platform::ProgramFolder() / "backups")));
    const std::vector<fs::path> backups = edit::WorldBackups(root, worldFolder);
    for (const fs::path& folder : backups) PrintBackup(folder, out, err);
    out << "backups: " << backups.size() << "\n";
    return 0;
}

}  // namespace voxmire::tools
