/*
 * Walks a byte string one UTF-8 sequence at a time and builds a copy fit for display. The lead
 * byte gives a sequence's length and the range of its second byte; only a sequence that passes
 * those tests is decoded and looked up among the controls and format ranges. No state is kept
 * between calls.
 */
#include "platform/utf8_text.h"

#include <utility>

namespace voxmire::platform {

namespace {

// What a UTF-8 lead byte asks for: the sequence length and the range of the
// second byte (which rules out overlong forms, surrogates and values past U+10FFFF).
struct Utf8Lead {
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
};

// Length 0 marks a byte that can't start a sequence: 80 to C1, and F5 upwards. ED stops its second
// byte at 9F because ED A0 80 would be the surrogate U+D800.
Utf8Lead LeadOf(unsigned char lead) {
    if (lead < 0x80) return {1};
    if (lead >= 0xC2 && lead <= 0xDF) return {2};
    if (lead == 0xE0) return {3, 0xA0};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3};
    if (lead == 0xF0) return {4, 0x90};
    if (lead >= 0xF1 && lead <= 0xF3) return {4};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {};
}

// Expects a sequence Utf8SequenceLength has accepted, as nothing is checked here. The length picks
// the lead byte's mask and each further byte adds six bits: E2 80 AE gives 2, then 0x80, then
// 0x202E.
char32_t Decode(std::string_view sequence) {
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(sequence[0]) & kLeadBits[sequence.size()];
    for (std::size_t i = 1; i < sequence.size(); ++i) c = c << 6 | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return c;
}

// Unicode's format characters (general category Cf).
constexpr std::pair<char32_t, char32_t> kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

}  // namespace

// `at` must lie inside the text, since the byte there is read before any length test.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const Utf8Lead lead = LeadOf(byte(at));
    // Tested before the later bytes are read, so a sequence cut off by the end of the text counts
    // as malformed.
    if (lead.length == 0 || at + lead.length > text.size()) return 0;
    if (lead.length == 1) return 1;
    if (byte(at + 1) < lead.low || byte(at + 1) > lead.high) return 0;
    for (std::size_t i = 2; i < lead.length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return lead.length;
}

bool IsInvisibleControl(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return true;
    for (const auto& [first, last] : kFormatCharacters)
        if (c >= first && c <= last) return true;
    return false;
}

std::string ShownText(std::string_view text, std::size_t maxCharacters) {
    std::string shown;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size() && characters < maxCharacters;) {
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";  // U+FFFD, the replacement character
            ++characters;
            // Steps over one byte only, so a good character after a stray lead byte survives: E2
            // 41 becomes U+FFFD and then "A".
            ++at;
            continue;
        }
        const std::string_view sequence = text.substr(at, length);
        at += length;
        // Removed characters don't count towards maxCharacters.
        if (IsInvisibleControl(Decode(sequence))) continue;
        shown += sequence;
        ++characters;
    }
    return shown;
}

}  // namespace voxmire::platform
