// [y, x] = analysis1(A, B, C, D, u, t, x0, flag): the model x' = A·x + B·v,
// y = C·x + D·v stepped through the samples of t, each input sample u(:, i)
// held over one step (zero-order hold). y has one column per sample; x is the
// state from which the last output was computed.
#include "numerics/routines.hpp"

#include <algorithm>
#include <vector>

using namespace suite;

SUITE_MODULE(analysis1)
static const Const& kOne = module_.num(1);
static const Const& kEmpty = module_.empty();

static bool real_matrix(const Array& a, size_t rows, size_t cols) {
  return a.is_double() && !a.is_complex() && a.rows() == rows && a.cols() == cols;
}

// out = M·v + N·w, each product element summed over k from 0 as the matrix
// product sums it, then the two added.
[[gnu::always_inline]] static inline void affine(const double* M, const double* v, size_t rows, size_t nv,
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

// Samples 2..Lt of the step on raw storage: y column i from the state of
// sample i, then the next state. x0 comes in as the state of sample 2; x
// and x0 go out as those of samples Lt and Lt + 1. FN and FM fix n and m at
// compile time for the plants' small orders (0: known at run time only),
// which keeps the state in registers.
template <size_t FN, size_t FM>
static void steps(const Model& s, const Array& u, size_t Lt, double* yo, double* x, double* x0) {
  const size_t n = FN ? FN : s.n, m = FM ? FM : s.m, p = s.p, ucols = u.cols();
  std::vector<double> sized(FN ? 0 : 2 * n);
  double fixed[2 * (FN ? FN : 1)];
  double* xc = FN ? fixed : sized.data();
  double* xn = xc + n;
  std::copy(x0, x0 + n, xc);
  const double* uv = u.re();
  for (size_t i = 1; i < Lt; ++i) {
    rt::check_interrupt_at(i);
    if (i >= ucols) (void)u.get(Array::colon_all(), Array(double(i + 1)));  // the host's index error
    const double* ui = m ? uv + i * m : nullptr;
    affine(s.C, xc, p, n, s.D, ui, m, yo + i * p);
    affine(s.Adis, xc, n, n, s.Bdis, ui, m, xn);
    if (i + 1 == Lt) std::copy(xc, xc + n, x);
    std::copy(xn, xn + n, xc);
  }
  std::copy(xc, xc + n, x0);
}

using Steps = void (*)(const Model&, const Array&, size_t, double*, double*, double*);
template <size_t FM>
static Steps steps_for(size_t n) {
  switch (n) {
    case 1: return steps<1, FM>;
    case 2: return steps<2, FM>;
    case 3: return steps<3, FM>;
    case 4: return steps<4, FM>;
    default: return steps<0, 0>;
  }
}

// The step from sample 2 to sample Lt, once sample 1 has shown that every
// operand is real and of matching shape. y holds sample 1's output.
static void step_raw(const Model& s, const Array& u, size_t Lt, Array& y, Array& x, Array& x0) {
  Array Y = Array::zeros(s.p, Lt), xl = Array::zeros(s.n, 1), xn = x0;
  double* yo = Y.re_mut();
  std::copy(y.re(), y.re() + s.p, yo);
  const Steps run = s.m == 2 ? steps_for<2>(s.n) : s.m == 1 ? steps_for<1>(s.n) : steps<0, 0>;
  run(s, u, Lt, yo, xl.re_mut(), xn.re_mut());
  y = Y;
  x = xl;
  x0 = xn;
}

static void analysis1(Var& A, Var& B, Var& C, Var& D, Var& u, Var& t, Var& x0, Var& flag, Var& y, Var& x) {
  const double n = size(A, 2), m = size(B, 2);
  const Array t2 = t->get(2);
  const Array S = expm(vertcat({horzcat({A, B}) * (t2 - t->get(1)), zeros(m, n + m)}));
  const Array Adis = S.get(range(1, n), range(1, n));
  const Array Bdis = S.get(range(1, n), range(n + 1, n + m));

  const double Lt = length(t);
  const auto step = [&](double i) {
    rt::check_interrupt();
    const Array ui = u->get(Array::colon_all(), Array(i));
    y.mut().append_cols(C * x0 + D * ui);
    x = x0;
    x0 = Adis * x0 + Bdis * ui;
  };
  y = kEmpty;
  step(kOne.num());
  const size_t ns = Adis.rows(), nu = u->rows(), p = C->rows();
  const bool on_storage = ns > 0 && p > 0 && real_matrix(Adis, ns, ns) && real_matrix(Bdis, ns, nu) &&
                          real_matrix(C, p, ns) && real_matrix(D, p, nu) && real_matrix(u, nu, u->cols()) &&
                          real_matrix(x0, ns, 1) && real_matrix(y, p, 1);
  if (on_storage)
    step_raw({Adis.re(), Bdis.re(), C->re(), D->re(), ns, nu, p}, u, static_cast<size_t>(Lt), y.mut(), x.mut(),
             x0.mut());
  else
    for (double i = 2; i <= Lt; ++i) step(i);

  if (is_true(flag)) {
    host("plot", 0, {t, m < 1 ? y.get() : vertcat({u, y})});
    host("pause", 0, {});
  }
}
SUITE_FUNCTION(analysis1, 34, "A B C D u t x0 flag", "y x")
