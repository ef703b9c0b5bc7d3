// meshdump: MeshLoader's view of a mesh file, as JSON, for the Python module's tests to
// compare against: the tables, the queries (with the arguments it chose), Get_neighbors,
// volume and is_small of every element, and the tables after Insertion.
//
//   meshdump MESHFILE

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "meshprobe/MeshLoader.h"
#include "meshprobe/ReadMesh.h"

using nlohmann::json;

namespace {

// Starts from json::array() so that a mesh without nodes gives [] and not null. The node table is
// read afresh on each call, which lets dump use this both before and after Insertion.
json pointsOf(MeshLoader& store) {
  json points = json::array();
  for (const Node& node : store.Get_Nodes()) points.push_back({node.x, node.y, node.z});
  return points;
}

// Works for any record type with a nodes_id member, here both FiniteElement and
// BoundaryFiniteElement; row k holds the ids of record k.
template <typename Record>
json idsOf(const std::vector<Record>& records) {
  json rows = json::array();
  for (const Record& record : records) rows.push_back(record.nodes_id);
  return rows;
}

// Keeps the arguments beside the answer, so a test can repeat the same call without knowing how
// they were chosen. The braces become a JSON object because every inner pair starts with a string.
json query(const std::string& method, const std::vector<int>& arguments, const json& ids) {
  return {{"method", method}, {"args", arguments}, {"ids", ids}};
}

// Every material and border present and one that is not; for node queries the corners of a few
// elements, in file order and reversed, a repeated id, and ids that no element shares.
json queriesOf(MeshLoader& store) {
  json queries = json::array();
  std::set<int> materials;
  for (const FiniteElement& element : store.Get_FiniteElements()) materials.insert(element.mat_id);
  std::set<int> borders;
  for (const BoundaryFiniteElement& face : store.Get_BFEs()) borders.insert(face.border_id);
  // The sets are sorted, so *rbegin() is the largest id and one more is surely absent: materials
  // {1, 4} gain 5, and an empty set gains 1.
  materials.insert(materials.empty() ? 1 : *materials.rbegin() + 1);
  borders.insert(borders.empty() ? 1 : *borders.rbegin() + 1);
  for (const int material : materials)
    queries.push_back(
        query("elements_by_material", {material}, store.Get_FE_by_material(material)));
  for (const int border : borders) {
    queries.push_back(query("boundary_by_border", {border}, store.Get_BFE_by_border(border)));
    queries.push_back(query("nodes_by_border", {border}, store.Get_nodes_by_border(border)));
  }
  const auto& elements = store.Get_FiniteElements();
  // Samples the elements evenly: 40 elements give step 5 and 8 samples, 15 give step 1 and all 15.
  // The lower bound of 1 matters below 8 elements, where the division gives 0 and the loop would
  // never advance.
  const std::size_t step = std::max<std::size_t>(1, elements.size() / 8);
  for (std::size_t k = 0; k < elements.size(); k += step) {
    const std::vector<int>& ids = elements[k].nodes_id;
    // The queries below read ids[3], so shorter elements are passed over.
    if (ids.size() < 4) continue;
    queries.push_back(query("elements_by_nodes", {ids[0], ids[1], ids[2]},
                            store.Get_FE_by_nodes(ids[0], ids[1], ids[2])));
    queries.push_back(query("elements_by_nodes", {ids[3], ids[2], ids[1]},
                            store.Get_FE_by_nodes(ids[3], ids[2], ids[1])));
    queries.push_back(query("elements_by_nodes", {ids[0], ids[0], ids[3]},
                            store.Get_FE_by_nodes(ids[0], ids[0], ids[3])));
    queries.push_back(
        query("elements_by_edge", {ids[1], ids[3]}, store.Get_FE_by_edge(ids[1], ids[3])));
    queries.push_back(
        query("elements_by_edge", {ids[2], ids[2]}, store.Get_FE_by_edge(ids[2], ids[2])));
  }
  // The cast comes before the subtraction, so an empty node table gives -1 and not a wrapped
  // unsigned value.
  const int lastNode = static_cast<int>(store.Get_Nodes().size()) - 1;
  queries.push_back(
      query("elements_by_nodes", {0, 1, lastNode}, store.Get_FE_by_nodes(0, 1, lastNode)));
  queries.push_back(query("elements_by_edge", {0, lastNode}, store.Get_FE_by_edge(0, lastNode)));
  return queries;
}

json geometryOf(MeshLoader& store) {
  json volumes = json::array();
  json flat = json::array();
  for (const FiniteElement& element : store.Get_FiniteElements()) {
    volumes.push_back(store.volume(element));
    // get_edges is called on a copy for its effect on that copy, before is_small receives it; the
    // element in the store stays as it was loaded.
    FiniteElement withEdges = element;
    withEdges.get_edges();
    flat.push_back(store.is_small(withEdges));
  }
  return {{"volumes", volumes}, {"flat", flat}};
}

json dump(MeshLoader& store) {
  json result;
  result["points"] = pointsOf(store);
  json summits = json::array();
  for (const Node& node : store.Get_Nodes()) summits.push_back(node.is_summit);
  result["summits"] = summits;
  result["elements"] = idsOf(store.Get_FiniteElements());
  // One entry per element, repeats included, in step with the rows of "elements"; queriesOf
  // instead reduces the materials to distinct ones.
  json materials = json::array();
  for (const FiniteElement& element : store.Get_FiniteElements())
    materials.push_back(element.mat_id);
  result["materials"] = materials;
  result["boundary"] = idsOf(store.Get_BFEs());
  json borders = json::array();
  for (const BoundaryFiniteElement& face : store.Get_BFEs()) borders.push_back(face.border_id);
  result["borders"] = borders;
  result["queries"] = queriesOf(store);
  result["neighbours"] = store.Get_neighbors();
  // Merges "volumes" and "flat" into the top level of the result, beside the tables.
  result.update(geometryOf(store));
  // Insertion changes the store itself, so everything that describes the mesh as loaded has to be
  // collected above this call.
  store.Insertion();
  result["refined"] = {{"points", pointsOf(store)},
                       {"elements", idsOf(store.Get_FiniteElements())},
                       {"boundary", idsOf(store.Get_BFEs())}};
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage ends with 2, a failed load or dump with 1, so a caller can tell them apart.
  if (argc != 2) {
    std::cerr << "usage: meshdump MESHFILE\n";
    return 2;
  }
  try {
    const std::unique_ptr<MeshLoader> store = meshprobe::readMesh(argv[1]);
    // The whole document is built before any of it is printed, so an exception inside dump leaves
    // standard output empty.
    std::cout << dump(*store) << '\n';
  } catch (const std::exception& error) {
    std::cerr << "meshdump: " << argv[1] << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
