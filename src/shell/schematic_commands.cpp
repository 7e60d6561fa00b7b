/*
 * Turns viewer commands into edits of the open world: it positions a marker, copies the box it
 * covers into a file, writes such a file into the world, and undoes the newest backed-up change.
 * Starting a placement stores the path, size and placement origin in AppState, and injection later
 * reads that path again, so the start has to come first. Injection and restore share one backup
 * folder and one follow-up, which makes changed chunks stream in again and be redrawn. Problems
 * reach the user as dialogs, and long work runs under a progress object scoped to end before its
 * outcome is reported.
 */
#include "shell/schematic_commands.h"

#include <cmath>
#include <new>
#include <set>

#include "edit/chunk_backup.h"
#include "edit/edit_limits.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "edit/schematic_transform.h"
#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "render/scene.h"
#include "shell/edit_progress.h"
#include "shell/frame_loop.h"
#include "shell/map_view.h"
#include "shell/placement_preview.h"
#include "shell/startup.h"
#include "world/block_lookup.h"

namespace voxmire::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLz4MissingText =
    "Lz4.dll not found, or not accessible. This file should have been shipped with the tool, try to re-download.";
constexpr const char* kRestoreTitle = "Restore last change";
// Followed by what lies outside.
constexpr const char* kBoxOutsideText = "The box does not lie inside the world: ";

// Rounds each component towards positive infinity, so 2.3 becomes 3 and -2.3 becomes -2; whole
// numbers stay as they are.
render::Vector3f Ceiling(render::Vector3f v) { return {std::ceil(v.x), std::ceil(v.y), std::ceil(v.z)}; }

// Injection passes this folder on through Access and RestoreLastChange searches it, so the two
// must keep agreeing on it for an undo to find its backup.
fs::path BackupRoot(const AppState& app) { return app.env.ProgramFolder / kSchematicBackupsFolder; }

// What a backup puts back, in words: "N chunks", "player position" or both.
std::string RestoredParts(size_t chunks, bool metadata) {
    // The chunk count is dropped only when metadata is the sole content: 0 with metadata gives
    // "player position", 12 with it gives "12 chunks and the player position".
    const std::string chunkText = std::to_string(chunks) + " chunks";
    if (!metadata) return chunkText;
    return chunks == 0 ? std::string("player position") : chunkText + " and the player position";
}

}  // namespace

std::chrono::seconds BusyWaitLimit(const AppState& app) {
    return std::chrono::seconds(app.settings.WorldBusyWaitSeconds);
}

