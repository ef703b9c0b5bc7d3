#pragma once

#include <cstddef>

#include "analysis/Lanes.h"

// The arithmetic of TetGen's figures of a tetrahedron (see TetGenStatistics.h), of one (Real a
// double) or of one in each lane, written once for all. The AVX2 unit instantiates it for four
// lanes, the others for one and two.
namespace meshprobe::tetgen {

// Gaussian elimination with scaled partial pivoting of a 3 x 3 matrix, kept factorised for
// several right-hand sides, in the order of operations of TetGen's solver, of one matrix (Real a
// double) or of one in each lane. TetGen pivots through a table of row indices; the rows are
// exchanged here instead, which does the same arithmetic and lets the compiler keep the matrix
// in registers. Lanes pivot each on its own: a row exchange or an update that TetGen skips is
// picked lane by lane, and a lane that TetGen would give up on goes on to no effect.
template <typename Real>
class Factorisation {
 public:
  using Condition = lanes::Condition<Real>;

  explicit Factorisation(const lanes::Vector<Real> (&rows)[3]) {
    const Real zero = lanes::broadcast<Real>(0);
    for (int i = 0; i < 3; ++i) {
      lu_[i][0] = rows[i].x;
      lu_[i][1] = rows[i].y;
      lu_[i][2] = rows[i].z;
      order_[i] = lanes::broadcast<Real>(i);
    }
    Condition singular = zero != zero;
    Real scales[3];
    for (int i = 0; i < 3; ++i) {
      Real biggest = zero;
      for (int j = 0; j < 3; ++j) biggest = lanes::larger(biggest, lanes::magnitude(lu_[i][j]));
      singular = singular | (biggest == zero);
      scales[i] = 1.0 / biggest;
    }
    for (int k = 0; k < 2; ++k) {
      Real biggest = zero;
      Real pivotRow = lanes::broadcast<Real>(k);
      for (int i = k; i < 3; ++i) {
        const Real scaled = lanes::magnitude(lu_[i][k]) * scales[i];
        const Condition bigger = biggest < scaled;
        biggest = bigger ? scaled : biggest;
        pivotRow = bigger ? lanes::broadcast<Real>(i) : pivotRow;
      }
      singular = singular | (biggest == zero);
      for (int i = k + 1; i < 3; ++i) {
        const Condition exchange = pivotRow == lanes::broadcast<Real>(i);
        for (int j = 0; j < 3; ++j) exchangeWhere(exchange, lu_[k][j], lu_[i][j]);
        exchangeWhere(exchange, scales[k], scales[i]);
        exchangeWhere(exchange, order_[k], order_[i]);
      }
      const Real pivot = lu_[k][k];
      for (int i = k + 1; i < 3; ++i) {
        const Real factor = lu_[i][k] / pivot;
        lu_[i][k] = factor;
        const Condition skipped = factor == zero;
        for (int j = k + 1; j < 3; ++j)
          lu_[i][j] = skipped ? lu_[i][j] : lu_[i][j] - factor * lu_[k][j];
      }
    }
    regular_ = (singular == (zero != zero)) & (lu_[2][2] != zero);
  }

  Condition regular() const { return regular_; }

  // The solution for the unit vector of coordinate `unit`.
  lanes::Vector<Real> solveUnit(int unit) const {
    const Real zero = lanes::broadcast<Real>(0);
    const Real one = lanes::broadcast<Real>(1);
    Real x[3];
    for (int i = 0; i < 3; ++i) {
      Real sum = zero;
      for (int j = 0; j < i; ++j) sum += lu_[i][j] * x[j];
      x[i] = (order_[i] == lanes::broadcast<Real>(unit) ? one : zero) - sum;
    }
    for (int i = 2; i >= 0; --i) {
      Real sum = zero;
      for (int j = i + 1; j < 3; ++j) sum += lu_[i][j] * x[j];
      x[i] = (x[i] - sum) / lu_[i][i];
    }
    return {x[0], x[1], x[2]};
  }

 private:
  static void exchangeWhere(Condition exchange, Real& a, Real& b) {
    const Real first = a;
    a = exchange ? b : a;
    b = exchange ? first : b;
  }

  Real lu_[3][3];
  Real order_[3];  // the matrix's row that each row of lu_ came from
  Condition regular_;
};

// TetGen's figures of one tetrahedron (Real a double) or of one in each lane, in TetGen's order.
template <typename Real>
struct Figures {
  lanes::Condition<Real> counted;
  Real aspectRatio;
  Real dihedralCosines[6];
};

template <typename Real>
Figures<Real> figuresOf(const lanes::Corners<Real>& p) {
  Figures<Real> result;
  const lanes::Vector<Real> edges[6] = {lanes::minus(p[0], p[3]), lanes::minus(p[1], p[3]),
                                        lanes::minus(p[2], p[3]), lanes::minus(p[1], p[0]),
                                        lanes::minus(p[2], p[1]), lanes::minus(p[0], p[2])};
  Real longest = lanes::broadcast<Real>(0);
  for (const lanes::Vector<Real>& edge : edges)
    longest = lanes::larger(longest, lanes::dot(edge, edge));

  const lanes::Vector<Real> rows[3] = {edges[0], edges[1], edges[2]};
  const Factorisation<Real> factorisation(rows);
  // TetGen skips what it cannot factorise only when the volume is not positive; it measures a
  // nearly flat one in another way, which is left out here too.
  result.counted = factorisation.regular();
  lanes::Vector<Real> normals[4];
  // Inwards, of length one over the height.
  for (int j = 0; j < 3; ++j) normals[j] = factorisation.solveUnit(j);
  normals[3] = {-normals[0].x - normals[1].x - normals[2].x,
                -normals[0].y - normals[1].y - normals[2].y,
                -normals[0].z - normals[1].z - normals[2].z};
  Real inverseHeights[4];
  for (int i = 0; i < 4; ++i) {
    inverseHeights[i] = lanes::squareRoot(lanes::dot(normals[i], normals[i]));
    normals[i] = {normals[i].x / inverseHeights[i], normals[i].y / inverseHeights[i],
                  normals[i].z / inverseHeights[i]};
  }
  // TetGen takes the smallest height of corners 0 to 2 only.
  const Real largestInverse =
      lanes::larger(inverseHeights[0], lanes::larger(inverseHeights[1], inverseHeights[2]));
  result.aspectRatio = lanes::squareRoot(longest) * largestInverse;
  // At the edges 23, 13, 12 (between face 0 and faces 1 to 3), 03, 02 and 01.
  constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) {
    result.dihedralCosines[k] =
        lanes::clampedCosine(-lanes::dot(normals[kPairs[k][0]], normals[kPairs[k][1]]));
  }
  return result;
}

// The figures of lane `which`.
template <typename Real>
Figures<double> figuresOfLane(const Figures<Real>& figures, std::size_t which) {
  using lanes::lane;
  Figures<double> one;
  one.counted = lane(figures.counted, which);
  one.aspectRatio = lane(figures.aspectRatio, which);
  for (int k = 0; k < 6; ++k) one.dihedralCosines[k] = lane(figures.dihedralCosines[k], which);
  return one;
}

}  // namespace meshprobe::tetgen
