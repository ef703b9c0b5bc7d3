#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/FourLanes.h"
#include "analysis/RememberedValues.h"
#include "analysis/TetGenStatistics.h"
#include "analysis/TetrahedronShape.h"
#include "mesh/NodeBuckets.h"
#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Quality.h"
#include "parallel/Parallel.h"
#include "parallel/ProgressReport.h"

namespace meshprobe {

namespace {

using geometry::Point;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::size_t kBins = 10;

// The measures in the order of the reports, with the side on which an element is worse.
struct MeasureKind {
  const char* name;
  bool largerIsWorse;
  double shape::TetrahedronShape::*value;
};

constexpr MeasureKind kMeasures[] = {
    {"edge_ratio", true, &shape::TetrahedronShape::edgeRatio},
    {"min_dihedral_angle", false, &shape::TetrahedronShape::minDihedralAngle},
    {"max_dihedral_angle", true, &shape::TetrahedronShape::maxDihedralAngle},
    {"radius_ratio", false, &shape::TetrahedronShape::radiusRatio},
    {"icn", false, &shape::TetrahedronShape::icn},
    {"ige", false, &shape::TetrahedronShape::ige},
    {"vtk_aspect_ratio", true, &shape::TetrahedronShape::vtkAspectRatio},
    {"scaled_jacobian", false, &shape::TetrahedronShape::scaledJacobian},
};

// The bins that `tetgen -V` prints. Aspect ratios go to the first bin whose upper edge is not
// below them; angles to the bin [lower, upper).
const std::vector<double> kTetGenAspectEdges = {0,  1.5, 2,  2.5, 3,   4,        6,
                                                10, 15,  25, 50,  100, kInfinity};
const std::vector<double> kTetGenDihedralEdges = {0,   5,   10,  20,  30,  40,  50,  60,  70, 80,
                                                  110, 120, 130, 140, 150, 160, 170, 175, 180};

Point pointOf(const Mesh& mesh, std::int32_t id) {
  const double* p = mesh.point(static_cast<std::size_t>(id));
  return {p[0], p[1], p[2]};
}

// Whether an element is a tetrahedron whose first four ids are four distinct nodes. The
// measures are those of tetrahedra: other kinds get none. A record of no kind (the store's
// records of odd lengths) counts as the tetrahedron of its first four ids, as in check().
bool measurable(const Mesh& mesh, std::size_t element, bool tetrahedraOnly) {
  const Span<std::int32_t> record = mesh.elements[element];
  if (!tetrahedraOnly) {
    const std::optional<CellKind> kind = recordKind(mesh, 3, element);
    if (kind && cellKind(*kind).linear != CellKind::Tetrahedron) return false;
  }
  if (record.size() < 4) return false;
  // Told at once, without a branch per id: isNodeId's range, from the node count read once.
  const auto nodes = static_cast<std::int64_t>(mesh.nodeCount());
  bool sound = true;
  for (std::size_t i = 0; i < 4; ++i) {
    sound &= record[i] >= 1 && record[i] < nodes;
    for (std::size_t j = 0; j < i; ++j) sound &= record[i] != record[j];
  }
  return sound;
}

// Whether every element is a tetrahedron or a record of no kind: a table of one width holds one
// kind, told once.
bool tetrahedraOnly(const Mesh& mesh) {
  if (!mesh.elements.uniform()) return false;
  if (mesh.elements.empty()) return true;
  const std::optional<CellKind> kind = recordKind(mesh, 3, 0);
  return !kind || cellKind(*kind).linear == CellKind::Tetrahedron;
}

// A byte per element, written by the threads that fill them.
using Marks = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

std::array<Point, 4> cornersOf(const Mesh& mesh, Span<std::int32_t> ids) {
  return {pointOf(mesh, ids[0]), pointOf(mesh, ids[1]), pointOf(mesh, ids[2]),
          pointOf(mesh, ids[3])};
}

// Elements and buckets per chunk of the parallel passes; chunks depend on the mesh alone.
constexpr std::size_t kElementGrain = 1 << 13;
constexpr std::size_t kBucketGrain = 1 << 12;

// Whether each element is measurable, told once for the passes that ask.
Marks measuredElements(const Mesh& mesh) {
  const bool onlyTetrahedra = tetrahedraOnly(mesh);
  Marks measured(mesh.elements.size());
  parallel::forEachChunk(measured.size(), kElementGrain,
                         [&](std::size_t begin, std::size_t end, std::size_t) {
                           for (std::size_t element = begin; element < end; ++element)
                             measured[element] = measurable(mesh, element, onlyTetrahedra);
                         });
  return measured;
}

// The smaller and the larger of two extremes that start as NaN, nothing counted.
double smaller(double extreme, double value) {
  return std::isnan(extreme) ? value : std::min(extreme, value);
}
double larger(double extreme, double value) {
  return std::isnan(extreme) ? value : std::max(extreme, value);
}

// The summary of one measure over a chunk of elements, the undefined values (NaN) left out.
// The extremes start at the infinities, which the first value replaces as std::min and
// std::max would, and a NaN leaves them as they are: no branch per value. They mean nothing
// while no value is defined.
struct MeasureTally {
  double min = kInfinity;
  double max = -kInfinity;
  double sum = 0;
  std::int64_t defined = 0;

  void add(double value) {
    const bool isDefined = !std::isnan(value);
    min = std::min(min, value);
    max = std::max(max, value);
    // Adding zero leaves the sum as it was: it starts at +0 and cannot become -0.
    sum += isDefined ? value : 0.0;
    defined += isDefined;
  }
  void add(const MeasureTally& part) {
    if (part.defined == 0) return;
    min = std::min(min, part.min);
    max = std::max(max, part.max);
    sum += part.sum;
    defined += part.defined;
  }
};

// Counts of TetGen's aspect ratios, in its bins.
struct AspectTally {
  std::array<std::int64_t, 12> counts{};
  double min = kNaN;
  double max = kNaN;

