#pragma once

#include <string>
#include <string_view>

namespace meshprobe {

// How many threads the library's parallel work (readers, analysis, refinement, writers) runs on.
// The count is the process's one piece of shared state: it holds for every call on every thread
// from the moment it is set. Results never depend on it: every table, report, file and error is
// the same for every count, and a count of 1 runs each step on the calling thread as a serial
// program would.
//
// Until setThreadCount is called the count is MESHPROBE_THREADS when that is set (a whole number
// from 1 to kMaxThreads, written in decimal digits and nothing else), otherwise every core the
// process may run on.

inline constexpr int kMaxThreads = 1024;

// Sets the count: n from 1 to kMaxThreads, or 0 for every core. Throws std::invalid_argument
// for any other n. Not to be called while the library works on another thread.
void setThreadCount(int n);

// The count in force. Throws std::invalid_argument naming MESHPROBE_THREADS when no count was set
// and that variable holds anything but a count.
int threadCount();

// A thread count as a user writes it (MESHPROBE_THREADS, a program's option): decimal digits
// only, 1 to kMaxThreads. Throws std::invalid_argument "SOURCE: expected a thread count from 1 to
// 1024, found "TEXT"" for anything else.
int threadCountFromText(std::string_view text, const std::string& source);

}  // namespace meshprobe
