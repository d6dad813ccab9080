// [vvalf, vvbet] = foursu1(y, om, np, rho, h, Ptau, Tfi): the real and
// imaginary parts of the response at the first np test frequencies, from the
// correlation of the output window y(N0:N) with sin and cos of om(i)·t.
// Sample k of y lies at time k·h; the window spans Tfi to Ptau base periods
// of om(1), and the sums are scaled by the N - N0 steps that it spans.
#include "numerics/routines.hpp"
#include "platform/runtime/vecmath.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace suite;

SUITE_MODULE(foursu1)
static const Const& kTwoPi = module_.num(6.283185307179586);
static const Const& kTwo = module_.num(2);
static const Const& kEmpty = module_.empty();

// The window y(N0:N) of a real row, seen in place: its first sample, or null
// when the host's own indexing has to take it.
static const double* window_in_place(const Array& y, double N0, double N) {
  const bool real_row = y.is_double() && !y.is_complex() && y.rows() == 1;
  const bool inside = N0 == std::trunc(N0) && N == std::trunc(N) && 1 <= N0 && N0 <= N && N <= y.numel();
  return real_row && inside ? y.re() + static_cast<size_t>(N0) - 1 : nullptr;
}

// [s·y1', c·y1'] for s = sin(w·t), c = cos(w·t), the window y1 given in
// place (yw) or as an array: on raw storage for a real window, each sum
// taken in the order of the matrix product.
static std::pair<Array, Array> correlate(const Array& w, const Array& t, const double* yw, const Array& y1) {
  if (yw && w.is_double() && !w.is_complex() && w.is_scalar()) {
    constexpr size_t kRun = 1024;  // sines and cosines taken a run at a time, on vectors
    double arg[kRun], s[kRun], c[kRun];
    const size_t L = t.numel();
    const double wv = w.scalar(), *tv = t.re();
    double a = 0, b = 0;
    for (size_t k0 = 0; k0 < L; k0 += kRun) {
      rt::check_interrupt();
      const size_t n = std::min(kRun, L - k0);
      for (size_t k = 0; k < n; ++k) arg[k] = wv * tv[k0 + k];
      rt::vec::sincos(arg, s, c, n);
      for (size_t k = 0; k < n; ++k) {
        a += s[k] * yw[k0 + k];
        b += c[k] * yw[k0 + k];
      }
    }
    return {Array(a), Array(b)};
  }
  const Array yc = yw ? Array::row(std::vector<double>(yw, yw + t.numel())) : y1;
  const Array wt = w * t;
  return {sin(wt) * transpose(yc), cos(wt) * transpose(yc)};
}

static void foursu1(Var& y, Var& om, Var& np, Var& rho, Var& h, Var& Ptau, Var& Tfi, Var& vvalf, Var& vvbet) {
  const Array Tbase = kTwoPi / om->get(1);
  const Array Tstep = h;
  const Array p = fix(Tbase / Tstep);
  const Array N = Ptau * p, N0 = Tfi * p;
  // y1 = y(N0:N), read in place where it can be.
  const double* yw = window_in_place(y, N0.scalar(), N.scalar());
  const Array y1 = yw ? kEmpty.get() : y->get(range(N0, N));
  const Array t = range(Tstep * N0, Tstep, Tstep * N);
  Array a = kEmpty, b = kEmpty;
  const double harmonics = np->scalar();
  for (double i = 1; i <= harmonics; ++i) {
    const auto [a1, b1] = correlate(om->get(i), t, yw, y1);
    const Array scale = rho->get(i) * (N - N0);
    a.set(i, kTwo * a1 / scale);
    b.set(i, kTwo * b1 / scale);
  }
  vvalf = ctranspose(a);
  vvbet = ctranspose(b);
}
SUITE_FUNCTION(foursu1, 1, "y om np rho h Ptau Tfi", "vvalf vvbet")