  void add(double value) {
    // The edges ascend: the bin is the number of inner edges below the value.
    std::size_t bin = 0;
    for (std::size_t k = 1; k < counts.size(); ++k) bin += value > kTetGenAspectEdges[k];
    ++counts[bin];
    min = smaller(min, value);
    max = larger(max, value);
  }
  void add(const AspectTally& part) {
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += part.counts[k];
    min = smaller(min, part.min);
    max = larger(max, part.max);
  }
  void finish(TetGenStatistic& statistic) const {
    std::copy(counts.begin(), counts.end(), statistic.histogram.counts.begin());
    statistic.min = min;
    statistic.max = max;
  }
};

std::vector<double> faceAngleEdges() {
  std::vector<double> edges;
  for (int k = 1; k < 18; ++k) edges.push_back(10.0 * k);
  return edges;
}

std::size_t faceAngleBin(double degrees) {
  return std::min<std::size_t>(17, static_cast<std::size_t>(degrees / 10));
}

// Bins of angles told by their cosines, which saves the arc cosine of almost every angle: only
// a cosine within kMargin of a bin edge's cosine needs the angle in degrees, computed as TetGen
// computes it, to land where TetGen counts it. TetGen's dihedral and face angles both have 18
// bins, 17 edges between them.
class AngleBins {
 public:
  static constexpr std::size_t kEdges = 17;

  // The edges between the bins, in degrees, ascending.
  explicit AngleBins(const std::vector<double>& innerEdges) {
    // Negated, the cosines of ascending angles ascend too.
    for (std::size_t k = 0; k < kEdges; ++k) edges_[k] = -std::cos(innerEdges.at(k) / 180 * kPi);
    edges_[kNoEdge] = kInfinity;
    // A cell of the negated cosines tells its bin at once when no edge lies within a cell's
    // width and the margin of it: a cosine that rounding puts in the cell beside its own gets
    // the same bin there. The edges lie far further apart than that (the closest, 5 and 10
    // degrees, by 0.011 in cosine), so at most one edge is near a cell, and only that one needs
    // to be compared with the cosine.
    for (std::size_t cell = 0; cell < cells_.size(); ++cell) {
      const double low = -1 + kCellWidth * static_cast<double>(cell);
      const double high = low + kCellWidth;
      const double reach = kCellWidth + 2 * kMargin;
      const auto isNear = [&](double edge) { return edge > low - reach && edge < high + reach; };
      const auto inner = edges_.begin() + kEdges;
      const auto near = std::find_if(edges_.begin(), inner, isNear);
      if (near != inner && std::any_of(near + 1, inner, isNear))
        throw std::logic_error("angle bins: two edges closer than a cell");
      // Bin k lies below edge k.
      const auto nearEdge = static_cast<std::int8_t>(near - edges_.begin());
      cells_[cell] = near == inner
                         ? Cell{static_cast<std::int8_t>(searchedBin((low + high) / 2)), kNoEdge}
                         : Cell{nearEdge, nearEdge};
    }
  }

  // The bin of the angle of `cosine`, or nearEdge(k) when the cosine is too close to edge k to
  // tell: the angle's bin is then k or k + 1, by the angle against that edge. Without a branch
  // on the cell's edge: a cell far from every edge has the edge at infinity.
  int binOf(double cosine) const {
    const double negated = -cosine;
    // NaN, and the cosines of 0 and 180 degrees, by the search. Within, the cell's index is at
    // most kCells, and kCells only when rounding took a value of the last cell there.
    if (!(std::fabs(negated) < 1)) return searchedBin(negated);
    const int cell = std::min(static_cast<int>((negated + 1) / kCellWidth), kCells - 1);
    const Cell& found = cells_[static_cast<std::size_t>(cell)];
    const double edge = edges_[static_cast<std::size_t>(found.edge)];
    const int bin = found.bin + (edge < negated);
    // Picked by arithmetic: a branch would be mispredicted on meshes whose angles lie on the
    // edges and beside them in turn.
    const int near = std::fabs(negated - edge) < kMargin;
    return bin + near * (nearEdge(static_cast<std::size_t>(found.edge)) - bin);
  }

  // Negative, as no bin is.
  static int nearEdge(std::size_t edge) { return -1 - static_cast<int>(edge); }
  static std::size_t edgeNear(int bin) { return static_cast<std::size_t>(-1 - bin); }

 private:
  int searchedBin(double negated) const {
    // The edges below it, counted without a branch per edge.
    std::size_t below = 0;
    for (std::size_t k = 0; k < kEdges; ++k) below += edges_[k] < negated;
    if (below < kEdges && edges_[below] - negated < kMargin) return nearEdge(below);
    if (below > 0 && negated - edges_[below - 1] < kMargin) return nearEdge(below - 1);
    return static_cast<int>(below);
  }

  // Far above the rounding of an angle's cosine and arc cosine (1e-15), far below the gaps
  // between the angles of real meshes.
  static constexpr double kMargin = 1e-9;
  static constexpr double kPi = 3.14159265358979323846;
  static constexpr int kCells = 1 << 12;
  static constexpr double kCellWidth = 2.0 / kCells;
  // The edge of a cell that no edge is near: at infinity.
  static constexpr std::int8_t kNoEdge = kEdges;
  // A cell's bin when no edge is near it; else the bin below the edge near it, and that edge.
  struct Cell {
    std::int8_t bin;
    std::int8_t edge;
  };
  // The negated cosines of the edges, and infinity.
  std::array<double, kEdges + 1> edges_{};
  std::array<Cell, kCells> cells_{};
};

// Counts of angles in TetGen's 18 bins. The extremes are kept as cosines: the conversion to
// degrees is monotonic, so it gives the extreme angles at the end.
struct AngleTally {
  std::array<std::int64_t, 18> counts{};
  double smallestCosine = 2;
  double largestCosine = -2;

