#include "MeshFuzzing.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "StoreComparison.h"
#include "meshprobe/Exceptions.h"
#include "meshprobe/HeldCells.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"
#include "meshprobe/Structures.h"

namespace meshfuzz {
namespace {

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "meshfuzz finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

void require(bool holds, const std::string& what) {
  if (!holds) finding(what);
}

void requireConsistent(const meshprobe::Mesh& mesh, const char* format) {
  for (const meshprobe::IdTable* table :
       {&mesh.elements, &mesh.boundary, &mesh.lines, &mesh.vertices}) {
    for (const std::int32_t id : table->ids()) {
      require(id >= 1 && static_cast<std::size_t>(id) < mesh.nodeCount(),
              std::string("the ") + format + " reader kept an id that names no node");
    }
  }
  require(mesh.materials.size() == mesh.elements.size() &&
              mesh.borders.size() == mesh.boundary.size() &&
              mesh.lineGroups.size() == mesh.lines.size() &&
              mesh.vertexGroups.size() == mesh.vertices.size() &&
              mesh.coordinates.size() == 3 * mesh.nodeCount(),
          std::string("the ") + format + " reader's tables disagree in size");
}

bool sameTables(const meshprobe::Mesh& a, const meshprobe::Mesh& b) {
  // Coordinates compared as bytes: NaN is no number of a file, but -0 and 0 must stay apart.
  return a.coordinates.size() == b.coordinates.size() &&
         std::equal(a.coordinates.begin(), a.coordinates.end(), b.coordinates.begin(),
                    [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }) &&
         a.elements.ids() == b.elements.ids() && a.materials == b.materials &&
         a.boundary.ids() == b.boundary.ids() && a.borders == b.borders &&
         meshprobe::offsetsOf(a.elements) == meshprobe::offsetsOf(b.elements) &&
         meshprobe::offsetsOf(a.boundary) == meshprobe::offsetsOf(b.boundary) &&
         a.lines.ids() == b.lines.ids() && a.lineGroups == b.lineGroups &&
         a.vertices.ids() == b.vertices.ids() && a.vertexGroups == b.vertexGroups &&
         a.summits == b.summits;
}

// Runs `operation`; a documented error type ends it and makes the call return false. Any other
// exception is a finding.
bool tolerating(const char* name, const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const FileNotFoundException&) {
  } catch (const MeshFormatError&) {
  } catch (const std::length_error&) {
  } catch (const std::out_of_range&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::exception& error) {
    finding(std::string(name) + " threw an undocumented exception: " + error.what());
  } catch (...) {
    finding(std::string(name) + " threw something that is not a std::exception");
  }
  return false;
}

namespace {

// An element of k node ids has k(k-1)/2 edges, so its edge list, its neighbour sets and its
// midpoint nodes grow with the square of the record: a 4 KB input can hold one element of 2000
// ids, whose Insertion makes two million midpoint nodes and takes seconds under the sanitizers.
// Such inputs reach no code that a small one does not reach, yet a few of them in the corpus
// would slow the whole run down by orders of magnitude. So the operations whose work is quadratic
// in a record (get_edges, Get_neighbors, Insertion, is_small) run only while the edge entries they
// would make stay within this budget; every linear operation runs on every input.
constexpr std::size_t kEdgeBudget = 1 << 16;

// Every query walks a whole table, so querying every id of the input would make the work
// quadratic in the input; the queries take this many ids of each kind from it.
constexpr std::size_t kQueriedIds = 12;

// The input as a file, since LoadMesh takes a path: a memory file leaves nothing on disk and
// cannot collide with the file of a parallel job.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size)
      : fd_(::memfd_create("meshfuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) finding("harness: memfd_create failed");
    std::size_t written = 0;
    while (written < size) {
      const ssize_t got = ::write(fd_, data + written, size - written);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) finding("harness: cannot write the input to its memory file");
      written += static_cast<std::size_t>(got);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Swallows everything written to it, so that the readers' progress messages and the print
// members cost next to nothing and do not flood the fuzzer's log.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

class SilencedOutput {
 public:
  SilencedOutput() : saved_(std::cout.rdbuf(&null_)) {}
  ~SilencedOutput() { std::cout.rdbuf(saved_); }
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  NullBuffer null_;
  std::streambuf* saved_;
};

// The input's own view of the store, for checks that must not index past a table.
const Node* nodeOrNull(MeshLoader& store, long long id) {
  const std::vector<Node>& nodes = store.Get_Nodes();
  if (id < 0 || id >= static_cast<long long>(nodes.size())) return nullptr;
  return &nodes[static_cast<std::size_t>(id)];
}

bool holds(const FiniteElement& element, int id) {
  return std::find(element.nodes_id.begin(), element.nodes_id.end(), id) != element.nodes_id.end();
}

std::size_t edgeEntriesOf(std::size_t ids) {
  return ids < 2 ? 0 : ids * (ids - 1) / 2;
}

// The edge entries that one more get_edges over every record would add.
std::size_t edgeEntriesOfAllRecords(MeshLoader& store) {
  std::size_t entries = 0;
  for (const FiniteElement& fe : store.Get_FiniteElements())
    entries += edgeEntriesOf(fe.nodes_id.size());
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs())
    entries += edgeEntriesOf(bfe.nodes_id.size());
  return entries;
}

// Whether some record names a node id outside [0, last].
bool namesIdOutside(MeshLoader& store, long long last, bool withBoundary) {
  const auto outside = [last](const FiniteElement& fe) {
    return std::any_of(fe.nodes_id.begin(), fe.nodes_id.end(),
                       [last](int id) { return id < 0 || id > last; });
  };
  const auto& elements = store.Get_FiniteElements();
  const auto& bfes = store.Get_BFEs();
  return std::any_of(elements.begin(), elements.end(), outside) ||
         (withBoundary && std::any_of(bfes.begin(), bfes.end(), outside));
}

void checkLoadedTables(MeshLoader& store, bool loaded) {
  const std::set<int> boundaryNodes = store.getBoundaryNodesId();
  std::set<int> expectedBoundaryNodes;
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs())
    expectedBoundaryNodes.insert(bfe.nodes_id.begin(), bfe.nodes_id.end());
  require(boundaryNodes == expectedBoundaryNodes, "getBoundaryNodesId misses or adds an id");

  const std::vector<Node>& nodes = store.Get_Nodes();
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    require(nodes[k].id == static_cast<int>(k), "node id differs from its table index");
    // Summit marking runs at the end of a load only.
    const bool summit = loaded && boundaryNodes.count(nodes[k].id) != 0;
    require(nodes[k].is_summit == summit, "wrong summit flag on node " + std::to_string(k));
  }
  const std::vector<FiniteElement>& elements = store.Get_FiniteElements();
  for (std::size_t k = 0; k < elements.size(); ++k) {
    require(elements[k].fe_id == static_cast<int>(k), "fe_id differs from its table index");
    require(elements[k].edges.empty(), "a loaded element has edges");
  }
  const std::vector<BoundaryFiniteElement>& bfes = store.Get_BFEs();
  for (std::size_t k = 0; k < bfes.size(); ++k) {
    require(bfes[k].bfe_id == static_cast<int>(k), "bfe_id differs from its table index");
    require(bfes[k].fe_id == 0 && bfes[k].mat_id == 0, "a boundary element has fe_id or mat_id");
    require(bfes[k].edges.empty(), "a loaded boundary element has edges");
  }
}

// Up to kQueriedIds distinct values of `valueOf` over `records`, plus values that no record has.
template <typename Records, typename ValueOf>
std::vector<int> sampleValues(const Records& records, ValueOf valueOf) {
  std::set<int> values{-1, 0};
  for (const auto& record : records) {
    if (values.size() >= kQueriedIds) break;
    for (const int value : valueOf(record)) values.insert(value);
  }
  values.insert(static_cast<int>(records.size()) + 1);
  return {values.begin(), values.end()};
}

template <typename Records, typename Matches, typename IdOf>
std::vector<int> naiveFind(const Records& records, Matches matches, IdOf idOf) {
  std::vector<int> found;
  for (const auto& record : records) {
    if (matches(record)) found.push_back(idOf(record));
  }
  return found;
}

void runQueries(MeshLoader& store) {
  const std::vector<FiniteElement>& elements = store.Get_FiniteElements();
  const std::vector<BoundaryFiniteElement>& bfes = store.Get_BFEs();
  const auto feId = [](const FiniteElement& fe) { return fe.fe_id; };

  std::vector<int> nodeIds = sampleValues(elements, [](const FiniteElement& fe) {
    return std::vector<int>(fe.nodes_id.begin(),
                            fe.nodes_id.begin() + std::min<std::size_t>(fe.nodes_id.size(), 4));
  });
  nodeIds.push_back(static_cast<int>(store.Get_Nodes().size()));
  for (std::size_t i = 0; i < nodeIds.size(); ++i) {
    const int a = nodeIds[i];
    const int b = nodeIds[(i + 1) % nodeIds.size()];
    const int c = nodeIds[(i + 2) % nodeIds.size()];
    require(store.Get_FE_by_nodes(a, b, c) == naiveFind(
                                                  elements,
                                                  [&](const FiniteElement& fe) {
                                                    return holds(fe, a) && holds(fe, b) &&
                                                           holds(fe, c);
                                                  },
                                                  feId),
            "Get_FE_by_nodes");
    require(store.Get_FE_by_edge(a, b) ==
                naiveFind(
                    elements, [&](const FiniteElement& fe) { return holds(fe, a) && holds(fe, b); },
                    feId),
            "Get_FE_by_edge");
  }

  for (const int material : sampleValues(
           elements, [](const FiniteElement& fe) { return std::vector<int>{fe.mat_id}; })) {
    require(store.Get_FE_by_material(material) ==
                naiveFind(
                    elements, [&](const FiniteElement& fe) { return fe.mat_id == material; }, feId),
            "Get_FE_by_material");
  }

  for (const int border : sampleValues(bfes, [](const BoundaryFiniteElement& bfe) {
         return std::vector<int>{bfe.border_id};
       })) {
    const auto onBorder = [&](const BoundaryFiniteElement& bfe) { return bfe.border_id == border; };
    require(
        store.Get_BFE_by_border(border) ==
            naiveFind(bfes, onBorder, [](const BoundaryFiniteElement& bfe) { return bfe.bfe_id; }),
        "Get_BFE_by_border");
    std::set<int> nodesOnBorder;
    for (const BoundaryFiniteElement& bfe : bfes) {
      if (onBorder(bfe)) nodesOnBorder.insert(bfe.nodes_id.begin(), bfe.nodes_id.end());
    }
    require(store.Get_nodes_by_border(border) == nodesOnBorder, "Get_nodes_by_border");
  }
}

// The text form of every record and of every kind of record list, and the print members.
void printEveryRecord(MeshLoader& store) {
  std::ostringstream text;
  const std::vector<Node>& nodes = store.Get_Nodes();
  for (const Node& node : nodes) text << node;
  text << nodes << std::set<Node>(nodes.begin(), nodes.end());
  std::map<int, Node> byId;
  for (const Node& node : nodes) byId.emplace(node.id, node);
  text << byId;
  for (const FiniteElement& fe : store.Get_FiniteElements()) {
    std::ostringstream one;
    one << fe;
    require(one.str().rfind("Finite Element: " + std::to_string(fe.fe_id) + "\n", 0) == 0,
            "element text form");
    text << one.str();
  }
  text << store.Get_FiniteElements();
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs()) text << bfe;
  text << store.Get_BFEs();
  if (!nodes.empty()) store.printNode(nodes.front());
  if (!store.Get_FiniteElements().empty()) store.printFE(store.Get_FiniteElements().front());
  if (!store.Get_BFEs().empty()) store.printBFE(store.Get_BFEs().front());
}

