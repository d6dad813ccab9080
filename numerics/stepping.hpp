// The zero-order-hold model stepped on raw storage, for analysis1 and the
// block runner analysis3a: the same sums in the same order as the host's
// matrix products, so that both give the numbers of the stepped equations.
#pragma once

#include <algorithm>
#include <utility>

#include "numerics/routines.hpp"

namespace suite {

inline bool real_matrix(const Array& a, size_t rows, size_t cols) {
  return a.is_double() && !a.is_complex() && a.rows() == rows && a.cols() == cols;
}

// [Adis, Bdis] of x' = A·x + B·v held over dt.
inline std::pair<Array, Array> discretise(const Array& A, const Array& B, const Array& dt) {
  const double n = size(A, 2), m = size(B, 2);
  const Array S = expm(vertcat({horzcat({A, B}) * dt, zeros(m, n + m)}));
  return {S.get(range(1, n), range(1, n)), S.get(range(1, n), range(n + 1, n + m))};
}

// out = M·v + N·w, each product element summed over k from 0 as the matrix
// product sums it, then the two added.
[[gnu::always_inline]] inline void affine(const double* M, const double* v, size_t rows, size_t nv,
                                         const double* N, const double* w, size_t nw, double* out) {
  for (size_t r = 0; r < rows; ++r) {
    double a = 0, b = 0;
    for (size_t k = 0; k < nv; ++k) a += M[r + k * rows] * v[k];
    for (size_t k = 0; k < nw; ++k) b += N[r + k * rows] * w[k];
    out[r] = a + b;
  }
}

struct Model {
  const double *Adis, *Bdis, *C, *D;
  size_t n, m, p;
};

// count steps from the state x (updated in place): output i into y + i·p,
// then the next state, input i at u + i·stride. FN and FM fix n and m, and
// the output a single one, at compile time for the plants' small orders (0:
// known at run time only); the matrices are then copied into locals, which
// no store into y can alias, so that they and the state stay in registers.
template <size_t FN, size_t FM>
void steps(const Model& s, const double* u, size_t stride, size_t count, double* y, double* x) {
  constexpr bool fixed = FN > 0;
  const size_t n = fixed ? FN : s.n, m = fixed ? FM : s.m, p = fixed ? 1 : s.p;
  double Al[fixed ? FN * FN : 1], Bl[fixed ? FN * FM : 1], Cl[fixed ? FN : 1], Dl[fixed ? FM : 1];
  const double *Ad = s.Adis, *Bd = s.Bdis, *C = s.C, *D = s.D;
  if constexpr (fixed) {
    std::copy(Ad, Ad + n * n, Al);
    std::copy(Bd, Bd + n * m, Bl);
    std::copy(C, C + n, Cl);
    std::copy(D, D + m, Dl);
    Ad = Al, Bd = Bl, C = Cl, D = Dl;
  }
  // The state in xc, the next in xn, copied by plain loops: with fixed
  // orders both stay in registers.
  const auto run = [&](double* xc, double* xn) __attribute__((always_inline)) {
    for (size_t k = 0; k < n; ++k) xc[k] = x[k];
    for (size_t i = 0; i < count; ++i) {
      rt::check_interrupt_at(i);
      const double* ui = m ? u + i * stride : nullptr;
      affine(C, xc, p, n, D, ui, m, y + i * p);
      affine(Ad, xc, n, n, Bd, ui, m, xn);
      for (size_t k = 0; k < n; ++k) xc[k] = xn[k];
    }
    for (size_t k = 0; k < n; ++k) x[k] = xc[k];
  };
  if constexpr (fixed) {
    double xc[FN], xn[FN];
    run(xc, xn);
  } else {
    std::vector<double> xs(2 * n);
    run(xs.data(), xs.data() + n);
  }
}

using Steps = void (*)(const Model&, const double*, size_t, size_t, double*, double*);
template <size_t FM>
Steps steps_for_order(size_t n) {
  switch (n) {
    case 1: return steps<1, FM>;
    case 2: return steps<2, FM>;
    case 3: return steps<3, FM>;
    case 4: return steps<4, FM>;
    default: return steps<0, 0>;
  }
}
inline Steps steps_for(const Model& s) {
  if (s.p != 1) return steps<0, 0>;
  return s.m == 2 ? steps_for_order<2>(s.n) : s.m == 1 ? steps_for_order<1>(s.n) : steps<0, 0>;
}

}  // namespace suite
