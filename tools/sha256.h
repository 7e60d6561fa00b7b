#pragma once
// SHA-256 (FIPS 180-4), for fingerprints of block-type arrays in tool output.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace voxmire::tools {

std::array<uint8_t, 32> Sha256(std::span<const uint8_t> data);
std::string Sha256Hex(std::span<const uint8_t> data);

}  // namespace voxmire::tools
