#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace meshprobe {

// An output file that is replaced whole or not at all. A regular file (or a path that does not
// exist yet) is written to a temporary file beside it, which commit() flushes, syncs and renames
// over the target, keeping the target's permissions; if anything fails, or the object goes
// before commit(), the temporary file is removed and the target stays as it was. A target that
// exists and is no regular file (a device, a FIFO) cannot be renamed over and is written in
// place, and so is "-", standard output. Every failure throws MeshWriteError
// "PATH: cannot write: REASON", from the constructor, from a write to stream() or from commit().
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream();
  void commit();

  const std::string& path() const { return path_; }
  // Where the content goes until commit(): the temporary file, or the target written in place.
  // For a library that writes a file by its name (HDF5) rather than through stream().
  const std::string& contentPath() const { return temporaryPath_.empty() ? path_ : temporaryPath_; }

 private:
  class Buffer;

  void fail(int error) const;
  void openReplacement(const std::string& target);
  int createTracked(const std::string& candidate);
  void openInPlace();
  void discard() noexcept;

  std::string path_;
  std::string temporaryPath_;  // empty when written in place
  std::string renameTarget_;
  int fd_ = -1;
  bool ownsDescriptor_ = false;
  bool committed_ = false;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// Writes `path` whole through an OutputFile: `writeContent` fills the stream, then it is
// committed.
void writeOutputFile(const std::string& path,
                     const std::function<void(std::ostream&)>& writeContent);

}  // namespace meshprobe
