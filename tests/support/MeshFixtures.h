#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "meshprobe/Mesh.h"

namespace testsupport {

// det(p1 - p0, p2 - p0, p3 - p0) of the tetrahedron `ids`.
inline double determinant(const meshprobe::Mesh& mesh, const std::array<std::int32_t, 4>& ids) {
  double e[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int axis = 0; axis < 3; ++axis)
      e[row][axis] = mesh.point(ids[row + 1])[axis] - mesh.point(ids[0])[axis];
  }
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
         e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// A box of nx x ny x nz unit cubes, each cut into the 6 tetrahedra around its main diagonal
// (all positive), a material per layer of cubes, and the triangles of its bottom as border 1.
inline meshprobe::Mesh tetrahedronBox(int nx, int ny, int nz) {
  meshprobe::Mesh mesh;
  const auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        // Uneven spacing, so that the shapes differ from cube to cube.
        mesh.coordinates.insert(mesh.coordinates.end(),
                                {i + 0.01 * j * j, j + 0.02 * k, k + 0.001 * i * j});
        mesh.summits.push_back(k == 0);
      }
    }
  }
  constexpr int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        for (const auto& axes : kAxes) {
          std::array<int, 3> at = {i, j, k};
          std::array<std::int32_t, 4> ids{};
          ids[0] = id(at[0], at[1], at[2]);
          for (int step = 0; step < 3; ++step) {
            ++at[axes[step]];
            ids[step + 1] = id(at[0], at[1], at[2]);
          }
          if (determinant(mesh, ids) < 0) std::swap(ids[0], ids[1]);
          mesh.elements.append(ids.data(), 4);
          mesh.materials.push_back(1 + k % 3);
        }
      }
    }
  }
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const std::int32_t lower[3] = {id(i, j, 0), id(i + 1, j, 0), id(i + 1, j + 1, 0)};
      const std::int32_t upper[3] = {id(i, j, 0), id(i, j + 1, 0), id(i + 1, j + 1, 0)};
      for (const auto* triangle : {lower, upper}) {
        mesh.boundary.append(triangle, 3);
        mesh.borders.push_back(1);
      }
    }
  }
  return mesh;
}

// Two tetrahedra sharing the face (2, 3, 4) of a bipyramid, of materials 1 and 2, and its six
// outer faces on borders 3 (first tetrahedron) and 7 (second). Coordinates that print long
// (thirds, tiny and negative values) so that a writer must keep every bit. With `quadratic`,
// every edge gets a midpoint node and the records list them in the store's order.
inline meshprobe::Mesh twoTetrahedra(bool quadratic) {
  meshprobe::Mesh mesh;
  const std::vector<double> corners{0.1, 1.0 / 3, -2e-300, 1, 0,   0,   0,  1.25,
                                    0,   -0.0,    0.0,     1, 0.7, 0.7, 0.7};
  mesh.coordinates.insert(mesh.coordinates.end(), corners.begin(), corners.end());
  std::vector<std::vector<std::int32_t>> elements{{1, 2, 3, 4}, {5, 3, 2, 4}};
  std::vector<std::vector<std::int32_t>> faces{{1, 3, 2}, {1, 2, 4}, {1, 4, 3},
                                               {5, 2, 3}, {5, 4, 2}, {5, 3, 4}};
  if (quadratic) {
    // One midpoint per distinct edge, numbered in the order the records first meet them.
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    auto midpoint = [&](std::int32_t a, std::int32_t b) {
      const auto edge = std::make_pair(std::min(a, b), std::max(a, b));
      for (std::size_t i = 0; i < edges.size(); ++i)
        if (edges[i] == edge) return static_cast<std::int32_t>(6 + i);
      edges.push_back(edge);
      for (int axis = 0; axis < 3; ++axis)
        mesh.coordinates.push_back(
            (mesh.coordinates[3 * a + axis] + mesh.coordinates[3 * b + axis]) / 2);
      return static_cast<std::int32_t>(5 + edges.size());
    };
    for (auto& e : elements) {
      const std::vector<std::int32_t> c(e);
      for (const auto& [i, j] : {std::pair{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}})
        e.push_back(midpoint(c[i], c[j]));
    }
    for (auto& f : faces) {
      const std::vector<std::int32_t> c(f);
      for (const auto& [i, j] : {std::pair{0, 1}, {0, 2}, {1, 2}})
        f.push_back(midpoint(c[i], c[j]));
    }
  }
  mesh.elements = meshprobe::IdTable(static_cast<std::int32_t>(elements[0].size()));
  for (const auto& e : elements) mesh.elements.append(e.data(), e.size());
  mesh.materials = {1, 2};
  mesh.boundary = meshprobe::IdTable(static_cast<std::int32_t>(faces[0].size()));
  for (const auto& f : faces) mesh.boundary.append(f.data(), f.size());
  mesh.borders = {3, 3, 3, 7, 7, 7};
  mesh.summits.assign(mesh.coordinates.size() / 3, 0);
  meshprobe::markSummits(mesh);
  return mesh;
}

inline std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits(values.size());
  std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

// The tables of two meshes agree: coordinates bit for bit, records, ids and summits.
inline void expectSameTables(const meshprobe::Mesh& expected, const meshprobe::Mesh& actual) {
  EXPECT_EQ(bitsOf(expected.coordinates), bitsOf(actual.coordinates));
  EXPECT_EQ(expected.summits, actual.summits);
  EXPECT_EQ(expected.elements.width(), actual.elements.width());
  EXPECT_EQ(expected.elements.ids(), actual.elements.ids());
  EXPECT_EQ(expected.materials, actual.materials);
  EXPECT_EQ(expected.boundary.width(), actual.boundary.width());
  EXPECT_EQ(expected.boundary.ids(), actual.boundary.ids());
  EXPECT_EQ(expected.borders, actual.borders);
}

// The bytes of a binary file, built value by value in either byte order.
class Bytes {
 public:
  explicit Bytes(bool bigEndian = false) : bigEndian_(bigEndian) {}
  Bytes& text(const std::string& text) {
    bytes_ += text;
    return *this;
  }
  template <typename T>
  Bytes& value(T v) {
    char raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof v);
    if (bigEndian_) std::reverse(raw, raw + sizeof raw);
    bytes_.append(raw, sizeof raw);
    return *this;
  }
  Bytes& i32(std::int32_t v) { return value(v); }
  Bytes& u32(std::uint32_t v) { return value(v); }
  Bytes& u64(std::uint64_t v) { return value(v); }
  Bytes& f64(double v) { return value(v); }
  const std::string& str() const { return bytes_; }

 private:
  bool bigEndian_;
  std::string bytes_;
};

}  // namespace testsupport
