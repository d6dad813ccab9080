// [y, x] = analysis1(A, B, C, D, u, t, x0, flag): the model x' = A·x + B·v,
// y = C·x + D·v stepped through the samples of t, each input sample u(:, i)
// held over one step (zero-order hold). y has one column per sample; x is the
// state from which the last output was computed.
#include "numerics/stepping.hpp"

using namespace suite;

SUITE_MODULE(analysis1)
static const Const& kOne = module_.num(1);
static const Const& kEmpty = module_.empty();

// The step from sample 2 to sample Lt, once sample 1 has shown that every
// operand is real and of matching shape. y holds sample 1's output; x and
// x0 go out as the states of samples Lt and Lt + 1.
static void step_raw(const Model& s, const Array& u, size_t Lt, Array& y, Array& x, Array& x0) {
  if (u.cols() < Lt) (void)u.get(Array::colon_all(), Array(double(u.cols() + 1)));  // the host's index error
  Array Y = Array::zeros(s.p, Lt), xl = x0;
  double* yo = Y.re_mut();
  std::copy(y.re(), y.re() + s.p, yo);
  const Steps run = steps_for(s);
  run(s, u.re() + s.m, s.m, Lt - 2, yo + s.p, xl.re_mut());
  Array xn = xl;
  run(s, u.re() + (Lt - 1) * s.m, s.m, 1, yo + (Lt - 1) * s.p, xn.re_mut());
  y = Y;
  x = xl;
  x0 = xn;
}

static void analysis1(Var& A, Var& B, Var& C, Var& D, Var& u, Var& t, Var& x0, Var& flag, Var& y, Var& x) {
  const Array &a = A, &b = B;
  const double m = size(b, 2);
  const Array t2 = t->get(2);
  const auto dis = discretise(a, b, t2 - t->get(1));
  const Array &Adis = dis.first, &Bdis = dis.second;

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
