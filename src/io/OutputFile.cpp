#include "io/OutputFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <streambuf>
#include <system_error>
#include <vector>

#include "io/TemporaryOutputs.h"
#include "meshprobe/Exceptions.h"

namespace meshprobe {

namespace {

// Large enough that a mesh of millions of nodes goes out in few system calls.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Writes of at least this many bytes skip the buffer.
constexpr std::streamsize kDirectWrite = std::streamsize{1} << 16;
// Bytes written between two requests that the disk write them.
constexpr off_t kWritebackStep = off_t{1} << 24;
// The number of names tried for the temporary file before giving up: another process would
// have to be creating the same random names to exhaust them.
constexpr int kTemporaryNameAttempts = 100;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::size_t kSuffixLetters = 8;

// A name beside `path` made of its name between `before` and `after`, cut so that the whole and
// `reserved` more bytes stay within the directory's longest name: a target of 250 bytes must not
// fail for its temporary.
std::string nameBeside(const std::string& path, const std::string& before, const std::string& after,
                       std::size_t reserved = 0) {
  const std::string directory = directoryOf(path);
  std::string name = fileNameOf(path);
  long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
  if (longest <= 0) longest = NAME_MAX;
  const std::size_t room =
      static_cast<std::size_t>(longest) - before.size() - after.size() - reserved;
  if (name.size() > room) name.resize(room);
  return directory + "/" + before + name + after;
}

std::string randomSuffix(std::mt19937_64& random) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(kSuffixLetters, ' ');
  for (char& letter : suffix) letter = kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// A link to a regular file is kept as a link: the file it names is the one replaced.
std::string resolvedTarget(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

}  // namespace

// Writes straight to the descriptor through a large buffer, and throws MeshWriteError at the
// first failed write, so that a full disk stops a large mesh at once instead of at the end.
// A file that commit() syncs has its pages sent to the disk as they are written, so that the
// disk works while the mesh is formatted and the sync at the end has little left to wait for.
class OutputFile::Buffer : public std::streambuf {
 public:
  Buffer(const OutputFile& owner, int fd, bool synced)
      : owner_(owner), fd_(fd), synced_(synced), data_(kBufferSize) {
    setp(data_.data(), data_.data() + data_.size());
  }

 protected:
  int_type overflow(int_type c) override {
    drain();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  // The writers hand over large pieces of their own buffer (OutputBuffer): those go to the file
  // as they are, so that no byte is copied twice; small writes are gathered.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (count < kDirectWrite && count < epptr() - pptr()) {
      traits_type::copy(pptr(), text, static_cast<std::size_t>(count));
      pbump(static_cast<int>(count));
      return count;
    }
    drain();
    writeAll(text, static_cast<std::size_t>(count));
    return count;
  }

  int sync() override {
    drain();
    return 0;
  }

 public:
  // The error of the first failed write, 0 while none failed.
  int error() const { return error_; }

 private:
  void drain() {
    const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
    setp(data_.data(), data_.data() + data_.size());
    writeAll(data_.data(), pending);
  }

  void writeAll(const char* text, std::size_t count) {
    while (count > 0) {
      const ssize_t written = ::write(fd_, text, count);
      if (written < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        owner_.fail(error_);
      }
      text += written;
      count -= static_cast<std::size_t>(written);
      written_ += written;
    }
    if (synced_ && written_ - sent_ >= kWritebackStep) startWriteback();
  }

  // Only starts the writing of what is written so far: failures are left to the sync, which
  // reports them.
  void startWriteback() {
    ::sync_file_range(fd_, sent_, written_ - sent_, SYNC_FILE_RANGE_WRITE);
    sent_ = written_;
  }

  const OutputFile& owner_;
  const int fd_;
  const bool synced_;
  std::vector<char> data_;
  int error_ = 0;
  off_t written_ = 0;  // bytes written to the descriptor
  off_t sent_ = 0;     // of which the disk was asked to write those before this offset
};

OutputFile::OutputFile(const std::string& path, bool synced) : path_(path), synced_(synced) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
      if (S_ISREG(target.st_mode)) {
        openReplacement(resolvedTarget(path));
      } else {
        openInPlace();
      }
    } else if (errno == ENOENT) {
      openReplacement(resolvedTarget(path));
    } else {
      fail(errno);
    }
  }
  buffer_ = std::make_unique<Buffer>(*this, fd_, synced_ && !temporaryPath_.empty());
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  // A failed write reaches the caller as the MeshWriteError that the buffer throws.
  stream_->exceptions(std::ios::badbit);
}

OutputFile::~OutputFile() {
  discard();
}

std::ostream& OutputFile::stream() {
  return *stream_;
}

void OutputFile::fail(int error) const {
  throw MeshWriteError(path_ + ": cannot write: " + std::system_category().message(error));
}

// A file that could be written in place may still be refused: it is replaced only through a
// temporary file beside it, which a directory that is not writable cannot take.
void OutputFile::failToCreate(int error, const std::string& directory) const {
  if (error != EACCES && error != EPERM) fail(error);
  throw MeshWriteError(path_ + ": cannot write: no temporary file can be made beside it in " +
                       directory + " (" + std::system_category().message(error) +
                       "), and a file is replaced only through one; make " + directory +
                       " writable, or write the file elsewhere and move it");
}

void OutputFile::openInPlace() {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) fail(errno);
  ownsDescriptor_ = true;
}

