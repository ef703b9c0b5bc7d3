// The table of formats: one row per format, which read, write, meshtool and the Python module
// take what they know of a format from. A new format is its module and a row here.

#include <ostream>
#include <string>

#include "formats/FormatModules.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

namespace {

void writeAneuStream(const Mesh& mesh, std::ostream& out, const WriteOptions&) {
  writeAneu(mesh, out);
}

void writeNeuStream(const Mesh& mesh, std::ostream& out, const WriteOptions&) {
  writeNeu(mesh, out);
}

void writeTetGenFiles(const Mesh& mesh, const std::string& path, const WriteOptions&) {
  writeTetGen(mesh, path);
}

CellsHeld withDataArrays() {
  CellsHeld holds;
  holds.dataArrays = true;
  return holds;
}

CellsHeld linearOnly(const char* reason) {
  CellsHeld holds;
  holds.quadratic = false;
  holds.noQuadratic = reason;
  return holds;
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
       nullptr},
      {Format::Neu,
       "neu",
       "NEU",
       {},
       {".neu"},
       nullptr,
       linearOnly("its records hold 4 node ids"),
       readNeu,
       writeNeuStream,
       nullptr},
      {Format::Msh,
       "msh",
       "MSH",
       {},
       {".msh"},
       nullptr,
       withDataArrays(),
       readMsh,
       writeMsh,
       nullptr},
      {Format::TetGen,
       "tetgen",
       "TetGen",
       {"ele"},
       {".ele", ".node", ".face"},
       "three files (.node, .ele, .face)",
       {},
       readTetGen,
       nullptr,
       writeTetGenFiles},
      {Format::Vtu,
       "vtu",
       "VTU",
       {},
       {".vtu"},
       nullptr,
       withDataArrays(),
       nullptr,
       writeVtu,
       nullptr},
  };
}

}  // namespace

const std::vector<FormatRow>& formats() {
  static const std::vector<FormatRow> table = makeTable();
  return table;
}

}  // namespace meshprobe
