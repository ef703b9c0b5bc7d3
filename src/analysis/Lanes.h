#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/ElementGeometry.h"

// Two doubles worked on at once, each lane with the very operations that a double gets: the
// measures of two tetrahedra side by side give the bits that one at a time gives. The
// arithmetic (+ - * /, the square root) is IEEE in both; comparisons give a mask per lane, and
// `condition ? a : b` picks lane by lane as it picks one value. The measures are written once,
// as templates of `Real` (double or Lanes), so that the two cannot differ.
namespace meshprobe::lanes {

using Lanes = double __attribute__((vector_size(16)));
// What comparing two Lanes gives: all bits set in a lane where it holds.
using Mask = decltype(Lanes{} < Lanes{});

template <typename Real>
Real broadcast(double value) {
  if constexpr (sizeof(Real) == sizeof(double)) {
    return value;
  } else {
    return Real{value, value};
  }
}

inline double squareRoot(double value) {
  return std::sqrt(value);
}
inline Lanes squareRoot(Lanes value) {
#if defined(__SSE2__)
  return reinterpret_cast<Lanes>(_mm_sqrt_pd(reinterpret_cast<__m128d>(value)));
#else
  return Lanes{std::sqrt(value[0]), std::sqrt(value[1])};
#endif
}

// As std::fabs: the sign bit cleared, so that -0 gives +0 and a NaN stays NaN.
inline double magnitude(double value) {
  return std::fabs(value);
}
inline Lanes magnitude(Lanes value) {
  constexpr std::int64_t kAllButSign = 0x7fffffffffffffff;
  return reinterpret_cast<Lanes>(reinterpret_cast<Mask>(value) & Mask{kAllButSign, kAllButSign});
}

// std::min and std::max as the standard defines them, ties and NaN included: std::min(a, b) is
// b only when b < a, std::max(a, b) is b only when a < b.
template <typename Real>
Real smaller(Real a, Real b) {
  return b < a ? b : a;
}
template <typename Real>
Real larger(Real a, Real b) {
  return a < b ? b : a;
}

// A cosine that rounding took beyond [-1, 1] put back at its end, as std::clamp would; a NaN
// stays NaN.
template <typename Real>
Real clampedCosine(Real cosine) {
  const Real low = broadcast<Real>(-1);
  const Real high = broadcast<Real>(1);
  return cosine < low ? low : (high < cosine ? high : cosine);
}

template <typename Real>
struct Vector {
  Real x;
  Real y;
  Real z;
};

template <typename Real>
Vector<Real> minus(const Vector<Real>& a, const Vector<Real>& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <typename Real>
Vector<Real> cross(const Vector<Real>& a, const Vector<Real>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <typename Real>
Real dot(const Vector<Real>& a, const Vector<Real>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The corners of one tetrahedron, or of two in lanes 0 and 1.
template <typename Real>
using Corners = Vector<Real>[4];

using Points = std::array<geometry::Point, 4>;

inline void load(const Points& points, Corners<double>& corners) {
  for (int k = 0; k < 4; ++k) corners[k] = {points[k].x, points[k].y, points[k].z};
}
inline void load(const Points& first, const Points& second, Corners<Lanes>& corners) {
  for (int k = 0; k < 4; ++k) {
    corners[k] = {Lanes{first[k].x, second[k].x}, Lanes{first[k].y, second[k].y},
                  Lanes{first[k].z, second[k].z}};
  }
}

// Lane `lane` of a value: the value itself for a double.
inline double lane(double value, int) {
  return value;
}
inline double lane(Lanes value, int lane) {
  return value[lane];
}
inline bool lane(bool value, int) {
  return value;
}
inline bool lane(Mask value, int lane) {
  return value[lane] != 0;
}

}  // namespace meshprobe::lanes
