#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "analysis/NodeBuckets.h"
#include "analysis/TetGenStatistics.h"
#include "analysis/TetrahedronShape.h"
#include "mesh/RecordViews.h"
#include "meshprobe/CellKinds.h"
#include "meshprobe/Quality.h"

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
  const Span<std::int32_t> ids = mesh.elements[element];
  if (!tetrahedraOnly) {
    const std::optional<CellKind> kind = recordKind(mesh, 3, element);
    if (kind && cellKind(*kind).linear != CellKind::Tetrahedron) return false;
  }
  if (ids.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!isNodeId(mesh, ids[i])) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (ids[i] == ids[j]) return false;
    }
  }
  return true;
}

std::array<Point, 4> cornersOf(const Mesh& mesh, Span<std::int32_t> ids) {
  return {pointOf(mesh, ids[0]), pointOf(mesh, ids[1]), pointOf(mesh, ids[2]),
          pointOf(mesh, ids[3])};
}

// Counts a value; the extremes start as NaN, nothing counted.
void tally(TetGenStatistic& statistic, std::size_t bin, double value) {
  ++statistic.histogram.counts[bin];
  statistic.min = std::isnan(statistic.min) ? value : std::min(statistic.min, value);
  statistic.max = std::isnan(statistic.max) ? value : std::max(statistic.max, value);
}

std::size_t aspectBin(double value) {
  std::size_t bin = 0;
  while (bin + 2 < kTetGenAspectEdges.size() && value > kTetGenAspectEdges[bin + 1]) ++bin;
  return bin;
}

std::size_t dihedralBin(double degrees) {
  std::size_t bin = 0;
  while (bin + 2 < kTetGenDihedralEdges.size() && degrees >= kTetGenDihedralEdges[bin + 1]) ++bin;
  return bin;
}

std::vector<double> faceAngleEdges() {
  std::vector<double> edges;
  for (int k = 1; k < 18; ++k) edges.push_back(10.0 * k);
  return edges;
}

std::size_t faceAngleBin(double degrees) {
  return std::min<std::size_t>(17, static_cast<std::size_t>(degrees / 10));
}

// Counts angles into bins by their cosines, which saves the arc cosine of almost every angle:
// only a cosine within kMargin of a bin edge's cosine needs the angle in degrees, computed as
// TetGen computes it, to land where TetGen counts it. The extremes are kept as cosines too;
// the conversion to degrees is monotonic, so it gives the extreme angles at the end.
class AngleCounter {
 public:
  // The edges between the bins, in degrees, ascending.
  explicit AngleCounter(const std::vector<double>& innerEdges) {
    // Negated, the cosines of ascending angles ascend too.
    for (const double edge : innerEdges) edges_.push_back(-std::cos(edge / 180 * kPi));
  }

  // The bin of the angle of `cosine`, or -1 when the cosine is too close to an edge to tell.
  int binOf(double cosine) const {
    const double negated = -cosine;
    const auto above = std::lower_bound(edges_.begin(), edges_.end(), negated);
    if (above != edges_.end() && *above - negated < kMargin) return -1;
    if (above != edges_.begin() && negated - *(above - 1) < kMargin) return -1;
    return static_cast<int>(above - edges_.begin());
  }

  void add(std::size_t bin, double cosine, TetGenStatistic& statistic) {
    ++statistic.histogram.counts[bin];
    smallestCosine_ = std::min(smallestCosine_, cosine);
    largestCosine_ = std::max(largestCosine_, cosine);
  }

  // Sets the extremes from the cosines, `degrees` turning a cosine into an angle.
  template <typename Degrees>
  void finish(TetGenStatistic& statistic, Degrees degrees) const {
    if (largestCosine_ < smallestCosine_) return;  // nothing counted
    statistic.min = degrees(largestCosine_);
    statistic.max = degrees(smallestCosine_);
  }

