// roots, poly, conv, deconv, polyval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/runtime_linalg/near.hpp"
#include "tests/support/harness.hpp"

using rt::Array;
using rt::cplx;
using suite_test::error_of;

namespace {

// The roots as a column sorted by real part (to 1e-8), then imaginary part.
Array sorted(const Array& r) {
  std::vector<cplx> v(r.numel());
  for (size_t k = 0; k < v.size(); ++k) v[k] = r.at(k);
  std::sort(v.begin(), v.end(), [](cplx a, cplx b) {
    const double ra = std::round(a.real() * 1e8), rb = std::round(b.real() * 1e8);
    return ra < rb || (ra == rb && a.imag() < b.imag());
  });
  Array out = Array::complex_zeros(v.size(), 1);
  for (size_t k = 0; k < v.size(); ++k) {
    out.re_mut()[k] = v[k].real();
    out.im_mut()[k] = v[k].imag();
  }
  out.narrow();
  return out;
}

Array ccol(std::initializer_list<cplx> v) { return rt::transpose(Array::complex_row(v)); }

TEST(Roots, KnownRoots) {
  const cplx i(0, 1);
  struct Case {
    Array p, want;
    double tol;
  } cases[] = {
      {Array::row({1, -3, 2}), Array::column({1, 2}), 1e-15},
      {Array::row({1, -6, 11, -6}), Array::column({1, 2, 3}), 1e-14},
      {Array::row({2, 4}), Array::column({-2}), 0},
      {Array::row({1, -2, 1}), Array::column({1, 1}), 1e-7},  // a double root
      {Array::row({1, 0, 1}), ccol({-i, i}), 1e-15},
      {Array::row({1, -2, 5}), ccol({1.0 - 2.0 * i, 1.0 + 2.0 * i}), 1e-15},
      {Array::row({0, 0, 1, -3, 2}), Array::column({1, 2}), 1e-15},  // leading zeros dropped
      {Array::column({1, -3, 2}), Array::column({1, 2}), 1e-15},
      {Array::complex_row({1, -(1.0 + 2.0 * i)}), ccol({1.0 + 2.0 * i}), 1e-15},
      // Badly scaled: balancing keeps the small root accurate.
      {Array::row({1, 1e10, 1}), Array::column({-1e10, -1e-10}), 1e-6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "p has " << c.p.numel() << " coefficients, first " << c.p.num(1));
    const Array r = rt::roots(c.p);
    EXPECT_EQ(r.cols(), 1u);
    EXPECT_EQ(r.is_complex(), c.want.is_complex());
    const Array s = sorted(r), w = c.want;
    ASSERT_EQ(s.numel(), w.numel());
    for (size_t k = 0; k < w.numel(); ++k)
      EXPECT_LE(std::abs(s.at(k) - w.at(k)), c.tol * std::abs(w.at(k))) << k;
  }
}

TEST(Roots, RepeatedRootsConverge) {
  // (s² - a)^m: a balanced companion matrix on which the real solver's
  // default iterations stall. Every root has s² near a.
  const struct {
    double a;
    int m;
  } cases[] = {{1 / (9 * 0.001445076471427497 * 0.001445076471427497), 2},
               {1 / (9 * 0.0018166966985640918 * 0.0018166966985640918), 2},
               {1 / (9 * 0.006301648134508774 * 0.006301648134508774), 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a " << c.a << ", multiplicity " << c.m);
    Array p(1.0);
    for (int k = 0; k < c.m; ++k) p = rt::conv(p, Array::row({1, 0, -c.a}));
    const Array r = rt::roots(p);
    ASSERT_EQ(r.numel(), size_t(2 * c.m));
    for (size_t k = 0; k < r.numel(); ++k) EXPECT_LE(std::abs(r.at(k) * r.at(k) - c.a), 1e-4 * c.a) << k;
    EXPECT_FALSE(rt::poly(r).is_complex());  // conjugate pairs exact
  }
}

TEST(Roots, ZerosConstantsAndBadInput) {
  // Trailing zeros are roots at zero.
  const Array r = rt::roots(Array::row({1, -1, 0, 0}));
  ASSERT_EQ(r.numel(), 3u);
  EXPECT_TRUE(rt::is_equal(sorted(r), Array::column({0, 0, 1})));
  for (const Array& p : {Array(5.0), Array::row({0, 3}), Array::row({0, 0})}) {
    const Array e = rt::roots(p);
    EXPECT_EQ(e.rows(), 0u);
    EXPECT_EQ(e.cols(), 1u);
  }
  EXPECT_EQ(rt::roots(Array()).numel(), 0u);
  for (const Array& p : {Array::row({1, rt::nan()}), Array::row({rt::inf(), 1}), rt::eye(2)})
    EXPECT_FALSE(error_of([&] { rt::roots(p); }).empty());
}

TEST(Roots, HighDegreeRoundTrip) {
  // poly(1:10) back to its roots.
  const Array r = rt::roots(rt::poly(rt::range(1, 10)));
  expect_near(sorted(r), rt::transpose(rt::range(1, 10)), 1e-7);
}

TEST(Poly, FromRoots) {
  const cplx i(0, 1);
  EXPECT_TRUE(rt::is_equal(rt::poly(Array::row({1, 2})), Array::row({1, -3, 2})));
  EXPECT_TRUE(rt::is_equal(rt::poly(Array()), Array(1.0)));
  // Conjugate pairs give a real row; an unpaired complex root does not.
  const Array pair = rt::poly(Array::complex_row({1.0 + 2.0 * i, 3, 1.0 - 2.0 * i}));
  EXPECT_FALSE(pair.is_complex());
  expect_near(pair, Array::row({1, -5, 11, -15}), 1e-15);
  const Array single = rt::poly(Array::complex_row({i}));
  EXPECT_TRUE(single.is_complex());
  expect_near(single, Array::complex_row({1, -i}), 0);
  // Non-finite roots are left out; a square matrix gives its characteristic polynomial.
  EXPECT_TRUE(rt::is_equal(rt::poly(Array::row({1, rt::inf(), 2})), Array::row({1, -3, 2})));
  expect_near(rt::poly(Array::matrix(2, 2, {1, 2, 3, 4})), Array::row({1, -5, -2}), 1e-14);
  expect_near(rt::poly(Array::matrix(2, 2, {0, -1, 1, 0})), Array::row({1, 0, 1}), 1e-15);
  EXPECT_FALSE(error_of([] { rt::poly(Array::zeros(2, 3)); }).empty());
}

TEST(Conv, ProductsAndShapes) {
  EXPECT_TRUE(rt::is_equal(rt::conv(Array::row({1, 2}), Array::row({1, 3})), Array::row({1, 5, 6})));
  EXPECT_TRUE(rt::is_equal(rt::conv(Array::column({1, 2}), Array::column({1, 3})), Array::column({1, 5, 6})));
  EXPECT_TRUE(rt::is_equal(rt::conv(Array::column({1, 2}), Array::row({1, 3})), Array::row({1, 5, 6})));
  EXPECT_TRUE(rt::is_equal(rt::conv(Array(2.0), Array::row({1, 3})), Array::row({2, 6})));
  EXPECT_TRUE(rt::conv(Array(), Array::row({1, 3})).empty());
  const cplx i(0, 1);
  EXPECT_TRUE(rt::is_equal(rt::conv(Array::complex_row({1, i}), Array::complex_row({1, -i})), Array::row({1, 0, 1})));
  EXPECT_FALSE(error_of([] { rt::conv(rt::eye(2), Array(1.0)); }).empty());
}

TEST(Deconv, QuotientAndRemainder) {
  const Array a = Array::row({1, 2}), q = Array::row({1, 3, 0});
  const auto [q1, r1] = rt::deconv(rt::plus(rt::conv(a, q), Array::row({0, 0, 0, 1})), a);
  EXPECT_TRUE(rt::is_equal(q1, q));
  EXPECT_TRUE(rt::is_equal(r1, Array::row({0, 0, 0, 1})));
  // A divisor that is not monic.
  const auto [q2, r2] = rt::deconv(Array::row({2, 4, 2}), Array::row({2, 2}));
  EXPECT_TRUE(rt::is_equal(q2, Array::row({1, 1})));
  EXPECT_TRUE(rt::is_equal(r2, Array::row({0, 0, 0})));
  // A round trip with a fractional quotient.
  const Array b = Array::row({3, -1, 4, 1, -5}), d = Array::row({2, 0.5, -1});
  const auto [q3, r3] = rt::deconv(b, d);
  EXPECT_EQ(q3.numel(), 3u);
  expect_near(rt::plus(rt::conv(d, q3), r3), b, 1e-15);
  EXPECT_EQ(r3.num(1), 0);
  // A column dividend keeps its shape; a longer divisor leaves everything as remainder.
  const auto [q4, r4] = rt::deconv(Array::column({1, 5, 6}), Array::row({1, 3}));
  EXPECT_TRUE(rt::is_equal(q4, Array::column({1, 2})));
  EXPECT_TRUE(rt::is_equal(r4, Array::column({0, 0, 0})));
  const auto [q5, r5] = rt::deconv(Array::row({1, 2}), Array::row({1, 2, 3}));
  EXPECT_TRUE(rt::is_equal(q5, Array(0.0)));
  EXPECT_TRUE(rt::is_equal(r5, Array::row({1, 2})));
  EXPECT_FALSE(error_of([] { rt::deconv(Array::row({1, 2}), Array::row({0, 1})); }).empty());
}

TEST(Polyval, PointsAndShapes) {
  EXPECT_TRUE(rt::is_equal(rt::polyval(Array::row({1, 2, 3}), Array::matrix(2, 2, {0, 1, 2, 3})),
                           Array::matrix(2, 2, {3, 6, 11, 18})));
  const cplx i(0, 1);
  EXPECT_TRUE(rt::is_equal(rt::polyval(Array::row({1, 0, 1}), Array(i)), Array(0.0)));
  EXPECT_TRUE(rt::is_equal(rt::polyval(Array::row({1, -3, 2}), Array::complex_row({2.0 + i, 1})),
                           Array::complex_row({-1.0 + i, 0})));
  EXPECT_TRUE(rt::is_equal(rt::polyval(Array(), Array::column({1, 2})), Array::column({0, 0})));
  EXPECT_TRUE(rt::polyval(Array::row({1, 2}), Array()).empty());
}

}  // namespace
