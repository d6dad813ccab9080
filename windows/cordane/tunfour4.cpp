// [valf, vbet, Ka, Kb, Tend, x] = tunfour4(A, B, C, D, par, h, omega, rho,
// epsa, epsb, Ptau, Pmax, ommin, Tbegin, x, flag): the two frequency
// parameters at omega, from a filter of p base intervals lengthened one
// interval a pass. A pass simulates p intervals under the disturbance alone,
// then p more under the same disturbance samples plus the test harmonic,
// and correlates both outputs with the harmonic's sine and cosine; Ka and Kb
// are the disturbance's shares of the two correlations. Passes stop when
// Ka < epsa and Kb < epsb, or when p reaches Pmax (no limit below 1).
#include "windows/cordane/routines.hpp"

#include <string>

using namespace suite;

SUITE_MODULE(tunfour4)
static const Const& kTwoPi = module_.num(6.283185307179586);
static const Const& kTwo = module_.num(2);
static const Const& kOne = module_.num(1);
static const Const& kZero = module_.num(0);
static const Const& kInf = module_.num(rt::inf());

// With no limit typed (Pmax below 1) the filter is never longer than this:
// the pass time grows with p², and a share bound of 0 is never met.
constexpr double kMaxPasses = 20;

static void tunfour4(Var& A, Var& B, Var& C, Var& D, Var& par, Var& h, Var& omega, Var& rho, Var& epsa, Var& epsb,
                     Var& Ptau, Var& Pmax, Var& ommin, Var& Tbegin, Var& x, Var& flag, Var& valf, Var& vbet, Var& Ka,
                     Var& Kb, Var& Tend) {
  const Array Tbase = kTwoPi / omega;
  const Array Tstep = h;
  const Array N = fix(Ptau * (Tbase / Tstep) * (omega / ommin));
  Array x1 = x;
  Ka = kTwo * epsa;
  Kb = kTwo * epsb;
  const bool unlimited = is_true(lt(Pmax, kOne));
  if (unlimited) Pmax = kInf;
  Array p = kZero;
  Tend = Tbegin;
  const Array N0 = fix(N / kTwo) + kOne;
  const Array colon = Array::colon_all();

  // The grid of the next run, of length Tint from Tend on.
  const auto advance = [&](const Array& Tint) {
    Tbegin = Tend;
    Tend = Tbegin + Tint;
    return range(Tbegin, Tstep, Tend);
  };
  // The output row of a run on t, the state carried on in x1.
  const auto simulate = [&](bool harmonic, const Array& u, const Array& t) {
    auto [y, xend] =
        harmonic ? call<2>(analysis3a_spec, A, B, C, D, u, t, h, x1, flag)
                 : call<2>(analysis3a_spec, A, B->get(colon, kTwo), C, D->get(colon, kTwo), u, t, h, x1, flag);
    x1 = xend;
    return y;
  };
  const auto wanted = [&](const Var& K, const Var& eps) { return is_true(ge(K, eps)) && is_true(lt(p, Pmax)); };

  Var A1("A1"), B1("B1");
  while (wanted(Ka, epsa) || wanted(Kb, epsb)) {
    rt::check_interrupt();
    if (unlimited && p.scalar() >= kMaxPasses) {
      warning("tunfour4: the filter stops at its longest, " + std::to_string(static_cast<int>(kMaxPasses)) +
              " base intervals");
      break;
    }
    p = p + kOne;
    const Array Tint = Tstep * N * p;
    const Array t = advance(Tint);
    const Array s1 = sin(omega * t);
    const Array c1 = cos(omega * t);
    const Array u = call1(dist_spec, par, t, flag);
    const Array window = range(N0, N * p);
    const Array y0 = simulate(false, u, t).get(window);
    const Array y1 = simulate(true, vertcat({rho * s1, u}), advance(Tint)).get(window);
    x = x1;
    const Array s = s1.get(window), c = c1.get(window);
    const Array A0 = s * transpose(y0), B0 = c * transpose(y0);
    A1 = s * transpose(y1);
    B1 = c * transpose(y1);
    Ka = abs(A0 / A1);
    display("Ka", Ka);
    Kb = abs(B0 / B1);
    display("Kb", Kb);
  }
  const Array P1 = p;
  const Array a1 = A1;  // undefined when no pass ran
  valf = kTwo * a1 / (rho * (N * P1 - N0));
  vbet = kTwo * B1.get() / (rho * (N * P1 - N0));
}
SUITE_FUNCTION(tunfour4, 2, "A B C D par h omega rho epsa epsb Ptau Pmax ommin Tbegin x flag",
               "valf vbet Ka Kb Tend x")
