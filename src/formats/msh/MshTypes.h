#pragma once

// What the MSH reader and writer share: gmsh's element types and the tags of the sections.
namespace meshprobe::msh {

struct ElementType {
  int type;
  const char* name;  // as meshtool info reports skipped cells
  int nodes;
};

constexpr int kTriangle3 = 2;
constexpr int kTetrahedron4 = 4;
constexpr int kTriangle6 = 9;
constexpr int kTetrahedron10 = 11;

// gmsh's element type `type`, or nullptr for a number that gmsh does not define.
const ElementType* elementType(int type);

// The element type of a tetrahedron or triangle record of `width` nodes; 0 for other widths.
int tetrahedronType(int width);
int triangleType(int width);

}  // namespace meshprobe::msh