  // The angles of one face or one tetrahedron: their extremes first among themselves, so that
  // the tally's extremes wait on one comparison per element and not on one per angle. From the
  // same starts, std::min and std::max give the very values (and of equal ones, the first).
  template <std::size_t Count>
  void add(const std::array<std::int8_t, Count>& bins, const std::array<double, Count>& cosines) {
    double smallest = 2;
    double largest = -2;
    for (std::size_t k = 0; k < Count; ++k) {
      ++counts[static_cast<std::size_t>(bins[k])];
      smallest = std::min(smallest, cosines[k]);
      largest = std::max(largest, cosines[k]);
    }
    smallestCosine = std::min(smallestCosine, smallest);
    largestCosine = std::max(largestCosine, largest);
  }
  void add(const AngleTally& part) {
    for (std::size_t k = 0; k < counts.size(); ++k) counts[k] += part.counts[k];
    smallestCosine = std::min(smallestCosine, part.smallestCosine);
    largestCosine = std::max(largestCosine, part.largestCosine);
  }
  // Sets the statistic, `degrees` turning a cosine into an angle.
  template <typename Degrees>
  void finish(TetGenStatistic& statistic, Degrees degrees) const {
    std::copy(counts.begin(), counts.end(), statistic.histogram.counts.begin());
    if (largestCosine < smallestCosine) return;  // nothing counted
    statistic.min = degrees(largestCosine);
    statistic.max = degrees(smallestCosine);
  }
};

TetGenReport emptyTetGenReport() {
  TetGenReport report;
  report.aspectRatio.histogram = {kTetGenAspectEdges,
                                  std::vector<std::int64_t>(kTetGenAspectEdges.size() - 1, 0)};
  report.dihedralAngle.histogram = {kTetGenDihedralEdges,
                                    std::vector<std::int64_t>(kTetGenDihedralEdges.size() - 1, 0)};
  std::vector<double> tens(19);
  for (std::size_t k = 0; k < tens.size(); ++k) tens[k] = 10.0 * static_cast<double>(k);
  report.faceAngle.histogram = {tens, std::vector<std::int64_t>(18, 0)};
  report.aspectRatio.min = report.aspectRatio.max = kNaN;
  report.dihedralAngle.min = report.dihedralAngle.max = kNaN;
  report.faceAngle.min = report.faceAngle.max = kNaN;
  return report;
}

// TetGen's view of an element: left out, or counted with its corners as they stand or with the
// first two swapped.
enum class TetGenOrder : std::uint8_t { LeftOut, AsItStands, FirstTwoSwapped };
// An element's order, written by the thread that measures it (unmeasured ones LeftOut).
using TetGenOrders = std::vector<TetGenOrder, UninitialisedAllocator<TetGenOrder>>;

// The face that leaves out corner `corner` of an element is the face of TetGen's version (the
// corner that it leaves out in TetGen's order of the corners).
int tetgenVersion(std::uint32_t corner, TetGenOrder order) {
  const bool swapped = order == TetGenOrder::FirstTwoSwapped && corner < 2;
  return static_cast<int>(swapped ? 1 - corner : corner);
}

// One face of a measured tetrahedron, made for the bucket of its smallest corner: its other two
// corners b < c, the tetrahedron, and the tetrahedron's corner (0 to 3) that the face leaves
// out. Node ids are below 2^31, so that b, c and that corner fit in one word whose order is
// that of the faces, by b and then c.
class FaceEntry {
 public:
  FaceEntry() = default;
  FaceEntry(std::uint32_t b, std::uint32_t c, std::uint32_t element, std::uint32_t leftOut)
      : face_(std::uint64_t{b} << 33 | std::uint64_t{c} << 2 | leftOut), element_(element) {}

  std::uint32_t b() const { return static_cast<std::uint32_t>(face_ >> 33); }
  std::uint32_t c() const { return static_cast<std::uint32_t>(face_ >> 2) & 0x7fffffff; }
  std::uint32_t element() const { return element_; }
  std::uint32_t leftOut() const { return static_cast<std::uint32_t>(face_ & 3); }
  bool sameFace(const FaceEntry& other) const { return face() == other.face(); }
  bool operator<(const FaceEntry& other) const {
    return face() != other.face() ? face() < other.face() : element_ < other.element_;
  }

 private:
  std::uint64_t face() const { return face_ >> 2; }

  std::uint64_t face_;
  std::uint32_t element_;
};

// The four ids of a tetrahedron of four distinct ids ascending, each with its corner (0 to 3),
// by a network of five exchanges.
class AscendingCorners {
 public:
  explicit AscendingCorners(Span<std::int32_t> record) {
    for (std::uint32_t k = 0; k < 4; ++k) sorted_[k] = {static_cast<std::uint32_t>(record[k]), k};
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
  }
  std::uint32_t id(int k) const { return sorted_[k].first; }
  std::uint32_t corner(int k) const { return sorted_[k].second; }

 private:
  void order(int i, int j) {
    if (sorted_[j].first < sorted_[i].first) std::swap(sorted_[i], sorted_[j]);
  }
  std::pair<std::uint32_t, std::uint32_t> sorted_[4];
};

// The faces of the measured tetrahedra, by their smallest corner, as check() sorts them, so that
// the tetrahedra that have a face follow one another in element order. The table keeps each
// measured tetrahedron in the buckets of its two smallest corners, an element id in each: the
// faces whose smallest corner is a node are three of each tetrahedron in its bucket whose
// smallest corner it is, and one of each whose second. Its 8 bytes per tetrahedron, where an
// entry per face took 48, are fresh pages that the kernel clears; the faces of a bucket are made
// again from the records into a buffer that stays in the cache, and sorted there.
class FaceTable {
 public:
  // Calls sorted(node, begin, end) for each bucket once it is sorted, and then done(first, last,
  // buckets) for each chunk of buckets [first, last) of all of them, from several threads at
  // once.
  template <typename Sorted, typename Done>
  FaceTable(const Mesh& mesh, const Marks& measured, const Sorted& sorted, const Done& done)
      : mesh_(mesh),
        holders_(mesh.nodeCount(), mesh.elements.size(), kElementGrain,
                 [&](std::size_t begin, std::size_t end, auto emit) {
                   for (std::size_t element = begin; element < end; ++element) {
                     if (!measured[element]) continue;
                     const AscendingCorners corners(mesh.elements[element]);
                     const auto id = static_cast<std::uint32_t>(element);
                     emit(corners.id(0), id);
                     emit(corners.id(1), id);
                   }
                 }) {
    parallel::forEachChunk(holders_.buckets(), kBucketGrain,
                           [&](std::size_t first, std::size_t last, std::size_t) {
                             std::vector<FaceEntry> faces;
                             for (std::size_t node = first; node < last; ++node) {
                               facesOf(static_cast<std::uint32_t>(node), faces);
                               sorted(node, faces.data(), faces.data() + faces.size());
                             }
                             done(first, last, holders_.buckets());
                           });
  }

