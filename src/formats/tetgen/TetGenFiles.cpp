// TetGen's .node, .ele and .face files: the nodes, the tetrahedra with their region attribute
// (the material id), and the boundary faces with their marker (the border id).
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "formats/ChunkedOutput.h"
#include "formats/FormatModules.h"
#include "formats/OutputBuffer.h"
#include "formats/TextOutput.h"
#include "formats/WritableLayout.h"
#include "input/MeshText.h"
#include "input/RecordChunks.h"
#include "input/Tokenizer.h"
#include "io/OutputFile.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/ShownText.h"

namespace meshprobe {
namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path without its .ele, .node or .face: the name the three files share.
std::string stemOf(const std::string& path) {
  for (const char* extension : {".ele", ".node", ".face"}) {
    if (endsWith(path, extension))
      return path.substr(0, path.size() - std::string(extension).size());
  }
  return path;
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// The size of a regular file, for the progress of a read; 0 for anything else.
std::uint64_t fileBytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

// TetGen's files may hold comments from '#' to the line end. They are blanked out, so that the
// numbers keep their lines and columns for the messages; a file without one is read as it is.
MeshTokenizer tokenizerOf(const std::string& path) {
  MeshText text = MeshText::fromFile(path);
  if (text.view().find('#') == std::string_view::npos) return MeshTokenizer(path, std::move(text));
  std::string blanked(text.view());
  bool inComment = false;
  for (char& c : blanked) {
    if (c == '#') inComment = true;
    if (c == '\n') inComment = false;
    if (inComment) c = ' ';
  }
  return MeshTokenizer(path, std::move(blanked));
}

int readCount(MeshTokenizer& in, const char* what, long long numbersPerRecord) {
  const int count = in.readInt({what});
  if (count < 0 || static_cast<long long>(in.recordsThatFit(count, numbersPerRecord)) < count)
    in.failAt(in.lastTokenOffset(), std::string("a number of ") + what + " that the file holds",
              std::to_string(count));
  return count;
}

int readFlag(MeshTokenizer& in, const char* what) {
  const int flag = in.readInt({what});
  if (flag != 0 && flag != 1)
    in.failAt(in.lastTokenOffset(), std::string(what) + " 0 or 1", std::to_string(flag));
  return flag;
}

// Record numbers count up from the first one's, 0 or 1, in every file of a mesh.
class Numbering {
 public:
  // Takes the base from the first record of the first file that has one, before its records are
  // read (in parallel): the number is read again, and reported, where it stands.
  void decide(MeshTokenizer& in, const char* record, long long count) {
    if (base_ >= 0 || count <= 0) return;
    const std::size_t start = in.position();
    const std::size_t last = in.lastTokenOffset();
    const long long number = in.readLongLong({"record number", -1, record, 1});
    if (number == 0 || number == 1) base_ = number;
    in.resumeAt(start, last);
  }
  void check(MeshTokenizer& in, const char* record, long long position) const {
    const long long number = in.readLongLong({"record number", -1, record, position + 1});
    const long long expected = (base_ < 0 ? 0 : base_) + position;
    if (number != expected)
      in.failAt(in.lastTokenOffset(),
                std::string(record) + " number " + std::to_string(expected) +
                    (base_ < 0 ? " (0 or 1 for the first)" : ""),
                std::to_string(number));
  }
  // The node id of a node number, or 0 when no node has it.
  std::int32_t nodeId(long long number, long long nodes) const {
    return nodeIdOfPoint(number, base_ < 0 ? 0 : base_, nodes);
  }

 private:
  long long base_ = -1;
};

class TetGenReader {
 public:
  TetGenReader(const std::string& path, parallel::ProgressReport& report)
      : stem_(stemOf(path)), report_(report) {}

  Mesh read() {
    readNodes();
    readElements();
    if (exists(stem_ + ".face")) readFaces();
    mesh_.summits.assign(nodes_ + 1, 0);
    markSummits(mesh_);
    return std::move(mesh_);
  }

 private:
  // <points> <dimension 3> <attributes> <boundary markers 0|1>, then per point its number,
  // x y z, its attributes and its marker.
  void readNodes() {
    MeshTokenizer in = tokenizerOf(stem_ + ".node");
    in.reportTo(&report_);
    const int count = readCount(in, "nodes", 4);
    const int dimension = in.readInt({"dimension"});
    if (dimension != 3) in.failAt(in.lastTokenOffset(), "dimension 3", std::to_string(dimension));
    const int attributes = in.readInt({"number of attributes"});
    if (attributes < 0)
      in.failAt(in.lastTokenOffset(), "a number of attributes of 0 or more",
                std::to_string(attributes));
    const int markers = readFlag(in, "boundary marker flag");
    mesh_.coordinates.resize(3 * (static_cast<std::size_t>(count) + 1));
    numbering_.decide(in, "node", count);
    double* const rows = mesh_.coordinates.data() + 3;
    readRecordChunks(
        in, count, 4LL + attributes + markers,
        [&](MeshTokenizer& part, long long i) {
          numbering_.check(part, "node", i);
          double* const row = rows + 3 * i;
          row[0] = part.readDouble({"x coordinate", -1, "node", i + 1});
          row[1] = part.readDouble({"y coordinate", -1, "node", i + 1});
          row[2] = part.readDouble({"z coordinate", -1, "node", i + 1});
          for (int k = 0; k < attributes; ++k) part.readDouble({"attribute", k + 1, "node", i + 1});
          if (markers != 0) part.readInt({"boundary marker", -1, "node", i + 1});
        },
        [](long long) {});
    requireEnd(in);
    nodes_ = count;
  }

  // <tetrahedra> <nodes per tetrahedron 4|10> <attributes>, then per tetrahedron its number,
  // its nodes and its attributes, the first of which is its region.
  void readElements() {
    MeshTokenizer in = tokenizerOf(stem_ + ".ele");
    in.reportTo(&report_);
    const int count = readCount(in, "tetrahedra", 5);
    width_ = in.readInt({"nodes per tetrahedron"});
    if (width_ != 4 && width_ != 10)
      in.failAt(in.lastTokenOffset(), "4 or 10 nodes per tetrahedron", std::to_string(width_));
    const int attributes = in.readInt({"number of attributes"});
    if (attributes < 0)
      in.failAt(in.lastTokenOffset(), "a number of attributes of 0 or more",
                std::to_string(attributes));
    const CellKind kind = width_ == 4 ? CellKind::Tetrahedron : CellKind::Tetrahedron10;
    std::int32_t* const ids = makeTable(mesh_.elements, mesh_.materials, count, width_);
    numbering_.decide(in, "tetrahedron", count);
    readRecordChunks(
        in, count, 1LL + width_ + attributes,
        [&](MeshTokenizer& part, long long i) {
          numbering_.check(part, "tetrahedron", i);
          readNodes(part, kind, "tetrahedron", i, ids + i * width_);
          std::int32_t material = 0;
          for (int k = 0; k < attributes; ++k) {
            const double attribute = part.readDouble({"attribute", k + 1, "tetrahedron", i + 1});
            if (k == 0) material = regionOf(part, attribute);
          }
          mesh_.materials[static_cast<std::size_t>(i)] = material;
        },
        [](long long) {});
    requireEnd(in);
  }

  // <faces> <boundary markers 0|1>, then per face its number, its nodes (6 for a mesh of
  // 10-node tetrahedra, although the header does not say so) and its marker.
  void readFaces() {
    MeshTokenizer in = tokenizerOf(stem_ + ".face");
    in.reportTo(&report_);
    const int count = readCount(in, "faces", 4);
    const int markers = readFlag(in, "boundary marker flag");
    const int width = width_ == 10 ? 6 : 3;
    const CellKind kind = width == 3 ? CellKind::Triangle : CellKind::Triangle6;
    std::int32_t* const ids = makeTable(mesh_.boundary, mesh_.borders, count, width);
    numbering_.decide(in, "face", count);
    readRecordChunks(
        in, count, 1LL + width + markers,
        [&](MeshTokenizer& part, long long i) {
          numbering_.check(part, "face", i);
          readNodes(part, kind, "face", i, ids + i * width);
          mesh_.borders[static_cast<std::size_t>(i)] =
              markers != 0 ? part.readInt({"boundary marker", -1, "face", i + 1}) : 0;
        },
        [](long long) {});
    requireEnd(in);
  }

  // A table of `count` records of `width` ids and their tags, filled in any order by record;
  // gives its ids.
  static std::int32_t* makeTable(IdTable& table, std::vector<std::int32_t>& tags, int count,
                                 int width) {
    table = IdTable(width);
    table.mutableIds().resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(width));
    table.setRecords(static_cast<std::size_t>(count));
    tags.resize(static_cast<std::size_t>(count));
    return table.mutableIds().data();
  }

  // The nodes of a record, in the store's order at `ids`.
  void readNodes(MeshTokenizer& in, CellKind kind, const char* record, long long position,
                 std::int32_t* ids) const {
    const int nodes = cellKind(kind).nodes;
    std::int32_t file[kMaxCellNodes];
    for (int k = 0; k < nodes; ++k) {
      const long long number = in.readLongLong({"node", k + 1, record, position + 1});
      file[k] = numbering_.nodeId(number, nodes_);
      if (file[k] == 0)
        in.failAt(in.lastTokenOffset(), "the number of a node of the .node file",
                  std::to_string(number));
    }
    fromTetGenOrder(kind, file, ids);
  }

  static std::int32_t regionOf(const MeshTokenizer& in, double attribute) {
    const bool integral = std::nearbyint(attribute) == attribute &&
                          attribute >= std::numeric_limits<std::int32_t>::min() &&
                          attribute <= std::numeric_limits<std::int32_t>::max();
    if (!integral)
      in.failAt(in.lastTokenOffset(),
                "a whole-number region attribute from -2147483648 to 2147483647",
                numberText(attribute));
    return static_cast<std::int32_t>(attribute);
  }

  static void requireEnd(MeshTokenizer& in) {
    if (in.atEnd()) return;
    const std::size_t extra = in.position();
    in.failAt(extra, "the end of the file after the announced records",
              quotedToken(in.readWord({"end of file"})));
  }

  std::string stem_;
  parallel::ProgressReport& report_;
  Mesh mesh_;
  Numbering numbering_;
  long long nodes_ = 0;
  int width_ = 4;
};

// A section's header line, then one row a record: its number, its node ids in TetGen's order,
// its tag.
void writeRecords(std::ostream& stream, const IdTable& table, int dimension, int width,
                  const std::vector<std::int32_t>& ids, const std::string& header,
                  parallel::ProgressReport& report) {
  OutputBuffer out(stream);
  out.reportTo(&report);
  out.text(header);
  const CellKind kind = cellKindOf(dimension, static_cast<std::size_t>(width)).value();
  writeInChunks(out, table.size(), kRowGrain,
                [&](OutputBuffer& rows, std::size_t begin, std::size_t end) {
                  std::int32_t file[kMaxCellNodes];
                  for (std::size_t r = begin; r < end; ++r) {
                    rows.integer(static_cast<long long>(r + 1));
                    toTetGenOrder(kind, table[r].data(), file);
                    for (int k = 0; k < width; ++k) rows.character(' ').integer(file[k]);
                    rows.character(' ').integer(ids[r]).character('\n');
                  }
                });
  out.flush();
}

void writeNodes(std::ostream& stream, const Mesh& mesh, parallel::ProgressReport& report) {
  OutputBuffer out(stream);
  out.reportTo(&report);
  out.integer(static_cast<long long>(mesh.nodeCount() - 1)).text(" 3 0 0\n");
  writeInChunks(out, mesh.nodeCount() - 1, kRowGrain,
                [&](OutputBuffer& rows, std::size_t begin, std::size_t end) {
                  for (std::size_t k = begin + 1; k <= end; ++k) {
                    const double* point = mesh.point(k);
                    rows.integer(static_cast<long long>(k)).character(' ').real(point[0]);
                    rows.character(' ').real(point[1]).character(' ').real(point[2]);
                    rows.character('\n');
                  }
                });
  out.flush();
}

}  // namespace

