// Built for every x86-64 processor, as all but FourLanes.cpp: it decides whether that unit runs.
#include <cstdlib>
#include <cstring>

#include "analysis/FourLanes.h"

namespace meshprobe::fourlanes {

bool available() {
#if defined(MESHPROBE_FOUR_LANES)
  const char* const setting = std::getenv("MESHPROBE_AVX2");
  if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace meshprobe::fourlanes
