// The .pvtu that joins VTU pieces into one dataset for ParaView and VTK: the arrays that every
// piece holds (those the VTU writer always writes, then the pieces' own data arrays), and the
// pieces by their paths relative to the .pvtu.
#include <ostream>
#include <string>
#include <vector>

#include "formats/FormatModules.h"

namespace meshprobe {
namespace {

const char* vtkTypeName(DataArray::Type type) {
  switch (type) {
    case DataArray::Type::Int32:
      return "Int32";
    case DataArray::Type::Int64:
      return "Int64";
    case DataArray::Type::UInt8:
      return "UInt8";
  }
  return "Int32";
}

// A file name as the text of an XML attribute.
std::string escapedAttribute(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

void declareArrays(std::ostream& out, const std::vector<DataArray>& arrays) {
  for (const DataArray& array : arrays) {
    out << "      <PDataArray type=\"" << vtkTypeName(array.type) << "\" Name=\"" << array.name
        << "\"/>\n";
  }
}

}  // namespace

void writePvtu(std::ostream& out, const std::vector<std::string>& pieces,
               const WriteOptions& pieceOptions, int ghostLevel) {
  out << "<?xml version=\"1.0\"?>\n"
         "<VTKFile type=\"PUnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
         "header_type=\"UInt64\">\n"
      << "  <PUnstructuredGrid GhostLevel=\"" << ghostLevel << "\">\n"
      << "    <PPointData>\n      <PDataArray type=\"UInt8\" Name=\"summit\"/>\n";
  declareArrays(out, pieceOptions.pointData);
  out << "    </PPointData>\n    <PCellData>\n"
         "      <PDataArray type=\"Int32\" Name=\"material\"/>\n"
         "      <PDataArray type=\"Int32\" Name=\"border\"/>\n";
  declareArrays(out, pieceOptions.cellData);
  out << "    </PCellData>\n"
         "    <PPoints>\n"
         "      <PDataArray type=\"Float64\" NumberOfComponents=\"3\"/>\n"
         "    </PPoints>\n";
  for (const std::string& piece : pieces)
    out << "    <Piece Source=\"" << escapedAttribute(piece) << "\"/>\n";
  out << "  </PUnstructuredGrid>\n</VTKFile>\n";
  out.flush();
}

}  // namespace meshprobe
