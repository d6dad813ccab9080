// The controller design on small plants: the closed loop d·g - k·r it gives.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/harness.hpp"

using rt::Array;
using namespace suite_test;

namespace {

class Design : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load({"testfen2"}); }
};

struct Controller {
  Array g, r, omof;
};
Controller design(const Array& d, const Array& k, double q) {
  auto out = call("akor9c3d", 3, {d, k, Array(q)});
  return {out[0], out[1], out[2]};
}

double largest_real_part(const Array& p) {
  const Array rts = rt::roots(p);
  double m = -INFINITY;
  for (size_t i = 0; i < rts.numel(); ++i) m = std::max(m, rts.at(i).real());
  return m;
}

void expect_near(const Array& got, std::initializer_list<double> want, double tol) {
  ASSERT_EQ(got.numel(), want.size());
  size_t i = 0;
  for (double w : want) EXPECT_NEAR(got.re_at(i++), w, tol) << "element " << i - 1;
}

}  // namespace

TEST_F(Design, UnstableZeroTakesTwoPasses) {
  // k has its root at +1: nothing kept, r1 lowered to a constant, omof the largest root modulus.
  const Controller c = design(Array::row({1, 1, 1}), Array::row({-1, 1}), 3);
  expect_near(c.g, {1.0 / 3, 2.46}, 0.01);
  expect_near(c.r, {-0.96, -0.06}, 0.01);
  EXPECT_EQ(c.omof.scalar(), 1);
}

TEST_F(Design, ClosedLoopIsStableWithTheRadiusReached) {
  const struct {
    const char* what;
    Array d, k;
    double q;
  } plants[] = {
      {"first order, high gain", Array::row({1, 1}), Array(10), 1},
      {"second order", Array::row({2, 3, 1}), Array(1), 1},
      {"stable zero kept", Array::row({0.5, 1.5, 1}), Array::row({1, 3}), 0.5},
      {"unstable zero", Array::row({1, 1, 1}), Array::row({-1, 1}), 3},
      {"identified third order", Array::row({0.2, 1.1, 2.1, 1}), Array::row({0.3, 1}), 2},
      // Its weight (1 - s²/(3·omof)²)² has double roots.
      {"third order, constant numerator", Array::row({1 / (0.129 * 0.129 * 0.129), 2 / (0.129 * 0.129), 2 / 0.129, 1}),
       Array(1), 1},
  };
  for (const auto& p : plants) {
    SCOPED_TRACE(p.what);
    const Controller c = design(p.d, p.k, p.q);
    EXPECT_EQ(c.g.numel(), p.d.numel() - 1);
    EXPECT_EQ(c.r.numel(), p.d.numel() - 1);
    ASSERT_TRUE(c.omof.is_scalar());
    EXPECT_GT(c.omof.scalar(), 0);
    const Array dg = rt::conv(p.d, c.g), kr = rt::conv(p.k, c.r);
    EXPECT_LT(largest_real_part(call1("summ", {dg, rt::uminus(kr)})), 0);
    const Array om = rt::range(c.omof.scalar() / 10, (30 - 0.1) * c.omof.scalar() / 1000, 30 * c.omof.scalar());
    EXPECT_GE(rt::real(call1("radi3a", {dg, kr, om})).scalar(), 0.6);
  }
}

// The three ways a pass ends: the pass bound, the largest root modulus when
// srez3 finds no crossover, and the crossover srez3 finds.
TEST_F(Design, PassBoundCrossoverFallbackAndCrossover) {
  const struct {
    const char* what;
    Array d, k;
    double g, r, omof;
  } cases[] = {
      {"200 passes without the radius", Array::row({1, -1}), Array::row({-1, 1.2}), 11, -10, 1.2},
      {"no crossover in the band", Array::row({1, 1}), Array::row({5, 1}), 5, 1 - std::sqrt(2.0), 1},
      {"the crossover of srez3", Array::row({1, 1}), Array(10), 1, -0.904987562112089, 8.99445655711106},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Controller got = design(c.d, c.k, 1);
    EXPECT_NEAR(got.g.re_at(0), c.g, 1e-14 * std::abs(c.g));
    EXPECT_NEAR(got.r.scalar(), c.r, 1e-14);
    EXPECT_NEAR(got.omof.scalar(), c.omof, 1e-14 * c.omof);
  }
}

TEST_F(Design, PrintsNothingAndAnswersFewerResults) {
  Array g;
  EXPECT_EQ(console_of([&] { g = call1("akor9c3d", {Array::row({2, 3, 1}), Array(1), Array(1)}); }), "");
  EXPECT_TRUE(rt::is_equal(g, design(Array::row({2, 3, 1}), Array(1), 1).g));
}
