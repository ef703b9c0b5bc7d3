// The compact mesh as an XDMF file with its HDF5 file beside it, as dolfinx reads a mesh and
// two meshtags: the grid "mesh" (geometry and topology, tetrahedra of 4 or 10 nodes in XDMF's
// order, which is VTK's), the grid "materials" (the elements again, their material ids as a
// cell attribute) and the grid "borders" (the boundary triangles of 3 or 6 nodes, their border
// ids). dolfinx finds the tagged entities of a quadratic mesh by all their nodes, so the tags'
// grids list all of them. Every grid carries the geometry, so that each opens on its own in
// ParaView.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/WritableLayout.h"
#include "formats/xdmf/Hdf5File.h"
#include "formats/xdmf/XdmfLayout.h"
#include "formats/xdmf/XmlDocument.h"
#include "io/OutputFile.h"
#include "parallel/ProgressReport.h"

namespace meshprobe {
namespace {

using hdf5::Rows;

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The pair is replaced as a whole by renames beside the targets, which a device, a FIFO or
// standard output cannot take; nor could a reader find the .h5 beside any of them.
void requireRegularTarget(const std::string& path) {
  if (path == "-")
    throw std::invalid_argument(
        "-: XDMF is two files (.xdmf and .h5 beside it) and cannot go to standard output");
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    throw std::invalid_argument(path +
                                ": XDMF is two files (.xdmf and .h5 beside it), written only as "
                                "regular files; this is no regular file");
}

class XdmfWriter {
 public:
  XdmfWriter(const Mesh& mesh, const std::string& path, const WriteOptions& options)
      : mesh_(mesh),
        layout_(writableLayout(mesh, "XDMF")),
        path_(path),
        hdf5Path_(xdmf::hdf5PathOf(path)),
        hdf5Name_(escapedXml(fileNameOf(hdf5Path_))),
        compress_(options.compress),
        sync_(options.sync),
        progress_(options.progress) {
    requireRegularTarget(path_);
    requireRegularTarget(hdf5Path_);
    // A DataItem names its dataset "FILE:PATH"; readers split at the colon.
    if (fileNameOf(hdf5Path_).find(':') != std::string::npos)
      throw std::invalid_argument(path_ + ": cannot write XDMF: the name of the HDF5 file " +
                                  fileNameOf(hdf5Path_) + " holds a colon, which XDMF cannot name");
    if (!mesh_.boundary.empty() && layout_.boundaryWidth != triangleWidth())
      throw std::invalid_argument(
          "cannot write XDMF: elements of " + std::to_string(layout_.elementWidth) +
          " nodes with boundary elements of " + std::to_string(layout_.boundaryWidth) +
          "; dolfinx tags the facets of a mesh by as many nodes as its cells' faces have");
  }

  // Both files are written beside their targets and renamed over them as one set, the data
  // first, only once both are complete: a failed run leaves the old pair as it was.
  void write() {
    OutputFileSet files({hdf5Path_, path_}, path_, sync_);
    hdf5::File file = hdf5::File::create(files.contentPath(0), hdf5Path_, sync_);
    // The rows of the datasets: the elements and the boundary elements are written twice each,
    // as their topology and as their tags.
    parallel::ProgressReport report(progress_,
                                    nodes() + 2 * (mesh_.elements.size() + mesh_.boundary.size()));
    file.reportTo(&report);
    writeDatasets(file);
    file.close();
    writeDescription(files.stream(1));
    files.commit();
    report.finish();
  }

 private:
  bool quadratic() const { return layout_.elementWidth == 10; }
  int triangleWidth() const { return quadratic() ? 6 : 3; }
  std::size_t nodes() const { return mesh_.nodeCount() - 1; }

  // The coordinates and the tags go to the file straight from the mesh's tables, which hold them
  // as the datasets do; the topology is filled in blocks, in parallel, as ids count from 0 there.
  void writeDatasets(hdf5::File& file) const {
    file.writeDoubles(xdmf::kGeometryDataset, nodes(), 3, compress_, {mesh_.point(1), {}});
    writeTopology(file, xdmf::kTopologyDataset, mesh_.elements, layout_.elementWidth);
    writeValues(file, xdmf::kMaterialValuesDataset, mesh_.materials);
    writeTopology(file, xdmf::kBorderEntitiesDataset, mesh_.boundary, triangleWidth());
    writeValues(file, xdmf::kBorderValuesDataset, mesh_.borders);
  }

