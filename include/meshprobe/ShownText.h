#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace meshprobe {

// Text from a file or a command line as a message or a text report shows it: every byte below
// 0x20 and 0x7f written as \xNN, so that no file can move the cursor, clear the screen or retitle
// the terminal. Bytes from 0x80 up stay (names may be UTF-8). Every message and report goes
// through it.
std::string shownText(std::string_view text);

// A token of a file in a message, where a number or a keyword was expected: in double quotes,
// cut after `shown` bytes with "..." behind, and every byte that is not printable ASCII (from
// 0x80 up too) written as \xNN.
std::string quotedToken(std::string_view text, std::size_t shown = 40);

// What stands at `offset` of `text`, for a message about a file with no tokens of its own (XML):
// the rest of its line as quotedToken shows it, cut after `shown` bytes, or "end of file".
std::string quotedTextAt(std::string_view text, std::size_t offset, std::size_t shown = 20);

}  // namespace meshprobe
