#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "meshprobe/ProgressHook.h"

namespace testsupport {

// A progress hook's calls as a test hears them: their amounts in order, and whether two ever
// overlapped.
struct HeardProgress {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  std::atomic<int> inside{0};
  bool overlapped = false;

  meshprobe::ProgressHook hook() {
    return [this](std::uint64_t done, std::uint64_t total) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      calls.emplace_back(done, total);
      inside.fetch_sub(1);
    };
  }
};

// What every step's progress must be: one call at a time, one total, never backwards, the total
// at the end, and a call before it. At one thread, where every amount is told, the amounts add up
// to the total exactly before the end: the step counts what it does, no more (a line that stands
// at 100% while work remains) and no less (a jump at the end).
inline void expectOrderlyProgress(const HeardProgress& heard, int threads) {
  EXPECT_FALSE(heard.overlapped);
  const auto& calls = heard.calls;
  ASSERT_GE(calls.size(), 2u) << "a step of several chunks tells its progress before the end";
  const std::uint64_t total = calls.front().second;
  EXPECT_GT(total, 0u);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].second, total) << k;
    if (k > 0) EXPECT_GE(calls[k].first, calls[k - 1].first) << k;
  }
  EXPECT_EQ(calls.back().first, total);
  if (threads != 1) return;
  EXPECT_LT(calls.front().first, total);
  EXPECT_EQ(calls[calls.size() - 2].first, total);
  if (calls.size() >= 3) EXPECT_LT(calls[calls.size() - 3].first, total);
}

}  // namespace testsupport
