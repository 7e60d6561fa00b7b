#pragma once
// Small DXT5 DDS files for custom-block fixtures: a header and solid blocks of
// one colour, the way the game's block textures are stored.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace voxmire::testing {

inline void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A width x height DXT5 file whose every texel is (r, g, b) at full alpha.
inline std::vector<std::uint8_t> SolidDds(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> bytes(128, 0);
    bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
    PutU32(bytes, 4, 124);
    PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);  // caps, height, width, pixel format, linear size
    PutU32(bytes, 12, static_cast<std::uint32_t>(height));
    PutU32(bytes, 16, static_cast<std::uint32_t>(width));
    PutU32(bytes, 20, static_cast<std::uint32_t>(width * height));
    PutU32(bytes, 76, 32);
    PutU32(bytes, 80, 0x4);  // the format is named by its four-character code
    bytes[84] = 'D', bytes[85] = 'X', bytes[86] = 'T', bytes[87] = '5';
    PutU32(bytes, 108, 0x1000);
    const unsigned rgb565 = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    const std::uint8_t block[16] = {255,
                                    255,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(rgb565),
                                    static_cast<std::uint8_t>(rgb565 >> 8),
                                    static_cast<std::uint8_t>(rgb565),
                                    static_cast<std::uint8_t>(rgb565 >> 8),
                                    0,
                                    0,
                                    0,
                                    0};
    for (int i = 0; i < (width / 4) * (height / 4); ++i) bytes.insert(bytes.end(), block, block + 16);
    return bytes;
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFileString(const std::filesystem::path& file, const std::string& text) {
    WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The properties.json text of a block, its id written as given.
inline std::string BlockPropertiesJsonWithId(const std::string& name, int mode, const std::string& id,
                                             const std::string& creator) {
    return "{\r\n    \"Name\": \"" + name + "\",\r\n    \"Mode\": " + std::to_string(mode) +
           ",\r\n    \"UniqueID\": " + id + ",\r\n    \"CreatorName\": \"" + creator + "\"\r\n}\r\n";
}

inline std::string BlockPropertiesJson(const std::string& name, int mode, int id, const std::string& creator) {
    return BlockPropertiesJsonWithId(name, mode, std::to_string(id), creator);
}

}  // namespace voxmire::testing
