// meshgen: writes a structured tetrahedral mesh of the unit box [0,1]^3 as ANEU or NEU.
//
// The box is cut into NX x NY x NZ cubes and every cube into the 6 tetrahedra around its main
// diagonal. All cubes are cut the same way, so two neighbouring cubes cut their shared square
// along the same diagonal and the mesh is conforming. The output is written record by record
// through a fixed buffer: memory does not grow with the size of the mesh.

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const char* const kUsage =
    "usage: meshgen [--format aneu|neu] [-o FILE] N\n"
    "       meshgen [--format aneu|neu] [-o FILE] NX NY NZ\n"
    "\n"
    "Writes a tetrahedral mesh of the unit box [0,1]^3: NX x NY x NZ cubes (N x N x N with one\n"
    "number), each cut into the 6 tetrahedra around its main diagonal, every tetrahedron with a\n"
    "positive signed volume. Boundary triangles cover the six outer faces with border ids\n"
    "1 (x=0), 2 (x=1), 3 (y=0), 4 (y=1), 5 (z=0), 6 (z=1); material ids 1 to 4 by quadrant in\n"
    "x and y (1: low x, low y; 2: high x, low y; 3: low x, high y; 4: high x, high y).\n"
    "\n"
    "  --format aneu|neu  output format (default aneu)\n"
    "  -o FILE            write to FILE instead of standard output\n"
    "\n"
    "NEU boundary records carry 4 node ids: the first id of each triangle is repeated as the\n"
    "fourth.\n";

enum class Format { Aneu, Neu };

struct Options {
  Format format = Format::Aneu;
  std::string outputPath;  // empty: standard output
  std::array<long long, 3> cubes{};
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Command line

long long parseCount(const std::string& text) {
  long long value = 0;
  const char* const end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 1) {
    throw UsageError("expected a positive whole number of cubes, got '" + text + "'");
  }
  return value;
}

Format parseFormat(const std::string& text) {
  if (text == "aneu") return Format::Aneu;
  if (text == "neu") return Format::Neu;
  throw UsageError("expected --format aneu or --format neu, got '" + text + "'");
}

// Node ids and element ids are 32-bit signed integers in both formats.
void requireIdsFit(const std::array<long long, 3>& cubes) {
  constexpr long long kMaxId = std::numeric_limits<int>::max();
  long long nodes = 1;
  long long elements = 6;
  for (const long long n : cubes) {
    if (n > kMaxId) throw UsageError("too many cubes: node ids would not fit in an int");
    nodes *= n + 1;
    elements *= n;
    if (nodes > kMaxId || elements > kMaxId) {
      throw UsageError("too many cubes: node or element ids would not fit in an int");
    }
  }
}

// Returns nothing when help was asked for.
std::optional<Options> parseOptions(int argc, char* argv[]) {
  Options options;
  std::vector<std::string> counts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto valueOf = [&](const char* option) {
      if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
      return std::string(argv[++i]);
    };
    if (arg == "-h" || arg == "--help") return std::nullopt;
    if (arg == "--format") {
      options.format = parseFormat(valueOf("--format"));
    } else if (arg.rfind("--format=", 0) == 0) {
      options.format = parseFormat(arg.substr(std::strlen("--format=")));
    } else if (arg == "-o") {
      options.outputPath = valueOf("-o");
      if (options.outputPath.empty()) throw UsageError("-o needs a file name");
    } else if (arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9')) {
      throw UsageError("unknown option '" + arg + "'");
    } else {
      counts.push_back(arg);
    }
  }
  if (counts.size() == 1) {
    options.cubes.fill(parseCount(counts[0]));
  } else if (counts.size() == 3) {
    for (std::size_t axis = 0; axis < 3; ++axis) options.cubes[axis] = parseCount(counts[axis]);
  } else {
    throw UsageError("expected one cube count N or three counts NX NY NZ, got " +
                     std::to_string(counts.size()));
  }
  requireIdsFit(options.cubes);
  return options;
}

// ---------------------------------------------------------------------------------------------
// The reference cube: corners numbered a + 2b + 4c for the corner at (a, b, c), a, b, c in {0, 1}

using Corner = int;
using Tetrahedron = std::array<Corner, 4>;
using Triangle = std::array<Corner, 3>;

int cornerCoordinate(Corner corner, int axis) {
  return (corner >> axis) & 1;
}

