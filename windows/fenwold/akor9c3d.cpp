// [g, r, omof] = akor9c3d(d, k, q): the controller r/g for the plant k/d
// (rows highest power first), from two polynomial equations
// d·g - k·r = (a stable spectral factor) per pass: the first estimates the
// crossover frequency omof, the second adds the weight
// (1 + s/(3·omof))^psi1. While the closed loop's stability radius around
// omof stays below 0.6, q shrinks by 1.3 and the pass is repeated.
#include "windows/fenwold/routines.hpp"

using namespace suite;

SUITE_MODULE(akor9c3d)
static const Const& kShrink = module_.num(1.3);
static const Const& kNoPlot = module_.num(0);
static const Const& kFirstRadius = module_.num(0.1);
static const Const& kRadiusBound = module_.num(0.6);
static const Const& kOne = module_.num(1);
static const Const& kEmpty = module_.empty();
static const Const& kGainBound = module_.num(2);
static const Const& kBandLow = module_.num(0.01);
static const Const& kBandHigh = module_.num(1000);
static const Const& kGridLow = module_.num(10);
static const Const& kGridHigh = module_.num(30);
static const Const& kIntervals = module_.num(1000);
static const Const& kAlpha = module_.num(3);

// Passes beyond this bound end the design with the last pass's controller.
constexpr int kMaxPasses = 200;

namespace {
Array last(const Array& row) { return row.get(length(row)); }
Array reversed(const Array& row) { return call1(polinv_spec, row); }
}  // namespace

static void akor9c3d(Var& d, Var& k, Var& q, Var& g, Var& r, Var& omof) {
  const Array dk = call1(div_spec, k);
  q = kShrink * q.get();
  Array ra = kFirstRadius;
  for (int pass = 0; pass < kMaxPasses && is_true(lt(ra, kRadiusBound)); ++pass) {
    rt::check_interrupt();
    q = rdivide(q, kShrink);
    // First design: its loop gives the crossover frequency.
    const Array psi = call1(dec1_spec, d, k, dk, q);
    const auto first = call<3>(bezu1_spec, d, k, psi);
    const Array g1 = first[0];
    Array r1 = first[1];
    if (is_true(eq(dk, kOne))) r1 = call1(decr_spec, r1);
    const Array kc = abs(last(k) * last(r1) / (last(d) * last(g1)));
    const Array rs = vertcat({roots(d), roots(k), roots(r1), roots(g1)});
    const Array mrs = max(abs(rs));
    Array omega = kEmpty;
    if (is_true(lt(kc, kGainBound))) {
      omega = mrs;
    } else {
      const Array omin = kBandLow * min(abs(rs));
      const Array omax = kBandHigh * max(abs(rs));
      omega = call1(srez3_spec, reversed(d), reversed(k), reversed(g1), reversed(r1), omin, omax, kNoPlot);
      if (omega.empty()) omega = mrs;  // no crossover in the band: the largest root modulus instead
    }
    omof = max(omega);

    const Array omin = rdivide(omof, kGridLow);
    const Array omax = kGridHigh * omof.get();
    const Array Tom = rdivide(omax - omin, kIntervals);
    const Array om = range(omin, Tom, omax);

    // Final design with the weight above the crossover frequency.
    const Array n = Array(length(d)) - kOne;
    const Array ddk = Array(length(dk)) - kOne;
    const Array psi1 = n - kOne - ddk;
    const Array eps = call1(formeps1_spec, psi1, kAlpha, omof);
    const Array e = conv(call1(dec2_spec, reversed(eps)), dk);
    const Array p = call1(dec1_spec, d, k, e, q);
    const auto final = call<2>(bezu1_spec, d, k, p);
    g = final[0];
    r = final[1];
    ra = call1(radi3a_spec, conv(d, g), conv(k, r), om);
  }
}
SUITE_FUNCTION(akor9c3d, 1, "d k q", "g r omof")
