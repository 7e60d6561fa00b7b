#pragma once
// Little-endian fields inside byte spans. Every read is bounds-checked by the
// caller through FitsIn, so a bad count in a file never reads past its end.

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace voxmire::world {

// True when `size` bytes starting at `offset` lie inside a span of `length`
// bytes. Offsets are signed so that a negative count from a file fails here.
inline bool FitsIn(int64_t offset, int64_t size, size_t length) {
    return offset >= 0 && size >= 0 && offset <= static_cast<int64_t>(length) &&
           size <= static_cast<int64_t>(length) - offset;
}

template <typename T>
T ReadLittleEndian(std::span<const uint8_t> bytes, size_t offset) {
    uint8_t raw[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) raw[i] = bytes[offset + i];
    using Unsigned = std::conditional_t<
        sizeof(T) == 8, uint64_t,
        std::conditional_t<sizeof(T) == 4, uint32_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
    Unsigned value = 0;
    for (size_t i = sizeof(T); i-- > 0;) value = static_cast<Unsigned>((value << 8) | raw[i]);
    T result;
    std::memcpy(&result, &value, sizeof(T));
    return result;
}

template <typename T>
void WriteLittleEndian(std::span<uint8_t> bytes, size_t offset, T value) {
    using Unsigned = std::conditional_t<
        sizeof(T) == 8, uint64_t,
        std::conditional_t<sizeof(T) == 4, uint32_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
    Unsigned raw;
    std::memcpy(&raw, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<uint8_t>(raw >> (8 * i));
}

}  // namespace voxmire::world
