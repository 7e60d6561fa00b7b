/*
 * Writes a schematic into the world's chunks and words what went wrong for the user.
 * InjectSchematic opens a transaction, backs up the chunks under the box, then lets ColumnWriter
 * feed one column at a time to a ChunkRewriter before flushing and committing. The backup has to
 * come before the first column, since it is what undoes the change. Counts and failures gather in
 * one InjectionResult, which InjectionProblems later turns into sentences.
 */
#include "edit/schematic_injection.h"

#include <span>

#include "edit/chunk_backup.h"
#include "world/chunk_payload.h"

namespace voxmire::edit {

namespace {

// Turns the schematic's cells into block types and extra values, column by
// column. A cell without its table entry keeps the previous cell's extra value.
struct ColumnWriter {
    const world::RenderClassTable& renderClasses;
    const Schematic& schematic;
    ExtraByCell customBlocks;
    ExtraByCell torches;
    InjectionResult& result;
    AirCells air;
    // Lives in the writer, not in Write, so the value carries over from the top of one column to
    // the bottom of the next, and from chunk to chunk.
    int32_t extra = 0;
    std::vector<uint8_t> types{};
    std::vector<int32_t> extras{};

    void Write(world::ChunkRewriter& rewriter, int32_t xi, int32_t zi, const EditBox& box) {
        const int32_t height = schematic.size.height;
        types.resize(static_cast<size_t>(height));
        extras.resize(static_cast<size_t>(height));
        for (int32_t hi = 0; hi < height; ++hi) {
            const int64_t cell = static_cast<int64_t>(schematic.Index(xi, zi, hi));
            const uint8_t type = schematic.grid[static_cast<size_t>(cell)];
            // An ordinary cell resets the value to 1, so a missing entry inherits an id only from
            // cells directly before it. A custom block with id 7, one without an entry, an
            // ordinary block and another custom block without an entry get 7, 7, 1, 1 and count
            // two missing entries.
            if (type == world::kCustomBlockType) TakeExtra(customBlocks, cell, result.missingCustomEntries);
            else if (renderClasses[type] == world::kRenderRotatable)
                TakeExtra(torches, cell, result.missingTorchEntries);
            else extra = 1;
            types[static_cast<size_t>(hi)] = type;
            extras[static_cast<size_t>(hi)] = extra;
        }
        // A block is half a scene unit wide, so column 3 lies 1.5 from the box's edge.
        const float x = box.x0 + static_cast<float>(xi) / 2.0f, z = box.z0 + static_cast<float>(zi) / 2.0f;
        if (air == AirCells::Replace) rewriter.SetColumn(x, box.h0, z, types, extras);
        else WriteAllButAir(rewriter, x, box.h0, z);
    }

    // The world keeps its blocks where the schematic holds air: each run of other cells is written alone.
    void WriteAllButAir(world::ChunkRewriter& rewriter, float x, float firstHeight, float z) {
        // For air, A, A, air, B the runs are cells 1 to 2 and cell 4, written from firstHeight +
        // 0.5 and firstHeight + 2. A column that is all air writes nothing.
        for (size_t first = 0; first < types.size();) {
            if (types[first] == world::kEmptyBlockType) {
                ++first;
                continue;
            }
            size_t end = first;
            while (end < types.size() && types[end] != world::kEmptyBlockType) ++end;
            rewriter.SetColumn(x, firstHeight + static_cast<float>(first) / 2.0f, z,
                               std::span<const uint8_t>(types).subspan(first, end - first),
                               std::span<const int32_t>(extras).subspan(first, end - first));
            first = end;
        }
    }

