#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <vector>

#include "meshprobe/Mesh.h"

namespace meshprobe::python {

// A read-only NumPy array over `shape` values at `data`, which lie in `owner`'s tables; the array
// keeps `owner` alive, and nothing is copied.
pybind11::array viewOf(const std::shared_ptr<const Mesh>& owner, const pybind11::dtype& dtype,
                       const void* data, std::vector<pybind11::ssize_t> shape);

template <typename T>
pybind11::array viewOf(const std::shared_ptr<const Mesh>& owner, const T* data,
                       std::vector<pybind11::ssize_t> shape) {
  return viewOf(owner, pybind11::dtype::of<T>(), data, std::move(shape));
}

// A one-dimensional NumPy array that takes `values` over without copying them.
template <typename T>
pybind11::array adopt(std::vector<T>&& values,
                      const pybind11::dtype& dtype = pybind11::dtype::of<T>()) {
  auto owned = std::make_unique<std::vector<T>>(std::move(values));
  const auto* data = owned->data();
  const auto size = static_cast<pybind11::ssize_t>(owned->size());
  const pybind11::capsule base(owned.get(),
                               [](void* vector) { delete static_cast<std::vector<T>*>(vector); });
  owned.release();  // the capsule owns it now
  return pybind11::array(dtype, {size}, {static_cast<pybind11::ssize_t>(sizeof(T))}, data, base);
}

}  // namespace meshprobe::python