void checkEdgeIdentity(const Edge& e) {
  const Edge reversed(e.node2, e.node1);
  require(e == reversed && reversed == e, "Edge == depends on the order of the ends");
  require(e.unique() == reversed.unique(), "Edge::unique depends on the order of the ends");
  require(std::hash<Edge>()(e) == std::hash<Edge>()(reversed), "hash<Edge> depends on the order");
}

void checkLength(MeshLoader& store, int a, int b) {
  double forward = 0;
  double backward = 0;
  const bool inRange = nodeOrNull(store, a) != nullptr && nodeOrNull(store, b) != nullptr;
  const bool measured = tolerating("len", [&] {
    forward = store.len(Edge(a, b));
    backward = store.len(Edge(b, a));
  });
  require(measured == inRange, "len throws exactly for an id that names no node");
  if (!measured) return;
  require(forward == backward || (std::isnan(forward) && std::isnan(backward)),
          "len depends on the order of the ends");
  require(a != b || forward == 0, "len of a loop edge is not 0");
}

// The operations that need no edge list: len of consecutive ids, createplane and length on the
// first nodes, volume.
void runLinearGeometry(MeshLoader& store, const FiniteElement& fe) {
  const std::vector<int>& ids = fe.nodes_id;
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) checkLength(store, ids[i], ids[i + 1]);
  std::vector<Node> points;
  for (std::size_t i = 0; i < ids.size() && points.size() < 3; ++i) {
    if (const Node* node = nodeOrNull(store, ids[i])) points.push_back(*node);
  }
  tolerating("createplane and length", [&] {
    std::vector<double> normal = store.createplane(points);
    require(normal.size() == 3, "createplane gives no three components");
    length(normal);
  });
  tolerating("volume", [&] { store.volume(fe); });
}

