#pragma once
// The "properties.json" of a custom-block folder, read the way the game's
// players write it: line by line, each line tested for the few keys we use.
// It is not parsed as JSON; a line that matches no key is ignored.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace voxmire::customblocks {

// A properties file larger than this is not a block's description; its folder is skipped.
inline constexpr std::size_t kMaxPropertiesFileSize = 1 << 20;

struct BlockProperties {
    std::string name;
    std::string creatorName;
    std::int32_t mode = 0;      // 1-4 when valid
    std::int32_t uniqueId = 0;  // the custom id
};

// The text between the last two double quotes of the line; empty with fewer than two.
std::string TextInLastQuotes(std::string_view line);

// The decimal integer after the last colon: leading blanks skipped, an
// optional sign, digits up to the first other character. 0 when there are no
// digits, no colon, or the number does not fit 32 bits.
std::int32_t IntegerAfterLastColon(std::string_view line);

// Applies one line: the first key found (letter case ignored) decides.
void ApplyPropertiesLine(std::string_view line, BlockProperties& properties);

// Every line of the text ("\n" ends a line, a "\r" before it is dropped);
// afterLine runs after each one.
BlockProperties ParseBlockProperties(std::string_view text, const std::function<void()>& afterLine = {});

// True when the name is set and the mode is 1-4.
bool IsUsable(const BlockProperties& properties);

// The file's text; nothing when it cannot be read or is larger than kMaxPropertiesFileSize.
std::optional<std::string> ReadPropertiesText(const std::filesystem::path& file);

}  // namespace voxmire::customblocks
