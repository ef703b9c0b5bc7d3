/*
 * Compares a meshprobe::Mesh, and the free functions that work on it, with a MeshLoader store
 * holding the same mesh, and reports the first disagreement as text; an empty string means
 * agreement. The table comparison looks at nodes, elements and boundary records, while the
 * operation comparison asks both sides the same queries and then compares adjacency and geometry.
 * Calls that may refuse go through errorOf(), which turns an exception into text, so that refusals
 * are compared like results. The refinement comparison refines a copy of the mesh but the caller's
 * store itself, so comparisons against the unrefined mesh have to come before it.
 */
#include "StoreComparison.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <vector>

#include "meshprobe/Exceptions.h"
#include "meshprobe/MeshLoader.h"
#include "meshprobe/MeshOperations.h"

namespace comparison {
namespace {

// Stricter than == on zeros, since 0.0 and -0.0 differ here, and laxer on NaN, since a NaN equals
// another with the same bits.
bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string recordsDifference(const meshprobe::IdTable& table,
                              const std::vector<std::int32_t>& tags,
                              const std::vector<std::vector<int>>& ids,
                              const std::vector<int>& storeTags, const char* name) {
  // Equal sizes are settled first because the loop below indexes the table and both tag lists by
  // the positions of `ids`.
  if (table.size() != ids.size() || tags.size() != storeTags.size())
    return std::string(name) + ": " + std::to_string(table.size()) + " records, store " +
           std::to_string(ids.size());
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const meshprobe::Span<std::int32_t> record = table[k];
    // The form with both ends also fails on records of different length. The order of the nodes
    // counts: 1 2 3 4 does not match 2 1 3 4.
    if (!std::equal(record.begin(), record.end(), ids[k].begin(), ids[k].end()))
      return std::string(name) + " " + std::to_string(k) + ": other node ids";
    if (tags[k] != storeTags[k])
      return std::string(name) + " " + std::to_string(k) + ": tag " + std::to_string(tags[k]) +
             ", store " + std::to_string(storeTags[k]);
  }
  return "";
}

template <typename Record>
std::vector<std::vector<int>> idsOf(const std::vector<Record>& records) {
  std::vector<std::vector<int>> ids;
  for (const Record& record : records) ids.push_back(record.nodes_id);
  return ids;
}

std::vector<int> materialsOf(MeshLoader& store) {
  std::vector<int> tags;
  for (const FiniteElement& fe : store.Get_FiniteElements()) tags.push_back(fe.mat_id);
  return tags;
}

std::vector<int> bordersOf(MeshLoader& store) {
  std::vector<int> tags;
  for (const BoundaryFiniteElement& bfe : store.Get_BFEs()) tags.push_back(bfe.border_id);
  return tags;
}

// The ids that the first `count` records name, and ids that none names.
template <typename Record>
std::vector<int> sampledIds(const std::vector<Record>& records, std::size_t count,
                            std::size_t nodes) {
  // The first index past the node rows and the one after it, with -1 and 0, make the queries cover
  // ids at and beyond the ends of the range. The set drops duplicates, as when a record names one
  // of them too.
  std::set<int> ids{-1, 0, static_cast<int>(nodes), static_cast<int>(nodes) + 1};
  for (std::size_t k = 0; k < records.size() && k < count; ++k)
    ids.insert(records[k].nodes_id.begin(), records[k].nodes_id.end());
  return {ids.begin(), ids.end()};
}

std::set<int> tagsOf(const std::vector<std::int32_t>& tags) {
  std::set<int> distinct(tags.begin(), tags.end());
  // These are asked for whether or not a record carries them, so lookups that find nothing are
  // compared too, even for an empty table.
  distinct.insert({-1, 0, 1});
  return distinct;
}

// The queries run outside errorOf(), so an exception from either side leaves this function instead
// of becoming a difference.
std::string queryDifference(const meshprobe::Mesh& mesh, MeshLoader& store,
                            std::size_t queriedRecords) {
  const std::size_t nodes = store.Get_Nodes().size();
  const std::vector<int> ids = sampledIds(store.Get_FiniteElements(), queriedRecords, nodes);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const int a = ids[i];
    // Neighbours in the sorted list form the triple, wrapping at the end: for ids -1 0 1 2 3 4 6 7
    // the third round asks for 1, 2, 3 and the last for 7, -1, 0. The list has at least three
    // distinct ids, so a, b and c always differ.
    const int b = ids[(i + 1) % ids.size()];
    const int c = ids[(i + 2) % ids.size()];
    if (meshprobe::elementsByNodes(mesh, a, b, c) != store.Get_FE_by_nodes(a, b, c))
      return "elementsByNodes(" + std::to_string(a) + ", " + std::to_string(b) + ", " +
             std::to_string(c) + ")";
    if (meshprobe::elementsByEdge(mesh, a, b) != store.Get_FE_by_edge(a, b))
      return "elementsByEdge(" + std::to_string(a) + ", " + std::to_string(b) + ")";
    // The wrapped triple never repeats an id, so the edge from a node to itself needs a query of
    // its own.
    if (meshprobe::elementsByEdge(mesh, a, a) != store.Get_FE_by_edge(a, a))
      return "elementsByEdge(" + std::to_string(a) + ", " + std::to_string(a) + ")";
  }
  for (const int material : tagsOf(mesh.materials)) {
    if (meshprobe::elementsByMaterial(mesh, material) != store.Get_FE_by_material(material))
      return "elementsByMaterial(" + std::to_string(material) + ")";
  }
  for (const int border : tagsOf(mesh.borders)) {
    if (meshprobe::boundaryByBorder(mesh, border) != store.Get_BFE_by_border(border))
      return "boundaryByBorder(" + std::to_string(border) + ")";
    const std::set<int> expected = store.Get_nodes_by_border(border);
    const std::vector<std::int32_t> found = meshprobe::nodesByBorder(mesh, border);
    // A std::set iterates in ascending order without duplicates, so the vector must be sorted and
    // free of repeats to match.
    if (!std::equal(found.begin(), found.end(), expected.begin(), expected.end()))
      return "nodesByBorder(" + std::to_string(border) + ")";
  }
  return "";
}

