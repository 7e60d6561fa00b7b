#pragma once
// Text from outside the program (names from the shared database, file and
// folder names) checked as UTF-8 before it is drawn or written out.

#include <cstddef>
#include <string>
#include <string_view>

namespace voxmire::platform {

// The length of the well-formed UTF-8 sequence at `at`; 0 when the byte there
// does not start one (overlong forms, surrogates and values past U+10FFFF are
// not well-formed).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether a character changes how text around it is shown rather than showing
// itself: controls (C0, DEL, C1), line and paragraph separators, and format
// characters (bidirectional overrides such as U+202E, zero-width and invisible
// characters, the byte-order mark).
bool IsInvisibleControl(char32_t c);

// The text as it may be drawn: invisible controls removed, every byte that is
// not part of well-formed UTF-8 replaced by U+FFFD, at most `maxCharacters`
// characters.
std::string ShownText(std::string_view text, std::size_t maxCharacters);

}  // namespace voxmire::platform
