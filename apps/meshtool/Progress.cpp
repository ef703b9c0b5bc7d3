#include "meshtool/Progress.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "meshprobe/ShownText.h"

namespace {

// Back to the line's start, and the line cleared: a shorter text leaves nothing of a longer one.
constexpr const char* kRewrite = "\r\033[K";
constexpr std::chrono::milliseconds kTickInterval{250};
// Milliseconds between redraws instead of kTickInterval; 0 redraws the line at every amount that
// the library tells and not in between, so that a test on a small mesh sees each percent.
constexpr const char* kIntervalVariable = "MESHTOOL_PROGRESS_MS";

// The interval that kIntervalVariable sets, when it holds decimal digits and nothing else.
std::chrono::milliseconds tickInterval() {
  const char* const text = std::getenv(kIntervalVariable);
  if (text == nullptr) return kTickInterval;
  const char* const end = text + std::strlen(text);
  unsigned milliseconds = 0;
  const auto parsed = std::from_chars(text, end, milliseconds);
  if (parsed.ec != std::errc() || parsed.ptr != end || end == text) return kTickInterval;
  return std::chrono::milliseconds(milliseconds);
}

// 196.0 MB, 6.0 million elements: enough digits to read at a glance.
std::string amountText(double amount, const char* unit) {
  char text[64];
  if (unit == nullptr) {
    std::snprintf(text, sizeof text, "%.1f MB", amount / 1e6);
  } else if (amount >= 1e6) {
    std::snprintf(text, sizeof text, "%.1f million %s", amount / 1e6, unit);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s", amount, unit);
  }
  return text;
}

}  // namespace

Progress::Progress(bool quiet)
    : enabled_(!quiet && ::isatty(STDERR_FILENO) == 1), interval_(tickInterval()) {}

Progress::~Progress() {
  stopTicking();
}

double Progress::elapsedSeconds() const {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  return elapsed.count();
}

void Progress::begin(const std::string& what, const char* unit) {
  if (!enabled_) return;
  stopTicking();
  unit_ = unit;
  // The path comes from the command line: its control bytes are shown, not sent.
  what_ = meshprobe::shownText(what);
  start_ = std::chrono::steady_clock::now();
  total_ = 0;
  done_ = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "meshtool: %s ...", what_.c_str());
    std::fflush(stderr);
    open_ = true;
  }
  if (interval_.count() > 0) ticker_ = std::thread([this] { tick(); });
}

void Progress::advance(std::uint64_t done, std::uint64_t total) {
  done_ = done;
  total_ = total;
  if (interval_.count() > 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (open_) draw();
}

meshprobe::ProgressHook Progress::hook(std::uint64_t units) {
  if (!enabled_) return {};
  return [this, units](std::uint64_t done, std::uint64_t total) {
    if (units == 0 || total == 0) return advance(done, total);
    advance(static_cast<std::uint64_t>(static_cast<double>(done) / static_cast<double>(total) *
                                       static_cast<double>(units)),
            units);
  };
}

void Progress::tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.wait_for(lock, interval_, [this] { return !open_; })) draw();
}

void Progress::draw() {
  const double seconds = elapsedSeconds();
  const auto total = static_cast<double>(total_.load());
  const auto done = static_cast<double>(done_.load());
  if (total > 0 && seconds > 0) {
    std::fprintf(stderr, "%smeshtool: %s ... %.0f%% %.1f s (%s/s)", kRewrite, what_.c_str(),
                 100 * done / total, seconds, amountText(done / seconds, unit_).c_str());
  } else {
    std::fprintf(stderr, "%smeshtool: %s ... %.1f s", kRewrite, what_.c_str(), seconds);
  }
  std::fflush(stderr);
}

void Progress::stopTicking() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  stop_.notify_all();
  if (ticker_.joinable()) ticker_.join();
}

void Progress::end(double amount, const char* unit) {
  if (!enabled_) return;
  stopTicking();
  const double seconds = elapsedSeconds();
  char line[96];
  std::snprintf(line, sizeof line, "done in %.1f s", seconds);
  std::string text = line;
  if (amount > 0) {
    text += " (" + amountText(amount, unit);
    if (seconds > 0) text += ", " + amountText(amount / seconds, unit) + "/s";
    text += ")";
  }
  std::fprintf(stderr, "%smeshtool: %s %s\n", kRewrite, what_.c_str(), text.c_str());
  std::fflush(stderr);
}

void Progress::abandon() {
  if (!enabled_) return;
  bool wasOpen = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    wasOpen = open_;
  }
  stopTicking();
  if (wasOpen) std::fputc('\n', stderr);
}
