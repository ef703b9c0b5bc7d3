// The compiled part of the Python package meshprobe: meshprobe._meshprobe.

#include "Bindings.h"
#include "meshprobe/Threads.h"

PYBIND11_MODULE(_meshprobe, module) {
  module.doc() =
      "The compiled part of meshprobe: the compact mesh, its readers, writers and operations. "
      "Import meshprobe, which adds the meshio plugin.";
  module.attr("__version__") = MESHPROBE_VERSION;
  meshprobe::python::bindErrors(module);
  module.def("set_threads", &meshprobe::setThreadCount, pybind11::arg("n"),
             "Sets how many threads the library works on, for the whole process: 1 to 1024, or 0 "
             "for every core. Results are the same for every count; 1 runs serially.");
  module.def("threads", &meshprobe::threadCount,
             "How many threads the library works on: set_threads's count, else MESHPROBE_THREADS, "
             "else every core. A MESHPROBE_THREADS that is no count raises ValueError.");
  // Every binder below that takes mesh adds to the class made here, so this call has to come
  // before them.
  meshprobe::python::MeshClass mesh = meshprobe::python::bindMesh(module);
  meshprobe::python::bindMeshConstruction(mesh);
  meshprobe::python::bindOperations(mesh);
  meshprobe::python::bindInspection(mesh);
  meshprobe::python::bindCellBlocks(module, mesh);
  meshprobe::python::bindInputOutput(module, mesh);
  // Takes no class object, yet its function has a MeshHandle parameter: pybind11 writes a
  // docstring's signature when the function is defined, so registering the class first lets it
  // show the Python name instead of the C++ one.
  meshprobe::python::bindPartition(module);
}
