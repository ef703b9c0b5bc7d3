#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace meshprobe {

// Collects a file's text and binary values and hands them to the stream in large pieces.
// Doubles are written in the shortest form that reads back to the same bits.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out) : out_(out) { buffer_.reserve(kFlushAt + 4096); }
  ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  OutputBuffer& text(std::string_view text) {
    buffer_.append(text);
    return flushIfFull();
  }
  OutputBuffer& character(char c) {
    buffer_.push_back(c);
    return flushIfFull();
  }
  OutputBuffer& integer(long long value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    return flushIfFull();
  }
  OutputBuffer& real(double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    buffer_.append(digits, result.ptr);
    return flushIfFull();
  }
  // The bytes of `value` in this machine's byte order.
  template <typename T>
  OutputBuffer& raw(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof value);
    buffer_.append(bytes, sizeof bytes);
    return flushIfFull();
  }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 20;

  OutputBuffer& flushIfFull() {
    if (buffer_.size() >= kFlushAt) flush();
    return *this;
  }

  std::ostream& out_;
  std::string buffer_;
};

}  // namespace meshprobe
