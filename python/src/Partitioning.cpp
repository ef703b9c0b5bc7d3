// meshprobe.partition: the parts of a mesh's elements from METIS, with the report that
// `meshtool partition --json` prints.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Arrays.h"
#include "Bindings.h"
#include "meshprobe/Partition.h"

namespace py = pybind11;

namespace meshprobe::python {

namespace {

py::tuple partitionOf(const MeshHandle& handle, std::int32_t parts) {
  // Shares ownership for the unlocked part below: a refine on another thread then works on a copy,
  // and the partition and its report describe one unchanging mesh.
  const std::shared_ptr<const Mesh> tables = handle.share();
  Partition partition;
  std::string report;
  {
    // The report stays a C++ string in this block, because fromJson builds Python objects and has
    // to wait until the lock is held again.
    const py::gil_scoped_release unlocked;
    partition = meshprobe::partition(*tables, parts);
    // The report is made from the partition, so it has to be finished before elementParts is moved
    // out below. The empty second argument goes with the "files" entry that is removed from the
    // dict.
    report = partitionJson(partition, {});
  }
  py::dict measures = fromJson(report);
  // No file is written here.
  PyDict_DelItemString(measures.ptr(), "files");
  return py::make_tuple(adopt(std::move(partition.elementParts)), measures);
}

}  // namespace

void bindPartition(py::module_& module) {
  module.def("partition", &partitionOf, py::arg("mesh"), py::arg("parts"),
             R"(The elements of `mesh` in `parts` parts, as `meshtool partition` makes them.

Returns (element_parts, report): the part of every element, 0 to parts - 1, as a NumPy array of
int32, and what `meshtool partition --json` reports, as a dict with its keys: parts, edge_cut
(faces between elements of two parts), largest_part, smallest_part, imbalance (the largest part
over the mean part) and part_sizes. METIS's k-way partitioning of the face-connected dual graph
(METIS_PartGraphKway) with its default tolerance and a fixed seed: the same mesh and part count
give the same parts. Raises ValueError for fewer than one part or more parts than elements, and
for an element of no 3-D kind.)");
}

}  // namespace meshprobe::python