  // The entries of the face of `record` that leaves out `corner`, in element order, in `faces`.
  std::pair<const FaceEntry*, const FaceEntry*> holders(Span<std::int32_t> record,
                                                        std::uint32_t corner,
                                                        std::vector<FaceEntry>& faces) const {
    std::uint32_t ids[3];
    for (std::uint32_t k = 0, n = 0; k < 4; ++k) {
      if (k != corner) ids[n++] = static_cast<std::uint32_t>(record[k]);
    }
    std::sort(ids, ids + 3);
    facesOf(ids[0], faces);
    const FaceEntry* begin = faces.data();
    const FaceEntry* const end = faces.data() + faces.size();
    while (begin != end && !(begin->b() == ids[1] && begin->c() == ids[2])) ++begin;
    const FaceEntry* last = begin;
    while (last != end && last->sameFace(*begin)) ++last;
    return {begin, last};
  }

 private:
  // The faces whose smallest corner is `node`, sorted, in `faces`: those of the bucket's
  // tetrahedra in element order, and then by face as a stable sort leaves them.
  void facesOf(std::uint32_t node, std::vector<FaceEntry>& faces) const {
    faces.clear();
    for (const std::uint32_t* holder = holders_.begin(node); holder != holders_.end(node); ++holder)
      addFaces(node, *holder, faces);
    sortEntries(faces.data(), faces.data() + faces.size());
  }

  // The faces of `element` whose smallest corner is `node`: three where it is the smallest
  // corner of the element, one where it is the second.
  void addFaces(std::uint32_t node, std::uint32_t element, std::vector<FaceEntry>& faces) const {
    const Span<std::int32_t> record = mesh_.elements[element];
    std::uint32_t others[3];
    std::uint32_t corners[3];
    std::uint32_t below = 3;
    for (std::uint32_t k = 0, n = 0; k < 4; ++k) {
      const auto id = static_cast<std::uint32_t>(record[k]);
      if (id == node) continue;
      if (id < node) below = n;
      others[n] = id;
      corners[n++] = k;
    }
    const auto add = [&](int i, int j, int leftOut) {
      faces.emplace_back(std::min(others[i], others[j]), std::max(others[i], others[j]), element,
                         corners[leftOut]);
    };
    if (below == 0) return add(1, 2, 0);
    if (below == 1) return add(0, 2, 1);
    if (below == 2) return add(0, 1, 2);
    add(1, 2, 0);
    add(0, 2, 1);
    add(0, 1, 2);
  }

  const Mesh& mesh_;
  NodeBuckets<std::uint32_t> holders_;
};

// Which tetrahedron has each face first: TetGen measures a face from the tetrahedron that it
// keeps first in memory, which is the first in the file up to its block of 8188 tetrahedra; the
// report measures it from the first in the file at any size. A mark per face of every element.
class FirstHolders {
 public:
  // Tells `report` of each chunk of buckets as its share of the elements.
  FirstHolders(const Mesh& mesh, const Marks& measured, parallel::ProgressReport& report)
      : marks_(4 * mesh.elements.size()) {
    // Every face of a measured tetrahedron is one entry: each of its four marks is written once,
    // and those of other elements are never read.
    const std::size_t elements = mesh.elements.size();
    const FaceTable faces(
        mesh, measured,
        [&](std::size_t, const FaceEntry* begin, const FaceEntry* end) {
          for (const FaceEntry* entry = begin; entry != end; ++entry) {
            const bool first = entry == begin || !entry->sameFace(*(entry - 1));
            marks_[4 * std::size_t{entry->element()} + entry->leftOut()] = first;
          }
        },
        [&](std::size_t first, std::size_t last, std::size_t buckets) {
          report.add(parallel::ProgressReport::shareOf(first, last, buckets, elements));
        });
  }

  // Whether no element before `element` has its face that leaves out `corner`.
  bool first(std::size_t element, std::uint32_t corner) const {
    return marks_[4 * element + corner] != 0;
  }
  bool firstOfAny(std::size_t element) const {
    const std::uint8_t* const marks = marks_.data() + 4 * element;
    return (marks[0] | marks[1] | marks[2] | marks[3]) != 0;
  }

 private:
  Marks marks_;
};

// What a chunk of elements remembers of the values that it computed: the functions' own and the
// bins of angles near an edge.
struct Remembered {
  ArcCosines acos;
  CubeRoots cbrt;
  RememberedBins<3> faces;
  RememberedBins<6> dihedrals;
};

// Counts the three angles of a face from their cosines, as TetGen counts them.
void countCosines(const std::array<double, 3>& cosines, const AngleBins& bins,
                  Remembered& remembered, AngleTally& tally) {
  // A face near an edge was binned before if its shape repeats: looked up first, which on a
  // structured mesh saves the bins of almost every face, and elsewhere costs a lookup.
  if (const auto* known = remembered.faces.find(cosines)) {
    tally.add(*known, cosines);
    return;
  }
  std::array<std::int8_t, 3> faceBins;
  for (int k = 0; k < 3; ++k) faceBins[k] = static_cast<std::int8_t>(bins.binOf(cosines[k]));
  if ((faceBins[0] | faceBins[1] | faceBins[2]) < 0) {
    const bool nearAnEdge[3] = {faceBins[0] < 0, faceBins[1] < 0, faceBins[2] < 0};
    const auto degrees = tetgen::faceAngles(cosines, nearAnEdge, remembered.acos);
    for (int k = 0; k < 3; ++k) {
      if (nearAnEdge[k]) faceBins[k] = static_cast<std::int8_t>(faceAngleBin(degrees[k]));
    }
    remembered.faces.remember(cosines, faceBins);
  }
  tally.add(faceBins, cosines);
}

// Counts the three angles of face `version` of the corners in TetGen's order, as TetGen counts
// them.
void countFace(const std::array<Point, 4>& corners, const tetgen::EdgeLengths& lengths,
               bool swapped, int version, const AngleBins& bins, Remembered& remembered,
               AngleTally& tally) {
  countCosines(tetgen::faceCosines(corners, version, lengths, swapped), bins, remembered, tally);
}

// The measures' values of a block of elements, kept in the cache while the block is measured
// and then copied to the measures' arrays one after another. Written straight, a value per array
// per element, the eight arrays take eight streams of stores to memory, each line read before
// it is written; copied a block's row at a time, they are written in whole lines, past the cache
// where the processor can.
class ValueBlock {
 public:
  static constexpr std::size_t kElements = 512;

