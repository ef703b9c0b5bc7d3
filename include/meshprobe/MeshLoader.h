#pragma once

#include <set>
#include <string>
#include <vector>

#include "meshprobe/Structures.h"

class MeshLoader {
 public:
  virtual void LoadMesh(const std::string& fileName) = 0;
  virtual ~MeshLoader() = default;

  std::vector<Node>& Get_Nodes() { return nodes; }
  std::vector<FiniteElement>& Get_FiniteElements() { return finiteelements; }
  std::vector<BoundaryFiniteElement>& Get_BFEs() { return bfes; }
  // The node ids per record that the last section read announced (the boundary section's).
  int Get_dim() const { return dim; }

  std::vector<int> Get_FE_by_nodes(int id1, int id2, int id3);
  std::vector<int> Get_FE_by_edge(int id1, int id2);
  std::set<int> Get_nodes_by_border(int id);
  std::vector<int> Get_FE_by_material(int id);
  std::vector<int> Get_BFE_by_border(int id);

  // Gives every distinct edge of all elements and boundary elements one midpoint node and
  // appends the midpoint ids to each element's node ids. Throws std::out_of_range, changing
  // nothing, when an element names a node id that is not an index of the node table.
  void Insertion();

  // Entry k holds the ids that share an element with node k; one entry more than the node table.
  // Throws std::out_of_range when an element names an id outside 0 .. node-table size.
  std::vector<std::set<int>> Get_neighbors();

  void printNode(const Node& node);
  void printFE(const FiniteElement& fe);
  void printBFE(const BoundaryFiniteElement& bfe);

  std::set<int> getBoundaryNodesId();

  double len(const Edge& e);
  bool is_small(const FiniteElement& x);
  double volume(const FiniteElement& x);
  std::vector<double> createplane(std::vector<Node>& points);

 protected:
  std::vector<Node> nodes;
  std::vector<FiniteElement> finiteelements;
  std::vector<BoundaryFiniteElement> bfes;
  int dim = 0;

 private:
  const Node& nodeAt(int id) const;
};

// Euclidean length of the first three components.
double length(std::vector<double>& x);
