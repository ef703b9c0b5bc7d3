#pragma once

#include <sys/stat.h>

#include <string>

// The one line a program prints when a mesh does not fit in memory: what it was doing, with which
// file, and how large that file is, since that is what the user can compare with the machine.
inline std::string outOfMemoryMessage(const std::string& program, const std::string& phase,
                                      const std::string& path) {
  std::string message = program + ": out of memory while " + phase + " " + path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    const long long megabytes = (static_cast<long long>(status.st_size) + (1 << 19)) >> 20;
    message += " (file of " + std::to_string(megabytes) + " MB)";
  }
  return message;
}
