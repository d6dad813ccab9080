// [y, x] = analysis3a(A, B, C, D, u, t, h, x, flag): a one-output model
// simulated over a long input in 99 blocks of fix(Lt/100) + 1 samples and a
// remainder, each block its own analysis1 run. Consecutive blocks share one
// sample, whose output is kept once. Rows 1 and 2 of u are the inputs when u
// has exactly two rows, row 1 alone otherwise. Sample k lies at time k·h;
// nothing is plotted.
#include "numerics/routines.hpp"

#include <cmath>
#include <algorithm>

using namespace suite;

SUITE_MODULE(analysis3a)
static const Const& kZero = module_.num(0);
static const Const& kOne = module_.num(1);
static const Const& kTwo = module_.num(2);
static const Const& kPd = module_.num(100);
static const Const& kEmpty = module_.empty();

static bool real_double(const Array& a) { return a.is_double() && !a.is_complex() && !a.is_logical(); }

// Samples nb..ne of the input rows in use: [u(1, nb:ne); u(2, nb:ne)] or
// u(1, nb:ne). A real matrix is copied straight from its storage.
static Array block_input(const Array& u, double nb, double ne) {
  const bool two = size(u, 1) == kTwo.num();
  if (real_double(u) && nb >= 1 && nb <= ne && ne <= size(u, 2)) {
    const size_t rows = u.rows(), first = static_cast<size_t>(nb) - 1, count = static_cast<size_t>(ne - nb) + 1;
    const size_t used = two ? 2 : 1;
    Array u3 = Array::zeros(used, count);
    double* o = u3.re_mut();
    const double* v = u.re() + first * rows;
    for (size_t k = 0; k < count; ++k)
      for (size_t r = 0; r < used; ++r) o[k * used + r] = v[k * rows + r];
    return u3;
  }
  const Array k = range(nb, ne);
  const Array ud1 = u.get(kOne, k);
  return two ? vertcat({ud1, u.get(kTwo, k)}) : ud1;
}

// y1(pos+1 : pos+count) = yb(1:count), pos advanced: the outputs kept, in
// a row of Lt values. A real row is copied straight from its storage.
static void keep_outputs(Array& y1, double& pos, const Array& yb, double count) {
  if (real_double(yb) && yb.rows() == 1 && count <= yb.numel() && real_double(y1) && pos + count <= y1.numel()) {
    std::copy(yb.re(), yb.re() + static_cast<size_t>(count), y1.re_mut() + static_cast<size_t>(pos));
  } else if (count > 0) {
    y1.set(range(pos + 1, pos + count), yb.get(range(1, count)));
  }
  pos += count;
}

static void analysis3a(Var& A, Var& B, Var& C, Var& D, Var& u, Var& t, Var& h, Var& x, Var& flag, Var& y) {
  Array x0 = x;
  const double Pd = kPd.num();
  const double Lt = length(t);
  const double Tstep = h->scalar();
  const double in = std::trunc(Lt / Pd);
  double p = 0, nb = 1, ne = 1;
  Array y1 = zeros(1, Lt);
  double kept = 0;
  while (p <= Pd - 2) {
    rt::check_interrupt();
    ++p;
    nb = ne;
    ne = nb + in;
    const Array u3 = block_input(u, nb, ne);
    const Array tb = range(nb * Tstep, Tstep, ne * Tstep);
    flag = kZero;
    auto [yb, xb] = call<2>(analysis1_spec, A, B, C, D, u3, tb, x0, flag);
    x0 = xb;
    keep_outputs(y1, kept, yb, in);  // not sample ne: it is the next block's first output
  }
  const Array u3r = block_input(u, ne, Lt);
  auto [yr, xr] = call<2>(analysis1_spec, A, B, C, D, u3r, range(ne * Tstep, Tstep, Lt * Tstep), x0, flag);
  x = xr;
  keep_outputs(y1, kept, yr, numel(yr));
  y = y1;
}
SUITE_FUNCTION(analysis3a, 1, "A B C D u t h x flag", "y x")
