#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meshprobe/Mesh.h"

namespace meshprobe {

// What `meshtool info` reports of a mesh: sizes, extent, materials, borders and volumes.
struct MaterialSummary {
  std::int32_t id = 0;
  std::int64_t elements = 0;
  double volume = 0.0;  // the sum of the signed volumes of its elements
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
  // Of the elements' signed volumes: the total of their absolute values, the extremes (none
  // without elements) and how many are negative and zero.
  double totalVolume = 0.0;
  std::optional<double> minVolume;
  std::optional<double> maxVolume;
  std::int64_t negativeVolumes = 0;
  std::int64_t zeroVolumes = 0;
  std::int64_t flatElements = 0;  // is_small
  std::int64_t unusedNodes = 0;   // nodes 1 to N that no element or boundary element names
  // What the reader kept beside the tables.
  std::vector<PhysicalName> physicalNames;
  std::map<std::string, std::int64_t> skippedCells;
};

// Throws what volume() and isFlat() throw for an element they cannot measure (fewer than four
// ids, an id that is not a node), and the same for a boundary element that has no triangle
// (fewer than three ids, an id that is not a node); check() reports such records instead.
MeshInfo info(const Mesh& mesh);

// What `meshtool check` finds: the face structure of the elements' corners (a face is the sorted
// triple of three of the first four ids) against the boundary elements (a boundary element's
// face is its first three ids), and the faults of single records. Elements that cannot take part
// (too few ids, an undefined or repeated corner id, a copy of an earlier element) are counted as
// such and left out of the faces, so that each fault is reported once, where it is.
struct MeshCheck {
  std::int64_t interiorFaces = 0;       // shared by exactly two elements
  std::int64_t openFaces = 0;           // of one element
  std::int64_t oversharedFaces = 0;     // of more than two
  std::int64_t uncoveredOpenFaces = 0;  // open faces that no boundary element covers
  std::int64_t boundaryElementsNotOnOpenFace = 0;
  // Records (elements and boundary elements) that name an id that is not a node (node ids run
  // from 1; 0 is the placeholder), that name one corner id twice, or that have too few ids for
  // their corners (four for an element, three for a boundary element).
  std::int64_t undefinedNodeIds = 0;
  std::int64_t repeatedNodeIds = 0;
  std::int64_t tooFewNodeIds = 0;
  std::int64_t duplicateElements = 0;  // elements with the corners of an earlier one
  std::int64_t zeroVolumeElements = 0;
  std::int64_t positiveElements = 0;
  std::int64_t negativeElements = 0;

  // "positive", "negative" or "mixed" (both signs among the elements' volumes).
  std::string orientation() const;
  bool valid() const;
};

// Linear in the size of the mesh: one hash of the faces and one of the elements' corners.
MeshCheck check(const Mesh& mesh);

// The reports as text lines and as one JSON object with lower-case keys (see the README).
std::string infoText(const MeshInfo& info);
std::string infoJson(const MeshInfo& info);
std::string checkText(const MeshCheck& check);
std::string checkJson(const MeshCheck& check);

}  // namespace meshprobe