 private:
  // Far above the rounding of an angle's cosine and arc cosine (1e-15), far below the gaps
  // between the angles of real meshes.
  static constexpr double kMargin = 1e-9;
  static constexpr double kPi = 3.14159265358979323846;
  std::vector<double> edges_;  // the negated cosines of the edges
  double smallestCosine_ = 2;
  double largestCosine_ = -2;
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

// The three angles of every face once, as TetGen counts them: of the faces of the tetrahedra
// it counts, sorted in buckets of their smallest corner as check() sorts them, each measured
// from the first tetrahedron that has it (TetGen measures a face from the tetrahedron that it
// keeps first in memory, which is the first in the file up to its block of 8188 tetrahedra).
// TetGen's view of an element: left out, or counted with its corners as they stand or with the
// first two swapped.
enum class TetGenOrder : std::uint8_t { LeftOut, AsItStands, FirstTwoSwapped };

void countFaceAngles(const Mesh& mesh, const std::vector<TetGenOrder>& counted,
                     TetGenStatistic& angles) {
  struct FaceEntry {
    std::uint64_t face;
    std::uint64_t owner;  // element * 4 + the face's version
    bool operator<(const FaceEntry& other) const {
      return face != other.face ? face < other.face : owner < other.owner;
    }
  };
  NodeBuckets<FaceEntry> faces(mesh.nodeCount());
  const auto eachFace = [&](auto visit) {
    for (std::size_t element = 0; element < counted.size(); ++element) {
      if (counted[element] == TetGenOrder::LeftOut) continue;
      const Span<std::int32_t> record = mesh.elements[element];
      std::uint32_t ids[4];
      for (int k = 0; k < 4; ++k) ids[k] = static_cast<std::uint32_t>(record[k]);
      if (counted[element] == TetGenOrder::FirstTwoSwapped) std::swap(ids[0], ids[1]);
      for (std::uint32_t version = 0; version < 4; ++version) {
        std::uint32_t corners[3];
        for (std::uint32_t k = 0, n = 0; k < 4; ++k) {
          if (k != version) corners[n++] = ids[k];
        }
        std::sort(corners, corners + 3);
        visit(corners[0], FaceEntry{(static_cast<std::uint64_t>(corners[1]) << 32) | corners[2],
                                    element * 4 + version});
      }
    }
  };
  eachFace([&faces](std::uint32_t node, const FaceEntry&) { faces.count(node); });
  faces.allocate();
  eachFace([&faces](std::uint32_t node, const FaceEntry& entry) { faces.put(node, entry); });
  AngleCounter counter(faceAngleEdges());
  for (std::size_t node = 0; node < faces.buckets(); ++node) {
    faces.sort(node);
    const FaceEntry* const last = faces.end(node);
    for (const FaceEntry* entry = faces.begin(node); entry != last; ++entry) {
      if (entry != faces.begin(node) && (entry - 1)->face == entry->face) continue;
      const std::size_t element = entry->owner / 4;
      const auto version = static_cast<int>(entry->owner % 4);
      auto corners = cornersOf(mesh, mesh.elements[element]);
      if (counted[element] == TetGenOrder::FirstTwoSwapped) std::swap(corners[0], corners[1]);
      const auto cosines = tetgen::faceCosines(corners, version);
      int bins[3];
      for (int k = 0; k < 3; ++k) bins[k] = counter.binOf(cosines[k]);
      if (bins[0] < 0 || bins[1] < 0 || bins[2] < 0) {
        const auto degrees = tetgen::faceAngles(corners, version);
        for (int k = 0; k < 3; ++k) bins[k] = static_cast<int>(faceAngleBin(degrees[k]));
      }
      for (int k = 0; k < 3; ++k)
        counter.add(static_cast<std::size_t>(bins[k]), cosines[k], angles);
    }
  }
  counter.finish(angles,
                 [](double cosine) { return std::acos(cosine) * 180.0 / 3.14159265358979323846; });
}

void summarise(QualityMeasure& measure) {
  double sum = 0;
  for (const double value : measure.values) {
    if (std::isnan(value)) continue;
    measure.min = measure.defined == 0 ? value : std::min(measure.min, value);
    measure.max = measure.defined == 0 ? value : std::max(measure.max, value);
    sum += value;
    ++measure.defined;
  }
  measure.histogram.counts.assign(kBins, 0);
  measure.histogram.edges.resize(kBins + 1);
  if (measure.defined == 0) {
    measure.min = measure.max = measure.mean = kNaN;
    std::fill(measure.histogram.edges.begin(), measure.histogram.edges.end(), kNaN);
    return;
  }
  measure.mean = sum / static_cast<double>(measure.defined);
  const double width = (measure.max - measure.min) / kBins;
  for (std::size_t k = 0; k <= kBins; ++k)
    measure.histogram.edges[k] = measure.min + width * static_cast<double>(k);
  measure.histogram.edges[kBins] = measure.max;
  for (const double value : measure.values) {
    if (std::isnan(value)) continue;
    std::size_t bin = 0;
    if (width > 0) {
      bin = static_cast<std::size_t>((value - measure.min) / width);
      bin = std::min(bin, kBins - 1);
      // Rounding of the division must not put a value beside its bin's edges.
      while (bin > 0 && value < measure.histogram.edges[bin]) --bin;
      while (bin + 1 < kBins && value >= measure.histogram.edges[bin + 1]) ++bin;
    }
    ++measure.histogram.counts[bin];
  }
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

}  // namespace

MeshQuality quality(const Mesh& mesh, std::size_t worst) {
  records::checkedNodeRows(mesh);
  records::checkedElements(mesh);
  const std::size_t elements = mesh.elements.size();
  MeshQuality result;
  result.elements = static_cast<std::int64_t>(elements);
  result.shortestEdge = result.longestEdge = kNaN;
  for (const MeasureKind& kind : kMeasures) {
    QualityMeasure measure;
    measure.name = kind.name;
    measure.largerIsWorse = kind.largerIsWorse;
    measure.values.assign(elements, kNaN);
    result.measures.push_back(std::move(measure));
  }
  result.tetgen = emptyTetGenReport();
  std::vector<TetGenOrder> tetgenCounted(elements, TetGenOrder::LeftOut);
  // A table of one width holds one kind: told once.
  const bool tetrahedraOnly = mesh.elements.uniform() &&
                              (mesh.elements.empty() || !recordKind(mesh, 3, 0) ||
                               cellKind(*recordKind(mesh, 3, 0)).linear == CellKind::Tetrahedron);
  AngleCounter dihedrals(
      std::vector<double>(kTetGenDihedralEdges.begin() + 1, kTetGenDihedralEdges.end() - 1));
  for (std::size_t element = 0; element < elements; ++element) {
    if (!measurable(mesh, element, tetrahedraOnly)) continue;
    const Span<std::int32_t> ids = mesh.elements[element];
    const std::array<Point, 4> corners = cornersOf(mesh, ids);
    const shape::TetrahedronShape shape = shape::shapeOf(corners);
    for (std::size_t k = 0; k < result.measures.size(); ++k)
      result.measures[k].values[element] = shape.*kMeasures[k].value;
    result.shortestEdge = std::isnan(result.shortestEdge)
                              ? shape.shortestEdge
                              : std::min(result.shortestEdge, shape.shortestEdge);
    result.longestEdge = std::isnan(result.longestEdge)
                             ? shape.longestEdge
                             : std::max(result.longestEdge, shape.longestEdge);
    const bool swapped = tetgen::swapsFirstTwo(corners);
    const tetgen::Tetrahedron counted = tetgen::measure(tetgen::tetgenOrder(corners));
    if (!counted.counted) continue;
    tetgenCounted[element] = swapped ? TetGenOrder::FirstTwoSwapped : TetGenOrder::AsItStands;
    tally(result.tetgen.aspectRatio, aspectBin(counted.aspectRatio), counted.aspectRatio);
    for (const double cosine : counted.dihedralCosines) {
      int bin = dihedrals.binOf(cosine);
      if (bin < 0) bin = static_cast<int>(dihedralBin(tetgen::dihedralDegrees(cosine)));
      dihedrals.add(static_cast<std::size_t>(bin), cosine, result.tetgen.dihedralAngle);
    }
  }
  dihedrals.finish(result.tetgen.dihedralAngle, tetgen::dihedralDegrees);
  countFaceAngles(mesh, tetgenCounted, result.tetgen.faceAngle);
  for (QualityMeasure& measure : result.measures) {
    summarise(measure);
    findWorst(mesh, measure, worst, result.worst);
  }
  return result;
}

}  // namespace meshprobe
