// Mat = fmn(p, q, s, W): the real matrix of the frequency equations
// A(s)·W(s) = B(s) at the points s. For point k: the numerator part, q blocks
// s(k)^e·eye(m), then the denominator part, p blocks -s(k)^e·W_k.' (e from
// 0), each block as its real parts over its imaginary parts.
#include "numerics/routines.hpp"

#include <cmath>

using namespace suite;

SUITE_MODULE(fmn)
static const Const& kZero = module_.num(0);
static const Const& kOne = module_.num(1);
static const Const& kEmpty = module_.empty();

// [real(X); imag(X)], then the same of s·X, s^2·X, ..., count blocks in all.
static Array power_blocks(Array X, double count, const Array& s) {
  Array out = vertcat({real(X), imag(X)});
  for (double e = 1; e <= count - 1; ++e) {
    rt::check_interrupt();
    X = s * X;
    out.append_cols(vertcat({real(X), imag(X)}));
  }
  return out;
}

static void fmn(Var& p, Var& q, Var& s, Var& W, Var& Mat) {
  const double K = length(s);
  const double r = std::trunc(size(W, 1) / K);
  const double m = size(W, 2);
  std::vector<Array> rows;  // joined once at the end: appending rows one by one would copy Mat each time
  for (double k = 1; k <= K; ++k) {
    rt::check_interrupt();
    const Array sk = s->get(k);
    const Array L = is_true(gt(q, kZero)) ? power_blocks(eye(m), q->scalar(), sk) : kEmpty.get();
    Array R = kEmpty;
    if (is_true(gt(p, kZero))) {
      const Array Wk = W->get(range((k - 1) * r + 1, k * r), Array::colon_all());
      R = power_blocks(-transpose(Wk), p->scalar(), sk);
    }
    rows.push_back(horzcat({L, R}));
  }
  Mat = rows.empty() ? kEmpty.get() : vertcat(rows);
}
SUITE_FUNCTION(fmn, 55, "p q s W", "Mat")
