#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

// Progress of the long phases (loading, refining, writing) on standard error, for a person at a
// terminal only: nothing when standard error is a file or a pipe, or with --quiet.
class Progress {
 public:
  explicit Progress(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

  void begin(const std::string& what) {
    if (!enabled_) return;
    std::fprintf(stderr, "meshtool: %s ...", what.c_str());
    std::fflush(stderr);
    start_ = std::chrono::steady_clock::now();
    open_ = true;
  }

  // Ends an open line, so that an error message that follows stands on a line of its own.
  void abandon() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

  void end() {
    if (!enabled_) return;
    open_ = false;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
    std::fprintf(stderr, " done in %.1f s\n", elapsed.count());
  }

 private:
  bool enabled_;
  bool open_ = false;
  std::chrono::steady_clock::time_point start_;
};