Mesh readTetGen(const std::string& elePath, const ReadOptions& options) {
  const std::string stem = stemOf(elePath);
  parallel::ProgressReport report(
      options.progress,
      fileBytes(stem + ".node") + fileBytes(stem + ".ele") + fileBytes(stem + ".face"));
  Mesh mesh = TetGenReader(elePath, report).read();
  report.finish();
  return mesh;
}

Mesh readTetGen(const std::string& elePath) {
  return readTetGen(elePath, {});
}

void writeTetGen(const Mesh& mesh, const std::string& elePath, const ProgressHook& progress,
                 bool synced) {
  const CellLayout layout = writableLayout(mesh, "TetGen");
  const std::string stem = stemOf(elePath);
  parallel::ProgressReport report(progress, sectionRows(mesh));
  // One set: a failure anywhere leaves all three files as they were.
  writeOutputFiles(
      {stem + ".node", stem + ".ele", stem + ".face"}, stem,
      [&](std::size_t file, std::ostream& stream) {
        if (file == 0) return writeNodes(stream, mesh, report);
        if (file == 1)
          return writeRecords(stream, mesh.elements, 3, layout.elementWidth, mesh.materials,
                              std::to_string(mesh.elements.size()) + ' ' +
                                  std::to_string(layout.elementWidth) + " 1\n",
                              report);
        writeRecords(stream, mesh.boundary, 2, layout.boundaryWidth, mesh.borders,
                     std::to_string(mesh.boundary.size()) + " 1\n", report);
      },
      synced);
  report.finish();
}

}  // namespace meshprobe
