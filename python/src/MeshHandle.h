#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "meshprobe/Mesh.h"

namespace meshprobe::python {

// What a Python `Mesh` holds: the compact mesh's tables, shared with every NumPy array that views
// them and with the copies of the `Mesh`. A change (refine) works on tables of its own when
// anything else still holds the current ones, so an array never sees its data change or go away.
class MeshHandle {
 public:
  // Where a mesh came from, for its reports: the path and format it was read from, or nothing.
  struct Origin {
    std::string file;
    std::string format;
  };

  explicit MeshHandle(Mesh mesh, Origin origin = {})
      : tables_(std::make_shared<Mesh>(std::move(mesh))), origin_(std::move(origin)) {}

  // Another handle of the same tables.
  MeshHandle copy() const {
    requireTables();
    return *this;
  }

  const Origin& origin() const {
    requireTables();
    return origin_;
  }

  const Mesh& tables() const {
    requireTables();
    return *tables_;
  }
  std::shared_ptr<const Mesh> share() const {
    requireTables();
    return tables_;
  }

  // The tables, to be changed in place: copied first unless this handle is their only holder.
  // Every holder is made and dropped with the interpreter's lock held, so the count is exact
  // whenever this runs.
  Mesh& forChange() {
    requireTables();
    if (tables_.use_count() > 1) tables_ = std::make_shared<Mesh>(*tables_);
    return *tables_;
  }

  // An object that `Mesh.__new__(Mesh)` made without `__init__` gets, at its first method
  // call, storage of this size that pybind11 allocates through this operator and constructs
  // nothing in. Zeroed, it holds no tables, which every accessor refuses, instead of garbage.
  static void* operator new(std::size_t size) {
    void* storage = ::operator new(size);
    std::memset(storage, 0, size);
    return storage;
  }
  static void operator delete(void* storage) { ::operator delete(storage); }

 private:
  void requireTables() const {
    if (!tables_)
      throw std::logic_error(
          "this Mesh was never initialised: make one with meshprobe.Mesh(...) or meshprobe.read");
  }

  std::shared_ptr<Mesh> tables_;
  Origin origin_;
};

}  // namespace meshprobe::python
