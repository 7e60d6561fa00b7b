/*
 * Turns the text of a block's properties file into a BlockProperties. ReadPropertiesText loads the
 * bytes, ParseBlockProperties cuts them into lines, and ApplyPropertiesLine picks a field by its
 * key and passes the line to one of three value readers. Fields keep their defaults until a line
 * sets them, and a later line with the same key overwrites an earlier one. IsUsable then judges
 * the name and mode, while the validity of the id is reported separately in uniqueIdValid.
 */
#include "customblocks/block_properties.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <limits>
#include <system_error>

namespace voxmire::customblocks {

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view key) {
    const auto it = std::search(text.begin(), text.end(), key.begin(), key.end(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char holding a byte above 127
        // can be, hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

}  // namespace

std::string TextInLastQuotes(std::string_view line) {
    const auto last = line.rfind('"');
    // A quote at index 0 has none before it. Without this test last - 1 would wrap to npos and
    // rfind would find the same quote again.
    if (last == std::string_view::npos || last == 0) return {};
    const auto before = line.rfind('"', last - 1);
    if (before == std::string_view::npos) return {};
    return std::string(line.substr(before + 1, last - before - 1));
}

std::int32_t IntegerAfterLastColon(std::string_view line) {
    const auto colon = line.rfind(':');
    if (colon == std::string_view::npos) return 0;
    std::size_t at = colon + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    bool negative = false;
    if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
    std::int64_t value = 0;
    for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
        value = value * 10 + (line[at] - '0');
        // Tested after each digit, so value never grows past eleven digits and the 64-bit sum
        // cannot overflow, however long the number is.
        if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::int32_t> IdAfterLastColon(std::string_view line) {
    const auto colon = line.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(colon + 1);
    const auto skip = [&rest](std::string_view set) {
        while (!rest.empty() && set.find(rest.front()) != std::string_view::npos) rest.remove_prefix(1);
    };
    skip(" \t");
    const bool quoted = !rest.empty() && rest.front() == '"';
    if (quoted) rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])); ++digits) {
        value = value * 10 + (rest[digits] - '0');
        // One more than the maximum passes here because -2147483648 is a valid id; the sign is
        // applied later, and +2147483648 is then refused by the second range test.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    rest.remove_prefix(digits);
    if (quoted) {
        if (rest.empty() || rest.front() != '"') return std::nullopt;
        rest.remove_prefix(1);
    }
    // Anything left after this makes the whole id invalid: "12 }," gives 12, but 0x10 reads the
    // digit 0, leaves x10 and gives nothing.
    skip(" \t,}");
    if (!rest.empty()) return std::nullopt;
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

void ApplyPropertiesLine(std::string_view line, BlockProperties& properties) {
    // The opening quote is part of the key, so a "CreatorName" line does not match here.
    if (ContainsIgnoringCase(line, "\"Name\":")) properties.name = TextInLastQuotes(line);
    else if (ContainsIgnoringCase(line, "\"Mode\"")) properties.mode = IntegerAfterLastColon(line);
    else if (ContainsIgnoringCase(line, "\"UniqueID\"")) {
        const std::optional<std::int32_t> id = IdAfterLastColon(line);
        // An unreadable id is stored as 0, so only the flag tells it from a real 0.
        properties.uniqueId = id.value_or(0);
        properties.uniqueIdValid = id.has_value();
    } else if (ContainsIgnoringCase(line, "\"CreatorName\"")) properties.creatorName = TextInLastQuotes(line);
}

BlockProperties ParseBlockProperties(std::string_view text, const std::function<void()>& afterLine) {
    BlockProperties properties;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ApplyPropertiesLine(line, properties);
        if (afterLine) afterLine();
        // npos + 1 would wrap to 0 and parse a last line without a newline again and again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return properties;
}

bool IsUsable(const BlockProperties& properties) {
    return !properties.name.empty() && properties.mode >= 1 && properties.mode <= 4;
}

std::optional<std::string> ReadPropertiesText(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxPropertiesFileSize) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Keeps just the bytes that were read, in case the file shrank after its size was taken.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace voxmire::customblocks
