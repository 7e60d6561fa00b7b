#pragma once
// Injection: a schematic written into the world around a centre, cell by
// cell through chunk rewriting, chunk after chunk, through one connection that
// holds the world database's write lock from the backup to the commit. Every
// chunk it touches is backed up first; if the world is busy past the wait or
// the backup cannot be made, nothing is written.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "edit/edit_box.h"
#include "edit/schematic_format.h"
#include "world/chunk_rewriter.h"

namespace voxmire::edit {

// The open world as an edit sees it.
struct WorldAccess {
    world::ChunkIdMap& chunkIds;
    std::filesystem::path worldFolder;
    const world::RenderClassTable& renderClasses;
    std::string lz4LibraryName;
    std::filesystem::path backupRoot;
    world::BusyWait busyWait;
};

struct InjectionResult {
    bool lz4Missing = false;
    std::string refusal;                        // the world could not be changed or backed up: nothing was written
    std::filesystem::path backupFolder;         // empty when nothing was written
    std::vector<world::ChunkLocation> touched;  // the chunks under the box
    world::RewriteReport rewrite;
    std::string commitError;           // the rows could not be committed: only chunk files were written
    int64_t missingCustomEntries = 0;  // type-66 cells without a custom-table entry
    int64_t missingTorchEntries = 0;   // rotatable cells without a torch-table entry
    bool wroteAnything() const { return !rewrite.stored.empty(); }
    bool complete() const { return !lz4Missing && refusal.empty() && commitError.empty() && rewrite.complete(); }
};

// What a paste does where the schematic holds air (the empty block): replace
// the world's block with air, or keep the world's block.
enum class AirCells { Replace, KeepWorld };

// Writes every cell of the schematic into the box; with AirCells::Replace the
// air cells too, so the whole cuboid of the world is replaced. A cell without
// its table entry takes the previous cell's extra value. `change` names the
// edit in the backup's manifest.
InjectionResult InjectSchematic(const WorldAccess& world, const Schematic& schematic, BoxCentre centre,
                                const std::string& change, const CellProgress& progress,
                                AirCells air = AirCells::Replace);

// The user-facing summary of what an injection could not do, each chunk with
// its own reason, and what was written; empty when all went well.
std::vector<std::string> InjectionProblems(const InjectionResult& result);

}  // namespace voxmire::edit
