/*
 * Counts the blocks inside the current selection or placement box and shows the result as a
 * message. ShowBoxStatistics first checks that there is a box, that it lies inside the world and
 * that LZ4 loads, and each failure ends the command with its own message. Only then does it read
 * chunks, reporting progress as it goes, and turn the counts into named lines of text.
 */
#include "shell/block_statistics_command.h"

#include <string>

#include "edit/block_statistics.h"
#include "edit/edit_limits.h"
#include "shell/box_status.h"
#include "shell/edit_progress.h"
#include "shell/preferences.h"
#include "shell/startup.h"

namespace voxmire::shell {

namespace {

// The definitions' names of the block types and the names of the custom blocks the program knows.
edit::BlockNames NamesOf(const AppState& app) {
    edit::BlockNames names;
    // The loop is bounded by names.types, so the program's block type table must hold at least as
    // many entries.
    for (size_t type = 0; type < names.types.size(); ++type) names.types[type] = app.blockTypes.types[type].name;
    for (const auto& [key, block] : app.customBlocks.blocks) names.customBlocks.emplace(block.id, block.name);
    return names;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    // The line break goes in front of a line once there is text, so "a", "b" gives "a\nb" with no
    // trailing break.
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

void ShowBoxStatistics(AppState& app, Services& services) {
    const std::optional<BoxFacts> box = ShownBox(app, services.engine);
    if (!box) {
        services.dialogs.ShowMessage(kBlockStatisticsTitle, kNoBoxText);
        return;
    }
    const edit::BoxSize size = box->size;
    const std::string outside =
        edit::CornerBoxProblem({static_cast<double>(box->corner.x), static_cast<double>(box->corner.height),
                                static_cast<double>(box->corner.z), static_cast<double>(size.x),
                                static_cast<double>(size.height), static_cast<double>(size.z)});
    if (!outside.empty()) {
        services.dialogs.ShowMessage("Error", "The box does not lie inside the world: " + outside + ".");
        return;
    }
    if (!world::LoadLz4(app.streaming.Lz4LibraryName()).loaded()) {
        services.dialogs.ShowMessage("Error", world::kLookupLz4Missing);
        return;
    }
    // Declared outside the inner block so that the counts outlive the lookup and the progress
    // display, which both end before the result is shown.
    edit::BlockStatistics statistics;
    {
        EditProgress progress(services.window, kBlockStatisticsTitle, "Counting blocks...");
        world::BlockLookup lookup(app.streaming.ChunkIds(), CurrentWorldFolder(app.prefs),
                                  app.streaming.RenderClasses(), app.streaming.Lz4LibraryName(),
                                  [&](const world::UserMessage& m) { services.dialogs.ShowMessage(m.title, m.text); });
        // The count takes the box by its centre, so the corner is converted with the same size
        // that is passed on.
        statistics = edit::CountBoxBlocks(lookup, app.streaming.ChunkIds(), edit::CentreOfCorner(box->corner, size),
                                          size, [&](int64_t done, int64_t total) { progress.Report(done, total); });
    }
    services.dialogs.ShowMessage(kBlockStatisticsTitle, Joined(edit::BlockStatisticsLines(statistics, NamesOf(app))));
}

}  // namespace voxmire::shell
