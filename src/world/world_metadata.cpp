/*
 * Finds world folders by their marker files, picks a world's metadata file by its number, and
 * reads or patches that file's bytes. Reading and writing the position share one route:
 * FindWorldMetadataFile names the file, then ParseWorldMetadata walks the two counts to the place
 * where the position starts. The order of the chunk directory matters, since an entry's index
 * becomes its chunk id. A file cut short yields the part before the cut rather than an error. No
 * state is kept between calls, so the folder is listed and the file read anew each time.
 */
#include "world/world_metadata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "world/byte_io.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

// On lookup only the length of this prefix counts, not its letters; the text itself is used when
// the file name is built.
const std::string kMetadataPrefix = "WorldMetadata";
const std::string kMarkerSuffix = ".important";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A leading sign and digits; 0 when there are none. None when the number does
// not fit: such a name cannot be the metadata file's, and a saturated value
// would name a file that does not exist.
std::optional<int64_t> ParseLeadingInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tested before the multiplication, so value never overflows. After 922337203685477580 a
        // digit 7 still fits, being exactly the int64 maximum, while a digit 8 lowers the bound to
        // 922337203685477579 and is refused.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The byte offset after the first `count` characters of UTF-8 text.
size_t SkipCharacters(const std::string& text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size() && seen < count; ++seen) {
        // Steps over one lead byte, then over its continuation bytes (10xxxxxx). Both loops stop
        // at the end of the text, so the offset is at most text.size() and can be passed to
        // substr.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// Larger than any world's metadata (8 bytes a chunk), small enough to hold in memory.
constexpr uint64_t kLargestMetadataFile = 256ull << 20;

bool HasMarkerFile(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (EndsWith(PathToUtf8(it->path().filename()), kMarkerSuffix) && it->is_regular_file(error)) return true;
    }
    return false;
}

// The order of the game's folder listing on Windows: names compared with their
// letters upper-cased (so "_" sorts after the letters); names equal but for
// case, possible on other systems, keep their byte order.
bool ListedBefore(const std::string& a, const std::string& b) {
    // Folds ASCII letters only; the bytes of other UTF-8 characters compare by their unsigned
    // value.
    const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    const auto byUpper = [&](char x, char y) {
        return upper(static_cast<unsigned char>(x)) < upper(static_cast<unsigned char>(y));
    };
    // Comparing both ways tells "greater" from "equal but for case". Only the equal case reaches
    // the byte comparison, which puts "World" before "world" and keeps the strict order that
    // std::sort requires.
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byUpper)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byUpper)) return false;
    return a < b;
}

}  // namespace

