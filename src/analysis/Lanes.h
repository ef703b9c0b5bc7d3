#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX__)
#include <immintrin.h>
#endif

#include "mesh/ElementGeometry.h"

// Two doubles worked on at once (or four, in the unit built for AVX2), each lane with the very
// operations that a double gets: the measures of tetrahedra side by side give the bits that one
// at a time gives. The arithmetic (+ - * /, the square root) is IEEE in all; comparisons give a
// mask per lane, and `condition ? a : b` picks lane by lane as it picks one value. The measures
// are written once, as templates of `Real` (double or lanes), so that they cannot differ.
//
// Everything here is a template of the lane type: the AVX2 unit instantiates it for four lanes
// only, so that no function it compiles is one that another unit compiles too and the linker
// could take in its place.
namespace meshprobe::lanes {

using Lanes = double __attribute__((vector_size(16)));
using FourLanes = double __attribute__((vector_size(32)));

// What comparing two of Real gives: bool for a double, all bits set in a lane where it holds
// for lanes.
template <typename Real>
using Condition = decltype(Real{} < Real{});

template <typename Real>
constexpr std::size_t kLaneCount = sizeof(Real) / sizeof(double);

template <typename Real>
Real broadcast(double value) {
  Real lanes{};
  if constexpr (kLaneCount<Real> == 1) {
    lanes = value;
  } else {
    for (std::size_t k = 0; k < kLaneCount<Real>; ++k) lanes[k] = value;
  }
  return lanes;
}

template <typename Real>
Real squareRoot(Real value) {
  if constexpr (kLaneCount<Real> == 1) {
    return std::sqrt(value);
  } else if constexpr (kLaneCount<Real> == 2) {
#if defined(__SSE2__)
    return reinterpret_cast<Real>(_mm_sqrt_pd(reinterpret_cast<__m128d>(value)));
#else
    return Real{std::sqrt(value[0]), std::sqrt(value[1])};
#endif
  } else {
#if defined(__AVX__)
    static_assert(kLaneCount<Real> == 4);
    return reinterpret_cast<Real>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(value)));
#else
    static_assert(kLaneCount<Real> == 1, "four lanes are built with AVX only");
#endif
  }
}

// As std::fabs: the sign bit cleared, so that -0 gives +0 and a NaN stays NaN.
template <typename Real>
Real magnitude(Real value) {
  if constexpr (kLaneCount<Real> == 1) {
    return std::fabs(value);
  } else {
    using Bits = Condition<Real>;
    Bits allButSign{};
    for (std::size_t k = 0; k < kLaneCount<Real>; ++k) allButSign[k] = 0x7fffffffffffffff;
    return reinterpret_cast<Real>(reinterpret_cast<Bits>(value) & allButSign);
  }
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

// The corners of one tetrahedron, or of one in each lane.
template <typename Real>
using Corners = Vector<Real>[4];

template <typename Real, std::size_t... Lane>
void loadLanes(const geometry::Point* const* tetrahedra, Corners<Real>& corners,
               std::index_sequence<Lane...>) {
  for (int k = 0; k < 4; ++k) {
    corners[k] = {Real{tetrahedra[Lane][k].x...}, Real{tetrahedra[Lane][k].y...},
                  Real{tetrahedra[Lane][k].z...}};
  }
}

// The four corners that tetrahedra[lane] points to, into each lane.
template <typename Real>
void load(const geometry::Point* const* tetrahedra, Corners<Real>& corners) {
  loadLanes<Real>(tetrahedra, corners, std::make_index_sequence<kLaneCount<Real>>{});
}

// Lane `which` of a value or a condition: the value itself for a double or a bool.
template <typename Value>
auto lane(const Value& value, std::size_t which) {
  if constexpr (std::is_arithmetic_v<Value>) {
    return value;
  } else if constexpr (std::is_floating_point_v<std::decay_t<decltype(value[0])>>) {
    return static_cast<double>(value[which]);
  } else {
    return value[which] != 0;
  }
}

}  // namespace meshprobe::lanes
