#pragma once

#include <cstdint>
#include <functional>

namespace meshprobe {

// Told how far a long step has come: `done` of `total` (bytes of a file read, elements checked
// or refined, bytes written). The library calls it now and then, from any of its threads but
// never from two at once: once per chunk of work, never once per record. An empty hook is never
// called, and the step runs as without one.
using ProgressHook = std::function<void(std::uint64_t done, std::uint64_t total)>;

}  // namespace meshprobe
