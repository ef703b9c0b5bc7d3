#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace meshprobe {

// Collects a file's text and binary values and hands them to the stream in large pieces.
// Doubles are written in the shortest form that reads back to the same bits. Values are
// formatted straight into a fixed buffer, with one room test each: for tens of millions of
// numbers that is most of a writer's time.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out)
      : out_(out), buffer_(new char[kCapacity]), end_(buffer_.get()) {}
  ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  OutputBuffer& text(std::string_view text) {
    if (text.size() > kCapacity - kRoom) {
      flush();
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      return *this;
    }
    makeRoom(text.size());
    std::memcpy(end_, text.data(), text.size());
    end_ += text.size();
    return *this;
  }
  OutputBuffer& character(char c) {
    makeRoom(1);
    *end_++ = c;
    return *this;
  }
  OutputBuffer& integer(long long value) {
    makeRoom(kRoom);
    end_ = std::to_chars(end_, end_ + kRoom, value).ptr;
    return *this;
  }
  OutputBuffer& real(double value) {
    makeRoom(kRoom);
    end_ = std::to_chars(end_, end_ + kRoom, value).ptr;
    return *this;
  }
  // The bytes of `value` in this machine's byte order.
  template <typename T>
  OutputBuffer& raw(T value) {
    makeRoom(sizeof(T));
    std::memcpy(end_, &value, sizeof value);
    end_ += sizeof value;
    return *this;
  }

  void flush() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(end_ - buffer_.get()));
    end_ = buffer_.get();
  }

 private:
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  // Enough for any number: a double's shortest form has at most 24 characters.
  static constexpr std::size_t kRoom = 32;

  void makeRoom(std::size_t count) {
    if (static_cast<std::size_t>(buffer_.get() + kCapacity - end_) < count) flush();
  }

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  char* end_;
};

}  // namespace meshprobe
