// Mesh.info() and Mesh.check(): the library's reports as dicts, made from the JSON text that
// `meshtool info --json` and `meshtool check --json` print, so that the keys are the same.

#include "meshprobe/Inspection.h"

#include <memory>
#include <string>

#include "Arrays.h"
#include "Bindings.h"
#include "meshprobe/Quality.h"

namespace py = pybind11;

namespace meshprobe::python {

// Turns the library's reports on a mesh into Python objects. info, check and quality_report
// compute a report, write it as JSON text and load that with Python's json module; quality skips
// the text and hands its values to NumPy as arrays. Each of them takes a shared pointer to the
// tables first, computes with the GIL released, and has the lock back before it makes a Python
// object.
py::object fromJson(const std::string& text) {
  return py::module_::import("json").attr("loads")(text);
}

namespace {

py::object infoOf(const MeshHandle& handle) {
  // Declared before the GIL guard, so it is released after the guard has ended, with the lock held
  // again. Until then it keeps the tables alive, whatever other threads do to the mesh.
  const std::shared_ptr<const Mesh> tables = handle.share();
  std::string text;
  {
    const py::gil_scoped_release unlocked;
    MeshInfo report = meshprobe::info(*tables);
    // The library's info() sees only the tables; where they came from is known to the handle, so
    // file and format are filled in before the report becomes text.
    report.file = handle.origin().file;
    report.format = handle.origin().format;
    text = infoJson(report);
  }
  // Loading the text calls into Python, so it has to wait until the block above has closed and the
  // GIL is back.
  return fromJson(text);
}

py::object checkOf(const MeshHandle& handle, bool strict, bool rightHandRule) {
  const std::shared_ptr<const Mesh> tables = handle.share();
  std::string text;
  {
    const py::gil_scoped_release unlocked;
    // The options are set by position: strict first, then the right-hand rule. Both are bool, so a
    // swap would compile and change what counts as a fault.
    text = checkJson(meshprobe::check(*tables, CheckOptions{strict, rightHandRule, {}}));
  }
  return fromJson(text);
}

// Shared by quality and quality_report. The result is a plain C++ value, so it can be built before
// the guard gives the GIL back on return.
MeshQuality qualityOf(const MeshHandle& handle, std::size_t worst) {
  const std::shared_ptr<const Mesh> tables = handle.share();
  const py::gil_scoped_release unlocked;
  return meshprobe::quality(*tables, worst);
}

py::dict measuresOf(const MeshHandle& handle) {
  // No worst elements are asked for, as only the measures are used. The copy is not const because
  // the loop moves each vector of values out of it into an array.
  MeshQuality measured = qualityOf(handle, 0);
  py::dict result;
  for (QualityMeasure& measure : measured.measures)
    result[py::str(measure.name)] = adopt(std::move(measure.values));
  return result;
}

py::object qualityReportOf(const MeshHandle& handle, std::size_t worst) {
  return fromJson(qualityJson(qualityOf(handle, worst)));
}

}  // namespace

void bindInspection(MeshClass& mesh) {
  mesh.def("info", &infoOf, R"(What `meshtool info --json` reports, as a dict with its keys.

file and format (where the mesh was read from; None for a mesh made in Python), nodes (without
the placeholder), elements, boundary_elements, nodes_per_element, nodes_per_boundary_element (-1
for records of different lengths), bounding_box {min, max}, materials [{id, elements, volume}],
borders [{id, boundary_elements, nodes}], volume {total, min, max, positive, inverted, zero}
(by the right-hand rule of gmsh and VTK; min and max are sizes),
flat_elements, elements_repeating_a_node, unused_nodes, physical_names, skipped_cells. Raises
ValueError or IndexError for
an element that cannot be measured (fewer than four ids, an id that is not a node).)");
  mesh.def("check", &checkOf, py::arg("strict") = false, py::arg("right_hand_rule") = false,
           R"(What `meshtool check --json` finds, as a dict with its keys.

valid, strict, right_hand_rule, elements, interior_faces, open_faces, positive_elements,
negative_elements, orientation ("positive", "negative", "mixed" or "none"), faults
{overshared_faces, undefined_node_ids, repeated_node_ids, too_few_node_ids, duplicate_elements,
zero_volume_elements, inverted_elements, boundary_elements_on_no_face, nonconforming_faces,
mismatched_midpoints, misplaced_midpoints, empty_mesh} and notes {uncovered_open_faces,
interface_faces, interior_boundary_elements, unused_nodes}. strict makes notes faults;
right_hand_rule counts
every negative element as inverted. Faulty records are counted, not raised.)");
  mesh.def("quality", &measuresOf,
           R"(The shape measures of every element, as a dict of float64 arrays in element order.

edge_ratio, min_dihedral_angle, max_dihedral_angle (degrees), radius_ratio, icn and ige (gmsh's
AnalyseMeshQuality), vtk_aspect_ratio and scaled_jacobian (vtkMeshQuality), from each element's
four corners; NaN where a measure does not apply (an element that cannot be measured, or of
zero volume for the measures that divide by it).)");
  // worst arrives as a std::size_t, so pybind11 refuses a negative number with a TypeError before
  // qualityReportOf runs.
  mesh.def("quality_report", &qualityReportOf, py::arg("worst") = 0,
           R"(What `meshtool quality --json --worst N` prints, as a dict with its keys.

elements, edge_length {min, max}, measures {NAME: {min, max, mean, histogram {edges, counts}}},
tetgen {aspect_ratio, dihedral_angle, face_angle: {min, max, histogram}} counted as tetgen -rV
counts them, and worst [{element, material, measure, value}]; null where nothing is measured.)");
}

}  // namespace meshprobe::python
