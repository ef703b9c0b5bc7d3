#pragma once

namespace meshprobe {

// Removes the temporary files of the writes in progress (meshprobe::write writes beside its
// target and renames at the end), so that a program stopped by a signal leaves no partial file.
// Async-signal-safe: meant for a program's handler of SIGINT, SIGTERM and the like, which then
// ends the program; the writes in progress cannot go on after it.
void removeTemporaryOutputs() noexcept;

}  // namespace meshprobe
