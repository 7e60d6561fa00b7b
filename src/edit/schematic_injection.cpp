#include "edit/schematic_injection.h"

#include "edit/chunk_backup.h"

namespace voxmire::edit {

namespace {

std::string ChunkList(const std::vector<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

// Turns the schematic's cells into block types and extra values, column by
// column. A cell without its table entry keeps the previous cell's extra value.
struct ColumnWriter {
    const world::RenderClassTable& renderClasses;
    const Schematic& schematic;
    ExtraByCell customBlocks;
    ExtraByCell torches;
    InjectionResult& result;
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
            if (type == world::kCustomBlockType) TakeExtra(customBlocks, cell, result.missingCustomEntries);
            else if (renderClasses[type] == world::kRenderRotatable)
                TakeExtra(torches, cell, result.missingTorchEntries);
            else extra = 1;
            types[static_cast<size_t>(hi)] = type;
            extras[static_cast<size_t>(hi)] = extra;
        }
        rewriter.SetColumn(box.x0 + static_cast<float>(xi) / 2.0f, box.h0, box.z0 + static_cast<float>(zi) / 2.0f,
                           types, extras);
    }

    void TakeExtra(const ExtraByCell& table, int64_t cell, int64_t& missing) {
        if (const auto found = table.find(cell); found != table.end()) extra = found->second;
        else ++missing;
    }
};

}  // namespace

InjectionResult InjectSchematic(const WorldAccess& world, const Schematic& schematic, BoxCentre centre,
                                const std::string& change, const CellProgress& progress) {
    InjectionResult result;
    const BoxSize size{schematic.size.x, schematic.size.height, schematic.size.z};
    const EditBox box = MakeEditBox(centre, size);
    world::ChunkRewriter rewriter(world.chunkIds, world.worldFolder, world.renderClasses, world.lz4LibraryName);
    if (!rewriter.ready()) {
        result.lz4Missing = true;
        return result;
    }
    const auto chunks = ChunksUnderBox(world.chunkIds, box);
    std::vector<int32_t> ids;
    for (const auto& [id, chunk] : chunks) {
        ids.push_back(id);
        result.touched.push_back(chunk);
    }
    const BackupWritten backup = BackUpChunks(world.backupRoot, world.worldFolder, change, ids);
    if (!backup.error.empty()) {
        result.backupError = backup.error;
        return result;
    }
    result.backupFolder = backup.folder;

    ColumnWriter writer{world.renderClasses, schematic, IndexExtras(schematic, schematic.customBlocks),
                        IndexExtras(schematic, schematic.torches), result};
    int64_t done = 0;
    for (const auto& [id, chunk] : chunks) {
        const ColumnRange columns = ColumnsInChunk(box, chunk);
        if (columns.empty()) continue;
        for (int32_t xi = columns.xFirst; xi <= columns.xLast; ++xi) {
            for (int32_t zi = columns.zFirst; zi <= columns.zLast; ++zi) {
                writer.Write(rewriter, xi, zi, box);
                done += size.height;
                if (progress) progress(done, size.cells());
            }
        }
    }
    rewriter.Flush();
    result.rewrite = rewriter.report();
    return result;
}

std::vector<std::string> InjectionProblems(const InjectionResult& result) {
    std::vector<std::string> problems;
    const world::RewriteReport& r = result.rewrite;
    if (!r.tooLarge.empty())
        problems.push_back("These chunks were not changed, because the game cannot store them this large: " +
                           ChunkList(r.tooLarge) + ".");
    if (!r.failed.empty()) {
        std::vector<int32_t> ids;
        for (const auto& [id, outcome] : r.failed) ids.push_back(id);
        problems.push_back("These chunks could not be written (" +
                           std::string(world::WriteOutcomeText(r.failed[0].second)) + "): " + ChunkList(ids) + ".");
    }
    if (!r.skipped.empty())
        problems.push_back(std::to_string(r.skipped.size()) +
                           " chunks could not be read whole and were left unchanged: " + ChunkList(r.skipped) + ".");
    if (result.missingCustomEntries > 0)
        problems.push_back("Cblock not found: " + std::to_string(result.missingCustomEntries) +
                           " custom blocks of the schematic have no id and took the one before.");
    if (result.missingTorchEntries > 0)
        problems.push_back("Torchrot not found: " + std::to_string(result.missingTorchEntries) +
                           " rotated blocks of the schematic have no rotation and took the one before.");
    return problems;
}

}  // namespace voxmire::edit
