// [rho, Tend, x] = tunamp4(A, B, C, D, par, h, omega, rho, y_, u_, Ptau,
// ommin, Tbegin, x, flag): the amplitude rho of the test harmonic at omega,
// doubled while the output peak stays within y_ and rho within u_, then
// halved until the peak falls below y_. Each run simulates a new interval
// of Ptau periods of ommin, carrying time and state on; the peak is taken
// over the second half of the run. Prints the test signal's share kap of
// the final peak over the disturbance-only one.
#include "windows/cordane/routines.hpp"

#include <string>

using namespace suite;

SUITE_MODULE(tunamp4)
static const Const& kTwoPi = module_.num(6.283185307179586);
static const Const& kTwo = module_.num(2);
static const Const& kOne = module_.num(1);
static const Const& kHalf = module_.num(0.5);
static const Const& kSmallShare = module_.num(0.1);
static const Const& kTooSmall = module_.text("the test signal is vary small");

// Passes of either loop before the amplitude counts as untunable: 2^60 is
// beyond any useful ratio of amplitudes.
constexpr int kMaxPasses = 60;

static void tunamp4(Var& A, Var& B, Var& C, Var& D, Var& par, Var& h, Var& omega, Var& rho, Var& y_, Var& u_,
                    Var& Ptau, Var& ommin, Var& Tbegin, Var& x, Var& flag, Var& Tend) {
  const Array Tbase = kTwoPi / omega;
  const Array Tstep = h;
  const Array N = Ptau * (Tbase / Tstep) * (omega / ommin);
  const Array Tint = Tstep * N;
  const Array N0 = fix(N / kTwo) + kOne;

  // One run over the next interval: the disturbance alone, or under the
  // test harmonic of amplitude rho; returns the peak of its second half.
  const auto run = [&](bool harmonic) {
    Tbegin = Tend;
    Tend = Tend + Tint;
    const Array t = range(Tbegin, Tstep, Tend);
    const Array f = call1(dist_spec, par, t, flag);
    const Array colon = Array::colon_all();
    const auto [y, xend] =
        harmonic ? call<2>(analysis3a_spec, A, B, C, D, vertcat({rho * sin(omega * t), f}), t, h, x, flag)
                 : call<2>(analysis3a_spec, A, B->get(colon, kTwo), C, D->get(colon, kTwo), f, t, h, x, flag);
    x = xend;
    return max(abs(y.get(range(N0, N))));
  };
  // One change of rho and a run, counted against the bound.
  int passes = 0;
  const auto retune = [&](const Array& factor, const char* stuck) {
    rt::check_interrupt();
    if (++passes > kMaxPasses)
      error("tunamp4: " + std::string(stuck) + " in " + std::to_string(kMaxPasses) + " passes");
    rho = factor * rho;
    return run(true);
  };

  Tend = Tbegin;
  const Array y0max = run(false);
  Array ymax = y_ / kTwo;
  while (is_true(le(ymax, y_)) && is_true(le(rho, u_)))
    ymax = retune(kTwo, "neither the output peak exceeds y_ nor the amplitude u_");
  passes = 0;
  while (is_true(ge(ymax, y_))) ymax = retune(kHalf, "the output peak does not fall below y_");
  ymax = run(true);

  const Array kap = abs(ymax - y0max) / ymax;
  display("kap", kap);
  if (is_true(lt(kap, kSmallShare))) warning(kTooSmall.get().utf8());
}
SUITE_FUNCTION(tunamp4, 2, "A B C D par h omega rho y_ u_ Ptau ommin Tbegin x flag", "rho Tend x")