namespace {

// Bundles what an injection needs to reach the world. The wait handler is made from the caller's
// progress object, so that object should stay alive until the edit has returned.
edit::WorldAccess Access(AppState& app, EditProgress& progress) {
    return {app.streaming.ChunkIds(),
            CurrentWorldFolder(app.prefs),
            app.streaming.RenderClasses(),
            app.streaming.Lz4LibraryName(),
            BackupRoot(app),
            progress.BusyWait(BusyWaitLimit(app))};
}

// The changed chunks stream in again and are drawn again on the map; the
// game's mesh cache of the world no longer matches.
void ReloadChangedChunks(AppState& app, Services& services, const std::vector<world::ChunkLocation>& chunks) {
    // ForgetChunk finds a chunk by its corner, while the geometry registry goes by chunk id; the
    // callback bridges the two by freeing the geometry of the id it is handed.
    for (const world::ChunkLocation& chunk : chunks)
        app.streaming.ForgetChunk(chunk.cornerX, chunk.cornerZ, [&](int32_t chunkId) {
            render::FreeChunkGeometry(app.geometry.registry, services.engine, chunkId);
        });
    RedrawWorldMapChunks(app, services, chunks);
    std::error_code ignored;
    // InstaLoadDir and LastWorld are joined without a separator, so InstaLoadDir has to end in
    // one. The error code keeps a missing or locked cache file from throwing, and the reload
    // counts as done either way.
    fs::remove(world::Utf8ToPath(app.prefs.InstaLoadDir + app.prefs.LastWorld + "/chunkmeshes.sqlite"), ignored);
}

// Turns the bare ids a restore reports into the locations ReloadChangedChunks needs. It filters
// the full location list, so an id without a known location drops out and the result follows that
// list's order, not the order of the ids.
std::vector<world::ChunkLocation> LocationsOf(AppState& app, const std::vector<int32_t>& ids) {
    std::vector<world::ChunkLocation> chunks = app.streaming.ChunkIds().Locations();
    std::erase_if(chunks, [&](const world::ChunkLocation& chunk) {
        return std::find(ids.begin(), ids.end(), chunk.chunkId) == ids.end();
    });
    return chunks;
}

// The viewer's words for the box: its corner block and size come from the marker, not from typed arguments.
constexpr edit::BoxNames kMarkerBoxNames{"x", "height", "z", "size x", "size height", "size z"};

// What lies outside the world of the box around `centre`, named in blocks as the status line names the box.
std::string BoxOutsideProblem(render::Vector3f centre, std::array<int, 3> size) {
    // An empty result means the box fits, and both callers test for exactly that. The marker gives
    // a centre, but the check wants a corner, so the box is built first and its corner is taken
    // from it.
    const edit::BoxSize blocks{size[0], size[1], size[2]};
    const edit::BlockPosition corner = edit::CornerOf(edit::MakeEditBox({centre.x, centre.y, centre.z}, blocks));
    return edit::CornerBoxProblem(
        {static_cast<double>(corner.x), static_cast<double>(corner.height), static_cast<double>(corner.z),
         static_cast<double>(size[0]), static_cast<double>(size[1]), static_cast<double>(size[2])},
        kMarkerBoxNames);
}

void ShowSchematicError(Services& services, edit::SchematicError error) {
    const edit::SchematicMessage message = edit::MessageFor(error);
    services.dialogs.ShowMessage(message.title, message.text);
}

// The flag silences only a failure to read the file, including one above the size limit. A file
// that reads but does not decode is reported in either case, so callers need no message of their
// own for that.
std::optional<edit::Schematic> ReadSchematic(Services& services, const fs::path& file, bool reportUnreadable) {
    const platform::FileReadResult bytes = platform::ReadRegularFile(file, edit::kLargestSchematicFile);
    if (!bytes.ok()) {
        if (reportUnreadable) ShowSchematicError(services, edit::SchematicError::CannotOpen);
        return std::nullopt;
    }
    edit::SchematicRead read = edit::ReadSchematicFile(world::LoadLz4(), bytes.bytes);
    if (!read.ok()) {
        ShowSchematicError(services, read.error);
        return std::nullopt;
    }
    return std::move(read.schematic);
}

// The marker node at the camera, moved by `ahead`, then to whole units.
void PlaceMarkerAhead(render::Engine& engine, render::Vector3f ahead) {
    // Only the camera position is rounded here. The offset is added as it is and can leave a
    // fraction, which is why both callers read the node's position back and round it again.
    engine.MoveNode(render::kMarkerNode, Ceiling(engine.CameraPosition(render::kCamera)), render::MoveMode::Absolute);
    engine.MoveNode(render::kMarkerNode, ahead, render::MoveMode::Relative);
}

}  // namespace

fs::path WithSchematicExtension(const fs::path& chosen) {
    const std::string name = world::PathToUtf8(chosen.filename());
    const size_t dot = name.rfind('.');
    // Without the npos test a file named just "cySch" would pass, since npos + 1 wraps to 0 and
    // substr then returns the whole name. "house" becomes "house.cySch", and "house.CySch" becomes
    // "house.CySch.cySch".
    if (dot != std::string::npos && name.substr(dot + 1) == "cySch") return chosen;
    fs::path extended = chosen;
    extended += ".cySch";
    return extended;
}

