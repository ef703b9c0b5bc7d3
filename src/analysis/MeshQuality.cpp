#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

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

// Elements and buckets per chunk of the parallel passes; chunks depend on the mesh alone.
constexpr std::size_t kElementGrain = 1 << 13;
constexpr std::size_t kBucketGrain = 1 << 12;

// The smaller and the larger of two extremes that start as NaN, nothing counted.
double smaller(double extreme, double value) {
  return std::isnan(extreme) ? value : std::min(extreme, value);
}
double larger(double extreme, double value) {
  return std::isnan(extreme) ? value : std::max(extreme, value);
}

// The summary of one measure over a chunk of elements, the undefined values (NaN) left out.
struct MeasureTally {
  double min = kNaN;
  double max = kNaN;
  double sum = 0;
  std::int64_t defined = 0;

  void add(double value) {
    if (std::isnan(value)) return;
    min = smaller(min, value);
    max = larger(max, value);
    sum += value;
    ++defined;
  }
  void add(const MeasureTally& part) {
    if (part.defined == 0) return;
    min = smaller(min, part.min);
    max = larger(max, part.max);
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
    std::size_t bin = 0;
    while (bin + 2 < kTetGenAspectEdges.size() && value > kTetGenAspectEdges[bin + 1]) ++bin;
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
    // A cell of the negated cosines tells its bin at once when no edge lies within a cell's
    // width and the margin of it: a cosine that rounding puts in the cell beside its own gets
    // the same bin there.
    for (std::size_t cell = 0; cell < kCells; ++cell) {
      const double low = -1 + kCellWidth * static_cast<double>(cell);
      const double high = low + kCellWidth;
      const double reach = kCellWidth + 2 * kMargin;
      const bool clear = std::none_of(edges_.begin(), edges_.end(), [&](double edge) {
        return edge > low - reach && edge < high + reach;
      });
      cells_[cell] = clear ? static_cast<std::int8_t>(searchedBin((low + high) / 2)) : kSearch;
    }
  }

  // The bin of the angle of `cosine`, or -1 when the cosine is too close to an edge to tell.
  int binOf(double cosine) const {
    const double negated = -cosine;
    if (negated >= -1 && negated < 1) {
      const auto cell = static_cast<std::size_t>((negated + 1) / kCellWidth);
      if (cell < kCells && cells_[cell] != kSearch) return cells_[cell];
    }
    return searchedBin(negated);
  }

 private:
  int searchedBin(double negated) const {
    // The edges below it, counted without a branch per edge.
    std::size_t below = 0;
    for (const double edge : edges_) below += edge < negated;
    if (below < kEdges && edges_[below] - negated < kMargin) return -1;
    if (below > 0 && negated - edges_[below - 1] < kMargin) return -1;
    return static_cast<int>(below);
  }

  // Far above the rounding of an angle's cosine and arc cosine (1e-15), far below the gaps
  // between the angles of real meshes.
  static constexpr double kMargin = 1e-9;
  static constexpr double kPi = 3.14159265358979323846;
  static constexpr std::size_t kCells = 1 << 12;
  static constexpr double kCellWidth = 2.0 / kCells;
  static constexpr std::int8_t kSearch = -2;
  std::array<double, kEdges> edges_{};  // the negated cosines of the edges
  std::array<std::int8_t, kCells> cells_{};
};

// Counts of angles in TetGen's 18 bins. The extremes are kept as cosines: the conversion to
// degrees is monotonic, so it gives the extreme angles at the end.
struct AngleTally {
  std::array<std::int64_t, 18> counts{};
  double smallestCosine = 2;
  double largestCosine = -2;

