// A partitioned mesh on disk: one file with the parts as cell data, or one file per part (and
// the .pvtu that joins VTU parts), written as one set.
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/FormatModules.h"
#include "io/OutputFile.h"
#include "meshprobe/Partition.h"

namespace meshprobe {
namespace {

// A DataArray takes its integers as 64-bit values, whatever type it names for the file.
std::vector<std::int64_t> widened(const std::vector<std::int32_t>& values) {
  return {values.begin(), values.end()};
}

// The path without the extension that names its format.
std::string stemOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // The path is returned whole if its last dot is no start of an extension: there is none, it
  // belongs to a directory (out.d/mesh), or it opens the file name (dir/.vtu). Otherwise
  // run.1/mesh.vtu gives run.1/mesh.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return path;
  return path.substr(0, dot);
}

// The .pvtu lies in the same directory as its parts and names them relative to itself, so
// out/mesh_0.vtu is listed as mesh_0.vtu.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data of one part's file; a ghost element keeps the part that owns it.
WriteOptions partOptions(const MeshPart& part, std::int32_t index, const Partition& partition,
                         Format format, const PartitionFileOptions& options) {
  WriteOptions result = options.write;
  const std::size_t elements = part.globalElementIds.size();
  const std::size_t boundary = part.globalBoundaryIds.size();
  // Looked up for each element instead of filled with the part's index, because the ghosts among
  // them belong to other parts.
  std::vector<std::int64_t> owners;
  owners.reserve(elements);
  for (const std::int64_t element : part.globalElementIds)
    owners.push_back(partition.elementParts[static_cast<std::size_t>(element)]);
  result.pointData.push_back({"global_node_id", DataArray::Type::Int64, part.globalNodeIds, {}});
  // Each cell array has one list for the elements and one for the boundary elements, in the order
  // of the part's own tables. A boundary element is in no ghost layer, so its part is always this
  // one.
  result.cellData.push_back({"partition", DataArray::Type::Int32, std::move(owners),
                             std::vector<std::int64_t>(boundary, index), -1});
  // The two kinds of global id are numbered separately, so each gets its own array, with -1, which
  // is no index, for cells of the other kind.
  result.cellData.push_back({"global_element_id", DataArray::Type::Int64, part.globalElementIds,
                             std::vector<std::int64_t>(boundary, -1), -1});
  result.cellData.push_back({"global_boundary_id", DataArray::Type::Int64,
                             std::vector<std::int64_t>(elements, -1), part.globalBoundaryIds, -1});
  if (options.ghosts) {
    // VTK knows ghost cells by an array of this very name, where 1 marks a cell duplicated from
    // another piece; the values of ghostElements, 0 and 1, fit that as they are.
    result.cellData.push_back({format == Format::Vtu ? "vtkGhostType" : "ghost",
                               DataArray::Type::UInt8,
                               {part.ghostElements.begin(), part.ghostElements.end()},
                               std::vector<std::int64_t>(boundary, 0)});
  }
  return result;
}

std::vector<std::string> writeSplit(const Mesh& mesh, const DualGraph& graph,
                                    const Partition& partition, const std::string& path,
                                    Format format, const PartitionFileOptions& options) {
  // All parts are built before an output is opened, so a split that throws leaves the files alone.
  const std::vector<MeshPart> parts = splitMesh(mesh, graph, partition, options.ghosts);
  const std::string stem = stemOf(path);
  const std::string extension = format == Format::Vtu ? ".vtu" : ".msh";
  std::vector<std::string> written;
  // For mesh.vtu in two parts the names are mesh_0.vtu, mesh_1.vtu and, last, mesh.pvtu. A part's
  // index is thus also the index of its stream, and the .pvtu has the stream at parts.size().
  for (std::size_t p = 0; p < parts.size(); ++p)
    written.push_back(stem + "_" + std::to_string(p) + extension);
  if (format == Format::Vtu) written.push_back(stem + ".pvtu");
  // The parts and their .pvtu are one whole: renamed into place as a set, under one lock.
  OutputFileSet files(written, path, options.write.sync);
  std::vector<std::string> pieces;
  // Declared outside the loop because the .pvtu is written with the options of the last part. Any
  // part's would do for describing the arrays: partOptions gives all parts the same names and
  // types in the same order.
  WriteOptions pieceOptions;
  // One progress for the set: each part counts as its nodes and records, told as its share; the
  // last part's end is the set's.
  const ProgressHook& progress = options.write.progress;
  const auto weightOf = [](const Mesh& part) -> std::uint64_t {
    // The placeholder node 0 is not counted.
    return part.nodeCount() - 1 + part.elements.size() + part.boundary.size();
  };
  std::uint64_t all = 0;
  for (const MeshPart& part : parts) all += weightOf(part.mesh);
  std::uint64_t before = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const auto index = static_cast<std::int32_t>(p);
    pieceOptions = partOptions(parts[p], index, partition, format, options);
    const std::uint64_t weight = weightOf(parts[p].mesh);
    if (progress) {
      // The hook of one part, scaled to the set: with weights 30 and 70, the second part half done
      // tells 30 + 35 = 65 of 100. The running sum is captured by value, since it moves on after
      // this; the caller's hook is captured by reference and outlives the writing. A total of 0
      // counts as nothing done, to avoid dividing by it.
      pieceOptions.progress = [&progress, before, weight, all](std::uint64_t done,
                                                               std::uint64_t total) {
        progress(before + (total == 0 ? 0 : done * weight / total), all);
      };
    }
    before += weight;
    // A refusal is thrown again with the name of the part's file in front, since the caller knows
    // only the path it gave.
    try {
      write(parts[p].mesh, files.stream(p), format, pieceOptions);
    } catch (const std::invalid_argument& refused) {
      throw std::invalid_argument(written[p] + ": " + refused.what());
    }
    pieces.push_back(baseName(written[p]));
  }
  if (format == Format::Vtu)
    writePvtu(files.stream(parts.size()), pieces, pieceOptions, options.ghosts ? 1 : 0);
  // Reached only when all parts and the .pvtu were written: an exception on the way leaves the
  // function before it.
  files.commit();
  return written;
}

}  // namespace

