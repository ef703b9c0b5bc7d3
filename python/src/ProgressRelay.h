#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <thread>
#include <utility>

#include "meshprobe/ProgressHook.h"

namespace meshprobe::python {

// A Python callable told how far a step has come, `progress(done, total)`, on the thread that
// called the step and on no other: the library tells its hook from any of its threads, one at a
// time, and the amounts told on the others are left out (a later amount told on the calling
// thread is at least as large, and the step's end is told there). So the callable never runs
// twice at once, and takes the interpreter's lock where the step had let it go.
//
// An exception raised by the callable (or a signal's, such as KeyboardInterrupt, which is
// checked at each call) stops the step: the hook throws, the library unwinds as from any
// failure, and run() raises the callable's exception once the step has stopped.
// The docstrings' line on the argument.
inline constexpr const char* kProgressDoc =
    "progress: a callable, called as progress(done, total) now and then on this thread, the "
    "amounts\n  never going back and ending at the total; an exception that it raises stops "
    "the step and is\n  raised in its place.\n";

class ProgressRelay {
 public:
  // None: no hook, the step runs as without one. Anything else must be callable.
  explicit ProgressRelay(pybind11::object callable);
  ProgressRelay(const ProgressRelay&) = delete;
  ProgressRelay& operator=(const ProgressRelay&) = delete;

  // The hook for the step's options; empty for None.
  ProgressHook hook();

  // step(), called with the lock held. When the callable raised, the step has stopped with the
  // hook's exception (or what the library made of it, an earlier chunk's error say), and the
  // callable's exception is raised in its place.
  template <typename Step>
  auto run(Step&& step) -> decltype(step()) {
    try {
      return step();
    } catch (...) {
      if (failure_) std::rethrow_exception(failure_);
      throw;
    }
  }

 private:
  // What the hook throws to stop the step once the callable has raised.
  struct Stopped {};

  void tell(std::uint64_t done, std::uint64_t total);

  pybind11::object callable_;
  std::thread::id caller_;
  std::exception_ptr failure_;
};

}  // namespace meshprobe::python