std::string adjacencyDifference(const meshprobe::Mesh& mesh, MeshLoader& store) {
  meshprobe::Adjacency adjacency;
  std::vector<std::set<int>> expected;
  const std::string error = errorOf([&] { adjacency = meshprobe::neighbours(mesh); });
  const std::string storeError = errorOf([&] { expected = store.Get_neighbors(); });
  // Only the kind of error before the colon has to agree: "out_of_range: x" matches "out_of_range:
  // y", but not "length_error: x". Without a colon, as in the empty string, substr() takes the
  // whole text.
  if (error.empty() != storeError.empty() ||
      error.substr(0, error.find(':')) != storeError.substr(0, storeError.find(':')))
    return "neighbours: \"" + error + "\", store \"" + storeError + "\"";
  // Both sides refused in the same way, so there are no neighbour sets to compare.
  if (!error.empty()) return "";
  // One offset more than there are sets, so that each set has a start and an end: offsets 0 2 3
  // give node 0 the first two ids and node 1 the third. The size test comes first, so front() is
  // never asked of an empty list.
  if (adjacency.offsets.size() != expected.size() + 1 || adjacency.offsets.front() != 0)
    return "neighbours: " + std::to_string(adjacency.offsets.size()) + " offsets for " +
           std::to_string(expected.size()) + " sets";
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto begin = adjacency.ids.begin() + adjacency.offsets[k];
    const auto end = adjacency.ids.begin() + adjacency.offsets[k + 1];
    if (!std::equal(begin, end, expected[k].begin(), expected[k].end()))
      return "neighbours of node " + std::to_string(k);
  }
  // Ids after the last offset belong to no node, so the loop above would not notice them.
  if (static_cast<std::size_t>(adjacency.offsets.back()) != adjacency.ids.size())
    return "neighbours: ids behind the last offset";
  return "";
}

