#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "meshprobe/ProgressHook.h"

// Progress of the long steps (loading, measuring, checking, refining, writing) on standard
// error, for a person at a terminal only: nothing when standard error is a file or a pipe, or
// with --quiet. A step is one line, rewritten in place: while it runs, the time it has taken so
// far, every quarter of a second (MESHTOOL_PROGRESS_MS milliseconds, where that is set; 0 redraws
// at every amount told instead); at its end, the time and how much it did at what rate.
class Progress {
 public:
  explicit Progress(bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `unit` names what advance() counts ("elements"), or bytes when it is null.
  void begin(const std::string& what, const char* unit = nullptr);
  // How far the step has come, `done` of `total` (bytes of a file, or of begin's unit): shown as
  // a percent with its rate from then on. A meshprobe::ProgressHook may call it from any thread.
  void advance(std::uint64_t done, std::uint64_t total);
  // A hook for the library that calls advance(): with `units` (the elements, say) its amounts,
  // which a step may count once for each of its passes, are shown as their share of `units`;
  // with 0 as they are. Empty when the steps are not shown, so that the library counts nothing.
  meshprobe::ProgressHook hook(std::uint64_t units = 0);
  // Whether the steps are shown: a step that nobody sees need not tell how far it has come.
  bool shown() const { return enabled_; }
  // Ends the step's line; `amount` of `unit` ("elements", or bytes when `unit` is null), if
  // positive, is shown with its rate.
  void end(double amount = 0, const char* unit = nullptr);
  // Ends an open line, so that an error message that follows stands on a line of its own.
  void abandon();

 private:
  void stopTicking();
  void tick();
  void draw();  // the line as it stands; mutex_ is held
  double elapsedSeconds() const;

  bool enabled_;
  std::chrono::milliseconds interval_;
  std::string what_;
  const char* unit_ = nullptr;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;  // guards open_ and the writes to standard error of the two threads
  std::condition_variable stop_;
  bool open_ = false;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};  // 0: no amount told
  std::thread ticker_;
};
