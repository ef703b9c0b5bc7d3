// The .pvtu that joins VTU pieces into one dataset for ParaView and VTK: the arrays that every
// piece holds (those the VTU writer always writes, then the pieces' own data arrays), and the
// pieces by their paths relative to the .pvtu.
#include <ostream>
#include <string>
#include <vector>

#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"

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

void declareArrays(OutputBuffer& out, const std::vector<DataArray>& arrays) {
  for (const DataArray& array : arrays) {
    out.text("      <PDataArray type=\"").text(vtkTypeName(array.type)).text("\" Name=\"");
    out.text(array.name).text("\"/>\n");
  }
}

}  // namespace

void writePvtu(std::ostream& stream, const std::vector<std::string>& pieces,
               const WriteOptions& pieceOptions, int ghostLevel) {
  OutputBuffer out(stream);
  out.text(
      "<?xml version=\"1.0\"?>\n"
      "<VTKFile type=\"PUnstructuredGrid\" version=\"1.0\" byte_order=\"LittleEndian\" "
      "header_type=\"UInt64\">\n");
  out.text("  <PUnstructuredGrid GhostLevel=\"").integer(ghostLevel).text("\">\n");
  out.text("    <PPointData>\n      <PDataArray type=\"UInt8\" Name=\"summit\"/>\n");
  declareArrays(out, pieceOptions.pointData);
  out.text(
      "    </PPointData>\n    <PCellData>\n"
      "      <PDataArray type=\"Int32\" Name=\"material\"/>\n"
      "      <PDataArray type=\"Int32\" Name=\"border\"/>\n");
  declareArrays(out, pieceOptions.cellData);
  out.text(
      "    </PCellData>\n"
      "    <PPoints>\n"
      "      <PDataArray type=\"Float64\" NumberOfComponents=\"3\"/>\n"
      "    </PPoints>\n");
  for (const std::string& piece : pieces)
    out.text("    <Piece Source=\"").text(escapedAttribute(piece)).text("\"/>\n");
  out.text("  </PUnstructuredGrid>\n</VTKFile>\n");
  out.flush();
  stream.flush();
}

}  // namespace meshprobe
