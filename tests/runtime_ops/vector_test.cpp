// The vector paths of large real arrays: trigonometry and exp within 1 ulp
// of the scalar functions, whole-array operators on unit strides, and the
// reuse of large element blocks within its bound.
#include <cstring>

#include "platform/runtime/host.hpp"
#include "platform/runtime/vecmath.hpp"
#include "values.hpp"

namespace ops_test {
namespace {

using Fn = Array (*)(const Array&);

// The distance in units in the last place, for finite values of one sign.
int64_t ulps(double a, double b) {
  int64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x > y ? x - y : y - x;
}

Array spread(size_t n, double from, double to) {
  Array a = Array::zeros(1, n);
  for (size_t k = 0; k < n; ++k) a.re_mut()[k] = from + (to - from) * double(k) / double(n - 1);
  return a;
}

TEST(Vector, FunctionsOfLargeArraysWithinOneUlp) {
  struct Case {
    const char* name;
    Fn vector;
    double (*scalar)(double);
    double from, to;
  } cases[] = {{"sin", rt::sin, std::sin, -1e4, 1e4},  {"sin", rt::sin, std::sin, -1e-3, 1e-3},
               {"cos", rt::cos, std::cos, -1e4, 1e4},  {"cos", rt::cos, std::cos, 1e5, 1e6},
               {"exp", rt::exp, std::exp, -700, 700}, {"exp", rt::exp, std::exp, -1, 1}};
  // 100003: whole vectors and a tail, over more than one chunk.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from));
    const Array x = spread(100003, c.from, c.to), y = c.vector(x);
    ASSERT_EQ(y.cols(), x.cols());
    int64_t worst = 0;
    for (size_t k = 0; k < x.numel(); ++k) {
      const double want = c.scalar(x.re()[k]), got = y.re()[k];
      worst = std::max(worst, std::signbit(want) == std::signbit(got) ? ulps(got, want) : 2 * (want != got));
    }
    EXPECT_LE(worst, 1);
  }
}

TEST(Vector, ValueDoesNotDependOnItsPlace) {
  // The same argument at every offset from a vector's start, and in the tail.
  const Array x = Array::filled(1, 1001, 0.7311);
  double s[7], c[7];
  rt::vec::sincos(x.re(), s, c, 7);
  for (Fn f : {rt::sin, rt::cos}) {
    const Array y = f(x);
    for (size_t k = 1; k < y.numel(); ++k) ASSERT_EQ(y.re()[k], y.re()[0]) << k;
    EXPECT_EQ(y.re()[0], f == rt::sin ? s[6] : c[6]);
  }
}

TEST(Vector, SpecialValuesAndShapes) {
  const double specials[] = {0.0, -0.0, NaN, Inf, -Inf, 1e300, -1e-310};
  Array x = Array::zeros(16, 20);
  for (size_t k = 0; k < x.numel(); ++k) x.re_mut()[k] = specials[k % 7];
  for (Fn f : {rt::sin, rt::cos, rt::exp}) {
    const Array y = f(x);
    EXPECT_EQ(y.rows(), 16u);
    EXPECT_EQ(y.cols(), 20u);
    for (size_t k = 0; k < 7; ++k) {
      const double v = specials[k], want = f == rt::sin ? std::sin(v) : f == rt::cos ? std::cos(v) : std::exp(v);
      EXPECT_TRUE(same_number(y.re()[k], want) && (std::isnan(want) || std::signbit(y.re()[k]) == std::signbit(want)))
          << k;
    }
  }
}

TEST(Vector, OperatorsOnEveryStrideAgreeWithElements) {
  const Array a = spread(1000, -3, 5), b = spread(1000, 2, -7), s = Array(1.5);
  const struct {
    Array (*op)(const Array&, const Array&);
    double (*f)(double, double);
  } ops[] = {{rt::plus, [](double x, double y) { return x + y; }},
             {rt::times, [](double x, double y) { return x * y; }},
             {rt::rdivide, [](double x, double y) { return x / y; }}};
  for (const auto& o : ops)
    for (const auto& [x, y] : {std::pair{a, b}, {s, b}, {a, s}}) {
      const Array r = o.op(x, y);
      ASSERT_EQ(r.numel(), 1000u);
      for (size_t k = 0; k < 1000; ++k)
        ASSERT_EQ(r.re()[k], o.f(x.numel() == 1 ? x.re()[0] : x.re()[k], y.numel() == 1 ? y.re()[0] : y.re()[k]));
    }
  const Array g = rt::sign(spread(1001, -1, 1));
  EXPECT_EQ(g.re()[0], -1);
  EXPECT_EQ(g.re()[500], 0);
  EXPECT_EQ(g.re()[1000], 1);
}

TEST(Vector, KeptBlocksStayWithinTheirBound) {
  // Many large temporaries of many sizes: freed blocks are kept for reuse, never more than 64 MiB.
  for (size_t n = 40000; n < 4000000; n = n * 5 / 4) {
    const Array t = Array::zeros(1, n);
    EXPECT_LE(rt::storage_kept_bytes(), size_t{64} << 20);
  }
  EXPECT_GT(rt::storage_kept_bytes(), 0u);
  EXPECT_LE(rt::storage_kept_bytes(), size_t{64} << 20);
  // A block taken back holds zeros where zeros were asked for.
  const Array z = Array::zeros(1, 3000000);
  for (size_t k = 0; k < z.numel(); k += 4099) ASSERT_EQ(z.re()[k], 0) << k;
}

TEST(Vector, KeptBlocksGiveWayToTheBudget) {
  // Under a budget of 20 MiB over what is in use, growing temporaries: what
  // is kept and what is in use never pass it together.
  const size_t budget = rt::memory_budget();
  rt::set_memory_budget(rt::memory_in_use() + (size_t{20} << 20));
  for (size_t n = 300000; n < 2400000; n = n * 5 / 4) {
    const Array t = Array::zeros(n, 1);
    EXPECT_LE(rt::memory_in_use() + rt::storage_kept_bytes(), rt::memory_budget()) << n;
  }
  rt::set_memory_budget(budget);
}

}  // namespace
}  // namespace ops_test
