#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace meshprobe {

// The base64 form of `bytes` (RFC 4648, with padding) written at `out`, which must have room for
// base64Size(bytes.size()) characters; returns the end of what was written. Pieces of a run whose
// sizes are multiples of 3 (all but the last) encode on their own to the run's text, so that a
// writer can encode a large array in pieces, in parallel.
char* encodeBase64(std::string_view bytes, char* out);
constexpr std::size_t base64Size(std::size_t bytes) {
  return (bytes + 2) / 3 * 4;
}
// Appends the base64 form of `bytes` to `out`.
void appendBase64(std::string& out, std::string_view bytes);

// Reads the bytes of base64 text, from `begin` up to `end` of `text`. White space between the
// characters is skipped. A group that ends in padding ends its run, and another run may follow:
// VTK encodes an array's header and its data as two runs, other writers as one, and both read
// the same way here.
class Base64Decoder {
 public:
  // `fail(offset, found)` reports a character or an end that is no base64 where a byte was
  // expected; it must throw.
  using Failure = std::function<void(std::size_t offset, const std::string& found)>;
  Base64Decoder(std::string_view text, std::size_t begin, std::size_t end, Failure fail);

  // Fills `out` with the next `count` bytes.
  void read(char* out, std::size_t count);
  // The most bytes that the rest of the text can hold, for a check before room is reserved.
  std::size_t bytesLeftAtMost() const { return (end_ - position_) / 4 * 3 + buffered_ - next_; }
  std::size_t position() const { return position_; }

 private:
  // Decodes the next group of four characters into the buffer.
  void decodeGroup();

  std::string_view text_;
  std::size_t position_;
  std::size_t end_;
  Failure fail_;
  unsigned char buffer_[3] = {0, 0, 0};
  std::size_t buffered_ = 0;
  std::size_t next_ = 0;
};

}  // namespace meshprobe