// (P0 - P3) . ((P1 - P3) x (P2 - P3)), six times the signed volume, on the reference cube.
int sixTimesVolume(const Tetrahedron& tet) {
  int d[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis) {
      d[row][axis] = cornerCoordinate(tet[row], axis) - cornerCoordinate(tet[3], axis);
    }
  }
  return d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
         d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
         d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
}

// The 6 tetrahedra around the diagonal from corner 0 to corner 7: one per order in which the
// path along the cube's edges visits the three axes. Two corners are swapped where needed so
// that every tetrahedron has a positive volume.
std::array<Tetrahedron, 6> cubeTetrahedra() {
  const std::array<std::array<int, 3>, 6> axisOrders = {
      {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
  std::array<Tetrahedron, 6> tets{};
  for (std::size_t t = 0; t < axisOrders.size(); ++t) {
    const int first = 1 << axisOrders[t][0];
    const int second = first | (1 << axisOrders[t][1]);
    tets[t] = {0, first, second, 7};
    if (sixTimesVolume(tets[t]) < 0) std::swap(tets[t][0], tets[t][1]);
  }
  return tets;
}

struct BorderFace {
  int borderId;
  int axis;  // the axis normal to the face
  int side;  // 0: the face at coordinate 0, 1: the face at coordinate 1
};

// Border ids 1..6: x=0, x=1, y=0, y=1, z=0, z=1.
constexpr std::array<BorderFace, 6> kBorders = {
    {{1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 1, 1}, {5, 2, 0}, {6, 2, 1}}};

// The faces of the cube's tetrahedra that lie in one face of the cube: 2 of them, each listed
// in the order of its tetrahedron's corners, so that it is a face of that tetrahedron.
std::vector<Triangle> trianglesOnCubeFace(const std::array<Tetrahedron, 6>& tets,
                                          const BorderFace& border) {
  std::vector<Triangle> triangles;
  for (const Tetrahedron& tet : tets) {
    for (int omitted = 0; omitted < 4; ++omitted) {
      Triangle triangle{};
      int count = 0;
      for (int k = 0; k < 4; ++k) {
        if (k == omitted) continue;
        if (cornerCoordinate(tet[k], border.axis) != border.side) break;
        triangle[count++] = tet[k];
      }
      if (count == 3) triangles.push_back(triangle);
    }
  }
  return triangles;
}

// ---------------------------------------------------------------------------------------------
// Output

// Writes through one fixed buffer to a C stream; every failure of the stream is reported.
class BufferedOutput {
 public:
  BufferedOutput(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.resize(1 << 20);
  }

  void integer(long long value) {
    reserve(24);
    used_ = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
            buffer_.data();
  }
  // The shortest text that reads back as the same double.
  void real(double value) {
    reserve(32);
    used_ = std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
            buffer_.data();
  }
  void character(char c) {
    reserve(1);
    buffer_[used_++] = c;
  }

  void flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, file_) != used_) fail();
    used_ = 0;
    if (std::fflush(file_) != 0) fail();
  }

 private:
  void reserve(std::size_t bytes) {
    if (buffer_.size() - used_ >= bytes) return;
    if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) fail();
    used_ = 0;
  }
  [[noreturn]] void fail() const {
    throw std::runtime_error("cannot write " + name_ + ": " + std::strerror(errno));
  }

  std::FILE* file_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Writes the three sections in file order, one record per line.
class BoxWriter {
 public:
  BoxWriter(const Options& options, BufferedOutput& out)
      : format_(options.format), n_(options.cubes), out_(out), tets_(cubeTetrahedra()) {}

  void write() {
    writeNodeSection();
    writeElementSection();
    writeBoundarySection();
    out_.flush();
  }

 private:
  long long nodeCount() const { return (n_[0] + 1) * (n_[1] + 1) * (n_[2] + 1); }

  // Node ids run from 1 with x fastest, then y, then z.
  long long nodeId(long long i, long long j, long long k) const {
    return 1 + i + (n_[0] + 1) * (j + (n_[1] + 1) * k);
  }
  long long cornerNodeId(const std::array<long long, 3>& cube, Corner corner) const {
    return nodeId(cube[0] + cornerCoordinate(corner, 0), cube[1] + cornerCoordinate(corner, 1),
                  cube[2] + cornerCoordinate(corner, 2));
  }

