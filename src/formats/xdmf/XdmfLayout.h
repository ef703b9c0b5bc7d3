#pragma once

#include <string>

#include "meshprobe/CellKinds.h"

// What the XDMF writer and reader agree on: the names of the grids and of their HDF5 datasets,
// laid out as dolfinx's XDMFFile writes a mesh and its meshtags, and the rule that puts the
// .h5 beside the .xdmf.
namespace meshprobe::xdmf {

// The grids: the mesh (its tetrahedra and nodes), the material of every element (cell tags)
// and the border of every boundary element (facet tags).
inline constexpr const char* kMeshGrid = "mesh";
inline constexpr const char* kMaterialsGrid = "materials";
inline constexpr const char* kBordersGrid = "borders";
// The Information element of the Domain that holds the physical names, one per line
// ("DIMENSION TAG NAME").
inline constexpr const char* kPhysicalNames = "physical_names";

inline constexpr const char* kGeometryDataset = "/Mesh/mesh/geometry";
inline constexpr const char* kTopologyDataset = "/Mesh/mesh/topology";
// The materials grid names the mesh's topology: its entities are the elements.
inline constexpr const char* kMaterialValuesDataset = "/MeshTags/materials/values";
inline constexpr const char* kBorderEntitiesDataset = "/MeshTags/borders/topology";
inline constexpr const char* kBorderValuesDataset = "/MeshTags/borders/values";

// The kind of a topology's records of `width` nodes: tetrahedra of 4 or 10, triangles of 3 or 6.
// Their node order is VTK's.
inline CellKind recordKindOf(int width) {
  const int dimension = width == 4 || width == 10 ? 3 : 2;
  return cellKindOf(dimension, static_cast<std::size_t>(width)).value();
}

// dolfinx opens the HDF5 file of an XDMF file by this rule, whatever the DataItems say: the
// path with its extension replaced by .h5 (appended when it has none).
inline std::string hdf5PathOf(const std::string& xdmfPath) {
  const std::size_t slash = xdmfPath.rfind('/');
  const std::size_t dot = xdmfPath.rfind('.');
  const bool hasExtension =
      dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? xdmfPath.substr(0, dot) : xdmfPath) + ".h5";
}

}  // namespace meshprobe::xdmf
