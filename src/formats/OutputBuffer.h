#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "parallel/ProgressReport.h"

namespace meshprobe {

// The one buffer between the writers and their output: every writer formats its text and binary
// values into it, and it hands them to the stream in large pieces. Doubles are written in the
// shortest form that reads back to the same bits. Values are formatted straight into the
// buffer, with one room test each: for tens of millions of numbers that is most of a writer's
// time.
//
// A buffer made without a stream holds one chunk of a file that is formatted apart (on another
// thread, say) and grows as it must; append() then passes its bytes on to the stream's buffer.
class OutputBuffer {
 public:
  explicit OutputBuffer(std::ostream& out) : out_(&out) { grow(kCapacity); }
  OutputBuffer() = default;
  ~OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  OutputBuffer(OutputBuffer&&) = default;
  OutputBuffer& operator=(OutputBuffer&&) = default;

  OutputBuffer& text(std::string_view text) {
    if (text.empty()) return *this;
    if (out_ != nullptr && text.size() > kCapacity - kRoom) return pass(text.data(), text.size());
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
  // Lets `fill(char* at)` write at most `most` bytes in place and return the end of what it
  // wrote: for encoders (base64) that write many bytes at once. `most` must be at most
  // kCapacity when the buffer writes to a stream.
  template <typename Fill>
  OutputBuffer& fill(std::size_t most, Fill fill) {
    makeRoom(most);
    end_ = fill(end_);
    return *this;
  }
  // The bytes of a chunk formatted apart, after those already here.
  OutputBuffer& append(const OutputBuffer& chunk) {
    if (chunk.size() == 0) return *this;
    if (out_ != nullptr && chunk.size() > kCapacity / 2) return pass(chunk.data(), chunk.size());
    makeRoom(chunk.size());
    std::memcpy(end_, chunk.data(), chunk.size());
    end_ += chunk.size();
    return *this;
  }

  const char* data() const { return buffer_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(end_ - buffer_.get()); }
  // Empties a chunk's buffer for the next chunk, keeping its room.
  void clear() { end_ = buffer_.get(); }

  // The progress of the write that goes through this buffer, which writeInChunks
  // (ChunkedOutput.h) tells of each chunk it has written; none for a chunk's own buffer or a
  // write that nobody listens to.
  void reportTo(parallel::ProgressReport* report) { report_ = report; }
  parallel::ProgressReport* report() const { return report_; }

  // Hands what is held to the stream; a buffer without one keeps it.
  void flush() {
    if (out_ == nullptr) return;
    out_->write(buffer_.get(), static_cast<std::streamsize>(size()));
    clear();
  }

  // Room that a stream's buffer holds before it passes its bytes on, and the most that one
  // value (a double's shortest form has at most 24 characters) or fill() may take of it.
  static constexpr std::size_t kCapacity = std::size_t{1} << 20;
  static constexpr std::size_t kRoom = 32;

 private:
  // Bytes too many to be worth copying go to the stream as they are, behind those held.
  OutputBuffer& pass(const char* bytes, std::size_t count) {
    flush();
    out_->write(bytes, static_cast<std::streamsize>(count));
    return *this;
  }

  void makeRoom(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - end_) < count) makeRoomSlowly(count);
  }
  void makeRoomSlowly(std::size_t count) {
    flush();
    if (static_cast<std::size_t>(limit_ - end_) < count)
      grow(std::max(2 * static_cast<std::size_t>(limit_ - buffer_.get()), size() + count));
  }
  void grow(std::size_t capacity) {
    std::unique_ptr<char[]> larger(new char[capacity]);
    const std::size_t held = size();
    if (held > 0) std::memcpy(larger.get(), buffer_.get(), held);
    buffer_ = std::move(larger);
    end_ = buffer_.get() + held;
    limit_ = buffer_.get() + capacity;
  }

  std::ostream* out_ = nullptr;
  parallel::ProgressReport* report_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  char* end_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace meshprobe
