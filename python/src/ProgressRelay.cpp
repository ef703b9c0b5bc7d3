/*
 * Passes a step's progress to a Python callable and lets an exception raised there stop the step.
 * The hook calls tell(), which keeps the exception in failure_ and throws Stopped; run() then
 * raises the kept one.
 */
#include "ProgressRelay.h"

#include <Python.h>

namespace py = pybind11;

namespace meshprobe::python {

ProgressRelay::ProgressRelay(py::object callable)
    : callable_(std::move(callable)), caller_(std::this_thread::get_id()) {
  if (!callable_.is_none() && PyCallable_Check(callable_.ptr()) == 0)
    throw py::type_error("progress must be callable as progress(done, total), or None");
}

// The returned hook holds a plain pointer to this relay, so the relay must outlive it.
ProgressHook ProgressRelay::hook() {
  if (callable_.is_none()) return {};
  return [this](std::uint64_t done, std::uint64_t total) { tell(done, total); };
}

void ProgressRelay::tell(std::uint64_t done, std::uint64_t total) {
  if (std::this_thread::get_id() != caller_) return;
  // Once the callable has raised, further calls stop the step again without calling it, and the
  // first exception is kept.
  if (failure_) throw Stopped{};
  const py::gil_scoped_acquire locked;
  try {
    // Python only notes a signal when it arrives; its handler runs here, so Ctrl-C can end a long
    // step.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    callable_(done, total);
  } catch (const py::error_already_set&) {
    failure_ = std::current_exception();
    throw Stopped{};
  }
}

}  // namespace meshprobe::python