  // For the elements [begin, end), none measured yet.
  void start(std::size_t begin, std::size_t end) {
    begin_ = begin;
    end_ = end;
    for (auto& row : rows_) std::fill(row.begin(), row.begin() + (end - begin), kNaN);
  }
  void set(std::size_t measure, std::size_t element, double value) {
    rows_[measure][element - begin_] = value;
  }
  void copyTo(std::vector<QualityMeasure>& measures) const {
    for (std::size_t k = 0; k < rows_.size(); ++k)
      copyRow(rows_[k].data(), measures[k].values.data() + begin_, end_ - begin_);
  }
  // Orders the copies that went past the cache before the values are read on another thread.
  static void finishCopies() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
  }

 private:
  static void copyRow(const double* from, double* to, std::size_t count) {
#if defined(__SSE2__)
    std::size_t k = 0;
    if (count > 0 && reinterpret_cast<std::uintptr_t>(to) % 16 != 0) {
      to[0] = from[0];
      k = 1;
    }
    for (; k + 2 <= count; k += 2) _mm_stream_pd(to + k, _mm_loadu_pd(from + k));
    for (; k < count; ++k) to[k] = from[k];
#else
    std::copy(from, from + count, to);
#endif
  }

  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::array<std::array<double, kElements>, std::size(kMeasures)> rows_;
};

// What one chunk of elements contributes: the measures' summaries, the extreme edges, TetGen's
// aspect ratios, dihedral angles and the angles of the faces that the chunk's tetrahedra have
// first, and those tetrahedra TetGen leaves out that have a face first.
struct ElementTally {
  std::array<MeasureTally, std::size(kMeasures)> measures;
  double shortestEdge = kNaN;
  double longestEdge = kNaN;
  AspectTally aspectRatios;
  AngleTally dihedralAngles;
  AngleTally faceAngles;
  std::vector<std::uint32_t> leftOutHolders;

  void add(const ElementTally& part) {
    for (std::size_t k = 0; k < measures.size(); ++k) measures[k].add(part.measures[k]);
    shortestEdge = smaller(shortestEdge, part.shortestEdge);
    longestEdge = larger(longestEdge, part.longestEdge);
    aspectRatios.add(part.aspectRatios);
    dihedralAngles.add(part.dihedralAngles);
    faceAngles.add(part.faceAngles);
    leftOutHolders.insert(leftOutHolders.end(), part.leftOutHolders.begin(),
                          part.leftOutHolders.end());
  }
};

// Calls four(elements) or two(one, other), as `together` (4 or 2) says, for the measured
// elements of [begin, end) in element order, and then two and one(element) for the last few:
// the groups that lanes measure side by side.
template <typename Four, typename Two, typename One>
void forEachGroup(const Marks& measured, std::size_t begin, std::size_t end, std::size_t together,
                  const Four& four, const Two& two, const One& one) {
  std::size_t waiting[4];
  std::size_t count = 0;
  for (std::size_t element = begin; element < end; ++element) {
    if (!measured[element]) continue;
    waiting[count++] = element;
    if (count < together) continue;
    if (together == 4) {
      four(waiting);
    } else {
      two(waiting[0], waiting[1]);
    }
    count = 0;
  }
  std::size_t next = 0;
  for (; next + 2 <= count; next += 2) two(waiting[next], waiting[next + 1]);
  if (next < count) one(waiting[next]);
}

class ElementMeasures {
 public:
  // The values go into the measures' arrays if `keepValues`, which must then have room for them.
  ElementMeasures(const Mesh& mesh, const Marks& measured, const FirstHolders& faces,
                  MeshQuality& result, TetGenOrders& tetgenOrders, bool keepValues)
      : mesh_(mesh),
        faces_(faces),
        result_(result),
        tetgenOrders_(tetgenOrders),
        measured_(measured),
        dihedralBins_(
            std::vector<double>(kTetGenDihedralEdges.begin() + 1, kTetGenDihedralEdges.end() - 1)),
        faceBins_(faceAngleEdges()),
        fourLanes_(fourlanes::available()),
        keepValues_(keepValues) {}

  // Measures the elements [begin, end): their values into the measures, their summaries into
  // the tally. Measured elements side by side in lanes (see measureBlock), and then each in
  // element order.
  ElementTally measure(std::size_t begin, std::size_t end) const {
    ElementTally tally;
    Remembered remembered;
    ValueBlock block;
    for (std::size_t first = begin; first < end; first += ValueBlock::kElements) {
      const std::size_t last = std::min(end, first + ValueBlock::kElements);
      block.start(first, last);
      // TetGen leaves out what is not measured or counted.
      std::fill(tetgenOrders_.begin() + first, tetgenOrders_.begin() + last, TetGenOrder::LeftOut);
      measureBlock(first, last, remembered, block, tally);
      if (keepValues_) block.copyTo(result_.measures);
    }
    ValueBlock::finishCopies();
    return tally;
  }

