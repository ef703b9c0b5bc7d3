#pragma once

namespace meshprobe {

// The temporary files of the writes in progress, which removeTemporaryOutputs (OutputCleanup.h)
// removes after a signal. `path` must live until it is untracked. A write that finds every place
// taken is only not cleaned up after a signal.
void trackTemporaryOutput(const char* path) noexcept;
void untrackTemporaryOutput(const char* path) noexcept;

}  // namespace meshprobe
