// Left division, inverse, matrix exponential and matrix power.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "platform/runtime/host.hpp"
#include "tests/runtime_linalg/near.hpp"
#include "tests/support/harness.hpp"

using rt::Array;
using rt::cplx;
using suite_test::console_of;
using suite_test::error_of;

namespace {

Array M(size_t r, size_t c, std::initializer_list<double> by_rows) { return Array::matrix(r, c, by_rows); }

TEST(Mldivide, SquareSystems) {
  // Exact on a diagonal system, accurate on a general one, real and complex.
  EXPECT_TRUE(rt::is_equal(rt::mldivide(M(2, 2, {2, 0, 0, 4}), Array::column({2, 8})), Array::column({1, 2})));
  const Array a = M(3, 3, {4, -2, 1, -2, 4, -2, 1, -2, 5}), x = Array::column({1, -2, 3});
  expect_near(rt::mldivide(a, a * x), x, 1e-14);
  const Array ac = rt::plus(a, rt::times(Array(cplx(0, 1)), M(3, 3, {0, 1, 0, 0, 0, 2, 1, 0, 0})));
  const Array xc = rt::plus(x, rt::times(Array(cplx(0, 1)), Array::column({2, 0, -1})));
  expect_near(rt::mldivide(ac, ac * xc), xc, 1e-14);
  // A matrix right-hand side, a scalar divisor, empty systems.
  expect_near(rt::mldivide(a, a), rt::eye(3), 1e-14);
  EXPECT_TRUE(rt::is_equal(rt::mldivide(Array(2.0), Array::row({4, 6})), Array::row({2, 3})));
  const Array e = rt::mldivide(Array::zeros(0, 3), Array::zeros(0, 2));
  EXPECT_EQ(e.rows(), 3u);
  EXPECT_EQ(e.cols(), 2u);
  EXPECT_EQ(console_of([&] { rt::mldivide(a, x); }), "");
}

TEST(Mldivide, SingularAndBadlyConditionedWarn) {
  Array x;
  const std::string singular = console_of([&] { x = rt::mldivide(M(2, 2, {1, 2, 2, 4}), Array::column({1, 2})); });
  EXPECT_NE(singular.find("Matrix is singular to working precision."), std::string::npos) << singular;
  EXPECT_FALSE(std::isfinite(x.num(1)) && std::isfinite(x.num(2)));

  const std::string close = console_of([&] { rt::mldivide(M(2, 2, {1, 1, 1, 1 + 4e-16}), Array::column({1, 2})); });
  EXPECT_NE(close.find("Matrix is close to singular or badly scaled. Results may be inaccurate. RCOND = "),
            std::string::npos)
      << close;
}

TEST(Mldivide, OverdeterminedIsLeastSquares) {
  // A line through five noisy points: the normal equations give the same fit.
  const Array a = M(5, 2, {0, 1, 1, 1, 2, 1, 3, 1, 4, 1});
  const Array b = Array::column({1.1, 2.9, 5.2, 7.1, 8.8});
  const Array at = rt::transpose(a);
  expect_near(rt::mldivide(a, b), rt::mldivide(at * a, at * b), 1e-13);
  // Complex too: the normal equations use the conjugate transpose.
  const Array ac = rt::plus(a, rt::times(Array(cplx(0, 1)), M(5, 2, {1, 0, 0, 2, 1, 0, 3, 1, 0, 1})));
  const Array ah = rt::ctranspose(ac);
  expect_near(rt::mldivide(ac, b), rt::mldivide(ah * ac, ah * b), 1e-13);
  EXPECT_EQ(console_of([&] { rt::mldivide(a, b); }), "");
}

TEST(Mldivide, RankDeficientGivesBasicSolution) {
  const Array a = M(3, 2, {1, 2, 2, 4, 3, 6});
  Array x;
  const std::string out = console_of([&] { x = rt::mldivide(a, Array::column({1, 2, 3})); });
  EXPECT_NE(out.find("Rank deficient, rank = 1, tol = "), std::string::npos) << out;
  // Only the pivot column (the larger one) takes part.
  expect_near(x, Array::column({0, 0.5}), 1e-15);
  // No rank at all: every unknown is zero.
  const std::string none = console_of([&] { x = rt::mldivide(Array::zeros(3, 2), Array::column({1, 2, 3})); });
  EXPECT_NE(none.find("Rank deficient, rank = 0"), std::string::npos) << none;
  EXPECT_TRUE(rt::is_equal(x, Array::zeros(2, 1)));
}

TEST(Mldivide, DimensionErrors) {
  EXPECT_NE(error_of([] { rt::mldivide(rt::eye(3), Array::column({1, 2})); }).find("dimensions"), std::string::npos);
  EXPECT_FALSE(error_of([] { rt::mldivide(Array::cell(1, 1), Array(1.0)); }).empty());
  // a/b for matrices goes through left division.
  expect_near(rt::mrdivide(Array::row({1, 2}), M(2, 2, {2, 0, 1, 1})), Array::row({-0.5, 2}), 1e-15);
}

TEST(Inv, RegularSingularAndNonSquare) {
  expect_near(rt::inv(M(2, 2, {4, 7, 2, 6})), M(2, 2, {0.6, -0.7, -0.2, 0.4}), 1e-15);
  Array v;
  const std::string out = console_of([&] { v = rt::inv(M(2, 2, {1, 2, 2, 4})); });
  EXPECT_NE(out.find("Matrix is singular to working precision."), std::string::npos) << out;
  EXPECT_TRUE(rt::is_equal(v, Array::filled(2, 2, rt::inf())));
  EXPECT_FALSE(error_of([] { rt::inv(Array::row({1, 2})); }).empty());
  EXPECT_TRUE(rt::inv(Array()).empty());
}

TEST(Expm, ClosedForms) {
  const double e = std::exp(1.0), e3 = std::exp(3.0);
  expect_near(rt::expm(M(2, 2, {1, 0, 0, -2})), M(2, 2, {e, 0, 0, std::exp(-2.0)}), 1e-15);
  EXPECT_TRUE(rt::is_equal(rt::expm(M(2, 2, {0, 1, 0, 0})), M(2, 2, {1, 1, 0, 1})));
  const double w = 2.5;
  expect_near(rt::expm(M(2, 2, {0, -w, w, 0})),
              M(2, 2, {std::cos(w), -std::sin(w), std::sin(w), std::cos(w)}), 1e-14);
  // Distinct real eigenvalues 1 and 3.
  expect_near(rt::expm(M(2, 2, {1, 2, 0, 3})), M(2, 2, {e, e3 - e, 0, e3}), 1e-13);
  // A large norm (scaling and squaring): eigenvalues -1 and -17, vectors [1;2] and [3;4].
  const double a = std::exp(-1.0), b = std::exp(-17.0);
  const Array want = M(2, 2, {(6 * b - 4 * a) / 2, (3 * a - 3 * b) / 2, (8 * b - 8 * a) / 2, (6 * a - 4 * b) / 2});
  expect_near(rt::expm(M(2, 2, {-49, 24, -64, 31})), want, 1e-13);
  // Complex, empty, non-finite, non-square.
  const Array d = rt::expm(Array::complex_row({cplx(0, 1)}));
  expect_near(d, Array(std::exp(cplx(0, 1))), 1e-15);
  EXPECT_TRUE(rt::expm(Array()).empty());
  EXPECT_TRUE(std::isnan(rt::expm(M(2, 2, {1, rt::nan(), 0, 1})).num(1)));
  EXPECT_FALSE(error_of([] { rt::expm(Array::row({1, 2})); }).empty());
}

TEST(Mpower, IntegerPowers) {
  EXPECT_TRUE(rt::is_equal(rt::mpower(M(2, 2, {1, 1, 0, 1}), Array(5.0)), M(2, 2, {1, 5, 0, 1})));
  EXPECT_TRUE(rt::is_equal(rt::mpower(M(2, 2, {1, 1, 0, 1}), Array(0.0)), rt::eye(2)));
  expect_near(rt::mpower(M(2, 2, {2, 0, 0, 4}), Array(-2.0)), M(2, 2, {0.25, 0, 0, 1.0 / 16}), 1e-16);
  const Array f = M(2, 2, {1, 1, 1, 0});  // Fibonacci numbers
  EXPECT_TRUE(rt::is_equal(rt::mpower(f, Array(10.0)), M(2, 2, {89, 55, 55, 34})));
  EXPECT_EQ(rt::mpower(Array(2.0), Array(10.0)).scalar(), 1024.0);
  for (const auto& [a, p] : {std::pair{f, Array(0.5)}, {Array::row({1, 2}), Array(2.0)}, {Array(2.0), f}})
    EXPECT_FALSE(error_of([&] { rt::mpower(a, p); }).empty());
}

// Large factorisations run off the host thread: their results are those of
// the inline path, their warnings still print, and the interrupt ends the wait.
Array diagonally_dominant(size_t n) {
  return rt::plus(rt::ones(double(n), double(n)), rt::times(Array(2.0 * n), rt::eye(double(n))));
}

TEST(LargeFactorisations, AgreeAndWarnLikeSmallOnes) {
  size_t n = 400;  // just past the size that goes to the worker
  const Array a = diagonally_dominant(n), x = rt::ones(n, 1);
  expect_near(rt::mldivide(a, a * x), x, 1e-12);
  expect_near(rt::inv(a) * a, rt::eye(double(n)), 1e-12);
  const Array tall = rt::vertcat({a, a});
  expect_near(rt::mldivide(tall, tall * x), x, 1e-12);
  Array singular = a;
  for (size_t j = 1; j <= n; ++j) singular.set(double(n), double(j), a.get(1.0, double(j)));
  const std::string warned = console_of([&] { rt::mldivide(singular, x); });
  EXPECT_NE(warned.find("Warning: Matrix is"), std::string::npos) << warned;
  n = 200;
  Array p = Array::zeros(1, n + 1);  // z^n - 1: the n-th roots of unity
  p.set(1.0, Array(1.0));
  p.set(double(n + 1), Array(-1.0));
  const Array r = rt::abs(rt::roots(p));
  ASSERT_EQ(r.numel(), n);
  expect_near(r, rt::ones(n, 1), 1e-9);
}

TEST(LargeFactorisations, InterruptEndsTheWait) {
  const Array big = diagonally_dominant(1500);
  const Array p = rt::ones(1, 1501);
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"roots", [&] { rt::roots(p); }},
      {"least squares", [&] { rt::mldivide(rt::vertcat({big, big}), rt::ones(3000, 1)); }},
  };
  for (const auto& [what, call] : cases) {
    std::thread stop([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      rt::request_interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(call), "Interrupted.") << what;
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stop.join();
    EXPECT_LT(waited, 1.0) << what;
    rt::clear_interrupt();
  }
}

}  // namespace
