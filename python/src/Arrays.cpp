#include "Arrays.h"

#include <utility>

namespace py = pybind11;

namespace meshprobe::python {

namespace {

// A Python object that holds one reference to the tables.
py::capsule holderOf(const std::shared_ptr<const Mesh>& owner) {
  auto holder = std::make_unique<std::shared_ptr<const Mesh>>(owner);
  py::capsule capsule(holder.get(), [](void* pointer) {
    delete static_cast<std::shared_ptr<const Mesh>*>(pointer);
  });
  holder.release();  // the capsule owns it now
  return capsule;
}

std::vector<py::ssize_t> rowMajorStrides(const std::vector<py::ssize_t>& shape,
                                         py::ssize_t itemSize) {
  std::vector<py::ssize_t> strides(shape.size());
  py::ssize_t stride = itemSize;
  for (std::size_t axis = shape.size(); axis-- > 0;) {
    strides[axis] = stride;
    stride *= shape[axis];
  }
  return strides;
}

}  // namespace

py::array viewOf(const std::shared_ptr<const Mesh>& owner, const py::dtype& dtype, const void* data,
                 std::vector<py::ssize_t> shape) {
  auto strides = rowMajorStrides(shape, dtype.itemsize());
  py::array array(dtype, std::move(shape), std::move(strides), data, holderOf(owner));
  // The tables are shared with the Mesh and its copies: writing through a view would change
  // them behind the Mesh's back (and skip its checks), so views are read-only.
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

}  // namespace meshprobe::python
