// [y, x] = analysis3b(A, B, C, D, u, t, h, x, flag): the block runner of
// analysis3a for a model with several outputs: 99 blocks of fix(Lt/100) + 1
// samples and a remainder, each its own analysis1 run from the state the
// previous one left. Consecutive blocks share one sample, whose output column
// is kept once. Rows 1 and 2 of u are the inputs when u has exactly two rows,
// row 1 alone otherwise. Nothing is plotted.
#include "windows/fenwold/routines.hpp"

#include <cmath>
#include <vector>

using namespace suite;

SUITE_MODULE(analysis3b)
static const Const& kPd = module_.num(100);
static const Const& kZero = module_.num(0);
static const Const& kOne = module_.num(1);
static const Const& kTwo = module_.num(2);

// Samples nb..ne of the input rows in use.
static Array block_input(const Array& u, double nb, double ne) {
  const Array k = range(nb, ne);
  const Array ud1 = u.get(kOne, k);
  return size(u, 1) == kTwo.num() ? vertcat({ud1, u.get(kTwo, k)}) : ud1;
}

static void analysis3b(Var& A, Var& B, Var& C, Var& D, Var& u, Var& t, Var& h, Var& x, Var& flag, Var& y) {
  Array x0 = x;
  const double Pd = kPd.num();
  const double Lt = length(t);
  const double Tstep = h->scalar();
  const double in = std::trunc(Lt / Pd);
  double p = 0, nb = 1, ne = 1;
  std::vector<Array> blocks;
  while (p <= Pd - 2) {
    rt::check_interrupt();
    ++p;
    nb = ne;
    ne = nb + in;
    flag = kZero;
    auto [yb, xb] = call<2>(analysis1_spec, A, B, C, D, block_input(u, nb, ne), range(nb * Tstep, Tstep, ne * Tstep),
                            x0, flag);
    x0 = xb;
    yb.erase(Array::colon_all(), Array(in + 1));  // sample ne: the next block's first output
    blocks.push_back(std::move(yb));
  }
  auto [yr, xr] = call<2>(analysis1_spec, A, B, C, D, block_input(u, ne, Lt), range(ne * Tstep, Tstep, Lt * Tstep),
                          x0, flag);
  x = xr;
  blocks.push_back(std::move(yr));
  y = horzcat(blocks);
}
SUITE_FUNCTION(analysis3b, 1, "A B C D u t h x flag", "y x")
