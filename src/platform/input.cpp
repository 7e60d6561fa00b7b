/*
 * Translates key names into DirectInput scan codes, ignoring case. A single character is found by
 * its position in a keyboard row or computed as a digit; longer names go through a table, and an
 * unknown name gives nullopt.
 */
#include "platform/input.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace voxmire::platform {

namespace {

struct NamedKey {
    std::string_view name;
    int code;
};

// The letter and digit rows of a PC keyboard in scan-code order.
constexpr std::string_view kTopRow = "QWERTYUIOP";  // 0x10..
constexpr std::string_view kHomeRow = "ASDFGHJKL";  // 0x1E..
constexpr std::string_view kBottomRow = "ZXCVBNM";  // 0x2C..

constexpr NamedKey kNamedKeys[] = {
    {"ESCAPE", key::Escape},
    {"ESC", key::Escape},
    {"RETURN", key::Return},
    {"ENTER", key::Return},
    {"LCONTROL", key::LeftControl},
    {"LCTRL", key::LeftControl},
    {"LSHIFT", key::LeftShift},
    {"SPACE", 0x39},
    {"TAB", 0x0F},
    {"BACKSPACE", 0x0E},
    {"RSHIFT", 0x36},
    {"RCONTROL", 0x9D},
    {"UP", key::Up},
    {"DOWN", key::Down},
    {"LEFT", key::Left},
    {"RIGHT", key::Right},
};

}  // namespace

std::optional<int> ScanCodeFromName(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.size() == 1) {
        const char c = upper[0];
        // Codes run without gaps along a row, so the index is the offset: 'e' becomes 'E', index 2
        // of the top row, and 0x10 + 2 = 0x12 is key::E.
        if (auto i = kTopRow.find(c); i != std::string_view::npos) return 0x10 + static_cast<int>(i);
        if (auto i = kHomeRow.find(c); i != std::string_view::npos) return 0x1E + static_cast<int>(i);
        if (auto i = kBottomRow.find(c); i != std::string_view::npos) return 0x2C + static_cast<int>(i);
        // The digit row starts at 1 and ends with 0: '1' gives 0x02, '9' gives 0x0A and '0'
        // follows at 0x0B.
        if (c >= '1' && c <= '9') return 0x02 + (c - '1');
        if (c == '0') return 0x0B;
    }
    for (const auto& k : kNamedKeys)
        if (k.name == upper) return k.code;
    return std::nullopt;
}

}  // namespace voxmire::platform