    void TakeExtra(const ExtraByCell& table, int64_t cell, int64_t& missing) {
        if (const auto found = table.find(cell); found != table.end()) extra = found->second;
        else ++missing;
    }
};

}  // namespace

InjectionResult InjectSchematic(const WorldAccess& world, const Schematic& schematic, BoxCentre centre,
                                const std::string& change, const CellProgress& progress, AirCells air) {
    InjectionResult result;
    const BoxSize size{schematic.size.x, schematic.size.height, schematic.size.z};
    const EditBox box = MakeEditBox(centre, size);
    // Checked before the transaction begins, so a missing library ends the call with no chunk
    // backed up or changed.
    if (!world::LoadLz4(world.lz4LibraryName).loaded()) {
        result.lz4Missing = true;
        return result;
    }
    const auto chunks = ChunksUnderBox(world.chunkIds, box);
    std::vector<int32_t> ids;
    // The same chunk list drives the backup, the touched list and the writing below, so no chunk
    // is written that was not named to BackUpChunks.
    for (const auto& [id, chunk] : chunks) {
        ids.push_back(id);
        result.touched.push_back(chunk);
    }
    world::EditTransaction edit = world::EditTransaction::Begin(world.worldFolder, world.busyWait);
    if (!edit.ok()) {
        result.refusal = edit.error();
        return result;
    }
    const BackupWritten backup = BackUpChunks(world.backupRoot, edit, change, ids);
    if (!backup.error.empty()) {
        result.refusal = "Nothing was changed: the chunks could not be backed up first (" + backup.error + ").";
        return result;
    }

    world::ChunkRewriter rewriter(world.chunkIds, edit, world.renderClasses, world.lz4LibraryName);
    // Both tables are indexed once for the whole box. The writer refers to result, so missing
    // entries are counted straight into what is returned.
    ColumnWriter writer{world.renderClasses,
                        schematic,
                        IndexExtras(schematic, schematic.customBlocks),
                        IndexExtras(schematic, schematic.torches),
                        result,
                        air};
    int64_t done = 0;
    for (const auto& [id, chunk] : chunks) {
        const ColumnRange columns = ColumnsInChunk(box, chunk);
        for (int32_t xi = columns.xFirst; xi <= columns.xLast; ++xi) {
            for (int32_t zi = columns.zFirst; zi <= columns.zLast; ++zi) {
                writer.Write(rewriter, xi, zi, box);
                done += size.height;
                if (progress) progress(done, size.cells());
            }
        }
    }
    rewriter.Flush();
    // The report is read after Flush, and a failed commit then corrects it through
    // RowsNotCommitted. Both must come before wroteAnything decides whether the backup is kept or
    // discarded.
    result.rewrite = rewriter.report();
    if (!edit.Commit(result.commitError)) result.rewrite.RowsNotCommitted();
    if (result.wroteAnything()) result.backupFolder = backup.folder;
    else DiscardBackup(backup.folder);
    return result;
}

// A missing library or a refusal gives an empty list, so the caller has to look at lz4Missing and
// refusal itself; an empty list alone does not mean success.
std::vector<std::string> InjectionProblems(const InjectionResult& result) {
    std::vector<std::string> problems;
    if (result.lz4Missing || !result.refusal.empty()) return problems;
    const world::RewriteReport& r = result.rewrite;
    if (!result.commitError.empty())
        problems.push_back("The database rows could not be written (" + result.commitError + ").");
    for (const int32_t id : r.tooLarge)
        problems.push_back("Chunk " + std::to_string(id) + " was not changed: the game cannot store it this large.");
    for (const auto& [id, outcome] : r.failed)
        problems.push_back("Chunk " + std::to_string(id) + " was not changed: " + world::WriteOutcomeText(outcome) +
                           ".");
    for (const auto& [id, reason] : r.skipped)
        problems.push_back("Chunk " + std::to_string(id) + " was not changed: " + reason + ".");
    // The summary has to stand between the two groups: it follows chunk and database failures,
    // while missing table entries, added later, do not bring it up on their own. With 3 chunks
    // stored out of 4 touched it begins "3 of 4 chunks were written".
    if (!problems.empty())
        problems.push_back(r.stored.empty()
                               ? std::string("Nothing was changed.")
                               : std::to_string(r.stored.size()) + " of " + std::to_string(result.touched.size()) +
                                     " chunks were written; restoring the backup undoes them.");
    if (result.missingCustomEntries > 0)
        problems.push_back("Cblock not found: " + std::to_string(result.missingCustomEntries) +
                           " custom blocks of the schematic have no id and took the one before.");
    if (result.missingTorchEntries > 0)
        problems.push_back("Torchrot not found: " + std::to_string(result.missingTorchEntries) +
                           " rotated blocks of the schematic have no rotation and took the one before.");
    return problems;
}

}  // namespace voxmire::edit
