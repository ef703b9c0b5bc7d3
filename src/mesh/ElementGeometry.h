#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

// The geometry of MeshLoader (len, createplane, length, is_small, volume), written once for both
// the store and the compact mesh. Every result is fixed to the last bit by its operand order, so
// the store's members and the compact mesh's functions call these and give the same bits.
#include "meshprobe/CellKinds.h"

namespace meshprobe::geometry {

struct Point {
  double x;
  double y;
  double z;
};

using Vector = std::array<double, 3>;

// The message of an id that does not index a node table of `size` rows.
std::string nodeIdOutsideTable(long long id, std::size_t size);

inline double distance(const Point& p, const Point& q) {
  const double dx = p.x - q.x;
  const double dy = p.y - q.y;
  const double dz = p.z - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The normal (p0 - p1) x (p2 - p1), not normalised.
inline Vector planeNormal(const Point& p0, const Point& p1, const Point& p2) {
  const double pq[3] = {p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
  const double pr[3] = {p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
  return {pq[1] * pr[2] - pq[2] * pr[1], pq[2] * pr[0] - pq[0] * pr[2],
          pq[0] * pr[1] - pq[1] * pr[0]};
}

inline double norm(const double* v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The signed volume of the tetrahedron p0 p1 p2 p3: the determinant of the rows p_i - p3, its six
// terms taken left to right, divided by 6.
inline double signedVolume(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
  const double a = p0.x - p3.x, b = p0.y - p3.y, c = p0.z - p3.z;
  const double d = p1.x - p3.x, e = p1.y - p3.y, f = p1.z - p3.z;
  const double g = p2.x - p3.x, h = p2.y - p3.y, k = p2.z - p3.z;
  const double det = a * e * k + b * f * g + c * d * h - c * e * g - b * d * k - a * f * h;
  return det / 6;
}

// The signed volume of a cell of `kind` whose corners are `ids`, exact for its shape: the sum,
// over its faces, of the cones from its first corner. A quadrangular face is the bilinear
// surface through its corners, integrated by 2 x 2 Gauss points, exact for that surface (and
// so for a hexahedron's trilinear shape); a triangular face is flat. The sign is that of
// signedVolume for a tetrahedron of the same orientation: negative for gmsh's (and VTK's).
template <typename Ids, typename PointOf>
double cellVolumeOf(const CellKindInfo& kind, const Ids& ids, PointOf pointOf) {
  const Point apex = pointOf(ids[0]);
  const auto relative = [&](int corner) {
    const Point p = pointOf(ids[static_cast<std::size_t>(corner)]);
    return Vector{p.x - apex.x, p.y - apex.y, p.z - apex.z};
  };
  const auto triple = [](const Vector& a, const Vector& b, const Vector& c) {
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  };
  double sum = 0;
  for (const CellFace& face : kind.faces) {
    const Vector p0 = relative(face.corners[0]);
    const Vector p1 = relative(face.corners[1]);
    const Vector p2 = relative(face.corners[2]);
    if (face.size == 3) {
      sum += triple(p0, p1, p2) / 6;
      continue;
    }
    const Vector p3 = relative(face.corners[3]);
    // S(u, v) = (1-u)(1-v) p0 + u(1-v) p1 + uv p2 + (1-u)v p3 on the unit square.
    constexpr double kLow = 0.5 - 0.28867513459481287;  // 1/2 -+ 1/(2 sqrt 3)
    constexpr double kHigh = 0.5 + 0.28867513459481287;
    for (const double u : {kLow, kHigh}) {
      for (const double v : {kLow, kHigh}) {
        Vector s, su, sv;
        for (std::size_t axis = 0; axis < 3; ++axis) {
          s[axis] = (1 - u) * (1 - v) * p0[axis] + u * (1 - v) * p1[axis] + u * v * p2[axis] +
                    (1 - u) * v * p3[axis];
          su[axis] = (1 - v) * (p1[axis] - p0[axis]) + v * (p2[axis] - p3[axis]);
          sv[axis] = (1 - u) * (p3[axis] - p0[axis]) + u * (p2[axis] - p1[axis]);
        }
        sum += 0.25 * triple(s, su, sv) / 3;
      }
    }
  }
  return -sum;
}

// The volume of the tetrahedron p0 p1 p2 p3 by the right-hand rule of gmsh and VTK:
// det(p1 - p0, p2 - p0, p3 - p0) / 6, positive when (p1 - p0) x (p2 - p0) points towards p3.
// The store's volume has the opposite sign; the reports of the compact mesh use this one.
inline double rightHandVolume(const Point& p0, const Point& p1, const Point& p2, const Point& p3) {
  const double a = p1.x - p0.x, b = p1.y - p0.y, c = p1.z - p0.z;
  const double d = p2.x - p0.x, e = p2.y - p0.y, f = p2.z - p0.z;
  const double g = p3.x - p0.x, h = p3.y - p0.y, k = p3.z - p0.z;
  return (a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g)) / 6;
}

// The volume of the first four of `ids`. `pointOf(id)` gives a node's point and throws
// std::out_of_range for an id that names none; the fourth node is looked up first.
template <typename Ids, typename PointOf>
double volumeOf(const Ids& ids, PointOf pointOf) {
  if (ids.size() < 4)
    throw std::invalid_argument("volume needs four node ids, got " + std::to_string(ids.size()));
  const Point p3 = pointOf(ids[3]);
  const Point p0 = pointOf(ids[0]);
  const Point p1 = pointOf(ids[1]);
  const Point p2 = pointOf(ids[2]);
  return signedVolume(p0, p1, p2, p3);
}

// The right-hand volume of the first four of `ids`, with volumeOf's refusals.
template <typename Ids, typename PointOf>
double rightHandVolumeOf(const Ids& ids, PointOf pointOf) {
  if (ids.size() < 4)
    throw std::invalid_argument("volume needs four node ids, got " + std::to_string(ids.size()));
  return rightHandVolume(pointOf(ids[0]), pointOf(ids[1]), pointOf(ids[2]), pointOf(ids[3]));
}

// is_small: whether the two planes through the edge opposite the shortest edge and either end of
// that edge meet at less than 30 degrees. `forEachEdge(visit)` calls visit(node1, node2) for each
// entry of the record's edge list in order, and `edgeCount` tells how many there are; of several
// shortest edges the first wins. Every node that the store's member looks up is looked up here
// too, in the same order, so that the same id is refused first.
template <typename ForEachEdge, typename Ids, typename PointOf>
bool isSmall(std::size_t edgeCount, ForEachEdge forEachEdge, const Ids& ids, PointOf pointOf) {
  if (edgeCount == 0) throw std::invalid_argument("is_small needs the element's edge list");
  // The first end is looked up before the second, the edge kept before the candidate.
  const auto edgeLength = [&](int a, int b) {
    const Point p = pointOf(a);
    const Point q = pointOf(b);
    return distance(p, q);
  };
  // The length of the shortest edge so far is kept, not looked up again: its ends were looked
  // up already, so the same id is still refused first.
  bool first = true;
  int shortestFirst = 0;
  int shortestSecond = 0;
  double shortest = 0;
  forEachEdge([&](int a, int b) {
    const double candidate = edgeLength(a, b);
    if (first || shortest > candidate) {
      shortestFirst = a;
      shortestSecond = b;
      shortest = candidate;
      first = false;
    }
  });
  const Point firstEnd = pointOf(shortestFirst);
  const Point secondEnd = pointOf(shortestSecond);
  Point others[2] = {};
  std::size_t otherCount = 0;
  for (const int id : ids) {
    if (id == shortestFirst || id == shortestSecond) continue;
    const Point point = pointOf(id);
    if (otherCount < 2) others[otherCount] = point;
    ++otherCount;
  }
  if (otherCount < 2) {
    throw std::invalid_argument(
        "is_small needs two node ids besides the ends of the shortest edge, got " +
        std::to_string(otherCount));
  }
  const Vector normal1 = planeNormal(firstEnd, others[0], others[1]);
  const Vector normal2 = planeNormal(secondEnd, others[0], others[1]);
  const double dot = normal1[0] * normal2[0] + normal1[1] * normal2[1] + normal1[2] * normal2[2];
  const double cos = std::fabs(dot / (norm(normal1.data()) * norm(normal2.data())));
  return cos > std::sqrt(3.0) / 2.0;
}

}  // namespace meshprobe::geometry
