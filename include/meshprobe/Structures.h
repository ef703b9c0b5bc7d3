#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

struct Node {
  int id;
  double x;
  double y;
  double z;
  bool is_summit;
};

struct Edge {
  int node1;
  int node2;
  int baby;

  Edge(int first, int second) : node1(first), node2(second), baby(0) {}

  // A key of the unordered pair {node1, node2}: both orders give the same value.
  int unique() const;
};

bool operator==(const Edge& x, const Edge& y);

namespace std {
template <>
struct hash<Edge> {
  size_t operator()(const Edge& obj) const { return hash<int>()(obj.unique()); }
};
}  // namespace std

struct FiniteElement {
  int fe_id;
  int mat_id;
  std::vector<int> nodes_id;
  std::vector<Edge> edges;

  bool operator==(const FiniteElement& other) const { return fe_id == other.fe_id; }

  // Appends the edge of every pair of positions i < j of nodes_id, ordered by i, then j.
  void get_edges();
};

struct BoundaryFiniteElement : FiniteElement {
  int bfe_id;
  int border_id;
};

// Orders nodes by id, so that a set of nodes prints in id order.
bool operator<(const Node& left, const Node& right);

std::ostream& operator<<(std::ostream& out, const Node& node);
std::ostream& operator<<(std::ostream& out, const std::vector<Node>& nodes);
std::ostream& operator<<(std::ostream& out, const std::set<Node>& nodes);
std::ostream& operator<<(std::ostream& out, const std::map<int, Node>& nodes);
std::ostream& operator<<(std::ostream& out, const FiniteElement& fe);
std::ostream& operator<<(std::ostream& out, const std::vector<FiniteElement>& fes);
std::ostream& operator<<(std::ostream& out, const BoundaryFiniteElement& bfe);
std::ostream& operator<<(std::ostream& out, const std::vector<BoundaryFiniteElement>& bfes);
