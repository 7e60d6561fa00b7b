#include "world/world_metadata.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "world/byte_io.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

const std::string kMetadataPrefix = "WorldMetadata";
const std::string kMarkerSuffix = ".important";

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A leading sign and digits; 0 when there are none. Saturates instead of overflowing.
int64_t ParseLeadingInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
            value = std::numeric_limits<int64_t>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool HasMarkerFile(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (EndsWith(PathToUtf8(it->path().filename()), kMarkerSuffix) && it->is_regular_file(error)) return true;
    }
    return false;
}

}  // namespace

std::string PathToUtf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path Utf8ToPath(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

void ListWorlds(std::vector<std::string>& worlds, const fs::path& worldsDirectory) {
    std::error_code error;
    for (fs::directory_iterator it(worldsDirectory, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (!it->is_directory(kindError)) continue;
        if (HasMarkerFile(it->path())) worlds.push_back(PathToUtf8(it->path().filename()));
    }
}

fs::path FindWorldMetadataFile(const fs::path& worldFolder) {
    int64_t highest = 0;
    std::error_code error;
    for (fs::directory_iterator it(worldFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = PathToUtf8(it->path().filename());
        std::error_code kindError;
        if (!EndsWith(name, kMarkerSuffix) || !it->is_regular_file(kindError)) continue;
        // Any "*.important" name counts: what lies between the prefix and the suffix lengths.
        const size_t cut = kMetadataPrefix.size();
        const std::string number =
            name.size() > cut + kMarkerSuffix.size() ? name.substr(cut, name.size() - cut - kMarkerSuffix.size()) : "";
        highest = std::max(highest, ParseLeadingInteger(number));
    }
    return worldFolder / Utf8ToPath(kMetadataPrefix + std::to_string(highest) + kMarkerSuffix);
}

WorldMetadataContent ParseWorldMetadata(std::span<const uint8_t> bytes) {
    WorldMetadataContent content;
    if (!FitsIn(8, 4, bytes.size())) return content;
    const int32_t directoryCount = ReadLittleEndian<int32_t>(bytes, 8);
    if (directoryCount < 0) return content;
    const int64_t available = static_cast<int64_t>(bytes.size() - 12) / 8;
    const int64_t whole = std::min<int64_t>(directoryCount, available);
    content.directory.reserve(static_cast<size_t>(whole));
    for (int64_t i = 0; i < whole; ++i) {
        const size_t at = 12 + 8 * static_cast<size_t>(i);
        content.directory.push_back({ReadLittleEndian<int32_t>(bytes, at), ReadLittleEndian<int32_t>(bytes, at + 4)});
    }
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

double ReadWorldMetadata(const fs::path& worldFolder, ChunkIdMap& chunkIds, StartPosition& start) {
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(FindWorldMetadataFile(worldFolder));
    std::lock_guard<std::mutex> hold(chunkIds.lock);
    if (bytes) {
        const WorldMetadataContent content = ParseWorldMetadata(*bytes);
        for (size_t id = 0; id < content.directory.size(); ++id) {
            const ChunkDirectoryEntry& entry = content.directory[id];
            // Centimetres to the corner in metres; C++ division truncates toward zero.
            chunkIds.ids[ChunkKeyText(entry.x / 100, entry.y / 100)] = static_cast<int32_t>(id);
        }
        if (content.positionOffset) {
            start.x = static_cast<float>(content.position[0] / 100);
            start.z = static_cast<float>(content.position[1] / 100);
            start.height = static_cast<float>(content.position[2] / 100 + kStartHeightLift);
        }
    }
    return chunkIds.ids.size() > 10 ? 1.0 : 0.0;
}

bool WritePlayerPosition(const fs::path& worldFolder, double x, double height, double z) {
    const fs::path file = FindWorldMetadataFile(worldFolder);
    const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(file);
    if (!bytes) return false;
    const std::optional<size_t> at = ParseWorldMetadata(*bytes).positionOffset;
    if (!at) return false;
    uint8_t position[24];
    WriteLittleEndian<double>(position, 0, x * 100);
    WriteLittleEndian<double>(position, 8, z * 100);
    WriteLittleEndian<double>(position, 16, height * 100);
    // Open without truncating: only the 24 bytes change, the length stays.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    if (!out) return false;
    out.seekp(static_cast<std::streamoff>(*at));
    out.write(reinterpret_cast<const char*>(position), sizeof position);
    out.flush();
    return static_cast<bool>(out);
}

std::vector<uint8_t> BuildWorldMetadata(std::span<const uint8_t, 8> leading,
                                        const std::vector<ChunkDirectoryEntry>& directory,
                                        std::span<const uint8_t> records, std::span<const uint8_t, 52> beforePosition,
                                        const std::array<double, 3>& position, std::span<const uint8_t> trailing) {
    const size_t recordCount = records.size() / 12;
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
