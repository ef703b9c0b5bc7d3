#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "meshprobe/Mesh.h"

namespace meshprobe {

// The shortest text that reads back to the same double (std::to_chars without a precision):
// "0.1", "1e-07", "-0". At most kMaxNumberLength characters.
constexpr std::size_t kMaxNumberLength = 32;
char* formatNumber(char* first, double value);
char* formatNumber(char* first, std::int64_t value);
std::string numberText(double value);

// Text output of the number-based formats: numbers formatted into one large buffer that goes to
// the stream in big chunks. finish() writes the rest; what has not been finished is dropped.
class TextWriter {
 public:
  explicit TextWriter(std::ostream& out);

  void number(double value) {
    makeRoom(kMaxNumberLength);
    end_ = formatNumber(end_, value);
  }
  void number(std::int64_t value) {
    makeRoom(kMaxNumberLength);
    end_ = formatNumber(end_, value);
  }
  void number(std::int32_t value) { number(static_cast<std::int64_t>(value)); }
  void put(char c) {
    makeRoom(1);
    *end_++ = c;
  }
  void text(std::string_view text);
  void finish() { drain(); }

 private:
  void makeRoom(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - end_) < count) drain();
  }
  void drain();

  std::ostream& out_;
  std::vector<char> buffer_;
  char* end_;
  char* limit_;
};

// Rows of the whitespace formats (ANEU, NEU): "x y z" for nodes 1 to nodeCount() - 1, the
// placeholder row left out; and "TAG ID ID ..." for every record of `table` with its tag, padded
// to `width` ids by repeating the record's first id (a triangle in a format of four-id records).
void writeNodeRows(TextWriter& text, const Mesh& mesh);
void writeTaggedRows(TextWriter& text, const IdTable& table, const std::vector<std::int32_t>& tags,
                     std::size_t width);

}  // namespace meshprobe
