// The table of formats: one row per format, which read, write, meshtool and the Python module
// take what they know of a format from. A new format is its module and a row here.

#include <ostream>
#include <string>

#include "formats/FormatModules.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

namespace {

void writeAneuStream(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  writeAneu(mesh, out, options.progress);
}

void writeNeuStream(const Mesh& mesh, std::ostream& out, const WriteOptions& options) {
  writeNeu(mesh, out, options.progress);
}

void writeTetGenFiles(const Mesh& mesh, const std::string& path, const WriteOptions& options) {
  writeTetGen(mesh, path, options.progress, options.sync);
}

// The table's reader of a format that takes no reading options.
template <Mesh (*reader)(const std::string&)>
Mesh readWithoutOptions(const std::string& path, const ReadOptions&) {
  return reader(path);
}

CellsHeld linearOnly(const char* reason) {
  CellsHeld holds;
  holds.quadratic = false;
  holds.noQuadratic = reason;
  return holds;
}

// Legacy VTK: cells of other kinds.
CellsHeld holdingOthers(CellsHeld::OtherKinds kinds) {
  CellsHeld holds;
  holds.otherKinds = kinds;
  return holds;
}

// MSH and VTU: cells of other kinds, and data arrays beside the tables.
CellsHeld holdingOthersAndData(CellsHeld::OtherKinds kinds) {
  CellsHeld holds;
  holds.otherKinds = kinds;
  holds.dataArrays = true;
  return holds;
}

OptionsTaken mshOptions() {
  OptionsTaken takes;
  takes.mshVersion = true;
  takes.binary = true;
  return takes;
}

OptionsTaken vtuOptions() {
  OptionsTaken takes;
  takes.compress = true;
  takes.ascii = true;
  takes.boundary = true;
  return takes;
}

OptionsTaken vtkOptions() {
  OptionsTaken takes;
  takes.binary = true;
  takes.boundary = true;
  return takes;
}

OptionsTaken xdmfOptions() {
  OptionsTaken takes;
  takes.compress = true;
  return takes;
}

std::vector<FormatRow> makeTable() {
  return {
      {Format::Aneu,
       "aneu",
       "ANEU",
       {},
       {".aneu"},
       nullptr,
       {},
       readAneu,
       writeAneuStream,
       nullptr,
       {}},
      {Format::Neu,
       "neu",
       "NEU",
       {},
       {".neu"},
       nullptr,
       linearOnly("its records hold 4 node ids"),
       readNeu,
       writeNeuStream,
       nullptr,
       {}},
      {Format::Msh,
       "msh",
       "MSH",
       {},
       {".msh"},
       nullptr,
       holdingOthersAndData(CellsHeld::OtherKinds::All),
       readMsh,
       writeMsh,
       nullptr,
       mshOptions()},
      {Format::TetGen,
       "tetgen",
       "TetGen",
       {"ele"},
       {".ele", ".node", ".face"},
       "three files (.node, .ele, .face)",
       {},
       readTetGen,
       nullptr,
       writeTetGenFiles,
       {}},
      {Format::Vtu,
       "vtu",
       "VTU",
       {},
       {".vtu"},
       nullptr,
       holdingOthersAndData(CellsHeld::OtherKinds::Vtk),
       readVtu,
       writeVtu,
       nullptr,
       vtuOptions()},
      {Format::Vtk,
       "vtk",
       "VTK",
       {},
       {".vtk"},
       nullptr,
       holdingOthers(CellsHeld::OtherKinds::Vtk),
       readVtk,
       writeVtk,
       nullptr,
       vtkOptions()},
      {Format::Xdmf,
       "xdmf",
       "XDMF",
       {},
       {".xdmf"},
       "two files (.xdmf and .h5 beside it)",
       {},
       readWithoutOptions<readXdmf>,
       nullptr,
       writeXdmf,
       xdmfOptions()},
  };
}

}  // namespace

const std::vector<FormatRow>& formats() {
  static const std::vector<FormatRow> table = makeTable();
  return table;
}

}  // namespace meshprobe
