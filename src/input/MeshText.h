#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes of a mesh file in memory, always followed by one '\0' that is not part of the text:
// the tokenizer's scans stop at it instead of testing for the end at every byte.
//
// A regular file is mapped, not copied: the pages of a file that was read lately are in the page
// cache already, and mapping them costs a small fraction of copying them into fresh memory.
// The 1-based line and byte column of `offset` in `text`, for error messages.
struct TextPosition {
  long long line;
  long long column;
};
TextPosition positionInText(std::string_view text, std::size_t offset);

class MeshText {
 public:
  explicit MeshText(std::string text);
  ~MeshText();

  MeshText(MeshText&& other) noexcept;
  MeshText& operator=(MeshText&& other) noexcept;
  MeshText(const MeshText&) = delete;
  MeshText& operator=(const MeshText&) = delete;

  // What the file is expected to hold. Only a text can be told from the wrong kind of input by
  // its bytes alone; a binary format checks its counts against what can still follow instead.
  enum class Content { kText, kBinary };

  // Reads the whole file; throws FileNotFoundException when it cannot be opened for reading or
  // names a directory. A regular file is mapped. Anything else (a pipe, a FIFO, a device,
  // /dev/stdin) is read in chunks as it comes; for a text, reading stops with a MeshFormatError
  // at the first byte that no mesh text holds, a NUL or another control byte that is not white
  // space, so that a device or a pipe streaming binary data is refused after its first chunk
  // instead of being read until memory runs out.
  static MeshText fromFile(const std::string& fileName, Content content = Content::kText);

  const char* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  std::string_view view() const { return view_; }

 private:
  MeshText(void* mapping, std::size_t mappedBytes, std::size_t textBytes);
  void release() noexcept;

  std::string owned_;
  void* mapping_ = nullptr;
  std::size_t mappedBytes_ = 0;
  std::string_view view_;
};