void OutputFile::openReplacement(const std::string& target) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  const std::string prefix = nameBeside(target, ".", ".tmp-", kSuffixLetters);
  std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string candidate = prefix + randomSuffix(random);
    const int error = createTracked(candidate);
    if (fd_ >= 0) break;
    if (error != EEXIST) failToCreate(error, directoryOf(target));
  }
  if (fd_ < 0) fail(EEXIST);
  ownsDescriptor_ = true;
  renameTarget_ = target;
  if (!exists) return;
  // The owner and group stay where the process may keep them (as root, or the group alone as
  // a member of it); otherwise the file becomes the process's, as a new file would. The mode is
  // set after them, since a change of owner clears the set-user-ID and set-group-ID bits.
  if (::fchown(fd_, existing.st_uid, existing.st_gid) != 0)
    (void)::fchown(fd_, static_cast<uid_t>(-1), existing.st_gid);
  if (::fchmod(fd_, existing.st_mode & 07777) != 0) {
    const int error = errno;
    discard();
    fail(error);
  }
}

// Creates the temporary file and tracks it with signals held off, so that a signal handler
// that removes the tracked files never misses one that exists; returns errno of a failure.
int OutputFile::createTracked(const std::string& candidate) {
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  // Unlike mkstemp's 0600, 0666 lets the umask decide the permissions of a new file, as for any
  // other program's output.
  fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const int error = errno;
  if (fd_ >= 0) {
    temporaryPath_ = candidate;
    trackTemporaryOutput(temporaryPath_.c_str());
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return fd_ >= 0 ? 0 : error;
}

void OutputFile::commit() {
  try {
    prepare();
    const bool replaces = !temporaryPath_.empty();
    if (const int error = publish()) fail(error);
    if (replaces && synced_) syncDirectory();
    committed_ = true;
  } catch (...) {
    discard();
    throw;
  }
}

void OutputFile::prepare() {
  // A caller that went on after a failed write must not get a partial file committed.
  if (buffer_->error() != 0) fail(buffer_->error());
  stream_->flush();
  // The content must be on the disk before the rename makes it the target's: otherwise a crash
  // soon after could leave the target empty.
  if (synced_ && !temporaryPath_.empty() && ::fsync(fd_) != 0) fail(errno);
  if (ownsDescriptor_) {
    const int fd = fd_;
    fd_ = -1;
    ownsDescriptor_ = false;
    if (::close(fd) != 0) fail(errno);
  }
}

int OutputFile::publish() noexcept {
  if (temporaryPath_.empty()) return 0;
  if (::rename(temporaryPath_.c_str(), renameTarget_.c_str()) != 0) return errno;
  untrackTemporaryOutput(temporaryPath_.c_str());
  temporaryPath_.clear();
  return 0;
}

// Makes a rename durable; the new content is complete whether or not this works, so a directory
// that cannot be synced (some file systems refuse it) is no failure.
void OutputFile::syncDirectory() const noexcept {
  const int directory = ::open(directoryOf(renameTarget_).c_str(), O_RDONLY | O_CLOEXEC);
  if (directory < 0) return;
  ::fsync(directory);
  ::close(directory);
}

void OutputFile::discard() noexcept {
  if (ownsDescriptor_ && fd_ >= 0) ::close(fd_);
  ownsDescriptor_ = false;
  fd_ = -1;
  if (!temporaryPath_.empty()) {
    // Removed before it is untracked: a signal in between removes nothing that exists.
    ::unlink(temporaryPath_.c_str());
    untrackTemporaryOutput(temporaryPath_.c_str());
  }
  temporaryPath_.clear();
}

void writeOutputFile(const std::string& path,
                     const std::function<void(std::ostream&)>& writeContent, bool synced) {
  OutputFile output(path, synced);
  writeContent(output.stream());
  output.commit();
}

}  // namespace meshprobe

namespace meshprobe {

namespace {

// An exclusive lock on a file (created if need be), held while the object lives.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ < 0) throw MeshWriteError(path + ": cannot lock: " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd_);
      throw MeshWriteError(path + ": cannot lock: " + std::strerror(error));
    }
  }
  ~FileLock() { ::close(fd_); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

// Holds every signal off while it lives, so that a handler cannot end the run between two
// renames of a set.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

OutputFileSet::OutputFileSet(const std::vector<std::string>& paths, const std::string& setPath,
                             bool synced)
    : lockPath_(nameBeside(setPath, ".", ".lock")) {
  for (const std::string& path : paths) {
    struct stat target {};
    const bool inPlace = path == "-" || (::stat(path.c_str(), &target) == 0 &&
                                         !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode));
    if (inPlace) {
      throw MeshWriteError(path +
                           ": cannot write: one file of a set of several, which are renamed "
                           "into place, cannot go to a device, a FIFO or standard output");
    }
    files_.push_back(std::make_unique<OutputFile>(path, synced));
  }
}

OutputFileSet::~OutputFileSet() = default;

std::ostream& OutputFileSet::stream(std::size_t file) {
  return files_.at(file)->stream();
}

void OutputFileSet::commit() {
  for (const auto& file : files_) file->prepare();
  const FileLock lock(lockPath_);
  std::size_t failed = files_.size();
  int error = 0;
  {
    const SignalsHeld held;
    for (std::size_t k = 0; k < files_.size() && error == 0; ++k) {
      error = files_[k]->publish();
      if (error != 0) failed = k;
    }
  }
  for (const auto& file : files_)
    if (file->synced_) file->syncDirectory();
  if (error != 0) files_[failed]->fail(error);
  for (const auto& file : files_) file->committed_ = true;
}

void writeOutputFiles(const std::vector<std::string>& paths, const std::string& setPath,
                      const std::function<void(std::size_t, std::ostream&)>& writeContent,
                      bool synced) {
  OutputFileSet files(paths, setPath, synced);
  for (std::size_t k = 0; k < files.size(); ++k) writeContent(k, files.stream(k));
  files.commit();
}

}  // namespace meshprobe
