#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace meshprobe {

// An output file that is replaced whole or not at all. A regular file (or a path that does not
// exist yet) is written to a temporary file beside it, which commit() flushes, syncs and renames
// over the target, keeping the target's permissions and, where the process may, its owner and
// group; if anything fails, or the object goes before commit(), the temporary file is removed
// and the target stays as it was. A target that exists and is no regular file (a device, a
// FIFO) cannot be renamed over and is written in place, and so is "-", standard output. Every
// failure throws MeshWriteError "PATH: cannot write: REASON", from the constructor, from a write
// to stream() or from commit().
// Unless `synced` is false, commit() syncs the temporary file before the rename and the
// directory after it, so that a power cut leaves either the old file or the new one whole.
// Unsynced, the file is still renamed into place whole, but the kernel writes it to the disk
// when it chooses: a power cut soon after may leave the target empty or cut short.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path, bool synced = true);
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
  friend class OutputFileSet;
  class Buffer;

  [[noreturn]] void fail(int error) const;
  [[noreturn]] void failToCreate(int error, const std::string& directory) const;
  void openReplacement(const std::string& target);
  int createTracked(const std::string& candidate);
  void openInPlace();
  void discard() noexcept;
  // commit() in two steps, so that a set of files can be made complete and durable first and
  // only then renamed in a row: prepare() flushes, checks, syncs and closes; publish() renames
  // (the caller holds signals off) and gives errno of a failed rename, 0 on success.
  void prepare();
  int publish() noexcept;
  void syncDirectory() const noexcept;

  std::string path_;
  std::string temporaryPath_;  // empty when written in place
  std::string renameTarget_;
  int fd_ = -1;
  bool ownsDescriptor_ = false;
  bool committed_ = false;
  bool synced_ = true;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

// Writes `path` whole through an OutputFile: `writeContent` fills the stream, then it is
// committed, synced unless `synced` is false.
void writeOutputFile(const std::string& path,
                     const std::function<void(std::ostream&)>& writeContent, bool synced = true);

// Files that make one whole (TetGen's .node, .ele and .face, say), replaced as a set: each is
// written to its temporary file first; commit() checks and syncs them all, and only then renames
// them over their targets one after another, with signals held off and under a lock on the file
// ".NAME.lock" beside `setPath`, the path the set is known by (created there, and left), so that
// two writers of one set never mix their files. A failure before the renames leaves every target as
// it was. Only a power cut (or a crash of the system) between two renames can leave a mix of old
// and new files; the directory is synced after the last rename. Every target must be a regular file
// or absent: a device, a FIFO or standard output cannot take part in a set (MeshWriteError).
// Unsynced (`synced` false), nothing is synced, as for an unsynced OutputFile.
class OutputFileSet {
 public:
  OutputFileSet(const std::vector<std::string>& paths, const std::string& setPath,
                bool synced = true);
  ~OutputFileSet();
  OutputFileSet(const OutputFileSet&) = delete;
  OutputFileSet& operator=(const OutputFileSet&) = delete;

  std::size_t size() const { return files_.size(); }
  std::ostream& stream(std::size_t file);
  // As OutputFile::contentPath, for a file of the set that a library writes by its name (HDF5).
  const std::string& contentPath(std::size_t file) const { return files_.at(file)->contentPath(); }
  void commit();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
  std::string lockPath_;
};

// Writes the files of `paths` as one set: `writeContent` fills the stream of each (by its
// position in `paths`), then the set is committed.
void writeOutputFiles(const std::vector<std::string>& paths, const std::string& setPath,
                      const std::function<void(std::size_t, std::ostream&)>& writeContent,
                      bool synced = true);

}  // namespace meshprobe
