// [y, x] = analysis3a(A, B, C, D, u, t, h, x, flag): a one-output model
// simulated over a long input in 99 blocks of fix(Lt/100) + 1 samples and a
// remainder, each block its own analysis1 run. Consecutive blocks share one
// sample, whose output is kept once. Rows 1 and 2 of u are the inputs when u
// has exactly two rows, row 1 alone otherwise. Sample k lies at time k·h;
// nothing is plotted.
#include "numerics/stepping.hpp"

#include <cmath>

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

// The blocks stepped straight from u's storage into y's: the numbers of
// the block-by-block runs below, each block discretised over the step of
// its own time grid. False, with nothing done, where an operand is not a
// real matrix of matching shape or a block is too short for that step to
// be its grid's second element less its first.
static bool run_on_storage(const Array& A, const Array& B, const Array& C, const Array& D, const Array& u,
                           double Lt, double Tstep, double in, Array& x, Array& y) {
  const size_t n = A.rows(), used = size(u, 1) == kTwo.num() ? 2 : 1;
  const size_t blocks = static_cast<size_t>(kPd.num()) - 1, len = static_cast<size_t>(in);
  const bool shapes = n > 0 && real_matrix(A, n, n) && real_matrix(B, n, used) && real_matrix(C, 1, n) &&
                      real_matrix(D, 1, used) && real_matrix(x, n, 1) && real_double(u) && u.rows() >= used &&
                      u.cols() >= Lt;
  if (!shapes || in < 3 || Lt - (blocks * in + 1) < 3) return false;
  // Block p spans samples nb = (p - 1)·in + 1 to nb + in; the last, from 99·in + 1 to Lt.
  const auto grid_ok = [&](double nb, double ne) {
    return range_count(nb * Tstep, Tstep, ne * Tstep) == ne - nb + 1;
  };
  for (size_t p = 0; p <= blocks; ++p)
    if (!grid_ok(double(p * len + 1), p < blocks ? double((p + 1) * len + 1) : Lt)) return false;

  Array yo = Array::unset(1, static_cast<size_t>(Lt)), xo = x;
  double *out = yo.re_mut(), *state = xo.re_mut();
  const size_t rows = u.rows(), last = static_cast<size_t>(Lt) - 1;
  for (size_t p = 0, nb = 0; p <= blocks; ++p, nb += len) {
    rt::check_interrupt();
    const double t1 = double(nb + 1) * Tstep;
    const auto [Adis, Bdis] = discretise(A, B, Array((t1 + Tstep) - t1));
    const Model s{Adis.re(), Bdis.re(), C.re(), D.re(), n, used, 1};
    // Not a block's last sample: it is the next block's first, and the state there its start.
    const size_t count = p < blocks ? len : last - nb;
    steps_for(s)(s, u.re() + nb * rows, rows, count, out + nb, state);
    if (p == blocks) affine(s.C, state, 1, n, s.D, u.re() + last * rows, used, out + last);
  }
  x = xo;
  y = yo;
  return true;
}

static void analysis3a(Var& A, Var& B, Var& C, Var& D, Var& u, Var& t, Var& h, Var& x, Var& flag, Var& y) {
  Array x0 = x;
  const double Pd = kPd.num();
  const double Lt = length(t);
  const double Tstep = h->scalar();
  const double in = std::trunc(Lt / Pd);
  Array y0;
  if (u.assigned() && A.assigned() && B.assigned() && C.assigned() && D.assigned() &&
      run_on_storage(A, B, C, D, u, Lt, Tstep, in, x0, y0)) {
    x = x0;
    y = y0;
    return;
  }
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
