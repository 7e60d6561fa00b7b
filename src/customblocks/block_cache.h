#pragma once
// A small local copy of the rows fetched from the shared custom-block
// database, in an SQLite file under the program's data folder, so that a
// custom block seen once keeps its name and picture when the server cannot be
// reached later. The file is opened for each operation; a missing, locked or
// damaged file simply gives nothing.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "customblocks/database.h"

namespace voxmire::customblocks {

inline constexpr const char* kBlockCacheFile = "custom_block_cache.sqlite";

// Stores (or replaces) the row; false when the file could not be written.
bool StoreCachedBlock(const std::filesystem::path& file, const FetchedBlock& block);

// The stored row of the id, with the same limits as a fetch from the server.
std::optional<FetchedBlock> LoadCachedBlock(const std::filesystem::path& file, std::int32_t id);

}  // namespace voxmire::customblocks
