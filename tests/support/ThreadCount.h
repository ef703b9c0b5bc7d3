#pragma once

#include "meshprobe/Threads.h"

namespace testsupport {

// The library's thread count for as long as it lives, and the count before it afterwards.
class ThreadCount {
 public:
  explicit ThreadCount(int threads) : before_(meshprobe::threadCount()) {
    meshprobe::setThreadCount(threads);
  }
  ~ThreadCount() { meshprobe::setThreadCount(before_); }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;

 private:
  int before_;
};

}  // namespace testsupport
