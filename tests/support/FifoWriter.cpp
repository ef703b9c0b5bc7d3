#include "FifoWriter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace testsupport {

FifoWriter::FifoWriter(std::string path, std::string head, std::string tail, std::size_t limit)
    : path_(std::move(path)),
      head_(std::move(head)),
      tail_(std::move(tail)),
      limit_(tail_.empty() ? head_.size() : std::max(limit, head_.size())) {
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path_);
  thread_ = std::thread([this] { run(); });
}

FifoWriter::~FifoWriter() {
  if (thread_.joinable()) finish();
}

void FifoWriter::run() {
  // A reader that closes early makes the next write fail with EPIPE; the signal that comes with
  // it is blocked in this thread only, so that it ends the writing and not the test.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  // Opened without blocking, again and again until a reader has opened the other end, so that
  // finish() can end a writer whose reader never comes.
  int fd = -1;
  while (fd < 0 && !stop_) {
    fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  ::fcntl(fd, F_SETPIPE_SZ, 4096);
  const auto writeAll = [&](const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && written_ < limit_) {
      const std::size_t want = std::min(bytes.size() - done, limit_ - written_);
      const ssize_t got = ::write(fd, bytes.data() + done, want);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
      written_ += static_cast<std::size_t>(got);
    }
    return true;
  };
  if (writeAll(head_)) {
    while (!tail_.empty() && written_ < limit_ && writeAll(tail_)) {
    }
  }
  ::close(fd);
  // The SIGPIPE left pending in this thread goes with it.
}

std::size_t FifoWriter::finish() {
  stop_ = true;
  thread_.join();
  return written_;
}

}  // namespace testsupport
