#pragma once
// Paths as text: the program keeps path texts in UTF-8, which holds every name on
// every system. A std::filesystem::path made from or turned into a plain
// std::string uses the system's narrow code page instead, which on Windows
// cannot hold every name (and fails on those it cannot).

#include <filesystem>
#include <string>

namespace voxmire::platform {

inline std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline std::string GenericPathUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path Utf8Path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace voxmire::platform
