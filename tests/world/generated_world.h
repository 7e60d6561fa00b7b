#pragma once
// A world the generator writes into a test's folder, with its chunks' places
// read back from its metadata as the viewer reads them.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/world_generator.h"
#include "world/world_metadata.h"

namespace voxmire::world::testing {

struct ListedWorld {
    std::filesystem::path folder;
    std::vector<ChunkLocation> chunks;
};

// Every third chunk is stored as a loose file, the others in the database.
inline void GenerateListedWorld(const std::filesystem::path& saveDir, const std::string& name, std::uint32_t seed,
                                int radius, ListedWorld& world) {
    tools::WorldGenOptions options;
    options.saveDir = saveDir;
    options.name = name;
    options.seed = seed;
    options.radius = radius;
    options.fileOnlyEvery = 3;
    std::string error;
    const auto generated = tools::GenerateWorld(options, error);
    ASSERT_TRUE(generated) << error;
    world.folder = generated->folder;
    ChunkIdMap ids;
    StartPosition start{};
    ReadWorldMetadata(world.folder, ids, start);
    world.chunks = ids.Locations();
}

}  // namespace voxmire::world::testing