std::string geometryDifference(const meshprobe::Mesh& mesh, MeshLoader& store) {
  const std::vector<FiniteElement>& elements = store.Get_FiniteElements();
  // Stops at the shorter of the two tables; a difference in their lengths is left to
  // tableDifference().
  for (std::size_t k = 0; k < elements.size() && k < mesh.elements.size(); ++k) {
    // Both start at 0, so that when both calls throw the values still match and the errors decide.
    double volume = 0;
    double storeVolume = 0;
    const std::string error = errorOf([&] { volume = meshprobe::volume(mesh, k); });
    const std::string storeError = errorOf([&] { storeVolume = store.volume(elements[k]); });
    // Here the whole message must agree, not just the kind of error as for the neighbours.
    if (error != storeError || !sameBits(volume, storeVolume))
      return "volume of element " + std::to_string(k) + ": \"" + error + "\", store \"" +
             storeError + "\"";
    // get_edges() is called on a copy, which keeps the store's own record out of it.
    FiniteElement withEdges = elements[k];
    withEdges.get_edges();
    bool flat = false;
    bool storeFlat = false;
    const std::string flatError = errorOf([&] { flat = meshprobe::isFlat(mesh, k); });
    const std::string storeFlatError = errorOf([&] { storeFlat = store.is_small(withEdges); });
    if (flatError != storeFlatError || flat != storeFlat)
      return "isFlat of element " + std::to_string(k) + ": \"" + flatError + "\", store \"" +
             storeFlatError + "\"";
  }
  // The whole-table forms agree with the one-element forms, or refuse where one of them does;
  // flatElements() gives 0 for an element that names one node twice, which isFlat() refuses.
  std::vector<double> all;
  // When the whole-table call refuses, there is nothing to hold against the one-element form and
  // the loop is skipped.
  if (errorOf([&] { all = meshprobe::volumes(mesh); }).empty()) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      if (!sameBits(all[k], meshprobe::volume(mesh, k))) return "volumes() at " + std::to_string(k);
    }
  }
  std::vector<std::uint8_t> flats;
  if (errorOf([&] { flats = meshprobe::flatElements(mesh); }).empty()) {
    for (std::size_t k = 0; k < flats.size(); ++k) {
      // The repeat test has to stand first: it keeps isFlat() from being called on an element it
      // would throw for, and gives the expected 0.
      const bool flat = !meshprobe::repeatsANode(mesh.elements[k]) && meshprobe::isFlat(mesh, k);
      if ((flats[k] != 0) != flat) return "flatElements() at " + std::to_string(k);
    }
  }
  return "";
}

}  // namespace

// Gives the kind of exception, a colon and its message, or an empty string if the operation
// returns. The callers rely on that colon to cut out the kind. Exceptions of other types pass
// through to the caller.
std::string errorOf(const std::function<void()>& operation) {
  try {
    operation();
    return "";
  } catch (const FileNotFoundException& error) {
    return std::string("FileNotFoundException: ") + error.what();
  } catch (const MeshFormatError& error) {
    return std::string("MeshFormatError: ") + error.what();
  } catch (const std::length_error& error) {
    return std::string("length_error: ") + error.what();
  } catch (const std::out_of_range& error) {
    return std::string("out_of_range: ") + error.what();
  } catch (const std::invalid_argument& error) {
    return std::string("invalid_argument: ") + error.what();
  }
}

// Names the first part that differs, or gives an empty string. With `emptyWidths`, two empty
// tables must also agree in width; without it, empty tables of widths 4 and 10 count as the same.
std::string meshDifference(const meshprobe::Mesh& a, const meshprobe::Mesh& b, bool emptyWidths) {
  const auto sameTable = [emptyWidths](const meshprobe::IdTable& x, const meshprobe::IdTable& y) {
    const bool widths = x.width() == y.width() || (!emptyWidths && x.empty() && y.empty());
    return widths && x.size() == y.size() && x.ids() == y.ids() && x.offsets() == y.offsets();
  };
  const auto sameDoubles = [](const std::vector<double>& x, const std::vector<double>& y) {
    // The sizes are compared first because this form of std::equal reads as many values from `y`
    // as `x` holds.
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), sameBits);
  };
  if (!sameDoubles(a.coordinates, b.coordinates)) return "coordinates";
  if (a.summits != b.summits) return "summits";
  if (!sameTable(a.elements, b.elements)) return "element table";
  if (a.materials != b.materials) return "materials";
  if (!sameTable(a.boundary, b.boundary)) return "boundary table";
  if (a.borders != b.borders) return "borders";
  return "";
}

