/*
 * Gives mesh edges, nodes and elements their comparison rules and their readable text form. Edge
 * equality and the edge hash both ignore direction, so they must change together. Single records
 * write their own text, and the container overloads chain those texts in iteration order, so an
 * empty container prints nothing.
 */
#include "meshprobe/Structures.h"

#include <algorithm>
#include <cstdint>

#include "mesh/IdPairs.h"

// Sorting the ends first gives 3-7 and 7-3 the same value. The arithmetic is unsigned because the
// product may wrap, which would be undefined for int. Different edges can share a value, so
// equality must still decide.
int Edge::unique() const {
  const auto low = static_cast<std::uint32_t>(std::min(node1, node2));
  const auto high = static_cast<std::uint32_t>(std::max(node1, node2));
  // Multiplying one end by a large odd constant spreads neighbouring pairs over the whole range,
  // which the identity hash of int passes on to the buckets unchanged.
  return static_cast<int>(low * 2654435761u + high);
}

bool operator==(const Edge& x, const Edge& y) {
  return (x.node1 == y.node1 && x.node2 == y.node2) || (x.node1 == y.node2 && x.node2 == y.node1);
}

void FiniteElement::get_edges() {
  const std::size_t count = meshprobe::pairsOf(nodes_id.size());
  if (count == 0) return;
  // Pairs are appended after any edges already held, so the reservation covers both.
  edges.reserve(edges.size() + count);
  meshprobe::forEachIdPair(nodes_id, [this](int a, int b) { edges.emplace_back(a, b); });
}

bool operator<(const Node& left, const Node& right) {
  // Only the id counts: a std::set<Node> keeps the first of two nodes with equal ids, whatever
  // their coordinates.
  return left.id < right.id;
}

namespace {

std::ostream& writeIds(std::ostream& out, const std::vector<int>& ids) {
  out << "Finite Element's nodes ids: ";
  for (const int id : ids) out << id << " ";
  return out << std::endl << std::endl;
}

template <typename Records>
std::ostream& writeEach(std::ostream& out, const Records& records) {
  for (const auto& record : records) out << record;
  return out;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Node& node) {
  out << "Node: " << node.id << std::endl;
  out << "X: " << node.x << " Y: " << node.y << " Z: " << node.z << std::endl;
  out << (node.is_summit ? "Node is a summit" : "Node is not a summit");
  return out << "\n\n";
}

std::ostream& operator<<(std::ostream& out, const std::vector<Node>& nodes) {
  return writeEach(out, nodes);
}

std::ostream& operator<<(std::ostream& out, const std::set<Node>& nodes) {
  return writeEach(out, nodes);
}

std::ostream& operator<<(std::ostream& out, const std::map<int, Node>& nodes) {
  // Follows key order and leaves the key itself unprinted.
  for (const auto& entry : nodes) out << entry.second;
  return out;
}

std::ostream& operator<<(std::ostream& out, const FiniteElement& fe) {
  out << "Finite Element: " << fe.fe_id << std::endl;
  out << "Id of material it made by: " << fe.mat_id << std::endl;
  return writeIds(out, fe.nodes_id);
}

std::ostream& operator<<(std::ostream& out, const std::vector<FiniteElement>& fes) {
  return writeEach(out, fes);
}

std::ostream& operator<<(std::ostream& out, const BoundaryFiniteElement& bfe) {
  out << "Boundary Finite Element: " << bfe.bfe_id << std::endl;
  out << "It's boundary id: " << bfe.border_id << std::endl;
  return writeIds(out, bfe.nodes_id);
}

std::ostream& operator<<(std::ostream& out, const std::vector<BoundaryFiniteElement>& bfes) {
  return writeEach(out, bfes);
}