void StartSchematicSelection(AppState& app, Services& services) {
    render::Engine& engine = services.engine;
    app.interactionMode = InteractionMode::SchematicSelection;
    FreePlacementPreview(app, services);
    render::HideMarkers(engine, false);
    render::ScaleMarkers(engine, {3.01f, 3.01f, 3.01f});
    const render::Vector3f direction = engine.CameraDirection(render::kCamera);
    // The vertical view direction is ignored, so looking up or down does not lift or sink the
    // marker. The 0.5 together with the rounding below puts it one unit above the rounded camera
    // height: 10.2 becomes 11, then 11.5, then 12.
    PlaceMarkerAhead(engine, {6 * direction.x, 0.5f, 6 * direction.z});
    engine.MoveNode(render::kMarkerNode, Ceiling(engine.NodePosition(render::kMarkerNode)), render::MoveMode::Absolute);
    engine.FollowNode(render::kCamera, render::kMarkerNode, 0, 0, 1, 1, 0);
    RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
}

void StartSchematicPlacement(AppState& app, Services& services) {
    render::Engine& engine = services.engine;
    const auto chosen = services.dialogs.OpenFile("Choose a schematic file", {},
                                                  "Schematic Files (*.CySch *.cySch *.gz);;All files (*)");
    // Cancelling returns before AppState is touched, so the current mode and any earlier schematic
    // stay in place.
    if (!chosen || chosen->empty()) return;
    app.schematicPath = *chosen;
    app.interactionMode = InteractionMode::SchematicPlacement;
    // The header alone is enough to size the marker, so it is read ahead of the whole file.
    // Whether the schematic is usable is decided by the full read further down.
    const platform::FileReadResult start =
        platform::ReadRegularFileStart(app.schematicPath, edit::kSchematicHeaderSize);
    if (const auto header = edit::ReadSchematicHeader(start.bytes))
        app.SchematicSize = {header->x, header->height, header->z};

    const auto size = app.SchematicSize;
    const auto sx = static_cast<float>(size[0]), sh = static_cast<float>(size[1]), sz = static_cast<float>(size[2]);
    render::HideMarkers(engine, false);
    render::ScaleMarkers(engine, {sx + 0.01f, sh + 0.01f, sz + 0.01f});
    const render::Vector3f direction = engine.CameraDirection(render::kCamera);
    // The distance grows with the schematic, so a large box starts further from the camera than a
    // small one; the vertical share is cut to a third.
    PlaceMarkerAhead(engine, {direction.x * sx, direction.y * sh / 3, direction.z * sz});
    // The offset (size - 1) / 2 is applied in two equal halves, one to the marker node and one to
    // PlacementOrigin. With sx = 5 and a node at x = 20.3, rounding gives 21, the marker goes to
    // 20 and the origin to 19.
    const render::Vector3f half{(sx - 1) / 4, (sh - 1) / 4, (sz - 1) / 4};
    const render::Vector3f node = Ceiling(engine.NodePosition(render::kMarkerNode));
    engine.MoveNode(render::kMarkerNode,
                    {node.x - (sx - 1) * 0.25f, node.y - (sh - 1) * 0.25f, node.z - (sz - 1) * 0.25f},
                    render::MoveMode::Absolute);
    const render::Vector3f placed = engine.NodePosition(render::kMarkerNode);
    app.PlacementOrigin = {placed.x - half.x, placed.y - half.y, placed.z - half.z};

    if (auto schematic = ReadSchematic(services, app.schematicPath, true)) {
        // The preview list has to be built before the schematic is moved into AppState below. The
        // transform and the turned copy are reset so that a turn chosen for the previous schematic
        // does not carry over to this one.
        app.schematicPreview = edit::SchematicPreviewList(*schematic, app.streaming.RenderClasses());
        app.placementTransform = {};
        app.turnedSchematic = {};
        app.loadedSchematic = std::move(*schematic);
        app.PreviewDirty = true;
        render::ApplyShadows(engine, 0);
    } else {
        // ReadSchematic has already told the user why, so this only takes back the mode and the
        // marker set up above.
        app.interactionMode = InteractionMode::FreeView;
        render::HideMarkers(engine, true);
    }
    RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
}

