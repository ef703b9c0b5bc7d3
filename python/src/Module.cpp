// The compiled part of the Python package meshprobe: meshprobe._meshprobe.

#include "Bindings.h"

PYBIND11_MODULE(_meshprobe, module) {
  module.doc() =
      "The compiled part of meshprobe: the compact mesh, its readers, writers and operations. "
      "Import meshprobe, which adds the meshio plugin.";
  module.attr("__version__") = MESHPROBE_VERSION;
  meshprobe::python::bindErrors(module);
  meshprobe::python::MeshClass mesh = meshprobe::python::bindMesh(module);
  meshprobe::python::bindMeshConstruction(mesh);
  meshprobe::python::bindOperations(mesh);
  meshprobe::python::bindInspection(mesh);
  meshprobe::python::bindCellBlocks(module, mesh);
  meshprobe::python::bindInputOutput(module, mesh);
}
