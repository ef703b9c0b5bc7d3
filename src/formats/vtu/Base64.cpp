/*
 * Converts bytes to base64 text and back. Encoding keeps no state, while the decoder works on
 * demand: read() hands out bytes from a three-byte buffer and has decodeGroup() refill it from the
 * next four characters. Bad text goes to the failure callback, which must throw because decoding
 * would otherwise carry on with the bad character.
 */
#include "formats/vtu/Base64.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "meshprobe/ShownText.h"

namespace meshprobe {

char* encodeBase64(std::string_view bytes, char* out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The step through unsigned char keeps bytes from 0x80 up from sign-extending into the group's
  // high bits and indexing past the alphabet.
  const auto byte = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Bytes 1, 2, 3 make 0x010203, whose six-bit parts 0, 16, 8, 3 give "AQID".
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *out++ = kAlphabet[group >> 18];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left == 0) return out;
  // Missing bytes count as zero bits: a lone byte 1 gives "AQ==", bytes 1, 2 give "AQI=".
  const std::uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
  *out++ = kAlphabet[group >> 18];
  *out++ = kAlphabet[(group >> 12) & 63];
  *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
  *out++ = '=';
  return out;
}

void appendBase64(std::string& out, std::string_view bytes) {
  const std::size_t at = out.size();
  // Growing may move the string's storage, so the write address is taken afterwards, and `bytes`
  // must not point into `out`.
  out.resize(at + base64Size(bytes.size()));
  encodeBase64(bytes, &out[0] + at);
}

}  // namespace meshprobe

namespace meshprobe {
namespace {

// Both markers lie above 63, so no digit value can equal them.
constexpr unsigned char kNotBase64 = 0xff;
constexpr unsigned char kPadding = 0xfe;

struct DecodingTable {
  unsigned char values[256];
  constexpr DecodingTable() : values() {
    for (unsigned char& value : values) value = kNotBase64;
    for (int i = 0; i < 26; ++i) {
      values['A' + i] = static_cast<unsigned char>(i);
      values['a' + i] = static_cast<unsigned char>(26 + i);
    }
    for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<unsigned char>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    values['='] = kPadding;
  }
};
constexpr DecodingTable kDecoding;

bool isBlank(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

}  // namespace

Base64Decoder::Base64Decoder(std::string_view text, std::size_t begin, std::size_t end,
                             Failure fail)
    : text_(text),
      position_(std::min(begin, text.size())),
      end_(std::min(end, text.size())),
      fail_(std::move(fail)) {}

// Bytes left over stay buffered for the next call: reading 4 bytes from two full groups leaves 2.
void Base64Decoder::read(char* out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (next_ == buffered_) decodeGroup();
    while (next_ < buffered_ && done < count) out[done++] = static_cast<char>(buffer_[next_++]);
  }
}

void Base64Decoder::decodeGroup() {
  unsigned char values[4];
  std::size_t offsets[4];
  for (int k = 0; k < 4; ++k) {
    while (position_ < end_ && isBlank(text_[position_])) ++position_;
    if (position_ == end_) fail_(position_, "the end of the base64 text");
    // Blanks may separate the characters, so each offset is kept for the padding check below.
    offsets[k] = position_;
    values[k] = kDecoding.values[static_cast<unsigned char>(text_[position_])];
    if (values[k] == kNotBase64) fail_(position_, quotedToken(text_.substr(position_, 1)));
    ++position_;
  }
  // Padding only at the end of a group: "xx==" holds one byte, "xxx=" two.
  const int padding = values[3] != kPadding ? 0 : values[2] != kPadding ? 1 : 2;
  // This refuses "x=yz" and "x===", whose padding starts too early.
  for (int k = 0; k < 4 - padding; ++k) {
    if (values[k] == kPadding) fail_(offsets[k], "\"=\" inside a group of four");
  }
  // Padded places count as 0, since the marker's bits would spill into the neighbouring digits.
  const std::uint32_t group = static_cast<std::uint32_t>(values[0]) << 18 |
                              static_cast<std::uint32_t>(values[1]) << 12 |
                              static_cast<std::uint32_t>(padding == 2 ? 0 : values[2]) << 6 |
                              (padding == 0 ? values[3] : 0);
  buffer_[0] = static_cast<unsigned char>(group >> 16);
  buffer_[1] = static_cast<unsigned char>(group >> 8);
  buffer_[2] = static_cast<unsigned char>(group);
  buffered_ = static_cast<std::size_t>(3 - padding);
  next_ = 0;
}

}  // namespace meshprobe