bool SaveSchematic(AppState& app, Services& services, render::Vector3f centre, std::array<int, 3> size) {
    std::string outside = BoxOutsideProblem(centre, size);
    // The size limit is checked only for a box inside the world, so the user sees one problem at a
    // time, and both checks run before a file name is asked for.
    if (outside.empty()) outside = edit::CaptureSizeProblem({size[0], size[1], size[2]});
    if (!outside.empty()) {
        services.dialogs.ShowMessage("Error", std::string(kBoxOutsideText) + outside + ".");
        return false;
    }
    const auto chosen = services.dialogs.SaveFile("Choose a File to save to", {}, "Cyube Schematic (*.CySch)");
    if (!chosen || chosen->empty()) return false;
    const fs::path file = WithSchematicExtension(*chosen);
    // The library is loaded before the capture, so a missing one is noticed before any blocks are
    // read.
    const world::Lz4Library lz4 = world::LoadLz4(app.streaming.Lz4LibraryName());
    if (!lz4.loaded()) {
        services.dialogs.ShowMessage("Error", kLz4MissingText);
        return false;
    }
    std::vector<uint8_t> bytes;
    std::set<int32_t> unreadable;
    // Capture and compression both hold the box in memory, so both sit inside the try. Unwinding
    // destroys the progress object and the lookup before the handler shows its message.
    try {
        EditProgress progress(services.window, "Saving Cyube Schematic...", "Saving cube...");
        world::BlockLookup lookup(app.streaming.ChunkIds(), CurrentWorldFolder(app.prefs),
                                  app.streaming.RenderClasses(), app.streaming.Lz4LibraryName(),
                                  [&](const world::UserMessage& m) { services.dialogs.ShowMessage(m.title, m.text); });
        edit::Schematic schematic = edit::CaptureSchematic(
            lookup, app.streaming.ChunkIds(), app.streaming.RenderClasses(), {centre.x, centre.y, centre.z},
            {size[0], size[1], size[2]}, [&](int64_t done, int64_t total) { progress.Report(done, total); });
        // The lookup gathers unreadable chunks while the capture runs and ends with this block, so
        // the set is copied out after the capture and before the closing brace.
        unreadable = lookup.unreadableChunks();
        bytes = edit::WriteSchematicFile(lz4, std::move(schematic));
    } catch (const std::bad_alloc&) {
        services.dialogs.ShowMessage("Out of memory",
                                     "Sorry, not enough free memory available to save this map portion, try to lower "
                                     "the viewdistance, or reduce schematic size.");
        return false;
    }
    // Empty bytes stand for failed compression. The writer is then not called at all, so a file
    // already at that path stays as it was.
    const platform::FileWriteResult written =
        bytes.empty() ? platform::FileWriteResult{false, "the blocks could not be compressed"}
                      : platform::WriteFileAtomically(file, bytes);
    if (!written) {
        services.dialogs.ShowMessage("Error", "The schematic could not be saved: " + written.error);
        return false;
    }
    // Unreadable chunks do not undo the save: the file is already written, the user is told about
    // the gaps, and the result is still true.
    if (!unreadable.empty())
        services.dialogs.ShowMessage("Save Schematic Cube", edit::UnreadableChunksText(unreadable));
    return true;
}

