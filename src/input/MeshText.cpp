#include "input/MeshText.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <utility>

#include "meshprobe/Exceptions.h"
#include "parallel/FreshPages.h"

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Maps `bytes` bytes of the file followed by at least one zero byte, or gives nullptr where the
// file cannot be mapped (the caller then reads it). The file is mapped over the start of an
// anonymous region one page longer than the file, so the bytes behind its end are zero even
// when its size is a whole number of pages.
void* mapWithTerminator(int fd, std::size_t bytes, std::size_t& mappedBytes) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  mappedBytes = (bytes / page + 1) * page;
  void* const region = ::mmap(nullptr, mappedBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  void* const file = ::mmap(region, bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (file == MAP_FAILED) {
    ::munmap(region, mappedBytes);
    return nullptr;
  }
  // Every page of the file at once, instead of one fault per page later.
  meshprobe::parallel::mapPages(region, bytes);
  return region;
}

// A regular file that cannot be mapped: its size is known.
std::string readAll(int fd, std::size_t expectedBytes) {
  // One byte more than the file is expected to hold, so that the read that meets the end of the
  // file finds room: growing the buffer then would copy the whole text and double the memory.
  std::string text(std::max<std::size_t>(expectedBytes + 1, 4096), '\0');
  // Regular files are read in one call in practice; the loop serves short reads and a file that
  // grows while it is read.
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) text.resize(2 * text.size());
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileNotFoundException();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  return text;
}

// A NUL or a control byte other than the white space of the classic locale (tab, line feed,
// vertical tab, form feed, carriage return). Bytes from 0x80 up are left alone: text behind the
// last record may be in any encoding.
bool isBinaryByte(unsigned char byte) {
  return byte == 0x7f || (byte < 0x20 && !(byte >= '\t' && byte <= '\r'));
}

// Reads a stream that has no size to go by. The buffer grows by doubling, so the text is copied
// a few times at most; each chunk is checked as it arrives.
std::string readStream(int fd, const std::string& fileName, MeshText::ContentCheck& check) {
  constexpr std::size_t kChunk = MeshText::kChunk;
  std::string text;
  std::size_t filled = 0;
  for (;;) {
    if (text.size() - filled < kChunk) text.resize(std::max(2 * text.size(), filled + kChunk));
    const ssize_t got = ::read(fd, text.data() + filled, kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileNotFoundException();
    const std::size_t end = filled + static_cast<std::size_t>(got);
    check.arrived(fileName, std::string_view(text.data(), end), filled, got == 0);
    if (got == 0) break;
    filled = end;
  }
  text.resize(filled);
  return text;
}

// The first chunk of a regular file, checked before the whole file is mapped or read.
void checkFirstChunk(int fd, const std::string& fileName, std::size_t bytes,
                     MeshText::ContentCheck& check) {
  std::string head(std::min(bytes, MeshText::kChunk), '\0');
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t got =
        ::pread(fd, head.data() + filled, head.size() - filled, static_cast<off_t>(filled));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileNotFoundException();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  head.resize(filled);
  check.firstChunk(fileName, head, bytes <= MeshText::kChunk);
}

class TextCheck : public MeshText::ContentCheck {
 public:
  // Only the first byte that is not white space: the rest of a regular file is the tokenizer's,
  // which reads what follows the last record of a file without looking at it.
  void firstChunk(const std::string& fileName, std::string_view head, bool) override {
    const std::size_t first = head.find_first_not_of(" \t\n\v\f\r");
    if (first != std::string_view::npos) requireMeshText(fileName, head.substr(0, first + 1), 0);
  }
  void arrived(const std::string& fileName, std::string_view text, std::size_t from,
               bool) override {
    requireMeshText(fileName, text, from);
  }
};

class AnyBytes : public MeshText::ContentCheck {
 public:
  void firstChunk(const std::string&, std::string_view, bool) override {}
  void arrived(const std::string&, std::string_view, std::size_t, bool) override {}
};

}  // namespace