// is_small and len over the element's edge list, which `fe` must have.
void runEdgeGeometry(MeshLoader& store, const FiniteElement& fe) {
  for (const Edge& e : fe.edges) tolerating("len", [&] { store.len(e); });
  for (std::size_t i = 0; i < fe.edges.size() && i < kQueriedIds; ++i)
    checkEdgeIdentity(fe.edges[i]);
  tolerating("is_small", [&] { store.is_small(fe); });
}

// Before Insertion the records have no edge list; copies get one, so that is_small also meets
// the node ids that Insertion would refuse.
template <typename Record>
void runGeometryOnCopies(MeshLoader& store, const std::vector<Record>& records) {
  for (const Record& record : records) {
    Record withEdges = record;
    if (withEdges.edges.empty()) withEdges.get_edges();
    require(withEdges.operator==(record), "FiniteElement == is false for a copy");
    runEdgeGeometry(store, withEdges);
  }
}

void checkNeighbours(MeshLoader& store) {
  std::vector<std::set<int>> neighbours;
  const bool found = tolerating("Get_neighbors", [&] { neighbours = store.Get_neighbors(); });
  const auto size = static_cast<long long>(store.Get_Nodes().size());
  require(found != namesIdOutside(store, size, false),
          "Get_neighbors throws exactly for an id outside its table");
  if (!found) return;
  std::vector<std::set<int>> expected(static_cast<std::size_t>(size) + 1);
  for (const FiniteElement& fe : store.Get_FiniteElements()) {
    for (const int a : fe.nodes_id) {
      for (const int b : fe.nodes_id) {
        if (a != b) expected[static_cast<std::size_t>(a)].insert(b);
      }
    }
  }
  require(neighbours == expected, "Get_neighbors");
}

