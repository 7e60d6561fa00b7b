/*
 * Builds a whole world folder from a seed: a chunk database, one compressed record per chunk and a
 * metadata file. GenerateWorld lays out the chunks, has GenerateChunkPayload fill each one, and
 * passes the encoded results to the chunk store. Terrain, caves, ores and plants come from hashes
 * of the seed and world block coordinates, with no random state carried between chunks. That makes
 * a payload depend only on its arguments, and lets terrain and caves run on across chunk borders.
 * Database rows have to exist before records are stored, and the metadata is written last.
 */
#include "tools/world_generator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>

#include "world/byte_io.h"
#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace fs = std::filesystem;
using namespace voxmire::world;

namespace {

// The SplitMix64 step. The constant is added first because the shifts and multiplications alone
// would turn 0 into 0.
uint64_t Mix(uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

// Each coordinate is mixed before the next is combined with it, so order matters: (1, 2) and (2,
// 1) give unrelated values. Plain XOR of the three would make them equal.
uint64_t Hash(uint32_t seed, int64_t a, int64_t b, int64_t c) {
    return Mix(seed ^ Mix(static_cast<uint64_t>(a) ^ Mix(static_cast<uint64_t>(b) ^ Mix(static_cast<uint64_t>(c)))));
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The result is at
// least 0 and stays below 1.
double Unit(uint64_t hash) { return static_cast<double>(hash >> 11) * (1.0 / 9007199254740992.0); }

// Eases t from 0 to 1 with a flat slope at both ends, which hides creases where lattice cells
// meet. For example, 0.25 becomes 0.15625.
double Smooth(double t) { return t * t * (3 - 2 * t); }

// Rounds down for negative values too, where plain division rounds toward zero: with a cell of 64,
// -1 and -64 give -1, and -65 gives -2. Without this the cells on both sides of 0 would merge.
// cell must be positive.
int64_t FloorDiv(int64_t value, int64_t cell) { return value >= 0 ? value / cell : -((-value + cell - 1) / cell); }

// Value noise in [0, 1) on a lattice of `cell` blocks.
double Noise2(uint32_t seed, int64_t x, int64_t z, int64_t cell, int64_t layer) {
    // For x = -1 and a cell of 64, cx is -1 and the position in the cell is 63/64. Neighbouring
    // cells hash the same corners, so the noise has no step between them; layer gives independent
    // patterns for one seed.
    const int64_t cx = FloorDiv(x, cell), cz = FloorDiv(z, cell);
    const double tx = Smooth(static_cast<double>(x - cx * cell) / cell);
    const double tz = Smooth(static_cast<double>(z - cz * cell) / cell);
    const double a = Unit(Hash(seed, cx, cz, layer)), b = Unit(Hash(seed, cx + 1, cz, layer));
    const double c = Unit(Hash(seed, cx, cz + 1, layer)), d = Unit(Hash(seed, cx + 1, cz + 1, layer));
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

// Cave density: 3D value noise sampled from a per-chunk lattice for speed.
struct CaveLattice {
    static constexpr int kCell = 8;
    int64_t baseX = 0, baseY = 0, baseZ = 0;
    int countX = 0, countY = 0, countZ = 0;
    std::vector<double> values;

    // Hashes every lattice corner the chunk can need, so At only interpolates. The corners use
    // world lattice coordinates, which makes adjoining chunks agree on the values they share.
    CaveLattice(uint32_t seed, int64_t blockX, int64_t blockY) {
        baseX = FloorDiv(blockX, kCell);
        baseY = FloorDiv(blockY, kCell);
        baseZ = 0;
        // Of the two additional points, one is the far corner of the last cell; the other covers a
        // chunk origin that is not a multiple of kCell.
        countX = countY = kChunkWidthBlocks / kCell + 2;
        countZ = kChunkHeightBlocks / kCell + 2;
        values.resize(static_cast<size_t>(countX) * countY * countZ);
        for (int k = 0; k < countZ; ++k)
            for (int j = 0; j < countY; ++j)
                for (int i = 0; i < countX; ++i)
                    values[Index(i, j, k)] = Unit(Hash(seed ^ 0xcafe, baseX + i, baseY + j, baseZ + k));
    }
    // x runs fastest, then y, then z. The constructor and At must both go through this order.
    size_t Index(int i, int j, int k) const { return (static_cast<size_t>(k) * countY + j) * countX + i; }
    // Blends the eight corners around a block, along x, then y, then z. x and y are world
    // coordinates and z is the height from 0. The block must lie in the chunk given to the
    // constructor, since the indices are not checked.
    double At(int64_t x, int64_t y, int64_t z) const {
        const int64_t lx = FloorDiv(x, kCell), ly = FloorDiv(y, kCell), lz = z / kCell;
        const double tx = Smooth(static_cast<double>(x - lx * kCell) / kCell);
        const double ty = Smooth(static_cast<double>(y - ly * kCell) / kCell);
        const double tz = Smooth(static_cast<double>(z - lz * kCell) / kCell);
        const int i = static_cast<int>(lx - baseX), j = static_cast<int>(ly - baseY), k = static_cast<int>(lz);
        auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
        const double x00 = lerp(values[Index(i, j, k)], values[Index(i + 1, j, k)], tx);
        const double x10 = lerp(values[Index(i, j + 1, k)], values[Index(i + 1, j + 1, k)], tx);
        const double x01 = lerp(values[Index(i, j, k + 1)], values[Index(i + 1, j, k + 1)], tx);
        const double x11 = lerp(values[Index(i, j + 1, k + 1)], values[Index(i + 1, j + 1, k + 1)], tx);
        return lerp(lerp(x00, x10, ty), lerp(x01, x11, ty), tz);
    }
};

// Appends the parts of a payload that follow the fixed part, with empty
// rotation and custom-block tables; the uninterpreted parts get non-zero bytes.
class TailWriter {
public:
    // Keeps a reference, so the payload must outlive the writer.
    TailWriter(std::vector<uint8_t>& payload, uint64_t salt) : payload_(payload), salt_(salt) {}
    // Appends four little-endian bytes; the old size is taken first because it is where the value
    // goes.
    void Int(int32_t value) {
        const size_t at = payload_.size();
        payload_.resize(at + 4);
        WriteLittleEndian<int32_t>(payload_, at, value);
    }
    // Setting the lowest bit makes every byte odd and therefore non-zero. The salt advances with
    // each byte, so successive fillers differ.
    void Filler(size_t count) {
        for (size_t i = 0; i < count; ++i) payload_.push_back(static_cast<uint8_t>((Mix(salt_++) & 0xfe) | 1));
    }

private:
    std::vector<uint8_t>& payload_;
    uint64_t salt_;
};

// Writes the tail in the order LocatePayloadTables later has to walk it. A count and the filler
// after it belong together: Int(3) is followed by 5 * 3 bytes. Changing one without the other
// shifts everything behind it.
void AppendTables(std::vector<uint8_t>& payload, uint64_t salt) {
    TailWriter tail(payload, salt);
    tail.Int(0);  // rotation entries, written later through the table writer
    tail.Int(3);
    tail.Filler(5 * 3);
    tail.Int(0);  // height range, written later
    tail.Filler(4);
    tail.Int(2);  // records: 4 bytes, length-prefixed bytes, length-prefixed int32s
    // First record: 4 bytes, then 6 length-prefixed bytes, then 3 int32s, which take the 12 bytes
    // of filler.
    tail.Filler(4);
    tail.Int(6);
    tail.Filler(6);
    tail.Int(3);
    tail.Filler(12);
    // Second record, in the same shape: 4 bytes, 2 bytes, and one int32.
    tail.Filler(4);
    tail.Int(2);
    tail.Filler(2);
    tail.Int(1);
    tail.Filler(4);
    for (int32_t flag : {1, 0, 1, 1, 0, 0, 1, 0}) tail.Int(flag);
    tail.Filler(5);
    tail.Int(2);
    tail.Filler(8 * 2);
    tail.Int(7);
    tail.Filler(4);
    tail.Int(2);
    tail.Filler(5 * 2);
    tail.Int(1024);
    tail.Filler(1024);
    tail.Int(3);
    tail.Filler(4 * 3);
    tail.Int(0);  // custom-block entries, written later
    tail.Filler(16);
}

// Takes coordinates local to the chunk and checks no bounds. The reference is into the vector, so
// it must not be kept across anything that resizes the payload.
uint8_t& BlockAt(std::vector<uint8_t>& payload, int x, int y, int z) {
    return payload[kBlockTypeArrayOffset + static_cast<size_t>(LinearBlockIndex(x, y, z))];
}

// The block at height z of a column whose surface is at h: bottom stone, stone
// with ores and caves, dirt, and grass or (low down) sand on top.
uint8_t GroundType(uint32_t seed, const CaveLattice& caves, int64_t blockX, int64_t blockY, int z, int h) {
    // The tests run from the most specific to the general, and the first match wins, so height 0
    // is bottom stone whatever else applies.
    if (z == 0) return game_type::BottomStone;
    if (z == h) return h < 165 ? game_type::Sand : game_type::Grass;
    // The three blocks directly under the surface.
    if (z > h - 4) return game_type::Dirt;
    // Caves keep away from the bottom and the surface. With h = 150 they reach up to 141, leaving
    // 142 to 146 as rock and 147 to 149 as dirt. The height tests come first and spare the
    // interpolation elsewhere.
    if (z >= 30 && z < h - 8 && caves.At(blockX, blockY, z) > 0.68) return kEmptyBlockType;
    // Ores in small clumps: the roll is shared by blocks of a 2 x 2 x 2 cell.
    const uint64_t ore = Hash(seed ^ 0x0e5, blockX >> 1, blockY >> 1, z >> 1) % 1000;
    // The limits are cumulative, out of 1000: 12 coal, 6 iron, 4 copper and 2 gold. From height
    // 100 up, the gold rolls fall through to stone.
    if (ore < 12) return game_type::OreCoal;
    if (ore < 18) return game_type::OreIron;
    if (ore < 22) return game_type::OreCopper;
    if (ore < 24 && z < 100) return game_type::OreGold;
    return game_type::Stone;
}

// What grows on a free block above the ground: grass plants and flowers on
// grass, now and then dry grass or a cactus on sand.
uint8_t PlantOn(uint8_t ground, uint64_t roll) {
    static constexpr std::array<uint8_t, 5> kFlowers = {game_type::Flower1, game_type::Flower2, game_type::Flower3,
                                                        game_type::Flower4, game_type::FlowerRainbow};
    // Percent roll, again with cumulative limits: on grass 0 to 9 is foliage and 10 to 11 a
    // flower; on sand 0 to 2 is dry grass and 3 a cactus. Other ground stays bare.
    const uint64_t pick = (roll >> 28) % 100;
    if (ground == game_type::Grass) {
        if (pick < 10) return game_type::GrassFoliage;
        if (pick < 12) return kFlowers[(roll >> 36) % kFlowers.size()];
    } else if (ground == game_type::Sand) {
        if (pick < 3) return game_type::DesertGrass;
        if (pick < 4) return game_type::Cactus;
    }
    return kEmptyBlockType;
}

}  // namespace

// Adds three noise layers of falling size and weight. The weights total 86 and each noise value is
// below 1, so the result lies between 140 and 225; three values of 0.5 give 183. It needs only
// world coordinates, so GenerateWorld can find the player's ground without building a chunk.
int SurfaceHeight(uint32_t seed, int64_t blockX, int64_t blockZ) {
    const double hills = 60 * Noise2(seed, blockX, blockZ, 64, 1) + 20 * Noise2(seed, blockX, blockZ, 20, 2) +
                         6 * Noise2(seed, blockX, blockZ, 6, 3);
    return 140 + static_cast<int>(hills);
}

// Fills the ground first, then what stands on it, then derives the height range from the finished
// blocks, and only then appends and writes the tables. The corner is in scene units of two blocks,
// so a corner of -8 starts at block -16.
std::vector<uint8_t> GenerateChunkPayload(uint32_t seed, int32_t cornerX, int32_t cornerZ) {
    const int64_t originX = 2 * static_cast<int64_t>(cornerX), originY = 2 * static_cast<int64_t>(cornerZ);
    std::vector<uint8_t> payload(kFixedPayloadLength, kEmptyBlockType);
    for (size_t i = 0; i < kBlockTypeArrayOffset; ++i) payload[i] = static_cast<uint8_t>(0x56 + i);

    const CaveLattice caves(seed, originX, originY);
    int surface[kChunkWidthBlocks][kChunkWidthBlocks];
    for (int y = 0; y < kChunkWidthBlocks; ++y) {
        for (int x = 0; x < kChunkWidthBlocks; ++x) {
            const int h = SurfaceHeight(seed, originX + x, originY + y);
            surface[x][y] = h;
            for (int z = 0; z <= h; ++z)
                BlockAt(payload, x, y, z) = GroundType(seed, caves, originX + x, originY + y, z, h);
        }
    }

    RotationMap rotations;
    CustomBlockMap customBlocks;
    for (int y = 0; y < kChunkWidthBlocks; ++y) {
        for (int x = 0; x < kChunkWidthBlocks; ++x) {
            const int h = surface[x][y];
            // One roll decides everything for a column. The remainders pick the kind of object,
            // and shifted copies of the roll pick its details.
            const uint64_t roll = Hash(seed, originX + x, originY + y, 99);
            // Limits tree trunks to local positions 2 to 29 on both axes.
            const bool room = x >= 2 && x <= 29 && y >= 2 && y <= 29;
            const uint8_t ground = BlockAt(payload, x, y, h);
            // Stays valid through the loop because nothing resizes the payload until AppendTables.
            uint8_t& above = BlockAt(payload, x, y, h + 1);
            if (room && roll % 151 == 0 && ground == game_type::Grass) {
                const uint8_t wood = (roll >> 8) % 3 == 0 ? game_type::TreeWoodBright : game_type::TreeWood;
                // Trunks are 5 to 8 blocks tall, so with the highest ground at 225 they end at 233
                // at most.
                const int height = 5 + static_cast<int>((roll >> 12) % 4);
                for (int dz = 1; dz <= height; ++dz) BlockAt(payload, x, y, h + dz) = wood;
            } else if (roll % 233 == 1 && above == kEmptyBlockType) {
                above = kGeneratedTorchTypes[(roll >> 16) % kGeneratedTorchTypes.size()];
                // The remainder is 0 to 5, so the rotation runs from -2 to 3.
                const int32_t rotation = static_cast<int32_t>((roll >> 20) % 6) - 2;  // some negative
                // The entry names the same place as the torch block just set; the two have to stay
                // in step. A column gets at most one such object, so keys do not collide.
                rotations[BlockKeyText(x, y, h + 1)] = {x, y, h + 1, rotation};
            } else if (roll % 271 == 2 && above == kEmptyBlockType) {
                above = kCustomBlockType;
                // Draws one of eight ids, 100000 to 100007.
                const int32_t id = 100000 + static_cast<int32_t>((roll >> 24) % 8);
                customBlocks[BlockKeyText(x, y, h + 1)] = {x, y, h + 1, id};
            } else if (above == kEmptyBlockType) {
                above = PlantOn(ground, roll);
            }
        }
    }

    // Height range: everything below `lowest` is solid; nothing above `highest` is.
    int lowest = kChunkHeightBlocks - 1, highest = 0;
    // Scans each height as one run of 1024 bytes, which relies on LinearBlockIndex placing a
    // layer's blocks next to each other. Because z rises, the last layer with a solid block is the
    // highest one.
    for (int z = 0; z < kChunkHeightBlocks; ++z) {
        const uint8_t* layer = &payload[kBlockTypeArrayOffset + static_cast<size_t>(LinearBlockIndex(0, 0, z))];
        const bool hasEmpty = std::find(layer, layer + 1024, kEmptyBlockType) != layer + 1024;
        const bool hasSolid =
            std::find_if(layer, layer + 1024, [](uint8_t t) { return t != kEmptyBlockType; }) != layer + 1024;
        if (hasEmpty) lowest = std::min(lowest, z);
        if (hasSolid) highest = z;
    }

    // The second block array is carried only: give it non-zero bytes that follow the terrain.
    for (size_t i = 0; i < static_cast<size_t>(kBlocksPerChunk); ++i)
        payload[kBlockTypeArrayEnd + i] = payload[kBlockTypeArrayOffset + i] == kEmptyBlockType ? 0x0f : 0x21;

    // The corner goes into the salt, so the filler bytes differ between chunks.
    AppendTables(payload, Hash(seed, cornerX, cornerZ, 5));
    // Works only once the tail is in place: the layout found here tells WriteBackTables where the
    // empty tables and the height range sit.
    const PayloadTables tables = LocatePayloadTables(payload);
    PayloadTableLayout layout = LayoutOf(tables);
    WriteBackTables(payload, layout, EntriesOf(rotations), EntriesOf(customBlocks), static_cast<uint16_t>(lowest),
                    static_cast<uint16_t>(highest));
    return payload;
}

// Returns nothing and sets error when a step fails. The order matters: the folder comes first,
// then the rows, the chunk records, and last the metadata that lists the chunks.
std::optional<GeneratedWorld> GenerateWorld(const WorldGenOptions& options, std::string& error) {
    // The world is 2 * radius chunks on a side, so the range gives 4 to 16384 chunks.
    if (options.radius < 1 || options.radius > 64) {
        error = "radius must be 1 to 64";
        return std::nullopt;
    }
    GeneratedWorld world;
    world.folder = options.saveDir / Utf8ToPath(options.name);
    std::error_code fsError;
    if (fs::exists(world.folder, fsError)) {
        if (!options.replace) {
            error = "the world folder exists already: " + PathToUtf8(world.folder);
            return std::nullopt;
        }
        std::vector<std::string> worlds;
        ListWorlds(worlds, options.saveDir);
        const bool isWorld = std::find(worlds.begin(), worlds.end(), options.name) != worlds.end();
        // Even with replace set, a folder is removed only if ListWorlds names it or it is empty.
        // If emptiness cannot be determined, is_empty returns false and the folder is kept.
        if (!isWorld && !fs::is_empty(world.folder, fsError)) {
            error = "refusing to replace a folder that is not a world: " + PathToUtf8(world.folder);
            return std::nullopt;
        }
        fs::remove_all(world.folder, fsError);
    }
    fs::create_directories(world.folder, fsError);
    if (fsError) {
        error = "cannot create " + PathToUtf8(world.folder) + ": " + fsError.message();
        return std::nullopt;
    }

    const Lz4Library lz4 = LoadLz4(options.lz4Library.empty() ? platform::DefaultLz4LibraryName() : options.lz4Library);
    if (!lz4.loaded()) {
        error = "the LZ4 library could not be loaded: " + lz4.library.error();
        return std::nullopt;
    }

    struct Chunk {
        int32_t cornerX, cornerZ;
        bool inDatabase;
    };
    std::vector<Chunk> chunks;
    std::vector<ChunkDirectoryEntry> directory;
    for (int kz = -options.radius + 1; kz <= options.radius; ++kz) {
        for (int kx = -options.radius + 1; kx <= options.radius; ++kx) {
            // The id is the position in both vectors, and also the database key, so chunks and
            // directory must grow together.
            const int32_t id = static_cast<int32_t>(chunks.size());
            // With a value of 4, ids 2, 6 and 10 are kept out of the database; with 1 every chunk
            // is, and with 0 or less none.
            const bool fileOnly = options.fileOnlyEvery > 0 && id % options.fileOnlyEvery == options.fileOnlyEvery / 2;
            // Corners are 16 scene units apart: radius 1 gives -8 and 8 on each axis. The
            // directory holds them times 100.
            chunks.push_back({16 * kx - 8, 16 * kz - 8, !fileOnly});
            directory.push_back({chunks.back().cornerX * 100, chunks.back().cornerZ * 100});
        }
    }

    // The game's database: one CHUNKDATA row per chunk that lives there.
    {
        sqlite3* connection = nullptr;
        const std::string file = PathToUtf8(world.folder / "chunkdata.sqlite");
        if (sqlite3_open_v2(file.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            error = "cannot create " + file;
            // SQLite usually hands out a connection even when opening fails, so it has to be
            // closed here too.
            sqlite3_close(connection);
            return std::nullopt;
        }
        std::string rows = "CREATE TABLE CHUNKDATA (chunkid INTEGER PRIMARY KEY, data BLOB);BEGIN;";
        // Each row starts with an empty blob that the store fills later. File-only chunks get no
        // row.
        for (size_t id = 0; id < chunks.size(); ++id)
            if (chunks[id].inDatabase) rows += "INSERT INTO CHUNKDATA VALUES (" + std::to_string(id) + ", x'');";
        rows += "COMMIT;";
        const int created = sqlite3_exec(connection, rows.c_str(), nullptr, nullptr, nullptr);
        // This connection is closed before OpenChunkDatabase opens its own.
        sqlite3_close(connection);
        if (created != SQLITE_OK) {
            error = "cannot create the CHUNKDATA table in " + file;
            return std::nullopt;
        }
    }

    const ChunkDatabase database = OpenChunkDatabase(world.folder);
    if (!database.open()) {
        error = "cannot open the new chunk database";
        return std::nullopt;
    }
    // One transaction for all rows: the store's own statements, without a sync per chunk.
    sqlite3_exec(database.connection.get(), "BEGIN;", nullptr, nullptr, nullptr);
    for (size_t id = 0; id < chunks.size(); ++id) {
        const std::vector<uint8_t> payload = GenerateChunkPayload(options.seed, chunks[id].cornerX, chunks[id].cornerZ);
        const std::vector<uint8_t> record = EncodeChunkRecord(lz4, payload);
        const WriteOutcome outcome = StoreChunkRecord(database, world.folder, static_cast<int32_t>(id), record);
        // An empty record means compression failed, and that reason is reported ahead of the
        // store's outcome. The rollback drops the rows updated so far.
        if (record.empty() || !Stored(outcome)) {
            sqlite3_exec(database.connection.get(), "ROLLBACK;", nullptr, nullptr, nullptr);
            error = "chunk " + std::to_string(id) + ": " +
                    WriteOutcomeText(record.empty() ? WriteOutcome::CompressionFailed : outcome);
            return std::nullopt;
        }
        (outcome == WriteOutcome::StoredInDatabase ? world.databaseChunks : world.fileChunks) += 1;
    }
    // The records count as stored only after the commit, so the metadata is not written if it
    // fails.
    if (sqlite3_exec(database.connection.get(), "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = "cannot commit the chunk records";
        return std::nullopt;
    }
    world.chunkCount = static_cast<int>(chunks.size());

    // The player stands on the ground at scene (4, 4).
    const double startX = 4.0, startZ = 4.0;
    // Scene 4 is block 8. Adding 1 gives the top face of the surface block, and 0.5 converts
    // blocks to scene units: a surface at 183 puts the player at 92.
    const double ground = (SurfaceHeight(options.seed, 8, 8) + 1) * 0.5;
    uint8_t leading[8], beforePosition[52];
    std::vector<uint8_t> records(12 * 3), trailing(40);
    uint64_t salt = Hash(options.seed, 1, 2, 3);
    // The salt is captured by reference and runs on from one buffer to the next, so the four do
    // not repeat each other. Every byte is odd, as in TailWriter.
    auto fill = [&salt](std::span<uint8_t> bytes) {
        for (uint8_t& b : bytes) b = static_cast<uint8_t>((Mix(salt++) & 0xfe) | 1);
    };
    fill(leading);
    fill(beforePosition);
    fill(records);
    fill(trailing);
    // The position is given as x, z, height, in hundredths of a scene unit: standing at height 92
    // gives 400, 400, 9200.
    const std::vector<uint8_t> metadata = BuildWorldMetadata(leading, directory, records, beforePosition,
                                                             {startX * 100, startZ * 100, ground * 100}, trailing);
    world.metadataFile = world.folder / "WorldMetadata1.important";
    std::ofstream out(world.metadataFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(metadata.data()), static_cast<std::streamsize>(metadata.size()));
    // Closing flushes the buffered bytes, so the test after it also catches a write that fails
    // only at that point.
    out.close();
    if (!out) {
        error = "cannot write " + PathToUtf8(world.metadataFile);
        return std::nullopt;
    }
    return world;
}

}  // namespace voxmire::tools