  void add(std::size_t bin, double cosine) {
    ++counts[bin];
    smallestCosine = std::min(smallestCosine, cosine);
    largestCosine = std::max(largestCosine, cosine);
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

// What one chunk of elements contributes: the measures' summaries, the extreme edges, TetGen's
// aspect ratios and dihedral angles.
struct ElementTally {
  std::array<MeasureTally, std::size(kMeasures)> measures;
  double shortestEdge = kNaN;
  double longestEdge = kNaN;
  AspectTally aspectRatios;
  AngleTally dihedralAngles;

  void add(const ElementTally& part) {
    for (std::size_t k = 0; k < measures.size(); ++k) measures[k].add(part.measures[k]);
    shortestEdge = smaller(shortestEdge, part.shortestEdge);
    longestEdge = larger(longestEdge, part.longestEdge);
    aspectRatios.add(part.aspectRatios);
    dihedralAngles.add(part.dihedralAngles);
  }
};

class ElementMeasures {
 public:
  ElementMeasures(const Mesh& mesh, MeshQuality& result, std::vector<TetGenOrder>& tetgenOrders)
      : mesh_(mesh),
        result_(result),
        tetgenOrders_(tetgenOrders),
        // A table of one width holds one kind: told once.
        tetrahedraOnly_(mesh.elements.uniform() &&
                        (mesh.elements.empty() || !recordKind(mesh, 3, 0) ||
                         cellKind(*recordKind(mesh, 3, 0)).linear == CellKind::Tetrahedron)),
        dihedralBins_(std::vector<double>(kTetGenDihedralEdges.begin() + 1,
                                          kTetGenDihedralEdges.end() - 1)) {}

  // Measures the elements [begin, end): their values into the measures, their summaries into
  // the tally.
  ElementTally measure(std::size_t begin, std::size_t end) const {
    ElementTally tally;
    for (std::size_t element = begin; element < end; ++element) {
      if (!measurable(mesh_, element, tetrahedraOnly_)) continue;
      const std::array<Point, 4> corners = cornersOf(mesh_, mesh_.elements[element]);
      const shape::TetrahedronShape shape = shape::shapeOf(corners);
      for (std::size_t k = 0; k < std::size(kMeasures); ++k) {
        const double value = shape.*kMeasures[k].value;
        result_.measures[k].values[element] = value;
        tally.measures[k].add(value);
      }
      tally.shortestEdge = smaller(tally.shortestEdge, shape.shortestEdge);
      tally.longestEdge = larger(tally.longestEdge, shape.longestEdge);
      countTetGen(element, corners, tally);
    }
    return tally;
  }

 private:
  void countTetGen(std::size_t element, std::array<Point, 4> corners, ElementTally& tally) const {
    const bool swapped = tetgen::swapsFirstTwo(corners);
    if (swapped) std::swap(corners[0], corners[1]);
    const tetgen::Tetrahedron counted = tetgen::measure(corners);
    if (!counted.counted) return;
    tetgenOrders_[element] = swapped ? TetGenOrder::FirstTwoSwapped : TetGenOrder::AsItStands;
    tally.aspectRatios.add(counted.aspectRatio);
    for (const double cosine : counted.dihedralCosines) {
      int bin = dihedralBins_.binOf(cosine);
      if (bin < 0) bin = static_cast<int>(dihedralBin(tetgen::dihedralDegrees(cosine)));
      tally.dihedralAngles.add(static_cast<std::size_t>(bin), cosine);
    }
  }

  const Mesh& mesh_;
  MeshQuality& result_;
  std::vector<TetGenOrder>& tetgenOrders_;
  const bool tetrahedraOnly_;
  const AngleBins dihedralBins_;
};

// One face of a tetrahedron that TetGen counts, in the bucket of its smallest corner: its other
// two corners and the tetrahedron. Sorted, the first entry of a face is its first tetrahedron.
struct FaceEntry {
  std::uint32_t b;
  std::uint32_t c;
  std::uint32_t element;
  bool operator<(const FaceEntry& other) const {
    if (b != other.b) return b < other.b;
    return c != other.c ? c < other.c : element < other.element;
  }
};

// The ids of an element in TetGen's order.
std::array<std::uint32_t, 4> tetgenIds(const Mesh& mesh, std::size_t element, TetGenOrder order) {
  const Span<std::int32_t> record = mesh.elements[element];
  std::array<std::uint32_t, 4> ids;
  for (std::size_t k = 0; k < 4; ++k) ids[k] = static_cast<std::uint32_t>(record[k]);
  if (order == TetGenOrder::FirstTwoSwapped) std::swap(ids[0], ids[1]);
  return ids;
}

// The three angles of every face once, as TetGen counts them: of the faces of the tetrahedra
// it counts, sorted in buckets of their smallest corner as check() sorts them, each measured
// from the first tetrahedron that has it (TetGen measures a face from the tetrahedron that it
// keeps first in memory, which is the first in the file up to its block of 8188 tetrahedra).
// Tells `report` of each chunk of buckets as its share of the elements.
AngleTally countFaceAngles(const Mesh& mesh, const std::vector<TetGenOrder>& orders,
                           parallel::ProgressReport& report) {
  NodeBuckets<FaceEntry> faces(
      mesh.nodeCount(), orders.size(), kElementGrain,
      [&](std::size_t begin, std::size_t end, auto emit) {
        for (std::size_t element = begin; element < end; ++element) {
          if (orders[element] == TetGenOrder::LeftOut) continue;
          const std::array<std::uint32_t, 4> ids = tetgenIds(mesh, element, orders[element]);
          for (std::size_t version = 0; version < 4; ++version) {
            std::uint32_t corners[3];
            for (std::size_t k = 0, n = 0; k < 4; ++k) {
              if (k != version) corners[n++] = ids[k];
            }
            std::sort(corners, corners + 3);
            emit(corners[0],
                 FaceEntry{corners[1], corners[2], static_cast<std::uint32_t>(element)});
          }
        }
      });
  const AngleBins bins(faceAngleEdges());
  const auto countFace = [&](std::uint32_t node, const FaceEntry& face, AngleTally& tally) {
    const std::array<std::uint32_t, 4> ids = tetgenIds(mesh, face.element, orders[face.element]);
    int version = 0;  // the corner that the face leaves out
    while (ids[version] == node || ids[version] == face.b || ids[version] == face.c) ++version;
    std::array<Point, 4> corners;
    for (std::size_t k = 0; k < 4; ++k)
      corners[k] = pointOf(mesh, static_cast<std::int32_t>(ids[k]));
    const auto cosines = tetgen::faceCosines(corners, version);
    int faceBins[3];
    for (int k = 0; k < 3; ++k) faceBins[k] = bins.binOf(cosines[k]);
    const bool nearAnEdge[3] = {faceBins[0] < 0, faceBins[1] < 0, faceBins[2] < 0};
    if (nearAnEdge[0] || nearAnEdge[1] || nearAnEdge[2]) {
      const auto degrees = tetgen::faceAngles(cosines, nearAnEdge);
      for (int k = 0; k < 3; ++k) {
        if (nearAnEdge[k]) faceBins[k] = static_cast<int>(faceAngleBin(degrees[k]));
      }
    }
    for (int k = 0; k < 3; ++k) tally.add(static_cast<std::size_t>(faceBins[k]), cosines[k]);
  };
  return parallel::reduceChunks(
      faces.buckets(), kBucketGrain, AngleTally{},
      [&](std::size_t first, std::size_t last, std::size_t) {
        AngleTally tally;
        for (std::size_t node = first; node < last; ++node) {
          faces.sort(node);
          const FaceEntry* const begin = faces.begin(node);
          const FaceEntry* const end = faces.end(node);
          for (const FaceEntry* entry = begin; entry != end; ++entry) {
            if (entry != begin && (entry - 1)->b == entry->b && (entry - 1)->c == entry->c)
              continue;
            countFace(static_cast<std::uint32_t>(node), *entry, tally);
          }
        }
        report.add(parallel::ProgressReport::shareOf(first, last, faces.buckets(), orders.size()));
        return tally;
      },
      [](AngleTally total, const AngleTally& part) {
        total.add(part);
        return total;
      });
}

// Sets each measure's summary from its tally: ten equal bins over [min, max], counted in
// parallel.
void summarise(std::vector<QualityMeasure>& measures, const ElementTally& tally,
               std::size_t elements) {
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
  using Counts = std::vector<std::array<std::int64_t, kBins>>;
  const Counts counts = parallel::reduceChunks(
      elements, kElementGrain, Counts(measures.size()),
      [&](std::size_t begin, std::size_t end, std::size_t) {
        Counts part(measures.size());
        for (std::size_t k = 0; k < measures.size(); ++k) {
          const QualityMeasure& measure = measures[k];
          if (measure.defined == 0) continue;
          const std::vector<double>& edges = measure.histogram.edges;
          const double width = (measure.max - measure.min) / kBins;
          for (std::size_t element = begin; element < end; ++element) {
            const double value = measure.values[element];
            if (std::isnan(value)) continue;
            std::size_t bin = 0;
            if (width > 0) {
              bin = static_cast<std::size_t>((value - measure.min) / width);
              bin = std::min(bin, kBins - 1);
              // Rounding of the division must not put a value beside its bin's edges.
              while (bin > 0 && value < edges[bin]) --bin;
              while (bin + 1 < kBins && value >= edges[bin + 1]) ++bin;
            }
            ++part[k][bin];
          }
        }
        return part;
      },
      [](Counts total, const Counts& part) {
        for (std::size_t k = 0; k < total.size(); ++k) {
          for (std::size_t bin = 0; bin < kBins; ++bin) total[k][bin] += part[k][bin];
        }
        return total;
      });
  for (std::size_t k = 0; k < measures.size(); ++k)
    std::copy(counts[k].begin(), counts[k].end(), measures[k].histogram.counts.begin());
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

MeshQuality quality(const Mesh& mesh, std::size_t worst, const ProgressHook& progress) {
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
  // Eight arrays of a double per element: each filled by a thread of its own, which touches
  // its fresh pages first.
  parallel::forEachChunk(result.measures.size(), 1, [&](std::size_t k, std::size_t, std::size_t) {
    result.measures[k].values.assign(elements, kNaN);
  });
  result.tetgen = emptyTetGenReport();
  std::vector<TetGenOrder> tetgenOrders(elements, TetGenOrder::LeftOut);
  const ElementMeasures measures(mesh, result, tetgenOrders);
  parallel::ProgressReport report(progress, 2 * elements);
  const ElementTally tally = parallel::reduceChunks(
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
  result.shortestEdge = tally.shortestEdge;
  result.longestEdge = tally.longestEdge;
  tally.aspectRatios.finish(result.tetgen.aspectRatio);
  tally.dihedralAngles.finish(result.tetgen.dihedralAngle, tetgen::dihedralDegrees);
  countFaceAngles(mesh, tetgenOrders, report).finish(result.tetgen.faceAngle, [](double cosine) {
    return std::acos(cosine) * 180.0 / 3.14159265358979323846;
  });
  summarise(result.measures, tally, elements);
  for (const QualityMeasure& measure : result.measures)
    findWorst(mesh, measure, worst, result.worst);
  report.finish();
  return result;
}

}  // namespace meshprobe