  // Quadrant of the cube in x and y: 1 + (high x) + 2 (high y).
  int materialOf(const std::array<long long, 3>& cube) const {
    const int highX = 2 * cube[0] >= n_[0] ? 1 : 0;
    const int highY = 2 * cube[1] >= n_[1] ? 1 : 0;
    return 1 + highX + 2 * highY;
  }

  void header(long long count, int idsPerRecord) {
    out_.integer(count);
    if (format_ == Format::Aneu) {
      out_.character(' ');
      out_.integer(idsPerRecord);
    }
    out_.character('\n');
  }

  void writeNodeSection() {
    // The NEU count includes the placeholder node that a reader puts in front of the nodes.
    header(format_ == Format::Neu ? nodeCount() + 1 : nodeCount(), 3);
    for (long long k = 0; k <= n_[2]; ++k) {
      for (long long j = 0; j <= n_[1]; ++j) {
        for (long long i = 0; i <= n_[0]; ++i) {
          out_.real(static_cast<double>(i) / static_cast<double>(n_[0]));
          out_.character(' ');
          out_.real(static_cast<double>(j) / static_cast<double>(n_[1]));
          out_.character(' ');
          out_.real(static_cast<double>(k) / static_cast<double>(n_[2]));
          out_.character('\n');
        }
      }
    }
  }

  void writeElementSection() {
    header(6 * n_[0] * n_[1] * n_[2], 4);
    std::array<long long, 3> cube{};
    for (cube[2] = 0; cube[2] < n_[2]; ++cube[2]) {
      for (cube[1] = 0; cube[1] < n_[1]; ++cube[1]) {
        for (cube[0] = 0; cube[0] < n_[0]; ++cube[0]) {
          const int material = materialOf(cube);
          for (const Tetrahedron& tet : tets_) {
            out_.integer(material);
            for (const Corner corner : tet) {
              out_.character(' ');
              out_.integer(cornerNodeId(cube, corner));
            }
            out_.character('\n');
          }
        }
      }
    }
  }

  void writeBoundarySection() {
    header(4 * (n_[0] * n_[1] + n_[1] * n_[2] + n_[0] * n_[2]), 3);
    for (const BorderFace& border : kBorders) writeBorder(border);
  }

  // Every cube that touches the border, in node order, gives the 2 triangles of its face there.
  void writeBorder(const BorderFace& border) {
    const std::vector<Triangle> triangles = trianglesOnCubeFace(tets_, border);
    std::array<long long, 3> first{0, 0, 0};
    std::array<long long, 3> last{n_[0] - 1, n_[1] - 1, n_[2] - 1};
    const long long layer = border.side == 0 ? 0 : n_[border.axis] - 1;
    first[border.axis] = last[border.axis] = layer;
    std::array<long long, 3> cube{};
    for (cube[2] = first[2]; cube[2] <= last[2]; ++cube[2]) {
      for (cube[1] = first[1]; cube[1] <= last[1]; ++cube[1]) {
        for (cube[0] = first[0]; cube[0] <= last[0]; ++cube[0]) {
          for (const Triangle& triangle : triangles) writeTriangle(border.borderId, cube, triangle);
        }
      }
    }
  }

  void writeTriangle(int borderId, const std::array<long long, 3>& cube, const Triangle& triangle) {
    out_.integer(borderId);
    for (const Corner corner : triangle) {
      out_.character(' ');
      out_.integer(cornerNodeId(cube, corner));
    }
    if (format_ == Format::Neu) {
      out_.character(' ');
      out_.integer(cornerNodeId(cube, triangle[0]));
    }
    out_.character('\n');
  }

  Format format_;
  std::array<long long, 3> n_;
  BufferedOutput& out_;
  std::array<Tetrahedron, 6> tets_;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

void writeMesh(const Options& options) {
  if (options.outputPath.empty()) {
    BufferedOutput out(stdout, "standard output");
    BoxWriter(options, out).write();
    return;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(options.outputPath.c_str(), "wb"));
  if (!file) {
    throw std::runtime_error("cannot open " + options.outputPath +
                             " for writing: " + std::strerror(errno));
  }
  BufferedOutput out(file.get(), options.outputPath);
  BoxWriter(options, out).write();
  if (std::fclose(file.release()) != 0) {
    throw std::runtime_error("cannot write " + options.outputPath + ": " + std::strerror(errno));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
      std::cout << kUsage;
      return 0;
    }
    writeMesh(*options);
  } catch (const UsageError& error) {
    std::cerr << "meshgen: " << error.what() << "\n\n" << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "meshgen: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