std::string PathToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The char8_t string makes fs::path take the bytes as UTF-8; a plain std::string would be read in
// the system's narrow encoding.
fs::path Utf8ToPath(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

void ListWorlds(std::vector<std::string>& worlds, const fs::path& worldsDirectory) {
    // An index rather than an iterator, because push_back may reallocate. Names already in the
    // list keep their places; only the appended ones are sorted.
    const auto first = static_cast<std::ptrdiff_t>(worlds.size());
    std::error_code error;
    for (fs::directory_iterator it(worldsDirectory, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the iterator's error, so an entry whose kind cannot be determined is
        // skipped without ending the walk.
        std::error_code kindError;
        if (!it->is_directory(kindError)) continue;
        if (HasMarkerFile(it->path())) worlds.push_back(PathToUtf8(it->path().filename()));
    }
    std::sort(worlds.begin() + first, worlds.end(), ListedBefore);
}

fs::path FindWorldMetadataFile(const fs::path& worldFolder) {
    // Starting at 0 means that negative numbers never win. Files numbered 7 and 12 give 12, where
    // an order by text would end on 7.
    int64_t highest = 0;
    std::error_code error;
    for (fs::directory_iterator it(worldFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = PathToUtf8(it->path().filename());
        std::error_code kindError;
        if (!EndsWith(name, kMarkerSuffix) || !it->is_regular_file(kindError)) continue;
        // Any "*.important" name counts: what lies between the prefix and the suffix lengths,
        // counted in characters (the suffix is ASCII).
        const std::string stem = name.substr(0, name.size() - kMarkerSuffix.size());
        // The prefix is 13 characters long, so the stem "WorldMetadata12" leaves "12". A shorter
        // stem leaves an empty text, which counts as 0.
        const std::string number = stem.substr(SkipCharacters(stem, kMetadataPrefix.size()));
        if (const std::optional<int64_t> value = ParseLeadingInteger(number)) highest = std::max(highest, *value);
    }
    // The name is rebuilt from the number, so the path need not exist; callers learn that when
    // they read it.
    return worldFolder / Utf8ToPath(kMetadataPrefix + std::to_string(highest) + kMarkerSuffix);
}

// With N = 2 directory entries and M = 1 record, the entries start at 12, M lies at 12 + 16 = 28
// and the position at 28 + 4 + 12 + 52 = 96, so the file needs at least 120 bytes to hold one.
WorldMetadataContent ParseWorldMetadata(std::span<const uint8_t> bytes) {
    WorldMetadataContent content;
    if (!FitsIn(8, 4, bytes.size())) return content;
    const int32_t directoryCount = ReadLittleEndian<int32_t>(bytes, 8);
    if (directoryCount < 0) return content;
    // Bounds the reservation by the bytes present, so a huge count in a short file cannot ask for
    // a huge allocation.
    const int64_t available = static_cast<int64_t>(bytes.size() - 12) / 8;
    const int64_t whole = std::min<int64_t>(directoryCount, available);
    content.directory.reserve(static_cast<size_t>(whole));
    for (int64_t i = 0; i < whole; ++i) {
        const size_t at = 12 + 8 * static_cast<size_t>(i);
        content.directory.push_back({ReadLittleEndian<int32_t>(bytes, at), ReadLittleEndian<int32_t>(bytes, at + 4)});
    }
    // Uses the stated count, not the entries found: when the directory is cut short, this offset
    // falls past the end and no position is reported. The 64-bit arithmetic holds even the largest
    // int32 count.
    const int64_t recordCountAt = 12 + 8 * static_cast<int64_t>(directoryCount);
    if (!FitsIn(recordCountAt, 4, bytes.size())) return content;
    const int32_t recordCount = ReadLittleEndian<int32_t>(bytes, static_cast<size_t>(recordCountAt));
    if (recordCount < 0) return content;
    const int64_t positionAt = recordCountAt + 4 + 12 * static_cast<int64_t>(recordCount) + 52;
    if (!FitsIn(positionAt, 24, bytes.size())) return content;
    content.positionOffset = static_cast<size_t>(positionAt);
    for (size_t i = 0; i < 3; ++i)
        content.position[i] = ReadLittleEndian<double>(bytes, static_cast<size_t>(positionAt) + 8 * i);
    return content;
}

bool UsablePlayerPosition(const std::array<double, 3>& position) {
    return std::all_of(position.begin(), position.end(),
                       [](double v) { return std::isfinite(v) && std::fabs(v) <= kLargestCoordinateCm; });
}

double ReadWorldMetadata(const fs::path& worldFolder, ChunkIdMap& chunkIds, StartPosition& start,
                         std::vector<std::string>* notes) {
    const fs::path file = FindWorldMetadataFile(worldFolder);
    const platform::FileReadResult bytes = platform::ReadRegularFile(file, kLargestMetadataFile);
    if (!bytes.ok() && bytes.status != platform::FileReadStatus::Missing && notes)
        notes->push_back("the world metadata cannot be read: " + bytes.error);
    if (bytes.ok()) {
        const WorldMetadataContent content = ParseWorldMetadata(bytes.bytes);
        chunkIds.WithIds([&](auto& ids) {
            for (size_t id = 0; id < content.directory.size(); ++id) {
                // Corners 3200 and -1600 become 32 and -16 in the key. When two entries give the
                // same key, the later id replaces the earlier one.
                const ChunkDirectoryEntry& entry = content.directory[id];
                // Centimetres to the corner in metres; C++ division truncates toward zero.
                ids[ChunkKeyText(entry.x / 100, entry.y / 100)] = static_cast<int32_t>(id);
            }
        });
        if (content.positionOffset && UsablePlayerPosition(content.position)) {
            // The file keeps height last, the scene has it in the middle: stored 100, -200, 300
            // gives x 1, z -2 and height 3 + 2 = 5.
            start.x = static_cast<float>(content.position[0] / 100);
            start.z = static_cast<float>(content.position[1] / 100);
            start.height = static_cast<float>(content.position[2] / 100 + kStartHeightLift);
        } else if (content.positionOffset && notes) {
            notes->push_back("the player position in " + PathToUtf8(file.filename()) +
                             " is not a position in the world; the camera starts at the origin");
        }
    }
    // Counts the whole map, including ids it held before this call; 10 entries still give 0.0, 11
    // give 1.0.
    return chunkIds.Size() > 10 ? 1.0 : 0.0;
}

bool WritePlayerPosition(const fs::path& worldFolder, double x, double height, double z, std::string* writeError) {
    const std::array<double, 3> position{x * 100, z * 100, height * 100};
    if (!UsablePlayerPosition(position)) return false;
    const fs::path file = FindWorldMetadataFile(worldFolder);
    platform::FileReadResult bytes = platform::ReadRegularFile(file, kLargestMetadataFile);
    // The early returns leave writeError untouched; it is filled only when the write itself fails.
    if (!bytes.ok()) return false;
    const std::optional<size_t> at = ParseWorldMetadata(bytes.bytes).positionOffset;
    if (!at) return false;
    // Only the 24 bytes change, the length stays; the whole file is replaced so
    // that a failed write leaves the old one as it was.
    for (size_t i = 0; i < 3; ++i) WriteLittleEndian<double>(bytes.bytes, *at + 8 * i, position[i]);
    const platform::FileWriteResult written = platform::WriteFileAtomically(file, bytes.bytes);
    if (!written && writeError) *writeError = written.error;
    return static_cast<bool>(written);
}

std::vector<uint8_t> BuildWorldMetadata(std::span<const uint8_t, 8> leading,
                                        const std::vector<ChunkDirectoryEntry>& directory,
                                        std::span<const uint8_t> records, std::span<const uint8_t, 52> beforePosition,
                                        const std::array<double, 3>& position, std::span<const uint8_t> trailing) {
    // Whole records only: 30 bytes count as 2 records, and the last 6 are left out.
    const size_t recordCount = records.size() / 12;
    // The 16 covers the 8 leading bytes and the two 4-byte counts. The buffer gets its full size
    // here because the copies below write in place and do not grow it.
    std::vector<uint8_t> bytes(16 + 8 * directory.size() + 12 * recordCount + 52 + 24 + trailing.size());
    std::copy(leading.begin(), leading.end(), bytes.begin());
    WriteLittleEndian<int32_t>(bytes, 8, static_cast<int32_t>(directory.size()));
    size_t at = 12;
    for (const ChunkDirectoryEntry& entry : directory) {
        WriteLittleEndian<int32_t>(bytes, at, entry.x);
        WriteLittleEndian<int32_t>(bytes, at + 4, entry.y);
        at += 8;
    }
    WriteLittleEndian<int32_t>(bytes, at, static_cast<int32_t>(recordCount));
    at += 4;
    std::copy(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(12 * recordCount), bytes.begin() + at);
    at += 12 * recordCount;
    std::copy(beforePosition.begin(), beforePosition.end(), bytes.begin() + at);
    at += 52;
    for (double value : position) {
        WriteLittleEndian<double>(bytes, at, value);
        at += 8;
    }
    std::copy(trailing.begin(), trailing.end(), bytes.begin() + at);
    return bytes;
}

}  // namespace voxmire::world
