#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/MeshIO.h"

namespace meshprobe {

// The face-connected dual graph of a mesh's elements: vertex e is element e, and two elements are
// joined when they share a face, a triangle or a quadrangle of their corners (see CellKinds.h:
// tetrahedra, hexahedra, prisms and pyramids, linear and quadratic, mixed as they come). CSR, as
// METIS takes it: the neighbours of element e are neighbours[offsets[e]] to
// neighbours[offsets[e + 1] - 1], ascending.
struct DualGraph {
  std::vector<std::int32_t> offsets{0};
  std::vector<std::int32_t> neighbours;
  // For each boundary element, the element whose face it is (the first of them where two
  // elements have it); -1 for one that lies on no element's face.
  std::vector<std::int32_t> boundaryOwners;

  std::size_t vertices() const { return offsets.size() - 1; }
  // Faces shared by two elements: every one is listed from both sides.
  std::size_t edges() const { return neighbours.size() / 2; }
};

// Builds the dual graph from the corners of every element (a quadratic element has the faces of
// its corners). Throws std::invalid_argument for an element of no 3-D kind (a number of ids that
// no kind has) or with a corner id that is no node of the mesh.
DualGraph dualGraph(const Mesh& mesh);

// The part of every vertex of `graph` in `parts` parts, from METIS's multilevel k-way
// partitioning (METIS_PartGraphKway) with its default load tolerance (3%) and a fixed seed, so
// that the same graph and part count give the same parts. Throws std::invalid_argument for fewer
// than one part or more parts than vertices.
std::vector<std::int32_t> partitionGraph(const DualGraph& graph, std::int32_t parts);

// A partition of a mesh's elements, and how good it is.
struct Partition {
  std::int32_t parts = 0;
  std::vector<std::int32_t> elementParts;  // the part of every element, 0 to parts - 1
  // The part of every boundary element: that of the element whose face it is, or (one on no
  // element's face) of an element that holds its first node, or part 0.
  std::vector<std::int32_t> boundaryParts;
  std::vector<std::int64_t> partSizes;  // elements of each part
  std::int64_t edgeCut = 0;             // faces shared by elements of two different parts

  std::int64_t largestPart() const;
  std::int64_t smallestPart() const;
  // The largest part over the mean part, METIS's measure: 1 is perfect balance.
  double imbalance() const;
};

// Partitions the elements of `mesh` into `parts` parts along its dual graph (see partitionGraph).
Partition partition(const Mesh& mesh, std::int32_t parts);
// The same, on the dual graph of `mesh` that the caller has built already.
Partition partition(const Mesh& mesh, const DualGraph& graph, std::int32_t parts);

// The edge cut, part sizes and boundary parts of the given element parts, as partition() reports
// them; for a partition made elsewhere (another program's, say). Throws std::invalid_argument for
// a part outside 0 to parts - 1 or a count that is not one per element.
Partition measurePartition(const Mesh& mesh, const DualGraph& graph,
                           std::vector<std::int32_t> elementParts, std::int32_t parts);

// One part of a mesh as a mesh of its own: its elements (those of the part, then its ghost
// elements), the nodes that they and its boundary elements use, in ascending global id, and the
// boundary elements of the part. The global ids map every record back to the whole mesh.
struct MeshPart {
  Mesh mesh;
  std::vector<std::int64_t> globalNodeIds;      // of local node k at k - 1: a node id of the whole
  std::vector<std::int64_t> globalElementIds;   // of every local element: its position in the whole
  std::vector<std::int64_t> globalBoundaryIds;  // of every local boundary element
  // 1 for a ghost element: one of another part that shares a face with an element of this part.
  std::vector<std::uint8_t> ghostElements;
  std::int64_t ownedElements = 0;  // the first ownedElements elements are the part's own
};

// The parts of `mesh` under `partition` (made on `graph`, the dual graph of `mesh`), each with
// one layer of ghost elements when `ghosts`.
std::vector<MeshPart> splitMesh(const Mesh& mesh, const DualGraph& graph,
                                const Partition& partition, bool ghosts);

// How writePartition writes a partitioned mesh.
struct PartitionFileOptions {
  // VTU or MSH; from the path's extension when not given (.pvtu is VTU).
  std::optional<Format> format;
  WriteOptions write;   // encoding, version, boundary cells
  bool split = false;   // one file per part, rather than one file
  bool ghosts = false;  // with split: each part with its layer of ghost elements
};

// The format that writePartition writes `path` in, for a check before the mesh is read: throws
// what writePartition throws for a path or format that cannot hold a partition (a .pvtu
// without split, a split to standard output, a format without cell data).
Format partitionFileFormat(const std::string& path, const PartitionFileOptions& options);

// Writes `mesh` with the part of every element and boundary element as the cell data
// `partition` (VTU), or the $ElementData view "partition" (MSH). With `split`, writes one file
// per part instead, STEM_P.EXT for part P (STEM is `path` without its extension), each a
// MeshPart with the data `partition`, `global_element_id` (-1 on boundary cells),
// `global_boundary_id` (-1 on elements), point data `global_node_id`, and with `ghosts` the
// ghost flag (VTU `vtkGhostType`, 1 on ghost cells, as ParaView hides them; MSH `ghost`); for
// VTU, STEM.pvtu joins the parts. Every file is written beside its target first, and only once
// all are written are they renamed, so a failure leaves every target as it was. Returns the
// paths written. Throws std::invalid_argument for a format that holds no data (or standard
// output for a split), MeshWriteError when a file cannot be written.
std::vector<std::string> writePartition(const Mesh& mesh, const DualGraph& graph,
                                        const Partition& partition, const std::string& path,
                                        const PartitionFileOptions& options);

// The report of `meshtool partition`: parts, edge cut, largest and smallest part, imbalance,
// every part's size and the files written, as lines of text or as one JSON object (keys
// parts, edge_cut, largest_part, smallest_part, imbalance, part_sizes, files).
std::string partitionText(const Partition& partition, const std::vector<std::string>& files);
std::string partitionJson(const Partition& partition, const std::vector<std::string>& files);

}  // namespace meshprobe
