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
    // Whether the last "UniqueID" line held a whole number within the id range (a
    // 32-bit integer); other ids (23 digits, 2^31, 0x10) would all become 0.
    bool uniqueIdValid = false;
};

// The text between the last two double quotes of the line; empty with fewer than two.
std::string TextInLastQuotes(std::string_view line);

// The decimal integer after the last colon: leading blanks skipped, an
// optional sign, digits up to the first other character. 0 when there are no
// digits, no colon, or the number does not fit 32 bits.
std::int32_t IntegerAfterLastColon(std::string_view line);

// The id after the last colon: blanks, an optional quote, an optional sign,
// decimal digits, an optional quote, then nothing but blanks, commas or a
// closing brace. Nothing when the text is anything else or outside 32 bits.
std::optional<std::int32_t> IdAfterLastColon(std::string_view line);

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