  // The first `width` nodes of every record in XDMF's order, as rows of the geometry (node k is
  // row k - 1): NEU's boundary records repeat their first id as a fourth, which is left out.
  void writeTopology(hdf5::File& file, const char* name, const IdTable& table, int width) const {
    const CellKind kind = xdmf::recordKindOf(width);
    // Linear records are in XDMF's order already: a table of exactly their ids goes out as it
    // is, one subtraction per id, which is most of a large mesh's topology.
    const bool asStored = (width == 4 || width == 3) && table.width() == width;
    // Called as late as the file's close: it holds what it needs but the table.
    const auto fill = [&table, kind, asStored, width](Rows rows, std::int32_t* out) {
      if (asStored) {
        const std::int32_t* first = table[rows.first].data();
        std::transform(first, first + rows.count * width, out,
                       [](std::int32_t id) { return id - 1; });
        return;
      }
      std::int32_t ids[10];
      for (std::size_t r = rows.first; r < rows.first + rows.count; ++r) {
        toVtkOrder(kind, table[r].data(), ids);
        for (int k = 0; k < width; ++k) *out++ = ids[k] - 1;
      }
    };
    file.writeIntegers(name, table.size(), static_cast<std::size_t>(width), compress_,
                       {nullptr, fill});
  }

  void writeValues(hdf5::File& file, const char* name,
                   const std::vector<std::int32_t>& values) const {
    file.writeIntegers(name, values.size(), 0, compress_, {values.data(), {}});
  }

  void writeDescription(std::ostream& stream) const {
    OutputBuffer out(stream);
    out.text("<?xml version=\"1.0\"?>\n<!DOCTYPE Xdmf SYSTEM \"Xdmf.dtd\" []>\n");
    out.text("<Xdmf Version=\"3.0\" xmlns:xi=\"http://www.w3.org/2001/XInclude\">\n");
    out.text("  <Domain>\n");
    const char* tetrahedra = quadratic() ? "Tetrahedron_10" : "Tetrahedron";
    writeGrid(out, xdmf::kMeshGrid, tetrahedra, mesh_.elements.size(), layout_.elementWidth,
              xdmf::kTopologyDataset, nullptr);
    writeGrid(out, xdmf::kMaterialsGrid, tetrahedra, mesh_.elements.size(), layout_.elementWidth,
              xdmf::kTopologyDataset, xdmf::kMaterialValuesDataset);
    writeGrid(out, xdmf::kBordersGrid, quadratic() ? "Triangle_6" : "Triangle",
              mesh_.boundary.size(), triangleWidth(), xdmf::kBorderEntitiesDataset,
              xdmf::kBorderValuesDataset);
    writePhysicalNames(out);
    out.text("  </Domain>\n</Xdmf>\n");
    out.flush();
  }

  void writeGrid(OutputBuffer& out, const char* name, const char* topologyType, std::size_t records,
                 int width, const char* topology, const char* values) const {
    out.text("    <Grid Name=\"").text(name).text("\" GridType=\"Uniform\">\n");
    out.text("      <Topology TopologyType=\"").text(topologyType).text("\" NumberOfElements=\"");
    out.integer(static_cast<long long>(records)).text("\" NodesPerElement=\"").integer(width);
    out.text("\">\n");
    writeDataItem(out, records, width, "Int", 4, topology);
    out.text("      </Topology>\n      <Geometry GeometryType=\"XYZ\">\n");
    writeDataItem(out, nodes(), 3, "Float", 8, xdmf::kGeometryDataset);
    out.text("      </Geometry>\n");
    if (values != nullptr) {
      out.text("      <Attribute Name=\"").text(name);
      out.text("\" AttributeType=\"Scalar\" Center=\"Cell\">\n");
      writeDataItem(out, records, 0, "Int", 4, values);
      out.text("      </Attribute>\n");
    }
    out.text("    </Grid>\n");
  }

  void writeDataItem(OutputBuffer& out, std::size_t rows, int columns, const char* numberType,
                     int precision, const char* dataset) const {
    out.text("        <DataItem Dimensions=\"").integer(static_cast<long long>(rows));
    if (columns > 0) out.character(' ').integer(columns);
    out.text("\" NumberType=\"").text(numberType).text("\" Precision=\"").integer(precision);
    out.text("\" Format=\"HDF\">").text(hdf5Name_).character(':').text(dataset);
    out.text("</DataItem>\n");
  }

  void writePhysicalNames(OutputBuffer& out) const {
    if (mesh_.physicalNames.empty()) return;
    out.text("    <Information Name=\"").text(xdmf::kPhysicalNames).text("\">");
    for (const PhysicalName& name : mesh_.physicalNames) {
      out.integer(name.dimension).character(' ').integer(name.tag).character(' ');
      out.text(escapedXml(name.name)).text("&#10;");
    }
    out.text("</Information>\n");
  }

  const Mesh& mesh_;
  const CellLayout layout_;
  const std::string path_;
  const std::string hdf5Path_;
  const std::string hdf5Name_;
  const bool compress_;
  const bool sync_;
  const ProgressHook& progress_;
};

}  // namespace

void writeXdmf(const Mesh& mesh, const std::string& path, const WriteOptions& options) {
  XdmfWriter(mesh, path, options).write();
}

}  // namespace meshprobe
