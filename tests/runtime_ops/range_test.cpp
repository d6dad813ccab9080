// Ranges a:d:b and concatenation.
#include "values.hpp"

namespace ops_test {
namespace {

TEST(Range, TenthsFromZeroToOne) {
  const Array r = rt::range(0, 0.1, 1);
  ASSERT_EQ(r.rows(), 1u);
  ASSERT_EQ(r.cols(), 11u);
  EXPECT_EQ(r.re_at(0), 0);
  EXPECT_EQ(r.re_at(3), 0.1 * 3);        // from the left end
  EXPECT_EQ(r.re_at(7), 1 - 0.1 * 3);    // from the right end
  EXPECT_EQ(r.re_at(5), 0.5);
  EXPECT_EQ(r.re_at(10), 1);
}

// a:d:a+N*d has N+1 elements, its ends exact, even where (b-a)/d falls a hair below N.
TEST(Range, CountsOfComputedEnds) {
  const double starts[] = {0, 0.1, -1.3, 7, 1e3, 1.0 / 3, -250.5};
  const double steps[] = {0.1, 0.01, 0.3, 1.0 / 3, 0.7, 1e-3, -0.1, -0.3, 2.5e-4, 1, -1, 3};
  int hair_below = 0;
  for (double a : starts)
    for (double d : steps)
      for (int N = 0; N <= 400; ++N) {
        const double b = a + N * d;
        hair_below += std::floor((b - a) / d) < N;
        ASSERT_EQ(rt::range_count(a, d, b), size_t(N + 1)) << a << ":" << d << ":" << b;
        const Array r = rt::range(a, d, b);
        ASSERT_EQ(r.re_at(0), a);
        ASSERT_EQ(r.re_at(N), b);
      }
  EXPECT_GT(hair_below, 0) << "the table should hold quotients that round below N";
}

TEST(Range, WholeSteps) {
  const std::pair<Array, Array> cases[] = {
      {rt::range(1, 5), R({1, 2, 3, 4, 5})},
      {rt::range(1, 5.5), R({1, 2, 3, 4, 5})},
      {rt::range(-2.5, 0), R({-2.5, -1.5, -0.5})},
      {rt::range(10, -3, 1), R({10, 7, 4, 1})},
      {rt::range(5, -1, 1), R({5, 4, 3, 2, 1})},
      {rt::range(0, 2, 7), R({0, 2, 4, 6})},
      {rt::range(1, Inf, 5), Array(1.0)},
  };
  for (const auto& [got, want] : cases) EXPECT_TRUE(same(got, want));
}

// Whole start and step give whole elements, the last not past the end however
// close the end lies above (or, descending, below) a whole number; a fractional
// start or step keeps an end within the tolerance as the end itself.
TEST(Range, WholeStartAndStepEndOnAWholeNumber) {
  const double up = 5 + 2e-15, down = 5 - 2e-15, big = 1e15;
  const struct {
    double a, d, b;
    size_t count;
    double last;
  } cases[] = {
      {1, 1, up, 5, 5},
      {1, 1, down, 4, 4},
      {-1, 2, up, 4, 5},
      {0, 3, 9 - 1e-15, 3, 6},
      {0, 3, 9 + 1e-14, 4, 9},
      {5, -1, 1 - 1e-16, 5, 1},
      {5, -1, 1 + 2.3e-16, 4, 2},
      {-3, -1, -7.5, 5, -7},
      {-1, -2, -up, 3, -5},
      {big, 1, big + 5.125, 6, big + 5},
      {-big, -7, -big - 70.125, 11, -big - 70},
      {0, 0.1, 0.3, 4, 0.3},
      {0.5, 1, 3.5 + 4.5e-16, 4, 3.5 + 4.5e-16},
      {1, 0.5, 2 + 4.5e-16, 3, 2 + 4.5e-16},
      {1, -0.25, 0.5 - 1e-16, 3, 0.5 - 1e-16},
  };
  for (const auto& c : cases) {
    const Array r = rt::range(c.a, c.d, c.b);
    ASSERT_EQ(r.numel(), c.count) << c.a << ":" << c.d << ":" << c.b;
    EXPECT_EQ(rt::range_count(c.a, c.d, c.b), c.count);
    EXPECT_EQ(r.re_at(c.count - 1), c.last) << c.a << ":" << c.d << ":" << c.b;
    if (c.a == std::floor(c.a) && c.d == std::floor(c.d)) {
      for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(r.re_at(k), c.a + double(k) * c.d) << k;
    }
  }
  EXPECT_EQ(rt::range(1, up).re_at(4), 5);
}

TEST(Range, EmptyRangesAreRows) {
  const Array empties[] = {rt::range(1, 0), rt::range(1, -1, 2), rt::range(0, 0, 1), rt::range(1, 1, 0),
                           rt::range(Array(), 3), rt::range(1, Array(), 3)};
  for (const Array& e : empties) EXPECT_TRUE(same(e, empty(1, 0)));
  EXPECT_EQ(rt::range_count(3, 1, 2), 0u);
}

TEST(Range, ArrayOperandsUseTheirFirstElements) {
  EXPECT_TRUE(same(rt::range(R({2, 9}), 4), R({2, 3, 4})));
  EXPECT_TRUE(same(rt::range(T("a"), T("c")), T("abc")));
}

TEST(Range, UnboundedRangesRaiseErrors) {
  for (auto f : {+[] { rt::range(1, Inf); }, +[] { rt::range(NaN, 1); }, +[] { rt::range(0, 1e-300, 1); },
                 +[] { rt::range(-Inf, 1, 0); }})
    EXPECT_NE(error_of(f), "(no error)");
}

TEST(Concat, EmptyOperandsAreSkipped) {
  const std::pair<Array, Array> cases[] = {
      {rt::horzcat({Array(), R({1, 2}), Array()}), R({1, 2})},
      {rt::horzcat({empty(1, 0), 5, empty(0, 3)}), Array(5.0)},
      {rt::vertcat({empty(0, 3), R({1, 2, 3}), empty(1, 0)}), R({1, 2, 3})},
      {rt::horzcat({M(2, 1, {1, 2}), Array(), M(2, 2, {3, 4, 5, 6})}), M(2, 3, {1, 3, 4, 2, 5, 6})},
      {rt::vertcat({R({1, 2}), M(2, 2, {3, 4, 5, 6})}), M(3, 2, {1, 2, 3, 4, 5, 6})},
      {rt::horzcat({}), Array()},
      {rt::horzcat({Array(), Array()}), Array()},
  };
  for (const auto& [got, want] : cases) EXPECT_TRUE(same(got, want));
}

TEST(Concat, MismatchedOperandsRaiseTheDimensionError) {
  EXPECT_NE(error_of([] { rt::horzcat({C({1, 2}), C({1, 2, 3})}); }).find("dimensions"), std::string::npos);
  EXPECT_NE(error_of([] { rt::vertcat({T("ab"), T("abc")}); }).find("dimensions"), std::string::npos);
  EXPECT_NE(error_of([] { rt::horzcat({Array::record(), 1}); }), "(no error)");
}

TEST(Concat, ClassOfTheResult) {
  EXPECT_TRUE(same(rt::horzcat({65, T("b")}), T("Ab")));
  EXPECT_TRUE(same(rt::horzcat({1, cplx(0, 2)}), Z({{1, 0}, {0, 2}})));
  EXPECT_TRUE(same(rt::vertcat({T("ab"), T("cd")}).get(2, 1), T("c")));

  const Array cells = rt::horzcat({Array::cell_row({1}), Array::cell_row({T("x"), 3}), 4});
  ASSERT_TRUE(cells.is_cell());
  EXPECT_TRUE(same(cells, Array::cell_row({1, T("x"), 3, 4})));

  const Array truth = rt::horzcat({rt::eq(1, 1), rt::eq(1, 2)});
  EXPECT_TRUE(truth.is_logical());
  EXPECT_FALSE(rt::horzcat({rt::eq(1, 1), 2}).is_logical());
}

}  // namespace
}  // namespace ops_test
