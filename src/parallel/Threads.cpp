// The thread count: the library's one piece of process-wide state, held here and nowhere else.

#include "meshprobe/Threads.h"

#include <signal.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_scheduler_observer.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "meshprobe/ShownText.h"
#include "parallel/Parallel.h"

namespace meshprobe {

namespace {

const char* const kVariable = "MESHPROBE_THREADS";

// The library's worker threads take no signals: a signal for the process goes to a thread of
// the program, whose handlers may rely on what that thread holds off (meshtool blocks signals
// while it creates and tracks a temporary output, so that its handler never misses one).
class SignalsToTheProgram : public tbb::task_scheduler_observer {
 public:
  explicit SignalsToTheProgram(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
    observe(true);
  }
  ~SignalsToTheProgram() override { observe(false); }

  void on_scheduler_entry(bool worker) override {
    if (!worker) return;
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
  }
};

// An arena of `count` threads and the observer that keeps signals off its workers. Neither ever
// goes: oneTBB loses its record of an observer that is switched off while a worker is still on
// its way out of the arena (LeakSanitizer finds it at a busy moment), so each count gets its
// arena once, kept for the rest of the process and taken again when the count comes back.
struct CountArena {
  explicit CountArena(int count)
      : arena(std::make_shared<tbb::task_arena>(count)), signals(*arena) {}
  std::shared_ptr<tbb::task_arena> arena;
  SignalsToTheProgram signals;
};

// The count in force and the arena that runs the work. A count above the cores needs oneTBB's
// limit of workers raised as well, or an arena would get no more threads than there are cores.
struct ThreadSetting {
  std::mutex mutex;
  int count = 0;  // 0: not decided yet
  std::shared_ptr<tbb::task_arena> arena;
  std::map<int, CountArena> arenas;
  std::optional<tbb::global_control> workerLimit;
};

// Holds a value whose destructor never runs.
template <typename T>
union Lasting {
  Lasting() : value() {}
  ~Lasting() {}
  T value;
};

ThreadSetting& threadSetting() {
  // Not destroyed at exit either, so that no arena or observer goes then (see CountArena).
  static Lasting<ThreadSetting> setting;
  return setting.value;
}

int everyCore() {
  return std::max(1, tbb::info::default_concurrency());
}

int countFromEnvironment() {
  const char* const value = std::getenv(kVariable);
  return value == nullptr ? everyCore() : threadCountFromText(value, kVariable);
}

// Starts every worker now, while the process has address space to spare. oneTBB otherwise starts
// its workers on first use, partly from other workers: one that cannot be started then (under
// `ulimit -v`, with the mesh already in memory) ends the process, where a failed allocation of the
// work itself is reported as running out of memory. Each task waits for the others, so that no
// thread runs two, but no longer than a moment: a busy machine may start them late.
void startWorkers(tbb::task_arena& arena, int count) {
  std::atomic<int> started{0};
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  arena.execute([&] {
    tbb::parallel_for(
        0, count, 1,
        [&](int) {
          started.fetch_add(1);
          while (started.load() < count && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        },
        tbb::simple_partitioner());
  });
}

// Each thread reserves address space for its stack and its allocator's heap, about 24 MB here.
// Under an address-space limit (`ulimit -v`) the threads may take at most a quarter of it, so that
// the work, not the start of a thread, is what runs out: the first is reported, the second ends
// the process from inside oneTBB.
int threadsWithinAddressLimit(int count) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return count;
  constexpr rlim_t kPerThread = rlim_t{24} << 20;
  const rlim_t fitting = limit.rlim_cur / 4 / kPerThread;
  return static_cast<int>(
      std::max<rlim_t>(1, std::min<rlim_t>(fitting, static_cast<rlim_t>(count))));
}

// Applies `count` under the setting's lock.
void apply(ThreadSetting& setting, int requested) {
  const int count = threadsWithinAddressLimit(requested);
  setting.count = count;
  setting.arena.reset();
  setting.workerLimit.reset();
  if (count == 1) return;
  if (count > everyCore())
    setting.workerLimit.emplace(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(count));
  const auto [kept, made] = setting.arenas.try_emplace(count, count);
  setting.arena = kept->second.arena;
  if (made) startWorkers(*setting.arena, count);
}

void decide(ThreadSetting& setting) {
  if (setting.count == 0) apply(setting, countFromEnvironment());
}

}  // namespace

int threadCountFromText(std::string_view text, const std::string& source) {
  int count = 0;
  const char* const end = text.data() + text.size();
  // from_chars takes a minus sign; a count is digits alone.
  const bool digitsOnly = !text.empty() && text.front() != '-';
  const auto [stop, error] = std::from_chars(text.data(), end, count);
  if (!digitsOnly || error != std::errc() || stop != end || count < 1 || count > kMaxThreads)
    throw std::invalid_argument(source + ": expected a thread count from 1 to " +
                                std::to_string(kMaxThreads) + ", found " + quotedToken(text));
  return count;
}

void setThreadCount(int n) {
  if (n < 0 || n > kMaxThreads)
    throw std::invalid_argument("thread count " + std::to_string(n) + " is outside 0.." +
                                std::to_string(kMaxThreads) + " (0: every core)");
  ThreadSetting& setting = threadSetting();
  const std::lock_guard<std::mutex> lock(setting.mutex);
  apply(setting, n == 0 ? everyCore() : n);
}

int threadCount() {
  ThreadSetting& setting = threadSetting();
  const std::lock_guard<std::mutex> lock(setting.mutex);
  decide(setting);
  return setting.count;
}

std::shared_ptr<tbb::task_arena> parallel::workArena() {
  ThreadSetting& setting = threadSetting();
  const std::lock_guard<std::mutex> lock(setting.mutex);
  decide(setting);
  return setting.arena;
}

namespace {

std::atomic<std::size_t> textChunkSetting{0};

}  // namespace

std::size_t parallel::textChunkBytesSet() {
  return textChunkSetting.load(std::memory_order_relaxed);
}

void parallel::setTextChunkBytes(std::size_t bytes) {
  textChunkSetting.store(bytes, std::memory_order_relaxed);
}

}  // namespace meshprobe
