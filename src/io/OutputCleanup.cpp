#include "meshprobe/OutputCleanup.h"

#include <unistd.h>

#include <atomic>
#include <cstddef>

#include "io/TemporaryOutputs.h"

namespace meshprobe {
namespace {

// The one state of the library that is shared, since a signal handler can reach nothing else.
// Lock-free atomics are safe to read in a handler.
constexpr std::size_t kTrackedOutputs = 8;
std::atomic<const char*> temporaryOutputs[kTrackedOutputs];

}  // namespace

void trackTemporaryOutput(const char* path) noexcept {
  for (auto& slot : temporaryOutputs) {
    const char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, path)) return;
  }
}

void untrackTemporaryOutput(const char* path) noexcept {
  for (auto& slot : temporaryOutputs) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

void removeTemporaryOutputs() noexcept {
  for (auto& slot : temporaryOutputs) {
    if (const char* path = slot.exchange(nullptr)) ::unlink(path);
  }
}

}  // namespace meshprobe
