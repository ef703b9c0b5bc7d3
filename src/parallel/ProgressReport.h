#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "meshprobe/ProgressHook.h"

namespace meshprobe::parallel {

// What a step tells a ProgressHook: amounts added from any thread, passed on to the hook by one
// thread at a time. A thread that finds the hook busy does not wait: the next one that adds
// reports its amount with the rest.
class ProgressReport {
 public:
  ProgressReport(const ProgressHook& hook, std::uint64_t total) : hook_(hook), total_(total) {}

  bool listened() const { return static_cast<bool>(hook_); }
  void add(std::uint64_t amount) {
    if (!hook_ || amount == 0) return;  // nothing new to tell
    done_.fetch_add(amount);
    // A hook may throw to stop the step: the lock is let go on the way out.
    const std::unique_lock<std::mutex> lock(busy_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    hook_(std::min(done_.load(), total_), total_);
  }
  // Of `amount` spread over `items`, the share of items [begin, end): the shares of ranges that
  // cover the items add up to `amount` (a pass over buckets told as its share of the elements).
  static std::uint64_t shareOf(std::size_t begin, std::size_t end, std::size_t items,
                               std::uint64_t amount) {
    return (end * amount) / items - (begin * amount) / items;
  }
  // The step has ended: all of it is done.
  void finish() {
    if (!hook_) return;
    const std::lock_guard<std::mutex> lock(busy_);
    hook_(total_, total_);
  }

 private:
  const ProgressHook& hook_;
  const std::uint64_t total_;
  std::atomic<std::uint64_t> done_{0};
  std::mutex busy_;
};

}  // namespace meshprobe::parallel
