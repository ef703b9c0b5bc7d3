#include "formats/msh/MshTypes.h"

#include <iterator>

namespace meshprobe::msh {
namespace {

// The element types of gmsh's documentation ("MSH file format", elm-type), with their node
// counts: the reader needs every count to step over the records it skips.
constexpr ElementType kElementTypes[] = {
    {1, "line", 2},
    {2, "triangle", 3},
    {3, "quadrangle", 4},
    {4, "tetrahedron", 4},
    {5, "hexahedron", 8},
    {6, "prism", 6},
    {7, "pyramid", 5},
    {8, "line3", 3},
    {9, "triangle6", 6},
    {10, "quadrangle9", 9},
    {11, "tetrahedron10", 10},
    {12, "hexahedron27", 27},
    {13, "prism18", 18},
    {14, "pyramid14", 14},
    {15, "point", 1},
    {16, "quadrangle8", 8},
    {17, "hexahedron20", 20},
    {18, "prism15", 15},
    {19, "pyramid13", 13},
    {20, "triangle9", 9},
    {21, "triangle10", 10},
    {22, "triangle12", 12},
    {23, "triangle15", 15},
    {24, "triangle15i", 15},
    {25, "triangle21", 21},
    {26, "line4", 4},
    {27, "line5", 5},
    {28, "line6", 6},
    {29, "tetrahedron20", 20},
    {30, "tetrahedron35", 35},
    {31, "tetrahedron56", 56},
    {92, "hexahedron64", 64},
    {93, "hexahedron125", 125},
};

}  // namespace

const ElementType* elementType(int type) {
  for (const ElementType& known : kElementTypes) {
    if (known.type == type) return &known;
  }
  return nullptr;
}

int tetrahedronType(int width) {
  if (width == 4) return kTetrahedron4;
  return width == 10 ? kTetrahedron10 : 0;
}

int triangleType(int width) {
  if (width == 3) return kTriangle3;
  return width == 6 ? kTriangle6 : 0;
}

}  // namespace meshprobe::msh
