#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// Progress of the long steps (loading, measuring, checking, refining, writing) on standard
// error, for a person at a terminal only: nothing when standard error is a file or a pipe, or
// with --quiet. A step is one line, rewritten in place: while it runs, the time it has taken so
// far, every quarter of a second; at its end, the time and how much it did at what rate.
class Progress {
 public:
  explicit Progress(bool quiet);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void begin(const std::string& what);
  // Ends the step's line; `amount` of `unit` ("elements", or bytes when `unit` is null), if
  // positive, is shown with its rate.
  void end(double amount = 0, const char* unit = nullptr);
  // Ends an open line, so that an error message that follows stands on a line of its own.
  void abandon();

 private:
  void stopTicking();
  void tick();
  double elapsedSeconds() const;

  bool enabled_;
  std::string what_;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;  // guards open_ and the writes to standard error of the two threads
  std::condition_variable stop_;
  bool open_ = false;
  std::thread ticker_;
};
