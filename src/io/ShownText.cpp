/*
 * Turns raw bytes into printable text: control bytes become \x and two hex digits, so a tab shows
 * as \x09.
 */
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

std::string escaped(std::string_view text, bool highBytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // A plain char may be negative from 0x80 up, which would upset the comparisons and the index
    // into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f && (byte < 0x80 || !highBytes)) {
      shown += c;
      continue;
    }
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xf];
  }
  return shown;
}

}  // namespace

std::string shownText(std::string_view text) {
  return escaped(text, false);
}

// `shown` limits the bytes taken before escaping, so the result can be longer.
std::string quotedToken(std::string_view text, std::size_t shown) {
  const bool cut = text.size() > shown;
  return "\"" + escaped(text.substr(0, shown), true) + (cut ? "...\"" : "\"");
}

std::string quotedTextAt(std::string_view text, std::size_t offset, std::size_t shown) {
  if (offset >= text.size()) return "end of file";
  const std::string_view rest = text.substr(offset);
  return quotedToken(rest.substr(0, rest.find('\n')), shown);
}

}  // namespace meshprobe
