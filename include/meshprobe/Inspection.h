#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"
#include "meshprobe/ProgressHook.h"

namespace meshprobe {

// What `meshtool info` reports of a mesh: sizes, extent, materials, borders and volumes.
struct MaterialSummary {
  std::int32_t id = 0;
  std::int64_t elements = 0;
  double volume = 0.0;  // the sum of the sizes (absolute volumes) of its elements
};

struct BorderSummary {
  std::int32_t id = 0;
  std::int64_t boundaryElements = 0;
  std::int64_t nodes = 0;  // distinct node ids of its boundary elements
  double area = 0.0;       // the sum of the areas of their triangles (first three node ids)
};

struct BoundingBox {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

struct MeshInfo {
  // Where the mesh came from, for the reports; info() leaves them empty for the caller to fill.
  std::string file;
  std::string format;

  std::int64_t nodes = 0;  // as in the file: the placeholder node not counted
  std::int64_t elements = 0;
  std::int64_t boundaryElements = 0;
  // Ids per record; -1 when the records differ in length.
  std::int32_t nodesPerElement = 0;
  std::int32_t nodesPerBoundaryElement = 0;
  std::optional<BoundingBox> boundingBox;  // of nodes 1 to N; none without nodes
  std::vector<MaterialSummary> materials;  // ascending ids
  std::vector<BorderSummary> borders;      // ascending ids
  // Of the elements' volumes by the right-hand rule (see rightHandVolume): the total of their
  // sizes (absolute values), the smallest and the largest size (none without elements), and how
  // many are positive, inverted (negative) and of zero volume.
  double totalVolume = 0.0;
  std::optional<double> minVolume;
  std::optional<double> maxVolume;
  std::int64_t positiveElements = 0;
  std::int64_t invertedElements = 0;
  std::int64_t zeroVolumes = 0;
  std::int64_t flatElements = 0;  // is_small
  // Elements that name one node twice: is_small cannot measure them, so they are counted here
  // instead of as flat or not.
  std::int64_t elementsRepeatingANode = 0;
  std::int64_t unusedNodes = 0;  // nodes 1 to N that no element or boundary element names
  // What the reader kept beside the tables.
  std::vector<PhysicalName> physicalNames;
  std::map<std::string, std::int64_t> skippedCells;
  // The cells by kind (CellKinds.h), dimension 3 (the elements) down to 0, the kinds in the
  // table's order; "other" for records whose number of ids no kind has.
  struct CellTally {
    std::string kind;
    int dimension;
    std::int64_t count;
  };
  std::vector<CellTally> cells;
};

// Throws what volume() and isFlat() throw for an element they cannot measure (fewer than four
// ids, an id that is not a node), and the same for a boundary element that has no triangle
// (fewer than three ids, an id that is not a node); check() reports such records instead.
// `progress`, if given, is told how many elements have been measured.
MeshInfo info(const Mesh& mesh, const ProgressHook& progress = {});

// What `meshtool check` finds, as faults (the mesh is broken: not valid) and notes (reported,
// and faults only under `strict`). Faces are those of each element's kind (see CellKinds.h):
// triangles and quadrangles by their sorted corners; a boundary element's face is its corners.
// A record of no kind counts as a tetrahedron of its first four ids (a triangle of its first
// three). Elements that
// cannot take part (too few ids, an undefined or repeated corner id, a copy of an earlier
// element) are counted as such and left out of the faces and the orientation, so that each fault
// is reported once, where it is.
struct CheckOptions {
  bool strict = false;         // notes count as faults
  bool rightHandRule = false;  // negative elements are inverted, whatever the rest are
  // Told how far the check has come, in elements: each element counts three times, when its own
  // corners are judged, when its faces are (as its share of the faces) and when its orientation
  // is counted, so the total is three times the elements.
  ProgressHook progress;
};

struct MeshCheck {
  bool strict = false;
  bool rightHandRule = false;
  std::int64_t elements = 0;

  std::int64_t interiorFaces = 0;     // shared by exactly two elements
  std::int64_t openFaces = 0;         // of one element
  std::int64_t positiveElements = 0;  // by the right-hand rule (see rightHandVolume)
  std::int64_t negativeElements = 0;

  // Faults.
  std::int64_t oversharedFaces = 0;  // faces of more than two elements
  // Records (elements and boundary elements) that name an id that is not a node (node ids run
  // from 1; 0 is the placeholder), that name one corner id twice, or that have too few ids for
  // their corners (four for an element, three for a boundary element).
  std::int64_t undefinedNodeIds = 0;
  std::int64_t repeatedNodeIds = 0;
  std::int64_t tooFewNodeIds = 0;
  std::int64_t duplicateElements = 0;  // elements with the corners of an earlier one
  std::int64_t zeroVolumeElements = 0;
  // Elements of the sign that fewer elements have (the rest set the orientation), or with
  // rightHandRule the negative ones.
  std::int64_t invertedElements = 0;
  std::int64_t boundaryElementsOnNoFace = 0;  // whose face no element has
  // Open quadrangular faces that two triangular faces of other elements split along a
  // diagonal: cells that do not conform (a hexahedron against tetrahedra).
  std::int64_t nonconformingFaces = 0;
  // Quadratic records: edges whose midpoint differs between the records that share them, and
  // midpoints that are not finite or lie farther from their edge's middle than the edge is long
  // (each edge and midpoint once).
  std::int64_t mismatchedMidpoints = 0;
  std::int64_t misplacedMidpoints = 0;
  bool emptyMesh() const { return elements == 0; }

  // Notes.
  std::int64_t uncoveredOpenFaces = 0;  // open faces that no boundary element covers
  // Interior faces that boundary elements cover: between two materials, counted by face; within
  // one material, counted by boundary element.
  std::int64_t interfaceFaces = 0;
  std::int64_t interiorBoundaryElements = 0;
  std::int64_t unusedNodes = 0;  // nodes 1 to N that no record names

  // "positive", "negative", "mixed" (both signs among the elements' volumes) or "none".
  std::string orientation() const;
  std::int64_t faults() const;  // the sum of the fault counts, the empty mesh as one
  std::int64_t notes() const;
  bool valid() const;
};

// Linear in the size of the mesh: the faces (and for quadratic records the edges) sorted in
// buckets by their smallest node. Throws std::invalid_argument for tables that disagree in size.
MeshCheck check(const Mesh& mesh, const CheckOptions& options = {});

// The reports as text lines and as one JSON object with lower-case keys (see the README).
std::string infoText(const MeshInfo& info);
std::string infoJson(const MeshInfo& info);
std::string checkText(const MeshCheck& check);
std::string checkJson(const MeshCheck& check);

}  // namespace meshprobe