  // Counts the faces that tetrahedra which TetGen leaves out have first (it cannot factorise
  // them) from the first tetrahedron after them that has the face and that TetGen counts.
  void countPassedOnFaces(const FaceTable& table, const std::vector<std::uint32_t>& leftOut,
                          AngleTally& tally) const {
    Remembered remembered;
    std::vector<FaceEntry> faces;
    for (const std::uint32_t element : leftOut) {
      for (std::uint32_t corner = 0; corner < 4; ++corner) {
        if (!faces_.first(element, corner)) continue;
        const auto [begin, end] = table.holders(mesh_.elements[element], corner, faces);
        const FaceEntry* holder = begin;
        while (holder != end && tetgenOrders_[holder->element()] == TetGenOrder::LeftOut) ++holder;
        if (holder == end) continue;
        const TetGenOrder order = tetgenOrders_[holder->element()];
        std::array<Point, 4> corners = cornersOf(mesh_, mesh_.elements[holder->element()]);
        if (order == TetGenOrder::FirstTwoSwapped) std::swap(corners[0], corners[1]);
        countFace(corners, tetgen::edgeLengths(corners), false,
                  tetgenVersion(holder->leftOut(), order), faceBins_, remembered, tally);
      }
    }
  }

 private:
  // Four measured elements at a time where the processor has four lanes, else two; the last
  // few two at a time and one by itself.
  void measureBlock(std::size_t begin, std::size_t end, Remembered& remembered, ValueBlock& block,
                    ElementTally& tally) const {
    forEachGroup(
        measured_, begin, end, fourLanes_ ? 4 : 2,
        [&](const std::size_t(&elements)[4]) { measureFour(elements, remembered, block, tally); },
        [&](std::size_t one, std::size_t other) {
          measurePair(one, other, remembered, block, tally);
        },
        [&](std::size_t element) {
          const ElementCorners last(mesh_, element);
          add(element, last, shape::shapeOf(last.asItStands, remembered.acos, remembered.cbrt),
              tetgen::measure(last.tetgen), remembered, block, tally);
        });
  }

  void measurePair(std::size_t one, std::size_t other, Remembered& remembered, ValueBlock& block,
                   ElementTally& tally) const {
    const ElementCorners first(mesh_, one);
    const ElementCorners second(mesh_, other);
    const auto shapes =
        shape::shapesOf(first.asItStands, second.asItStands, remembered.acos, remembered.cbrt);
    const auto counted = tetgen::measure(first.tetgen, second.tetgen);
    add(one, first, shapes[0], counted[0], remembered, block, tally);
    add(other, second, shapes[1], counted[1], remembered, block, tally);
  }

  void measureFour(const std::size_t (&elements)[4], Remembered& remembered, ValueBlock& block,
                   ElementTally& tally) const {
    const ElementCorners corners[4] = {
        {mesh_, elements[0]}, {mesh_, elements[1]}, {mesh_, elements[2]}, {mesh_, elements[3]}};
    const Point* asItStands[4];
    const Point* tetgenOrder[4];
    for (int k = 0; k < 4; ++k) {
      asItStands[k] = corners[k].asItStands.data();
      tetgenOrder[k] = corners[k].tetgen.data();
    }
    shape::ShapeParts<double> shapes[4];
    tetgen::Figures<double> figures[4];
    fourlanes::measure(asItStands, tetgenOrder, shapes, figures);
    for (int k = 0; k < 4; ++k) {
      add(elements[k], corners[k], shape::shapeOf(shapes[k], remembered.acos, remembered.cbrt),
          tetgen::counted(figures[k]), remembered, block, tally);
    }
  }

  // An element's corners, and those in TetGen's order. Both read from the mesh: a copy of
  // corners just written would read them in wider pieces than they were written in, which
  // waits for the writes.
  struct ElementCorners {
    ElementCorners(const Mesh& mesh, std::size_t element)
        : asItStands(cornersOf(mesh, mesh.elements[element])),
          swapped(tetgen::swapsFirstTwo(asItStands)),
          tetgen(tetgenCorners(mesh, mesh.elements[element], swapped)) {}
    static std::array<Point, 4> tetgenCorners(const Mesh& mesh, Span<std::int32_t> ids,
                                              bool swapped) {
      return {pointOf(mesh, ids[swapped ? 1 : 0]), pointOf(mesh, ids[swapped ? 0 : 1]),
              pointOf(mesh, ids[2]), pointOf(mesh, ids[3])};
    }
    std::array<Point, 4> asItStands;
    bool swapped;
    std::array<Point, 4> tetgen;
  };

  // Adds the element's shape and TetGen's figures of it (`counted`).
  void add(std::size_t element, const ElementCorners& corners, const shape::TetrahedronShape& shape,
           const tetgen::Tetrahedron& counted, Remembered& remembered, ValueBlock& block,
           ElementTally& tally) const {
    for (std::size_t k = 0; k < std::size(kMeasures); ++k) {
      const double value = shape.*kMeasures[k].value;
      block.set(k, element, value);
      tally.measures[k].add(value);
    }
    tally.shortestEdge = smaller(tally.shortestEdge, shape.shortestEdge);
    tally.longestEdge = larger(tally.longestEdge, shape.longestEdge);
    countTetGen(element, corners, shape.edgeLengths, counted, remembered, tally);
  }

  // `lengths` are those of the element's edges 01 02 03 12 13 23.
  void countTetGen(std::size_t element, const ElementCorners& corners,
                   const tetgen::EdgeLengths& lengths, const tetgen::Tetrahedron& counted,
                   Remembered& remembered, ElementTally& tally) const {
    if (!counted.counted) {
      if (faces_.firstOfAny(element))
        tally.leftOutHolders.push_back(static_cast<std::uint32_t>(element));
      return;
    }
    const TetGenOrder order =
        corners.swapped ? TetGenOrder::FirstTwoSwapped : TetGenOrder::AsItStands;
    tetgenOrders_[element] = order;
    tally.aspectRatios.add(counted.aspectRatio);
    countDihedrals(counted.dihedralCosines, remembered, tally.dihedralAngles);
    // The faces that it has first, two at a time in lanes, counted in the order of its corners.
    int versions[4];
    int count = 0;
    for (std::uint32_t corner = 0; corner < 4; ++corner) {
      // Without a branch on which faces are its first: that changes from one element to the
      // next.
      versions[count] = tetgenVersion(corner, order);
      count += faces_.first(element, corner);
    }
    int face = 0;
    for (; face + 1 < count; face += 2) {
      const auto cosines = tetgen::faceCosines(corners.tetgen, versions[face], versions[face + 1],
                                               lengths, corners.swapped);
      countCosines(cosines[0], faceBins_, remembered, tally.faceAngles);
      countCosines(cosines[1], faceBins_, remembered, tally.faceAngles);
    }
    if (face < count)
      countFace(corners.tetgen, lengths, corners.swapped, versions[face], faceBins_, remembered,
                tally.faceAngles);
  }

