#pragma once
// A generated world in a fresh folder, opened as the viewer opens it, plus an
// independent way to read what its chunks hold and a snapshot of everything
// stored, to tell exactly what an edit changed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/world_generator.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/game_block_types.h"
#include "world/streaming_state.h"
#include "world/test_folder.h"
#include "world/world_metadata.h"

namespace voxmire::edit::testing {

// Every stored row (by chunk id) and every file of the world folder except the
// database file itself, whose page bytes change with any write.
struct WorldSnapshot {
    std::map<int32_t, std::vector<uint8_t>> rows;
    std::map<std::string, std::vector<uint8_t>> files;
    bool operator==(const WorldSnapshot&) const = default;
};

inline WorldSnapshot Snapshot(const std::filesystem::path& worldFolder) {
    WorldSnapshot snapshot;
    for (const auto& entry : std::filesystem::directory_iterator(worldFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("chunkdata.sqlite", 0) != 0) snapshot.files[name] = world::testing::ReadBytes(entry.path());
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((worldFolder / "chunkdata.sqlite").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT chunkid, data FROM CHUNKDATA", -1, &rows, nullptr);
        while (rows && sqlite3_step(rows) == SQLITE_ROW) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(rows, 1));
            snapshot.rows[sqlite3_column_int(rows, 0)].assign(blob, blob + sqlite3_column_bytes(rows, 1));
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return snapshot;
}

// The first value a statement answers on the world database, opened for
// writing as the game opens it (a killed writer's journal is rolled back then).
inline std::string DatabaseAnswer(const std::filesystem::path& worldFolder, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((worldFolder / "chunkdata.sqlite").string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* query = nullptr;
    std::string answer = "no answer";
    if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW)
        answer = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
    sqlite3_finalize(query);
    sqlite3_close(db);
    return answer;
}

class EditTestWorld : public world::testing::TestFolder {
protected:
    void OpenWorld(uint32_t seed = 91, int radius = 2) {
        tools::WorldGenOptions options;
        options.saveDir = folder() / "saves";
        options.name = "Edit World";
        options.seed = seed;
        options.radius = radius;
        options.fileOnlyEvery = 3;  // chunks stored as files are edited too
        std::string error;
        const auto generated = tools::GenerateWorld(options, error);
        ASSERT_TRUE(generated) << error;
        worldFolder = generated->folder;
        world::StartPosition start;
        world::ReadWorldMetadata(worldFolder, chunkIds, start);
        renderClasses.fill(world::kRenderOpaque);
        renderClasses[world::kEmptyBlockType] = world::kRenderNever;
        for (const uint8_t torch : tools::kGeneratedTorchTypes) renderClasses[torch] = world::kRenderRotatable;
        backupRoot = folder() / "backups";
    }

    // The chunk's payload read straight from the store.
    std::vector<uint8_t> Payload(int32_t chunkId) {
        world::ChunkReader reader;
        reader.worldFolder = worldFolder;
        reader.database = world::OpenChunkDatabase(worldFolder);
        std::vector<uint8_t> payload;
        const auto lz4 = world::LoadLz4();
        EXPECT_TRUE(
            world::ReadChunkRecord(reader, lz4, chunkId, payload, world::CapacityRule::StoredLength).complete());
        return payload;
    }

    std::filesystem::path worldFolder;
    std::filesystem::path backupRoot;
    world::ChunkIdMap chunkIds;
    world::RenderClassTable renderClasses{};
};

}  // namespace voxmire::edit::testing
