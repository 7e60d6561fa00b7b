/*
 * Stores a drawn world map as bytes on disk and gives it back only while the things it was drawn
 * from are unchanged. MakeMapCacheKey hashes the record files and colours into a key,
 * EncodeMapCache puts that key ahead of the counts, problems and pixels, and DecodeMapCache
 * compares it with the key the caller expects before reading on. The layout has no field tags, so
 * encoder and decoder must go through the same fields in the same order and widths.
 */
#include "render/map_cache.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "platform/path_text.h"
#include "world/byte_io.h"

namespace voxmire::render {

namespace {

namespace fs = std::filesystem;
// DecodeMapCache compares all eight bytes, so changing any of them makes every file written before
// the change unreadable and its map is drawn again.
constexpr std::array<std::uint8_t, 8> kMagic = {'V', 'X', 'M', 'A', 'P', 0, 0, 1};
// Reader::Text applies this limit to problem texts as well as to the folder.
constexpr std::size_t kLongestFolderText = 1 << 16;

// FNV-1a: each byte is mixed in before the multiplication, so order matters. Passing an earlier
// result as hash continues it, which is how several fields are chained into one value.
std::uint64_t Fnv(std::uint64_t hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}
std::uint64_t Fnv(std::uint64_t hash, const std::string& text) {
    return Fnv(hash, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
// Hashed as little-endian bytes, so the result does not depend on the machine's byte order.
std::uint64_t Fnv(std::uint64_t hash, std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes;
    world::WriteLittleEndian(std::span<std::uint8_t>(bytes), 0, value);
    return Fnv(hash, bytes);
}
constexpr std::uint64_t kFnvStart = 0xcbf29ce484222325ull;

// The files a chunk's record or the chunk directory can live in.
bool RecordFile(const std::string& name) {
    // The comparison ignores ASCII case. The lambda takes unsigned char because tolower is
    // undefined for the negative values that UTF-8 bytes can have as plain char.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A prefix test for the database, so that files SQLite keeps beside it, such as
    // chunkdata.sqlite-wal, count too.
    return lower.starts_with("chunkdata.sqlite") || lower.ends_with(".important") || lower.ends_with(".chunks");
}

class Writer {
public:
    std::vector<std::uint8_t> bytes;
    // The width of T decides how many bytes reach the file, so callers cast to a fixed-width type
    // where the value is a plain int or size_t.
    template <typename T>
    void Put(T value) {
        bytes.resize(bytes.size() + sizeof(T));
        world::WriteLittleEndian(std::span<std::uint8_t>(bytes), bytes.size() - sizeof(T), value);
    }
    // A four-byte length, then the bytes without a terminator; Reader::Text expects exactly this.
    void Put(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
};

// Walks the bytes with a bounds check before every read. A failed read returns nullopt, so callers
// must test each result before using it. It only views the bytes, which must outlive it.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    std::optional<T> Get() {
        if (!world::FitsIn(static_cast<std::int64_t>(at_), sizeof(T), bytes_.size())) return std::nullopt;
        const T value = world::ReadLittleEndian<T>(bytes_, at_);
        at_ += sizeof(T);
        return value;
    }
    std::optional<std::string> Text() {
        const auto length = Get<std::uint32_t>();
        // The length comes from the file, so it is checked against both the limit and the bytes
        // left before a string is made from it.
        if (!length || *length > kLongestFolderText ||
            !world::FitsIn(static_cast<std::int64_t>(at_), *length, bytes_.size()))
            return std::nullopt;
        std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                         bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + *length));
        at_ += *length;
        return text;
    }
    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(at_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::optional<MapCacheKey> ReadKey(Reader& in) {
    MapCacheKey key;
    const auto folder = in.Text();
    // Declarators in one declaration are initialised left to right, so the fields are read in file
    // order. As arguments of a single call their order would not be guaranteed.
    const auto state = in.Get<std::uint64_t>(), colours = in.Get<std::uint64_t>();
    const auto x = in.Get<std::int32_t>(), z = in.Get<std::int32_t>();
    const auto sizeX = in.Get<std::int32_t>(), sizeZ = in.Get<std::int32_t>();
    if (!folder || !state || !colours || !x || !z || !sizeX || !sizeZ) return std::nullopt;
    return MapCacheKey{*folder, *state, *colours, {*x, *z, *sizeX, *sizeZ}};
}

}  // namespace

MapCacheKey MakeMapCacheKey(const fs::path& worldFolder, const BlockColours& colours, const MapArea& area) {
    std::vector<std::pair<std::string, std::uint64_t>> files;
    std::error_code error;
    for (fs::directory_iterator it(worldFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = platform::PathUtf8(it->path().filename());
        if (!RecordFile(name) || !it->is_regular_file(error)) continue;
        const auto size = it->file_size(error);
        const auto time = it->last_write_time(error).time_since_epoch().count();
        files.emplace_back(name,
                           Fnv(Fnv(kFnvStart, static_cast<std::uint64_t>(size)), static_cast<std::uint64_t>(time)));
    }
    // Directory iteration has no specified order; without sorting, the same unchanged folder could
    // give different keys.
    std::sort(files.begin(), files.end());
    std::uint64_t state = kFnvStart;
    for (const auto& [name, facts] : files) state = Fnv(Fnv(state, name), facts);
    std::uint64_t colourHash = kFnvStart;
    for (std::size_t type = 0; type < colours.colours.size(); ++type) {
        const MapColour c = colours.colours[type];
        // The shown flag is hashed with the colour, so hiding or showing a block type changes the
        // key even when its colour stays the same.
        colourHash = Fnv(colourHash, std::array<std::uint8_t, 4>{
                                         c.r, c.g, c.b, colours.shown[type] ? std::uint8_t{1} : std::uint8_t{0}});
    }
    // Installing or changing a custom block changes its colour, and so the key.
    for (const auto& [id, c] : colours.custom)
        colourHash = Fnv(Fnv(colourHash, static_cast<std::uint64_t>(static_cast<std::uint32_t>(id))),
                         std::array<std::uint8_t, 3>{c.r, c.g, c.b});
    return {platform::PathUtf8(worldFolder), state, colourHash, area};
}

// The name depends on the folder alone, so a newer map of a world replaces its older one. Should
// two folders share a hash, the folder text inside the key still tells them apart. Sixteen hex
// digits, the suffix and the terminator take 21 of the 32 characters.
fs::path MapCacheFile(const fs::path& dataFolder, const fs::path& worldFolder) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.map",
                  static_cast<unsigned long long>(Fnv(kFnvStart, platform::PathUtf8(worldFolder))));
    return dataFolder / "maps" / name;
}

std::vector<std::uint8_t> EncodeMapCache(const MapCacheKey& key, const WorldMapResult& map) {
    Writer out;
    out.bytes.assign(kMagic.begin(), kMagic.end());
    out.Put(key.worldFolder);
    out.Put(key.worldState);
    out.Put(key.colours);
    for (const std::int32_t v : {key.area.x, key.area.z, key.area.sizeX, key.area.sizeZ}) out.Put(v);
    for (const int v : {map.chunks, map.missing, map.unreadable, map.damaged}) out.Put(static_cast<std::int32_t>(v));
    out.Put(static_cast<std::uint32_t>(map.problems.size()));
    for (const MapChunkProblem& problem : map.problems) {
        out.Put(problem.chunkId);
        out.Put(static_cast<std::uint8_t>(problem.state));
        out.Put(problem.problem);
    }
    // The picture is opaque: three bytes a pixel.
    out.bytes.reserve(out.bytes.size() + map.picture.pixels.size() / 4 * 3);
    // Copies red, green and blue and skips alpha: a picture of 2 by 2 pixels goes from 16 bytes to
    // 12.
    for (std::size_t i = 0; i + 3 < map.picture.pixels.size(); i += 4)
        out.bytes.insert(out.bytes.end(), map.picture.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                         map.picture.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    return out.bytes;
}

std::optional<WorldMapResult> DecodeMapCache(std::span<const std::uint8_t> bytes, const MapCacheKey& expected) {
    // The size is tested first because std::equal would otherwise read past the end of a short
    // file.
    if (bytes.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
    Reader in(bytes.subspan(kMagic.size()));
    const std::optional<MapCacheKey> key = ReadKey(in);
    if (!key || !(*key == expected)) return std::nullopt;
    const MapArea& area = key->area;
    // Both edges must be positive and bounded before they are cast to size_t and multiplied for
    // the picture size below.
    if (area.sizeX < 1 || area.sizeZ < 1 || area.sizeX > kLargestMapEdge || area.sizeZ > kLargestMapEdge)
        return std::nullopt;
    WorldMapResult map;
    map.area = area;
    const auto chunks = in.Get<std::int32_t>(), missing = in.Get<std::int32_t>();
    const auto unreadable = in.Get<std::int32_t>(), damaged = in.Get<std::int32_t>();
    const auto problems = in.Get<std::uint32_t>();
    if (!chunks || !missing || !unreadable || !damaged || !problems) return std::nullopt;
    map.chunks = *chunks;
    map.missing = *missing;
    map.unreadable = *unreadable;
    map.damaged = *damaged;
    // Each problem takes at least nine bytes: a count beyond the file is not believed.
    if (*problems > in.Rest().size() / 9) return std::nullopt;
    // Id, state and text length take 4 + 1 + 4 bytes, which is where the nine above comes from.
    for (std::uint32_t i = 0; i < *problems; ++i) {
        const auto id = in.Get<std::int32_t>();
        const auto state = in.Get<std::uint8_t>();
        const auto text = in.Text();
        // A state byte above Damaged is refused before the cast to the enum.
        if (!id || !state || *state > static_cast<std::uint8_t>(MapChunkState::Damaged) || !text) return std::nullopt;
        map.problems.push_back({*id, static_cast<MapChunkState>(*state), *text});
    }
    const std::span<const std::uint8_t> rgb = in.Rest();
    // The pixels must fill the rest exactly, so a truncated file and one with extra bytes are both
    // refused. An area of 2 by 3 needs 18 bytes.
    if (rgb.size() != static_cast<std::size_t>(area.sizeX) * static_cast<std::size_t>(area.sizeZ) * 3)
        return std::nullopt;
    map.picture = platform::Rgba8Image(area.sizeX, area.sizeZ);
    // i steps over three stored bytes while p steps over four in the picture, so the second pixel
    // goes from offset 3 to offset 4; alpha is put back as 255.
    for (std::size_t p = 0, i = 0; i < rgb.size(); i += 3, p += 4) {
        std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(i), 3,
                    map.picture.pixels.begin() + static_cast<std::ptrdiff_t>(p));
        map.picture.pixels[p + 3] = 255;
    }
    return map;
}

bool SaveMapCache(const fs::path& file, const MapCacheKey& key, const WorldMapResult& map) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    // The result is that of the write alone; a folder that could not be made shows up here as a
    // failed write.
    return static_cast<bool>(platform::WriteFileAtomically(file, EncodeMapCache(key, map)));
}

std::optional<WorldMapResult> LoadMapCache(const fs::path& file, const MapCacheKey& expected) {
    // The largest picture plus its counts and problems.
    constexpr std::uint64_t kLargestCache = std::uint64_t{kLargestMapEdge} * kLargestMapEdge * 3 + (64ull << 20);
    const platform::FileReadResult read = platform::ReadRegularFile(file, kLargestCache);
    // A file that cannot be read and one that does not match give the same empty result, so the
    // caller simply draws the map anew.
    if (!read.ok()) return std::nullopt;
    return DecodeMapCache(read.bytes, expected);
}

}  // namespace voxmire::render
