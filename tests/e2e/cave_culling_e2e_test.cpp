// Cave culling in the real program: from cameras above ground, looking
// straight down (from the start, at the world's edge, and from inside the
// built chunks), at a corner where four chunks meet, inside a cave and after
// an edit carves the rock beside it, the picture with culling is the picture
// with every cave's faces meshed (--no-culling), pixel for pixel.

#include "edit/schematic_format.h"
#include "platform/image_io.h"
#include "run_program.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kViewDistance = 12;
constexpr uint8_t kAir = world::kEmptyBlockType;

struct CameraPlace {
    float x = 0, height = 0, z = 0;
};

// The stored player position, which the camera starts from.
CameraPlace StartOf(const fs::path& worldFolder) {
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(worldFolder, ids, start);
    return {start.x, start.height, start.z};
}

// The player's place for a camera at the centre of a 3 × 3 × 3 room of air
// under solid ground, in the chunks nearest the start (the camera is lifted
// above the player): the camera stands there inside a cave.
std::optional<CameraPlace> CaveNearStart(const fs::path& worldFolder) {
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(worldFolder, ids, start);
    world::ChunkReader reader;
    reader.worldFolder = worldFolder;
    reader.database = world::OpenChunkDatabase(worldFolder);
    const world::Lz4Library lz4 = world::LoadLz4();
    for (int ring = 0; ring <= 2; ++ring)
        for (int dx = -ring; dx <= ring; ++dx)
            for (int dz = -ring; dz <= ring; ++dz) {
                if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
                const world::ChunkLocation chunk = world::LocateChunk(ids, start.x + 16.0f * dx, start.z + 16.0f * dz);
                if (chunk.chunkId < 0) continue;
                std::vector<uint8_t> payload = world::MakeEmptyPayload(world::kBlockTypeArrayEnd);
                if (!world::ReadChunkRecord(reader, lz4, chunk.chunkId, payload, world::CapacityRule::StoredLength)
                         .complete())
                    continue;
                auto at = [&](int x, int y, int z) {
                    return payload[world::kBlockTypeArrayOffset + world::LinearBlockIndex(x, y, z)];
                };
                auto room = [&](int x, int y, int z) {
                    for (int i = -1; i <= 1; ++i)
                        for (int j = -1; j <= 1; ++j)
                            for (int k = -1; k <= 1; ++k)
                                if (at(x + i, y + j, z + k) != kAir) return false;
                    return true;
                };
                for (int y = 2; y < 30; y += 3)
                    for (int x = 2; x < 30; x += 3) {
                        bool underGround = false;
                        for (int z = 700; z > 2; --z) {
                            underGround |= at(x, y, z) != kAir;
                            if (underGround && room(x, y, z))
                                return CameraPlace{chunk.cornerX + 0.5f * x,
                                                   0.5f * z - static_cast<float>(world::kStartHeightLift),
                                                   chunk.cornerZ + 0.5f * y};
                        }
                    }
            }
    return std::nullopt;
}

// High over the middle of the chunk nearest the start whose four neighbours
// the world stores, so that the camera stands inside the built chunks.
std::optional<CameraPlace> InsideTheWorld(const fs::path& worldFolder) {
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(worldFolder, ids, start);
    for (int ring = 0; ring <= 3; ++ring)
        for (int dx = -ring; dx <= ring; ++dx)
            for (int dz = -ring; dz <= ring; ++dz) {
                if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
                const float x = start.x + 16.0f * dx, z = start.z + 16.0f * dz;
                const world::ChunkLocation chunk = world::LocateChunk(ids, x, z);
                bool surrounded = chunk.chunkId >= 0;
                for (const auto& [sx, sz] : {std::pair{16.0f, 0.0f}, {-16.0f, 0.0f}, {0.0f, 16.0f}, {0.0f, -16.0f}})
                    surrounded = surrounded && world::LocateChunk(ids, x + sx, z + sz).chunkId >= 0;
                if (surrounded) return CameraPlace{chunk.cornerX + 7.75f, 120.0f, chunk.cornerZ + 7.75f};
            }
    return std::nullopt;
}

// A copy of the demo world, the camera placed, run to a screenshot with or without culling.
struct CullingRun : DemoWorldFolder {
    CullingRun(const std::string& name, bool culled)
        : DemoWorldFolder(name + (culled ? "-culled" : "-all"), kViewDistance), culled(culled) {}
    bool culled;

