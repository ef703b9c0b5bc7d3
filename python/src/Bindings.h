#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "MeshHandle.h"

namespace meshprobe::python {

using MeshClass = pybind11::class_<MeshHandle>;

// The parts of the module, each in its own unit, called once from the module's initialisation.
void bindErrors(pybind11::module_& module);
MeshClass bindMesh(pybind11::module_& module);
void bindMeshConstruction(MeshClass& mesh);
void bindOperations(MeshClass& mesh);
void bindInspection(MeshClass& mesh);
void bindCellBlocks(pybind11::module_& module, MeshClass& mesh);
void bindInputOutput(pybind11::module_& module, MeshClass& mesh);
void bindPartition(pybind11::module_& module);

// The dict (or list) of a report's JSON text, so that a report has the keys that meshtool's
// --json prints.
pybind11::object fromJson(const std::string& text);

}  // namespace meshprobe::python
