#pragma once

#include <memory>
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

  const Origin& origin() const { return origin_; }

  const Mesh& tables() const { return *tables_; }
  std::shared_ptr<const Mesh> share() const { return tables_; }

  // The tables, to be changed in place: copied first unless this handle is their only holder.
  // Every holder is made and dropped with the interpreter's lock held, so the count is exact
  // whenever this runs.
  Mesh& forChange() {
    if (tables_.use_count() > 1) tables_ = std::make_shared<Mesh>(*tables_);
    return *tables_;
  }

 private:
  std::shared_ptr<Mesh> tables_;
  Origin origin_;
};

}  // namespace meshprobe::python