    void PlaceCamera(const CameraPlace& place) const {
        ASSERT_TRUE(world::WritePlayerPosition(world(), place.x, place.height, place.z));
    }
    // A schematic of air, 8 blocks a side.
    fs::path AirCube() const {
        edit::Schematic cube;
        cube.size = {8, 8, 8};
        cube.grid.assign(8 * 8 * 8, kAir);
        const fs::path file = root / "air.cySch";
        const std::vector<uint8_t> bytes = edit::WriteSchematicFile(world::LoadLz4(), cube);
        WriteFileText(file, std::string(bytes.begin(), bytes.end()));
        return file;
    }
    ProgramRun Shoot(const std::string& script, std::vector<std::string> args) const {
        WriteFileText(program / "camera.script", script);
        args.insert(args.end(), {"--script", "camera.script", "--screenshot", "shot.png", "--stats", "stats.json"});
        if (!culled) args.push_back("--no-culling");
        return Run(args);
    }
    double Stat(const std::string& name) const {
        const std::string json = ReadFileText(program / "stats.json");
        const std::string key = "\"" + name + "\": ";
        const auto at = json.find(key);
        return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size());
    }
};

// See-through plants that overlap are blended in the order the engine sorts
// them, which may differ between two runs by a few levels; a face drawn in one
// picture and missing in the other differs by far more.
constexpr int kBlendingTolerance = 16;

// Pixels that differ between two screenshots by more than the blending's
// tolerance; -1 when either is missing or they differ in size.
long DifferentPixels(const fs::path& a, const fs::path& b) {
    const auto first = platform::LoadImageFile(a), second = platform::LoadImageFile(b);
    if (!first || !second || first->width != second->width || first->height != second->height) return -1;
    long different = 0;
    for (int y = 0; y < first->height; ++y)
        for (int x = 0; x < first->width; ++x) {
            const uint8_t *p = first->at(x, y), *q = second->at(x, y);
            different += std::abs(p[0] - q[0]) > kBlendingTolerance || std::abs(p[1] - q[1]) > kBlendingTolerance ||
                         std::abs(p[2] - q[2]) > kBlendingTolerance;
        }
    return different;
}

enum class Place { Start, Inside, Corner, Cave };

TEST(CaveCullingEndToEnd, EveryCameraSeesWhatDrawingEverySectionShows) {
    const std::string lookDown =
        "1 mouse-pointer 640 400\n2 mouse-down primary\n4 mouse-move 0 450\n6 mouse-up primary\n";
    const std::string carve = "150 answer AIR\n151 menu 0\n170 key-down LCONTROL\n171 key-tap S\n173 key-up LCONTROL\n";
    const struct {
        std::string name;
        Place place;
        std::string script;
        std::vector<std::string> args;
    } cases[] = {
        {"above-ground", Place::Start, "", {"--until-filled"}},
        {"looking-down", Place::Start, lookDown, {"--until-filled"}},
        {"inside-the-world", Place::Inside, lookDown, {"--until-filled"}},
        {"chunk-corner", Place::Corner, "", {"--until-filled"}},
        {"inside-a-cave", Place::Cave, "", {"--until-filled"}},
        // The air cube lands ahead of the camera and carves the rock there; the
        // edited chunks stream again with their new links before the screenshot.
        {"after-an-edit", Place::Cave, carve, {"--frames", "330"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CullingRun all(c.name, false), culled(c.name, true);
        CameraPlace place = StartOf(all.world());
        if (c.place == Place::Corner) {
            const world::ChunkLocation chunk = world::LocateChunk(world::ChunkIdMap{}, place.x, place.z);
            place.x = chunk.cornerX - 0.25f;
            place.z = chunk.cornerZ - 0.25f;
        } else if (c.place == Place::Inside) {
            const std::optional<CameraPlace> inside = InsideTheWorld(all.world());
            ASSERT_TRUE(inside) << "the demo world has a chunk with four neighbours near the start";
            place = *inside;
        } else if (c.place == Place::Cave) {
            const std::optional<CameraPlace> cave = CaveNearStart(all.world());
            ASSERT_TRUE(cave) << "the demo world has caves near the start";
            place = *cave;
        }
        for (const CullingRun* run : {&all, &culled}) {
            run->PlaceCamera(place);
            std::string script = c.script;
            if (const auto at = script.find("AIR"); at != std::string::npos)
                script.replace(at, 3, run->AirCube().string());
            const ProgramRun result = run->Shoot(script, c.args);
            ASSERT_EQ(result.exitCode, 0) << result.errorOutput;
        }
        EXPECT_EQ(DifferentPixels(all.program / "shot.png", culled.program / "shot.png"), 0);
        EXPECT_GT(culled.Stat("quads_drawn"), 0);
        EXPECT_LE(culled.Stat("quads_drawn"), all.Stat("quads_drawn"));
        // Standing inside the built chunks, above ground or in one cave, the other caves' faces are not meshed.
        if (c.place == Place::Inside || c.place == Place::Cave) {
            EXPECT_LT(culled.Stat("quads_drawn"), all.Stat("quads_drawn"))
                << "faces toward caves out of sight left out";
        }
    }
}

}  // namespace
}  // namespace voxmire::testing