struct RecordSizes {
  std::size_t nodes;
  std::vector<std::pair<std::size_t, std::size_t>> idsAndEdges;

  static RecordSizes of(MeshLoader& store) {
    RecordSizes sizes{store.Get_Nodes().size(), {}};
    for (const FiniteElement& fe : store.Get_FiniteElements())
      sizes.idsAndEdges.emplace_back(fe.nodes_id.size(), fe.edges.size());
    for (const BoundaryFiniteElement& bfe : store.Get_BFEs())
      sizes.idsAndEdges.emplace_back(bfe.nodes_id.size(), bfe.edges.size());
    return sizes;
  }
  bool operator==(const RecordSizes& other) const {
    return nodes == other.nodes && idsAndEdges == other.idsAndEdges;
  }
};

// After the first Insertion of a loaded store: one midpoint node per distinct edge, at the middle
// of its ends, and every record's ids followed by the midpoint ids of its edges in edge order.
void checkMidpoints(MeshLoader& store, const std::vector<Node>& nodesBefore) {
  std::map<std::pair<int, int>, int> midpointOf;
  const auto check = [&](const FiniteElement& fe) {
    const std::size_t own = fe.nodes_id.size() - fe.edges.size();
    require(fe.edges.size() == edgeEntriesOf(own), "Insertion: edge list of a record");
    for (std::size_t j = 0; j < fe.edges.size(); ++j) {
      const Edge& e = fe.edges[j];
      const int id = fe.nodes_id[own + j];
      const auto key = std::minmax(e.node1, e.node2);
      const auto known = midpointOf.emplace(key, id);
      require(known.first->second == id, "Insertion: one edge, two midpoint ids");
      if (!known.second) continue;
      require(id == static_cast<int>(nodesBefore.size() + midpointOf.size() - 1),
              "Insertion: midpoint ids are not numbered in the order edges are first met");
      const Node& first = nodesBefore[static_cast<std::size_t>(e.node1)];
      const Node& second = nodesBefore[static_cast<std::size_t>(e.node2)];
      const Node& middle = store.Get_Nodes()[static_cast<std::size_t>(id)];
      const auto same = [](double x, double y) {
        return x == y || (std::isnan(x) && std::isnan(y));
      };
      require(middle.id == id && !middle.is_summit && same(middle.x, (first.x + second.x) / 2) &&
                  same(middle.y, (first.y + second.y) / 2) &&
                  same(middle.z, (first.z + second.z) / 2),
              "Insertion: midpoint node");
    }
  };
  for (const FiniteElement& fe : store.Get_FiniteElements()) check(fe);
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs()) check(bfe);
  require(store.Get_Nodes().size() == nodesBefore.size() + midpointOf.size(),
          "Insertion: not one midpoint node per distinct edge");
}