std::string tableDifference(const meshprobe::Mesh& mesh, MeshLoader& store) {
  const std::vector<Node>& nodes = store.Get_Nodes();
  // Three coordinates per node are required before the loop reads p[0] to p[2] of every row.
  if (mesh.nodeCount() != nodes.size() || mesh.coordinates.size() != 3 * nodes.size())
    return "nodes: " + std::to_string(mesh.nodeCount()) + " rows, store " +
           std::to_string(nodes.size());
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const double* p = mesh.point(k);
    if (!sameBits(p[0], nodes[k].x) || !sameBits(p[1], nodes[k].y) || !sameBits(p[2], nodes[k].z))
      return "node " + std::to_string(k) + ": other coordinates";
    // The mesh keeps the flag as a number and the store as a bool, so any nonzero value counts as
    // set.
    if ((mesh.summits[k] != 0) != nodes[k].is_summit)
      return "node " + std::to_string(k) + ": other summit flag";
  }
  const std::string elements =
      recordsDifference(mesh.elements, mesh.materials, idsOf(store.Get_FiniteElements()),
                        materialsOf(store), "element");
  if (!elements.empty()) return elements;
  return recordsDifference(mesh.boundary, mesh.borders, idsOf(store.Get_BFEs()), bordersOf(store),
                           "boundary element");
}

// Runs the queries, the adjacency and the geometry in that order and stops at the first
// difference. `queriedRecords` limits only how many element records supply node ids for the
// queries; the other two steps take no such limit.
std::string operationDifference(const meshprobe::Mesh& mesh, MeshLoader& store,
                                std::size_t queriedRecords) {
  std::string difference = queryDifference(mesh, store, queriedRecords);
  if (difference.empty()) difference = adjacencyDifference(mesh, store);
  if (difference.empty()) difference = geometryDifference(mesh, store);
  return difference;
}

std::string refinementDifference(const meshprobe::Mesh& mesh, MeshLoader& store) {
  // Refining a copy leaves the caller's mesh as it was, while Insertion() below works on the
  // caller's store.
  meshprobe::Mesh refined = mesh;
  const std::string error = errorOf([&] { meshprobe::refine(refined); });
  const std::string storeError = errorOf([&] { store.Insertion(); });
  if (error.empty() != storeError.empty() ||
      error.substr(0, error.find(':')) != storeError.substr(0, storeError.find(':')))
    return "refine: \"" + error + "\", Insertion \"" + storeError + "\"";
  if (!error.empty()) {
    // Both refused with the same kind of error, so the tables they were left with must still
    // agree.
    const std::string unchanged = tableDifference(refined, store);
    return unchanged.empty() ? "" : "a refused refinement changed the tables: " + unchanged;
  }
  const std::string tables = tableDifference(refined, store);
  return tables.empty() ? "" : "after refinement: " + tables;
}

// Puts the store's rows into one string, so that two states can be compared with ==. Coordinates
// go in as raw bytes, which keeps every bit but makes the string unfit for printing.
std::string storeRows(MeshLoader& store) {
  std::string rows;
  for (const Node& node : store.Get_Nodes()) {
    rows.append(reinterpret_cast<const char*>(&node.x), sizeof node.x);
    rows.append(reinterpret_cast<const char*>(&node.y), sizeof node.y);
    rows.append(reinterpret_cast<const char*>(&node.z), sizeof node.z);
    // The id and flag follow the coordinate bytes: a summit with id 7 adds "7s;", another node
    // "7;".
    rows += std::to_string(node.id) + (node.is_summit ? "s" : "") + ";";
  }
  for (const FiniteElement& element : store.Get_FiniteElements()) {
    // Element 3 of material 2 on nodes 1 to 4 becomes "3:2 1 2 3 4;". The separators keep ids such
    // as 1 2 and 12 apart.
    rows += std::to_string(element.fe_id) + ":" + std::to_string(element.mat_id);
    for (const int id : element.nodes_id) rows += " " + std::to_string(id);
    rows += ";";
  }
  for (const BoundaryFiniteElement& face : store.Get_BFEs()) {
    rows += std::to_string(face.bfe_id) + ":" + std::to_string(face.border_id);
    for (const int id : face.nodes_id) rows += " " + std::to_string(id);
    rows += ";";
  }
  return rows;
}

}  // namespace comparison
