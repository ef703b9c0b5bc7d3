#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "input/Tokenizer.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {

// Reads the fixed-size values of a binary part of a file, in the file's byte order, and reports
// what it cannot read with the file name and the byte offset.
class BinaryCursor {
 public:
  BinaryCursor(std::string fileName, std::string_view bytes, std::size_t position, bool swapBytes)
      : fileName_(std::move(fileName)), bytes_(bytes), position_(position), swapBytes_(swapBytes) {}

  template <typename T>
  T read(const Expected& expected) {
    if (bytes_.size() - position_ < sizeof(T)) fail(position_, expected.describe(), "end of file");
    T value;
    std::memcpy(&value, bytes_.data() + position_, sizeof value);
    if (swapBytes_) value = swapped(value);
    last_ = position_;
    position_ += sizeof(T);
    return value;
  }

  // The next `bytes` bytes, for a caller that decodes several values at once.
  const char* take(std::size_t bytes, const Expected& expected) {
    if (bytes_.size() - position_ < bytes) fail(position_, expected.describe(), "end of file");
    const char* const data = bytes_.data() + position_;
    last_ = position_;
    position_ += bytes;
    return data;
  }
  bool swapsBytes() const { return swapBytes_; }

  // Whether `count` records of `recordBytes` bytes each fit in the rest of the bytes.
  bool holds(unsigned long long count, unsigned long long recordBytes) const {
    const unsigned long long left = bytes_.size() - position_;
    return recordBytes == 0 || count <= left / recordBytes;
  }

  std::size_t position() const { return position_; }
  // The offset of the value read last.
  std::size_t lastOffset() const { return last_; }

  [[noreturn]] void fail(std::size_t offset, const std::string& expected,
                         const std::string& found) const {
    throw MeshFormatError(fileName_, static_cast<unsigned long long>(offset), expected, found);
  }

  template <typename T>
  static T swapped(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof value);
    for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
    std::memcpy(&value, bytes, sizeof value);
    return value;
  }

 private:
  std::string fileName_;
  std::string_view bytes_;
  std::size_t position_;
  std::size_t last_ = 0;
  bool swapBytes_;
};

// The offset behind the line end that closes the tokenizer's current text line, where the binary
// data behind a text line starts; blanks and a carriage return may come before the line end.
inline std::size_t binaryDataStart(const MeshTokenizer& in) {
  const std::string_view text = in.text();
  std::size_t at = in.position();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\r')) ++at;
  if (at >= text.size() || text[at] != '\n')
    in.failAt(at, "the line end before binary data",
              at < text.size() ? quotedToken(text.substr(at, 1)) : "end of file");
  return at + 1;
}

}  // namespace meshprobe
