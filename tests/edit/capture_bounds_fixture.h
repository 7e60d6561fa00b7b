#pragma once
// A world of generated chunks and voxmire-tool's definitions file, for the
// capture's bounds: the arguments that capture one whole chunk, and a chunk
// stored as a row or as a chunk file.

#include <filesystem>
#include <string>
#include <vector>

#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"

namespace voxmire::edit::testing {

namespace fs = std::filesystem;

class CaptureBounds : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        definitions = testing::WriteToolDefinitions(folder());
    }
    // The capture command's arguments for one whole chunk, 32 x 4 x 32 blocks from block height 120.
    std::vector<std::string> CaptureOfChunk(const world::ChunkLocation& chunk, const fs::path& out) const {
        return {"capture",
                worldFolder.string(),
                std::to_string(2 * chunk.cornerX),
                "120",
                std::to_string(2 * chunk.cornerZ),
                "32",
                "4",
                "32",
                out.string(),
                "--definitions",
                definitions.string()};
    }
    static ToolRun Tool(const std::vector<std::string>& args) { return testing::RunToolInProcess(args); }
    // A chunk stored as a chunk file (or, with `inFile` false, as a database row).
    world::ChunkLocation StoredChunk(bool inFile) const {
        for (const world::ChunkLocation& chunk : chunkIds.Locations())
            if (fs::exists(world::ChunkFilePath(worldFolder, chunk.chunkId)) == inFile) return chunk;
        ADD_FAILURE() << "no chunk stored that way";
        return {};
    }
    fs::path definitions;
};

}  // namespace voxmire::edit::testing