TextPosition positionInText(std::string_view text, std::size_t offset) {
  const auto at = text.begin() + static_cast<std::ptrdiff_t>(offset);
  const auto lineStart = std::find(std::make_reverse_iterator(at), text.rend(), '\n').base();
  return {1 + std::count(text.begin(), at, '\n'), 1 + (at - lineStart)};
}

void requireMeshText(const std::string& fileName, std::string_view text, std::size_t from) {
  const auto binary =
      std::find_if(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                   [](char c) { return isBinaryByte(static_cast<unsigned char>(c)); });
  if (binary == text.end()) return;
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(*binary);
  const auto offset = static_cast<std::size_t>(binary - text.begin());
  const TextPosition at = positionInText(text, offset);
  throw MeshFormatError(fileName, at.line, at.column, "mesh text",
                        std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xf] +
                            " at offset " + std::to_string(offset));
}

MeshText::MeshText(std::string text) : owned_(std::move(text)), view_(owned_) {}

MeshText::MeshText(void* mapping, std::size_t mappedBytes, std::size_t textBytes)
    : mapping_(mapping),
      mappedBytes_(mappedBytes),
      view_(static_cast<const char*>(mapping), textBytes) {}

MeshText::~MeshText() {
  release();
}

MeshText::MeshText(MeshText&& other) noexcept
    : owned_(std::move(other.owned_)),
      borrowed_(std::exchange(other.borrowed_, false)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappedBytes_(std::exchange(other.mappedBytes_, 0)),
      view_(mapping_ != nullptr || borrowed_ ? other.view_ : std::string_view(owned_)) {
  other.view_ = std::string_view(other.owned_);
}

MeshText& MeshText::operator=(MeshText&& other) noexcept {
  if (this == &other) return *this;
  release();
  owned_ = std::move(other.owned_);
  borrowed_ = std::exchange(other.borrowed_, false);
  mapping_ = std::exchange(other.mapping_, nullptr);
  mappedBytes_ = std::exchange(other.mappedBytes_, 0);
  view_ = mapping_ != nullptr || borrowed_ ? other.view_ : std::string_view(owned_);
  other.view_ = std::string_view(other.owned_);
  return *this;
}

void MeshText::release() noexcept {
  if (mapping_ != nullptr) {
    meshprobe::parallel::dropPages(mapping_, mappedBytes_);
    ::munmap(mapping_, mappedBytes_);
  }
  mapping_ = nullptr;
  mappedBytes_ = 0;
}

MeshText MeshText::borrowing(std::string_view text) {
  MeshText borrowed{std::string()};
  borrowed.borrowed_ = true;
  borrowed.view_ = text;
  return borrowed;
}

MeshText MeshText::fromFile(const std::string& fileName, Content content) {
  TextCheck text;
  AnyBytes any;
  return fromFile(fileName, content == Content::kText ? static_cast<ContentCheck&>(text) : any);
}

MeshText MeshText::fromFile(const std::string& fileName, ContentCheck& check) {
  const FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw FileNotFoundException(fileName, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) throw FileNotFoundException(fileName, errno);
  if (S_ISDIR(status.st_mode)) throw FileNotFoundException(fileName, EISDIR);

  if (!S_ISREG(status.st_mode)) return MeshText(readStream(file.get(), fileName, check));
  const auto bytes = static_cast<std::size_t>(status.st_size);
  checkFirstChunk(file.get(), fileName, bytes, check);
  std::size_t mappedBytes = 0;
  // An empty file cannot be mapped; a file system that cannot map (some network and virtual
  // ones) is read instead.
  void* const mapping = bytes == 0 ? nullptr : mapWithTerminator(file.get(), bytes, mappedBytes);
  if (mapping == nullptr) return MeshText(readAll(file.get(), bytes));
  return MeshText(mapping, mappedBytes, bytes);
}