// Returns whether Insertion succeeded.
bool insertAndCheck(MeshLoader& store) {
  const RecordSizes before = RecordSizes::of(store);
  const std::vector<Node> nodesBefore = store.Get_Nodes();
  const bool badId = namesIdOutside(store, static_cast<long long>(before.nodes) - 1, true);
  const bool inserted = tolerating("Insertion", [&] { store.Insertion(); });
  require(inserted != badId, "Insertion throws exactly for an id that names no node");
  if (!inserted) {
    require(RecordSizes::of(store) == before, "a refused Insertion changed the store");
    return false;
  }
  checkMidpoints(store, nodesBefore);
  return true;
}

std::string describeError(const std::string& error) {
  return error.empty() ? "no error" : "\"" + error + "\"";
}

// The compact reader on the same input, against the store just loaded (or refused). Runs before
// the store's own exercise, which changes it.
void compareCompact(MeshLoader& store, const std::string& storeError, CompactReader readCompact,
                    const std::string& path) {
  meshprobe::Mesh mesh;
  std::string error;
  try {
    error = comparison::errorOf([&] { mesh = readCompact(path); });
  } catch (const std::exception& unexpected) {
    finding(std::string("the compact reader threw an undocumented exception: ") +
            unexpected.what());
  }
  require(error == storeError, "the compact reader gives " + describeError(error) +
                                   ", the store's " + describeError(storeError));
  if (!error.empty()) return;
  const auto agree = [](const std::string& difference, const char* what) {
    require(difference.empty(), std::string(what) + ": " + difference);
  };
  agree(comparison::tableDifference(mesh, store), "compact tables");
  // The store keeps no width for a table without records but the boundary's, in dim.
  const meshprobe::Mesh converted = meshprobe::toMesh(store);
  agree(comparison::meshDifference(converted, mesh, false), "toMesh");
  require(converted.boundary.width() == mesh.boundary.width(), "toMesh: boundary width");
  const std::unique_ptr<MeshLoader> convertedStore = meshprobe::toStore(mesh);
  agree(comparison::tableDifference(mesh, *convertedStore), "toStore");
  if (edgeEntriesOfAllRecords(store) > kEdgeBudget) return;
  agree(comparison::operationDifference(mesh, store, kQueriedIds), "compact operations");
  // Insertion on the converted store, whose tables are the loaded store's: the loaded one is
  // refined by the exercise below.
  agree(comparison::refinementDifference(mesh, *convertedStore), "refine");
}

}  // namespace

