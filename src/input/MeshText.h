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

// Throws MeshFormatError for the first byte from `from` on that no mesh text holds (a NUL or a
// control byte other than white space); `text` is all that was read so far, for the line and
// column.
void requireMeshText(const std::string& fileName, std::string_view text, std::size_t from);

class MeshText {
 public:
  explicit MeshText(std::string text);
  ~MeshText();

  MeshText(MeshText&& other) noexcept;
  MeshText& operator=(MeshText&& other) noexcept;
  MeshText(const MeshText&) = delete;
  MeshText& operator=(const MeshText&) = delete;

  // The bytes that a stream is read in at a time, and that a regular file is checked by before
  // it is mapped: as much as a pipe holds by default.
  static constexpr std::size_t kChunk = 64 * 1024;

  // What a reader requires of a file's bytes: of the first chunk of a regular file, before the
  // file is mapped, and of every chunk of a stream as it arrives, so that a huge sparse file, a
  // device or a pipe that holds no mesh is refused by its first bytes instead of being read
  // until memory runs out. Both throw MeshFormatError where the bytes cannot be the format's.
  class ContentCheck {
   public:
    virtual ~ContentCheck() = default;
    // The first kChunk bytes of a regular file (all of it when `complete`).
    virtual void firstChunk(const std::string& fileName, std::string_view head, bool complete) = 0;
    // `text` is what has been read of a stream so far, of which the bytes from `from` on are
    // new; `complete` when nothing follows them.
    virtual void arrived(const std::string& fileName, std::string_view text, std::size_t from,
                         bool complete) = 0;
  };

  // What the file is expected to hold: a text, whose every byte must be one a mesh text holds,
  // or any bytes, of a binary format that checks its counts against what can still follow.
  enum class Content { kText, kBinary };

  // Reads the whole file; throws FileNotFoundException when it cannot be opened for reading or
  // names a directory. A regular file is mapped, after a check of its first chunk: a text must
  // not begin with a byte that no mesh text holds (a NUL or another control byte that is not
  // white space). Anything else (a pipe, a FIFO, a device, /dev/stdin) is read in chunks as it
  // comes, each checked as it arrives: a text stops at the first such byte.
  static MeshText fromFile(const std::string& fileName, Content content = Content::kText);
  static MeshText fromFile(const std::string& fileName, ContentCheck& check);
  // The bytes of `text`, not copied: for a look at a stream's bytes while they arrive. They must
  // outlive the MeshText and be followed by a '\0'.
  static MeshText borrowing(std::string_view text);

  const char* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  std::string_view view() const { return view_; }

 private:
  MeshText(void* mapping, std::size_t mappedBytes, std::size_t textBytes);
  void release() noexcept;

  std::string owned_;
  bool borrowed_ = false;
  void* mapping_ = nullptr;
  std::size_t mappedBytes_ = 0;
  std::string_view view_;
};