// Settles the format and refuses what can't be written, before any output is opened.
// writePartition calls it first; it can also be called ahead of the partitioning, to fail early.
Format partitionFileFormat(const std::string& path, const PartitionFileOptions& options) {
  // The length must exceed 5, so a path that is nothing but the extension does not count.
  const bool pvtu = path.size() > 5 && path.compare(path.size() - 5, 5, ".pvtu") == 0;
  if (pvtu && !options.split)
    throw std::invalid_argument(path + ": a .pvtu joins the files of a split partition: give " +
                                "--split, or a .vtu for one file");
  if (options.split && path == "-")
    throw std::invalid_argument("-: a split partition is one file per part and cannot go to " +
                                std::string("standard output"));
  std::optional<Format> format = options.format;
  // A format given in the options wins over the path. Otherwise a .pvtu stands for VTU parts, and
  // any other path is judged by its extension.
  if (!format) format = pvtu ? std::optional<Format>(Format::Vtu) : formatFromExtension(path);
  if (!format)
    throw std::invalid_argument(path + ": no format known for this path (a partition is " +
                                "written as .vtu, .pvtu or .msh)");
  // Asks the table of formats instead of listing names here: the parts are stored as cell data, so
  // a format without data arrays would lose them.
  if (!formatRow(*format).holds.dataArrays)
    throw std::invalid_argument(path + ": cannot write a partition as " + formatName(*format) +
                                ": it holds no cell data (VTU and MSH do)");
  return *format;
}

std::vector<std::string> writePartition(const Mesh& mesh, const DualGraph& graph,
                                        const Partition& partition, const std::string& path,
                                        const PartitionFileOptions& options) {
  const Format format = partitionFileFormat(path, options);
  if (options.split) return writeSplit(mesh, graph, partition, path, format, options);
  // A copy, since the caller's options are const and the partition is added to whatever arrays
  // they already have. The mesh is written whole and keeps its numbering here, so no global ids
  // are needed beside it.
  WriteOptions withParts = options.write;
  withParts.cellData.push_back({"partition", DataArray::Type::Int32,
                                widened(partition.elementParts), widened(partition.boundaryParts)});
  write(mesh, path, format, withParts);
  return {path};
}

}  // namespace meshprobe
