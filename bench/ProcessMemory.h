#pragma once

#include <fstream>
#include <string>

// A line such as "VmRSS:  1234 kB" of /proc/self/status, in kB; 0 where the system has none.
// VmRSS is the resident memory now, VmHWM its peak since the process started.
inline long statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}
