#pragma once

// Stand-in for the engine's thread count until it lands.
namespace meshprobe {
inline int threadCount() {
  return 1;
}
}  // namespace meshprobe
