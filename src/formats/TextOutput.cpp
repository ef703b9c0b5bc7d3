#include "formats/TextOutput.h"

#include <charconv>
#include <cstring>

#include "meshprobe/Exceptions.h"

namespace meshprobe {

namespace {

// Big enough for few writes per mesh, small enough to stay in the cache's reach.
constexpr std::size_t kTextBufferSize = std::size_t{1} << 20;

}  // namespace

char* formatNumber(char* first, double value) {
  return std::to_chars(first, first + kMaxNumberLength, value).ptr;
}

char* formatNumber(char* first, std::int64_t value) {
  return std::to_chars(first, first + kMaxNumberLength, value).ptr;
}

std::string numberText(double value) {
  char digits[kMaxNumberLength];
  return std::string(digits, formatNumber(digits, value));
}

TextWriter::TextWriter(std::ostream& out) : out_(out), buffer_(kTextBufferSize) {
  end_ = buffer_.data();
  limit_ = buffer_.data() + buffer_.size();
}

void TextWriter::text(std::string_view text) {
  if (text.size() > buffer_.size()) {
    drain();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  makeRoom(text.size());
  std::memcpy(end_, text.data(), text.size());
  end_ += text.size();
}

void TextWriter::drain() {
  out_.write(buffer_.data(), end_ - buffer_.data());
  end_ = buffer_.data();
  // A stream that reports failures by its state only: stop at the first, not after the mesh.
  if (!out_) throw MeshWriteError("cannot write: the output stream failed");
}

void writeNodeRows(TextWriter& text, const Mesh& mesh) {
  for (std::size_t id = 1; id < mesh.nodeCount(); ++id) {
    const double* point = mesh.point(id);
    text.number(point[0]);
    text.put(' ');
    text.number(point[1]);
    text.put(' ');
    text.number(point[2]);
    text.put('\n');
  }
}

void writeTaggedRows(TextWriter& text, const IdTable& table, const std::vector<std::int32_t>& tags,
                     std::size_t width) {
  for (std::size_t record = 0; record < table.size(); ++record) {
    const Span<std::int32_t> ids = table[record];
    text.number(tags[record]);
    for (const std::int32_t id : ids) {
      text.put(' ');
      text.number(id);
    }
    for (std::size_t padding = ids.size(); padding < width && !ids.empty(); ++padding) {
      text.put(' ');
      text.number(ids[0]);
    }
    text.put('\n');
  }
}

}  // namespace meshprobe
