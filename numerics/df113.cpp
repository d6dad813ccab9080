// [vk, vd, Tend, x] = df113(d, k, m, np, gamp, par, h, om, rho, Ptau, Tfi,
// Tbegin, x, flag): one open-loop identification experiment on the plant
// d(s)·y = k(s)·u + m(s)·f. The plant is simulated from the state x at
// Tbegin under a sum of np harmonics and the disturbance par; its output is
// filtered into frequency parameters, from which a model of orders np and
// gamp is identified, printed and checked for stability.
#include "numerics/identified.hpp"

#include <algorithm>

#include "platform/runtime/vecmath.hpp"

using namespace suite;

SUITE_MODULE(df113)
static const Const& kTwoPi = module_.num(6.283185307179586);
static const Const& kEmpty = module_.empty();
static const Const& kOne = module_.num(1);
static const Const& kMinusOne = module_.num(-1);
static const Const& kTwo = module_.num(2);
static const Const& kThree = module_.num(3);
static const Const& kZero = module_.num(0);
static const Const& kResults = module_.text("Результаты идентификации:");
static const Const& kLeft = module_.text("Левая часть дифференциального уравнения");
static const Const& kRight = module_.text("Правая часть дифференциального уравнения");
static const Const& kUnstable = module_.text("Объект не устойчив. Требуется увеличение времени идентификации");

static bool real_row(const Array& a) { return a.is_double() && !a.is_complex() && a.rows() == 1; }

// The sum over the harmonics of rho(i)·sin(om(i)·t), sample by sample: the
// numbers of the rows of s1 summed in order, without them. False where the
// harmonics are not a whole count of real values or t is not a long real row.
static bool test_signal(const Var& omv, const Var& rhov, double harmonics, const Array& t, Array& u) {
  const size_t L = t.numel(), np = static_cast<size_t>(harmonics);
  if (!(harmonics >= 1) || harmonics != double(np) || !real_row(t) || L < rt::vec::kVectorFrom ||
      !omv.assigned() || !rhov.assigned())
    return false;
  const Array &om = omv, &rho = rhov;
  const auto usable = [np](const Array& a) { return a.is_double() && !a.is_complex() && a.numel() >= np; };
  if (!usable(om) || !usable(rho)) return false;
  constexpr size_t kRun = 1024;
  double arg[kRun], s[kRun];
  u = Array::unset(1, L);
  double* o = u.re_mut();
  for (size_t k0 = 0; k0 < L; k0 += kRun) {
    rt::check_interrupt();
    const size_t n = std::min(kRun, L - k0);
    for (size_t i = 0; i < np; ++i) {
      const double w = om.re()[i], r = rho.re()[i];
      for (size_t k = 0; k < n; ++k) arg[k] = w * t.re()[k0 + k];
      rt::vec::sin(arg, s, n);
      for (size_t k = 0; k < n; ++k) o[k0 + k] = np == 1 ? r * s[k] : (i ? o[k0 + k] : 0.0) + r * s[k];
    }
  }
  return true;
}

static void df113(Var& d, Var& k, Var& m, Var& np, Var& gamp, Var& par, Var& h, Var& om, Var& rho, Var& Ptau,
                  Var& Tfi, Var& Tbegin, Var& x, Var& flag, Var& vk, Var& vd, Var& Tend) {
  const auto [A, B, C, D] = call<4>(cauchy1_spec, d, k, m);
  om = call1(omm2_spec, om, h);

  const Array Tbase = kTwoPi / om->get(1);
  const Array Tstep = h;
  const Array N = Ptau * fix(Tbase / Tstep);
  const Array Tint = Tstep * N;
  Tend = Tbegin + Tint;
  const Array t = range(Tbegin, Tstep, Tend);

  // The test signal: one harmonic per row, on the absolute time.
  const double harmonics = np->scalar();
  Array u;
  if (!test_signal(om, rho, harmonics, t, u)) {
    Var s1("s1");
    for (double i = 1; i <= harmonics; ++i)
      s1.mut_or_empty().set(Array(i), Array::colon_all(), rho->get(i) * sin(om->get(i) * t));
    u = is_true(eq(np, kOne)) ? s1.get() : sum(s1);
  }
  u = vertcat({u, call1(dist_spec, par, t, flag)});

  const auto [y, xend] = call<2>(analysis3a_spec, A, B, C, D, u, t, h, x, flag);
  x = xend;
  const auto [vvalf, vvbet] = call<2>(foursu1_spec, y, om, np, rho, h, Ptau, Tfi);

  Array om1 = kEmpty;
  for (double i = 1; i <= harmonics; ++i) om1.set(i, om->get(i));
  const auto [vdn, vkn] = identify_model(np, gamp, om1, vvalf, vvbet);
  vd = vdn;
  vk = vkn;

  print_model(vd, vk, kResults, kLeft, kRight);
  check_stable(vd, harmonics, kUnstable);
}
SUITE_FUNCTION(df113, 1, "d k m np gamp par h om rho Ptau Tfi Tbegin x flag", "vk vd Tend x")