void loadAndExercise(MeshLoader& loader, CompactReader readCompact, const std::uint8_t* data,
                     std::size_t size) {
  const SilencedOutput silenced;
  const MemoryFile file(data, size);
  std::string loadError;
  const bool loaded =
      tolerating("LoadMesh",
                 [&] { loadError = comparison::errorOf([&] { loader.LoadMesh(file.path()); }); }) &&
      loadError.empty();
  compareCompact(loader, loadError, readCompact, file.path());
  exercise(loader, loaded);
}

void exercise(MeshLoader& loader, bool loaded) {
  checkLoadedTables(loader, loaded);
  runQueries(loader);
  printEveryRecord(loader);
  for (const FiniteElement& fe : loader.Get_FiniteElements()) runLinearGeometry(loader, fe);
  for (const BoundaryFiniteElement& bfe : loader.Get_BFEs()) runLinearGeometry(loader, bfe);
  if (edgeEntriesOfAllRecords(loader) > kEdgeBudget) return;

  runGeometryOnCopies(loader, loader.Get_FiniteElements());
  runGeometryOnCopies(loader, loader.Get_BFEs());
  checkNeighbours(loader);
  if (!insertAndCheck(loader)) return;
  for (const FiniteElement& fe : loader.Get_FiniteElements()) runEdgeGeometry(loader, fe);
  for (const BoundaryFiniteElement& bfe : loader.Get_BFEs()) runEdgeGeometry(loader, bfe);
  printEveryRecord(loader);

  // A second Insertion pairs the midpoint ids too; every id now names a node.
  if (edgeEntriesOfAllRecords(loader) > kEdgeBudget) return;
  const std::size_t nodesBefore = loader.Get_Nodes().size();
  require(tolerating("second Insertion", [&] { loader.Insertion(); }),
          "a second Insertion refused ids that the first one made");
  require(loader.Get_Nodes().size() >= nodesBefore, "a second Insertion removed nodes");
}

void silencingOutput(const std::function<void()>& run) {
  const SilencedOutput silenced;
  run();
}

void withMemoryFile(const std::uint8_t* data, std::size_t size,
                    const std::function<void(const std::string&)>& use) {
  const SilencedOutput silenced;
  const MemoryFile file(data, size);
  use(file.path());
}

bool requireRoundTrip(const meshprobe::Mesh& mesh, const std::string& format,
                      const std::function<void()>& write,
                      const std::function<meshprobe::Mesh()>& readBack) {
  if (!tolerating(("write " + format).c_str(), write)) return false;
  meshprobe::Mesh again;
  require(tolerating(("read of written " + format).c_str(), [&] { again = readBack(); }),
          "the " + format + " reader refused what its writer wrote");
  require(sameTables(mesh, again), "the round trip through " + format + " changed the tables");
  return true;
}

bool requireStreamRoundTrip(const meshprobe::Mesh& mesh, const std::string& format,
                            const std::function<void(std::ostream&)>& write,
                            const std::function<meshprobe::Mesh(const std::string&)>& read) {
  std::string text;
  const auto writeText = [&] {
    std::ostringstream out;
    write(out);
    text = out.str();
  };
  const auto readText = [&] {
    meshprobe::Mesh again;
    withMemoryFile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                   [&](const std::string& path) { again = read(path); });
    return again;
  };
  return requireRoundTrip(mesh, format, writeText, readText);
}

}  // namespace meshfuzz
