#pragma once

// How the programs report running out of memory: one line that says what the program was doing
// and how large the input is, instead of "std::bad_alloc" or an abort.
//
//   meshprobe: out of memory while loading big.aneu (file of 812.4 MB)
//
// A program wraps each of its phases in whileDoing(...), catches OutOfMemory where it reports
// errors, releases what it holds, writes outOfMemoryLine(...) to standard error and exits with 1.

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <utility>

#include "meshprobe/ShownText.h"

namespace programerrors {

// What a phase that ran out of memory was doing, as the middle of "out of memory while ... PATH":
// "loading", "searching the neighbours in", ...
class OutOfMemory : public std::exception {
 public:
  explicit OutOfMemory(const char* activity) : activity_(activity) {}
  const char* activity() const { return activity_; }
  const char* what() const noexcept override { return "out of memory"; }

 private:
  const char* activity_;
};

// Runs `step` and turns an allocation failure inside it into OutOfMemory for `activity`.
template <typename Step>
decltype(auto) whileDoing(const char* activity, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory(activity);
  }
}

// "file of 812.4 MB" (decimal units, one decimal), "file of 512 bytes", or "not a regular file"
// for a pipe or a device, whose size says nothing.
inline std::string describeInput(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "not a regular file";
  const auto bytes = static_cast<double>(status.st_size);
  if (status.st_size < 1000) return "file of " + std::to_string(status.st_size) + " bytes";
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = bytes / 1000;
  std::size_t unit = 0;
  // 999.95 and up would print as 1000.0 of the smaller unit.
  while (value >= 999.95 && unit + 1 < sizeof units / sizeof *units) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "file of %.1f %s", value, units[unit]);
  return text;
}

// "PROGRAM: out of memory while ACTIVITY PATH (file of N MB)", without a line end.
inline std::string outOfMemoryLine(const std::string& program, const char* activity,
                                   const std::string& path) {
  return program + ": out of memory while " + activity + " " + path + " (" + describeInput(path) +
         ")";
}

// Writes "PROGRAM: PATH: MESSAGE" to standard error. The messages of the readers and writers
// mostly start with the path already; it is written once. A write error names the file that
// failed, which for a set of files (TetGen's) is not always the path given: `named` says that the
// message names its file. Control bytes of a path or a message are shown as \xNN.
inline void reportFailure(const std::string& program, const std::string& path,
                          const std::string& message, bool named = false) {
  std::string line = program + ": ";
  if (!named && !path.empty() && message.compare(0, path.size() + 1, path + ":") != 0)
    line += path + ": ";
  std::cerr << meshprobe::shownText(line + message) << std::endl;
}

// Writes outOfMemoryLine(...) to standard error.
inline void reportOutOfMemory(const std::string& program, const char* activity,
                              const std::string& path) {
  std::cerr << meshprobe::shownText(outOfMemoryLine(program, activity, path)) << std::endl;
}

}  // namespace programerrors