  void countDihedrals(const std::array<double, 6>& cosines, Remembered& remembered,
                      AngleTally& tally) const {
    // As a face's angles (countCosines).
    if (const auto* known = remembered.dihedrals.find(cosines)) {
      tally.add(*known, cosines);
      return;
    }
    std::array<std::int8_t, 6> bins;
    int anyNear = 0;
    for (std::size_t k = 0; k < bins.size(); ++k) {
      bins[k] = static_cast<std::int8_t>(dihedralBins_.binOf(cosines[k]));
      anyNear |= bins[k];
    }
    if (anyNear < 0) {
      for (std::size_t k = 0; k < bins.size(); ++k) {
        if (bins[k] >= 0) continue;
        // Every other edge is degrees away: the bin is the one that begins at that edge or the
        // one below it.
        const std::size_t edge = AngleBins::edgeNear(bins[k]);
        const double degrees = tetgen::dihedralDegrees(cosines[k], remembered.acos);
        bins[k] =
            static_cast<std::int8_t>(degrees >= kTetGenDihedralEdges[edge + 1] ? edge + 1 : edge);
      }
      remembered.dihedrals.remember(cosines, bins);
    }
    tally.add(bins, cosines);
  }

  const Mesh& mesh_;
  const FirstHolders& faces_;
  MeshQuality& result_;
  TetGenOrders& tetgenOrders_;
  const Marks& measured_;
  const AngleBins dihedralBins_;
  const AngleBins faceBins_;
  const bool fourLanes_;
  const bool keepValues_;
};

// Where a measure's values fall among ten equal bins over [min, max].
class EqualBins {
 public:
  explicit EqualBins(const QualityMeasure& measure)
      : edges_(measure.histogram.edges),
        min_(measure.min),
        width_((measure.max - measure.min) / kBins),
        perWidth_(1 / width_) {}

  std::size_t of(double value) const {
    if (!(width_ > 0)) return 0;
    // A first guess of the bin, which the edges then correct: by a multiplication, which is
    // quicker than the division. Not above the last bin, nor NaN (0 times an infinite
    // perWidth), when cast.
    const double guess = (value - min_) * perWidth_;
    std::size_t bin = guess < kBins - 1 ? static_cast<std::size_t>(guess) : kBins - 1;
    // Rounding must not put a value beside its bin's edges.
    while (bin > 0 && value < edges_[bin]) --bin;
    while (bin + 1 < kBins && value >= edges_[bin + 1]) ++bin;
    return bin;
  }

 private:
  const std::vector<double>& edges_;
  double min_;
  double width_;
  double perWidth_;
};

// Each measure's counts per bin, in the order of the measures.
using BinCounts = std::vector<std::array<std::int64_t, kBins>>;

// Sets each measure's summary from its tally, and the edges of its ten equal bins over [min,
// max]; their counts come after.
void summarise(std::vector<QualityMeasure>& measures, const ElementTally& tally) {
  for (std::size_t k = 0; k < measures.size(); ++k) {
    QualityMeasure& measure = measures[k];
    const MeasureTally& summary = tally.measures[k];
    measure.defined = summary.defined;
    measure.histogram.counts.assign(kBins, 0);
    measure.histogram.edges.assign(kBins + 1, kNaN);
    if (summary.defined == 0) {
      measure.min = measure.max = measure.mean = kNaN;
      continue;
    }
    measure.min = summary.min;
    measure.max = summary.max;
    measure.mean = summary.sum / static_cast<double>(summary.defined);
    const double width = (measure.max - measure.min) / kBins;
    for (std::size_t bin = 0; bin <= kBins; ++bin)
      measure.histogram.edges[bin] = measure.min + width * static_cast<double>(bin);
    measure.histogram.edges[kBins] = measure.max;
  }
}

// Counts each measure's values into its bins, chunk by chunk in parallel: count(begin, end,
// bins, counts) counts those of elements [begin, end).
template <typename Count>
void countBins(std::vector<QualityMeasure>& measures, std::size_t elements, const Count& count) {
  std::vector<EqualBins> bins;
  for (const QualityMeasure& measure : measures) bins.emplace_back(measure);
  const BinCounts counts = parallel::reduceChunks(
      elements, kElementGrain, BinCounts(measures.size()),
      [&](std::size_t begin, std::size_t end, std::size_t) {
        BinCounts part(measures.size());
        count(begin, end, bins, part);
        return part;
      },
      [](BinCounts total, const BinCounts& part) {
        for (std::size_t k = 0; k < total.size(); ++k) {
          for (std::size_t bin = 0; bin < kBins; ++bin) total[k][bin] += part[k][bin];
        }
        return total;
      });
  for (std::size_t k = 0; k < measures.size(); ++k)
    std::copy(counts[k].begin(), counts[k].end(), measures[k].histogram.counts.begin());
}

// The counts from the measures' arrays of values.
void countKeptValues(std::vector<QualityMeasure>& measures, std::size_t elements) {
  countBins(measures, elements,
            [&](std::size_t begin, std::size_t end, const std::vector<EqualBins>& bins,
                BinCounts& counts) {
              for (std::size_t k = 0; k < measures.size(); ++k) {
                if (measures[k].defined == 0) continue;
                const std::vector<double>& values = measures[k].values;
                for (std::size_t element = begin; element < end; ++element) {
                  const double value = values[element];
                  if (!std::isnan(value)) ++counts[k][bins[k].of(value)];
                }
              }
            });
}

// The counts from the elements measured again, where no array keeps their values: the shapes
// alone, four or two at a time as the measuring does, which give each value as it gave it.
void countMeasuredAgain(std::vector<QualityMeasure>& measures, const Mesh& mesh,
                        const Marks& measured, parallel::ProgressReport& report) {
  const std::size_t together = fourlanes::available() ? 4 : 2;
  countBins(
      measures, mesh.elements.size(),
      [&](std::size_t begin, std::size_t end, const std::vector<EqualBins>& bins,
          BinCounts& counts) {
        ArcCosines acos;
        CubeRoots cbrt;
        const auto count = [&](const shape::TetrahedronShape& shape) {
          for (std::size_t k = 0; k < std::size(kMeasures); ++k) {
            const double value = shape.*kMeasures[k].value;
            if (!std::isnan(value)) ++counts[k][bins[k].of(value)];
          }
        };
        const auto corners = [&](std::size_t element) {
          return cornersOf(mesh, mesh.elements[element]);
        };
        forEachGroup(
            measured, begin, end, together,
            [&](const std::size_t(&elements)[4]) {
              const std::array<Point, 4> four[4] = {corners(elements[0]), corners(elements[1]),
                                                    corners(elements[2]), corners(elements[3])};
              const Point* points[4] = {four[0].data(), four[1].data(), four[2].data(),
                                        four[3].data()};
              shape::ShapeParts<double> parts[4];
              fourlanes::shapes(points, parts);
              for (const auto& part : parts) count(shape::shapeOf(part, acos, cbrt));
            },
            [&](std::size_t one, std::size_t other) {
              for (const auto& shape : shape::shapesOf(corners(one), corners(other), acos, cbrt))
                count(shape);
            },
            [&](std::size_t element) { count(shape::shapeOf(corners(element), acos, cbrt)); });
        report.add(end - begin);
      });
}

void findWorst(const Mesh& mesh, const QualityMeasure& measure, std::size_t worst,
               std::vector<WorstElement>& result) {
  if (worst == 0) return;
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < measure.values.size(); ++k) {
    if (!std::isnan(measure.values[k])) order.push_back(k);
  }
  const std::size_t kept = std::min(worst, order.size());
  const auto worse = [&measure](std::size_t a, std::size_t b) {
    const double x = measure.values[a];
    const double y = measure.values[b];
    if (x != y) return measure.largerIsWorse ? x > y : x < y;
    return a < b;
  };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                    worse);
  for (std::size_t k = 0; k < kept; ++k) {
    const std::size_t element = order[k];
    result.push_back({static_cast<std::int64_t>(element), mesh.materials[element], measure.name,
                      measure.values[element]});
  }
}