void InjectSchematicAt(AppState& app, Services& services, render::Vector3f centre) {
    // The blocks come from the file on disk, not from app.loadedSchematic, so the command ends
    // quietly if that file can no longer be read.
    if (!platform::ReadRegularFileStart(app.schematicPath, edit::kSchematicHeaderSize).ok()) return;
    if (const std::string outside = BoxOutsideProblem(centre, app.SchematicSize); !outside.empty()) {
        services.dialogs.ShowMessage("Error", "Nothing was changed. " + std::string(kBoxOutsideText) + outside + ".");
        return;
    }
    edit::InjectionResult result;
    int64_t rotationsKept = 0;
    {
        EditProgress progress(services.window, "Injecting Cyube Schematic to World...", "Manipulating Chunks...");
        std::optional<edit::Schematic> schematic = ReadSchematic(services, app.schematicPath, false);
        if (!schematic) return;
        // The keys' turn and mirror, applied as voxmire-tool's inject applies --turn and --mirror.
        if (!app.placementTransform.identity()) {
            // TransformSchematic also counts the blocks whose rotation it had to leave alone. The
            // count is kept outside this scope for the closing message; an identity transform
            // skips the step and leaves it at 0.
            edit::TransformedSchematic turned = edit::TransformSchematic(*schematic, app.placementTransform);
            schematic = std::move(turned.schematic);
            rotationsKept = turned.rotationsKept;
        }
        result = edit::InjectSchematic(
            Access(app, progress), *schematic, {centre.x, centre.y, centre.z},
            "schematic " + world::PathToUtf8(app.schematicPath.filename()),
            [&](int64_t done, int64_t total) { progress.Report(done, total); },
            app.keepWorldWhereAir ? edit::AirCells::KeepWorld : edit::AirCells::Replace);
    }
    // A missing library or a refusal ends the command here, before anything is reloaded.
    if (result.lz4Missing) {
        services.dialogs.ShowMessage("Error", kLz4MissingText);
        return;
    }
    if (!result.refusal.empty()) {
        services.dialogs.ShowMessage("Error", result.refusal);
        return;
    }
    // Reloading comes before the problems are shown, so chunks that were written are refreshed
    // even when others failed.
    if (result.wroteAnything()) ReloadChangedChunks(app, services, result.touched);
    std::string problems;
    // Problems are collected into one dialog, one per line, with the line break added only between
    // entries; no dialog appears when the list is empty.
    for (const std::string& problem : edit::InjectionProblems(result))
        problems += (problems.empty() ? "" : "\n") + problem;
    if (rotationsKept > 0)
        problems += (problems.empty() ? "" : "\n") + std::to_string(rotationsKept) +
                    " blocks mounted on a wall or ceiling kept their rotation (it cannot be turned).";
    if (!problems.empty()) services.dialogs.ShowMessage("", problems);
}

void RestoreLastChange(AppState& app, Services& services) {
    const fs::path worldFolder = CurrentWorldFolder(app.prefs);
    const std::optional<fs::path> latest = edit::LatestBackup(BackupRoot(app), worldFolder);
    if (!latest) {
        services.dialogs.ShowMessage(kRestoreTitle, "There is no change of this world left to undo.");
        return;
    }
    // The backup is read here only to describe it in the question. RestoreBackup gets the path,
    // not this copy, and does its own work from there.
    const edit::BackupRead backup = edit::ReadBackup(*latest);
    if (!backup.backup) {
        services.dialogs.ShowMessage("Error", backup.error);
        return;
    }
    const std::string question = "Put back the " +
                                 RestoredParts(backup.backup->records.size(), backup.backup->metadata.has_value()) +
                                 " changed by \"" + backup.backup->change + "\"? Later changes to these are lost.";
    if (!services.dialogs.AskYesNo(kRestoreTitle, question)) return;
    edit::RestoreResult restored;
    {
        EditProgress progress(services.window, kRestoreTitle, "Putting the chunks back...");
        restored = edit::RestoreBackup(*latest, worldFolder, progress.BusyWait(BusyWaitLimit(app)));
    }
    // This runs before the error check because a restore can fail after putting some chunks back,
    // and those must be drawn anew as well.
    if (!restored.chunks.empty()) ReloadChangedChunks(app, services, LocationsOf(app, restored.chunks));
    if (!restored.error.empty()) {
        services.dialogs.ShowMessage("Error", "The change could not be undone: " + restored.error);
        return;
    }
    // The wording follows what was really restored, not what the question promised: "12 chunks
    // were put back.", "The player position was put back." or "The 12 chunks and the player
    // position were put back."
    const std::string parts = RestoredParts(restored.chunks.size(), restored.metadataRestored);
    services.dialogs.ShowMessage(kRestoreTitle,
                                 restored.metadataRestored
                                     ? "The " + parts + (restored.chunks.empty() ? " was" : " were") + " put back."
                                     : parts + " were put back.");
}

}  // namespace voxmire::shell