// The report, with every element's values or without them (`keepValues`): without, the
// shapes are measured again for their histograms, which takes less time than eight arrays of
// fresh pages and far less memory.
MeshQuality measureQuality(const Mesh& mesh, std::size_t worst, const ProgressHook& progress,
                           bool keepValues) {
  records::checkedNodeRows(mesh);
  records::checkedElements(mesh);
  const std::size_t elements = mesh.elements.size();
  if (elements > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("quality takes at most 4,294,967,295 elements");
  MeshQuality result;
  result.elements = static_cast<std::int64_t>(elements);
  for (const MeasureKind& kind : kMeasures) {
    QualityMeasure measure;
    measure.name = kind.name;
    measure.largerIsWorse = kind.largerIsWorse;
    result.measures.push_back(std::move(measure));
  }
  result.tetgen = emptyTetGenReport();
  const Marks measured = measuredElements(mesh);
  parallel::ProgressReport report(progress, (keepValues ? 2 : 3) * elements);
  // The face table is gone before the measures' arrays come: they may take its pages.
  const FirstHolders faces(mesh, measured, report);
  // Eight arrays of a double per element: each filled by a thread of its own, which touches
  // its fresh pages first.
  if (keepValues) {
    parallel::forEachChunk(result.measures.size(), 1, [&](std::size_t k, std::size_t, std::size_t) {
      result.measures[k].values.assign(elements, kNaN);
    });
  }
  TetGenOrders tetgenOrders(elements);
  const ElementMeasures measures(mesh, measured, faces, result, tetgenOrders, keepValues);
  ElementTally tally = parallel::reduceChunks(
      elements, kElementGrain, ElementTally{},
      [&](std::size_t begin, std::size_t end, std::size_t) {
        ElementTally part = measures.measure(begin, end);
        report.add(end - begin);
        return part;
      },
      [](ElementTally total, const ElementTally& part) {
        total.add(part);
        return total;
      });
  if (!tally.leftOutHolders.empty()) {
    // Rare (a degenerate tetrahedron first to have a face): the table once more, to find who
    // has those faces next.
    const auto nothing = [](auto...) {};
    const FaceTable table(mesh, measured, nothing, nothing);
    measures.countPassedOnFaces(table, tally.leftOutHolders, tally.faceAngles);
  }
  result.shortestEdge = tally.shortestEdge;
  result.longestEdge = tally.longestEdge;
  tally.aspectRatios.finish(result.tetgen.aspectRatio);
  ArcCosines acos;
  tally.dihedralAngles.finish(result.tetgen.dihedralAngle, [&acos](double cosine) {
    return tetgen::dihedralDegrees(cosine, acos);
  });
  tally.faceAngles.finish(result.tetgen.faceAngle, [](double cosine) {
    return std::acos(cosine) * 180.0 / 3.14159265358979323846;
  });
  summarise(result.measures, tally);
  if (keepValues) {
    countKeptValues(result.measures, elements);
    for (const QualityMeasure& measure : result.measures)
      findWorst(mesh, measure, worst, result.worst);
  } else {
    countMeasuredAgain(result.measures, mesh, measured, report);
  }
  report.finish();
  return result;
}

}  // namespace

MeshQuality quality(const Mesh& mesh, std::size_t worst, const ProgressHook& progress) {
  return measureQuality(mesh, worst, progress, true);
}

MeshQuality qualitySummary(const Mesh& mesh, std::size_t worst, const ProgressHook& progress) {
  // The worst elements are found among the values.
  if (worst == 0) return measureQuality(mesh, worst, progress, false);
  MeshQuality result = measureQuality(mesh, worst, progress, true);
  for (QualityMeasure& measure : result.measures) std::vector<double>().swap(measure.values);
  return result;
}

}  // namespace meshprobe
