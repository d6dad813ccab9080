// Makers, element-wise functions, reductions and sorting.
#include <functional>
#include <numbers>
#include <thread>

#include "values.hpp"

namespace ops_test {
namespace {

using Fn = Array (*)(const Array&);

TEST(Makers, SizesAndGuards) {
  EXPECT_TRUE(same(rt::zeros(2, 3), empty(2, 3)));
  EXPECT_TRUE(same(rt::ones(1, 2), R({1, 1})));
  EXPECT_TRUE(same(rt::eye(2, 3), M(2, 3, {1, 0, 0, 0, 1, 0})));
  EXPECT_TRUE(same(rt::zeros(-1, 3), empty(0, 3)));
  EXPECT_TRUE(same(rt::eye(-2), Array()));
  for (auto f : {+[] { rt::zeros(1e10, 1e10); }, +[] { rt::ones(1e300, 0); }, +[] { rt::eye(Inf); },
                 +[] { rt::zeros(NaN, 1); }, +[] { rt::zeros(4e5, 4e5); }})
    EXPECT_NE(error_of(f), "(no error)");
  EXPECT_NE(error_of([] { rt::zeros(1e10, 1e10); }).find("Out of memory"), std::string::npos);
}

// The budget refuses what would pass it, also a request past the whole budget
// or past the element guard, and every refusal leaves the count as it was.
TEST(Makers, MemoryBudget) {
  const size_t saved = rt::memory_budget(), base = rt::memory_in_use(), budget = base + (1 << 20);
  rt::set_memory_budget(budget);
  {
    const Array a = rt::zeros(1, 76800);  // 600 KB, and its small payload
    const size_t held = rt::memory_in_use();
    EXPECT_GE(held, base + 614400);
    EXPECT_LT(held, base + 614400 + 1024);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"1.5 MB", [] { rt::zeros(1, 196608); }},
        {"600.0 KB", [&] { (void)(a + Array(1)); }},
        {"900.0 KB", [&] { rt::sort2(a); }},  // its order and merge buffer, before any result
        {"1.0 MB", [] { Array::cell(1, 65536); }},
        {"1.5 MB", [] { Array x; x.set(Array(196608.0), Array(1)); }},
        {"1.5 MB", [] { Array::text(std::u16string(786431, u'a')); }},  // and its terminator
        {"1.5 MB", [] { Array::record().set_field(std::string(1572863, 'f'), Array(1)); }},
        {"7.3 TB", [] { rt::zeros(1e6, 1e6); }},
        {"149.0 GB", [] { Array::cell(1e5, 1e5); }},
        {"4.0 GB", [] { Array x; x.set(Array(double(rt::max_elements())), Array(1)); }},
        {"4.0 GB", [] { Array(1).reserve(rt::max_elements() + 1); }},
        {"74.5 GB", [] { rt::zeros(1e10, 1); }},
        {"7.3 TB", [] { rt::range(1, 1, 1e12); }},
    };
    for (const auto& [asked, f] : cases) {
      const std::string e = error_of(f);
      EXPECT_TRUE(e.starts_with(std::string("Out of memory: ") + asked + " asked, ")) << e;
      EXPECT_TRUE(e.ends_with(" KB left of the 1 MB budget.")) << e;
      EXPECT_EQ(rt::memory_in_use(), held) << asked;
    }
  }
  EXPECT_EQ(rt::memory_in_use(), base);
  rt::set_memory_budget(saved);
}

// Texts, cells, records and small values count while they live, and each
// gives back exactly what it took, copied, changed or nested.
TEST(Makers, EveryValueCountsWhileItLives) {
  const Array text = T("abcdefgh");
  const auto doubled = [](Array s, int times) {
    for (int k = 0; k < times; ++k) s = rt::horzcat({s, s});
    return s;
  };
  const size_t base = rt::memory_in_use();
  const std::pair<size_t, std::function<Array()>> cases[] = {  // at least these bytes held
      {size_t(2) << 20, [&] { return doubled(text, 17); }},
      {size_t(4) << 20, [&] {
         Array c = Array::cell(1, 2);
         c.cell_mut(0) = doubled(text, 17);
         c.cell_mut(1) = rt::horzcat({c.cell_at(0), T("a")});
         return c;
       }},
      {100 * 100000, [] {
         Array c;
         for (size_t k = 1; k <= 100000; ++k) c.set(double(k), Array::cell_row({Array(double(k))}));
         return c;
       }},
      {size_t(1) << 20, [] {
         Array r;
         r.set_field(std::string(1 << 20, 'f'), T("value"));
         r.set_field("g", Array::cell_row({Array::record(), T("nested")}));
         return r;
       }},
      {size_t(2) << 20, [&] {
         const Array s = doubled(text, 16);
         Array c = Array::cell_row({s, s, s});
         Array copy = c;
         copy.cell_mut(1).set(1.0, T("b"));  // copies the cell, then the text
         return Array::cell_row({c, copy});
       }},
  };
  for (const auto& [least, make] : cases) {
    {
      Array v = make();
      EXPECT_GE(rt::memory_in_use() - base, least) << least;
      Array copy = v;
      v = Array();
    }
    EXPECT_EQ(rt::memory_in_use(), base) << least;
  }
}

// Values made on one thread and dropped on another give back what they took,
// and a thread's share of the count goes back when it ends.
TEST(Makers, CountsAcrossThreads) {
  const size_t base = rt::memory_in_use();
  const auto many = [] {
    Array c = Array::cell(1, 1000);
    for (size_t k = 0; k < c.numel(); ++k) c.cell_mut(k) = T("a text of some length");
    return c;
  };
  Array made;
  std::thread([&] {
    made = many();
    Array dropped = many();
  }).join();
  EXPECT_GT(rt::memory_in_use(), base + 1000 * 100);
  std::thread([moved = std::move(made)] {}).join();
  EXPECT_EQ(rt::memory_in_use(), base);
  made = many();
  made = Array();
  EXPECT_EQ(rt::memory_in_use(), base);
}

TEST(Makers, MemorySizes) {
  const std::pair<const char*, size_t> sizes[] = {{"2G", size_t(2) << 30}, {"500M", size_t(500) << 20},
                                                  {"64k", 65536},          {"1.5GB", size_t(3) << 29},
                                                  {"4096", 4096},          {"1t", size_t(1) << 40}};
  for (const auto& [text, want] : sizes) {
    size_t got = 0;
    EXPECT_TRUE(rt::parse_memory_size(text, got)) << text;
    EXPECT_EQ(got, want) << text;
  }
  for (const char* bad : {"", "G", "2X", "-1G", "0", "nan", "inf", "2G2", "1e30"}) {
    size_t got = 0;
    EXPECT_FALSE(rt::parse_memory_size(bad, got)) << bad;
  }
  const std::tuple<size_t, bool, const char*> amounts[] = {
      {size_t(4) << 30, false, "4.0 GB"}, {size_t(12) << 30, true, "12 GB"}, {size_t(1288490189), true, "1.2 GB"},
      {500 << 20, true, "500 MB"},        {1023, false, "1023 bytes"},       {1536, false, "1.5 KB"},
      {(size_t(1) << 30) - 1, false, "1.0 GB"}, {(size_t(1) << 30) - 40000, true, "1 GB"},
      {(size_t(1023) << 20) + 5000, false, "1023.0 MB"}};
  for (const auto& [bytes, trim, want] : amounts) EXPECT_EQ(rt::memory_amount(bytes, trim), want);
}

TEST(Makers, SizeLengthNumel) {
  const Array a = empty(3, 0);
  EXPECT_TRUE(same(rt::size(a), R({3, 0})));
  EXPECT_EQ(rt::size(a, 1), 3);
  EXPECT_EQ(rt::size(a, 3), 1);
  EXPECT_EQ(rt::length(a), 0);
  EXPECT_EQ(rt::length(empty(2, 5)), 5);
  EXPECT_EQ(rt::numel(empty(2, 5)), 10);
}

TEST(Elementwise, RealAndComplexResults) {
  const double pi = std::numbers::pi;
  const std::tuple<const char*, Fn, Array, Array> cases[] = {
      {"round halves away from zero", rt::round, R({-2.5, 2.5, 0.49, -0.5}), R({-3, 3, 0, -1})},
      {"fix", rt::fix, R({-2.7, 2.7}), R({-2, 2})},
      {"floor", rt::floor, R({-2.5, 2.5}), R({-3, 2})},
      {"ceil of both parts", rt::ceil, Z({{0.5, -0.5}}), Z({{1, -0.0}})},
      {"abs is the modulus", rt::abs, Z({{3, 4}, {-2, 0}}), R({5, 2})},
      {"sqrt of negatives", rt::sqrt, R({4, -4, -1}), Z({{2, 0}, {0, 2}, {0, 1}})},
      {"sqrt of complex", rt::sqrt, Z({{0, 2}}), Z({{1, 1}})},
      {"log of negatives", rt::log, R({1, -1}), Z({{0, 0}, {0, pi}})},
      {"log10 of powers of ten", rt::log10, R({1000, 1e-3}), R({3, -3})},
      {"exp", rt::exp, R({0}), R({1})},
      {"sign", rt::sign, R({-2, 0, 3, NaN}), R({-1, 0, 1, NaN})},
      {"sign of complex", rt::sign, Z({{3, 4}}), Z({{0.6, 0.8}})},
      {"real", rt::real, Z({{1, 2}}), Array(1.0)},
      {"imag", rt::imag, Z({{1, 2}}), Array(2.0)},
      {"imag of real", rt::imag, R({1, 2}), R({0, 0})},
      {"conj", rt::conj, Z({{1, 2}}), Z({{1, -2}})},
      {"characters as codes", rt::abs, T("a"), Array(97.0)},
      {"empty stays empty", rt::sqrt, empty(0, 2), empty(0, 2)},
  };
  for (const auto& [what, f, in, want] : cases) EXPECT_TRUE(same(f(in), want)) << what;
  const Array l = rt::log10(-10);
  EXPECT_EQ(l.at(0).real(), 1);
  EXPECT_NEAR(l.at(0).imag(), pi / std::log(10), 1e-15);
}

TEST(Elementwise, ModAndRem) {
  const std::tuple<double, double, double, double> cases[] = {
      // x, y, mod(x, y), rem(x, y)
      {-1, 3, 2, -1}, {5, -3, -1, 2}, {5, 0, 5, NaN}, {5.5, 2, 1.5, 1.5}, {-6, 3, 0, -0.0}, {7, Inf, 7, 7},
  };
  for (const auto& [x, y, m, r] : cases) {
    EXPECT_TRUE(same(rt::mod(x, y), Array(m))) << x << " mod " << y;
    EXPECT_TRUE(same(rt::rem(x, y), Array(r))) << x << " rem " << y;
  }
  EXPECT_TRUE(same(rt::mod(R({4, 5, 6}), 4), R({0, 1, 2})));
  EXPECT_NE(error_of([] { rt::mod(cplx(1, 1), 2); }), "(no error)");
}

TEST(Elementwise, NanAndInfTests) {
  const Array v = R({NaN, Inf, -Inf, 1});
  EXPECT_TRUE(same(rt::isnan(v), R({1, 0, 0, 0})));
  EXPECT_TRUE(same(rt::isinf(v), R({0, 1, 1, 0})));
  EXPECT_TRUE(rt::isnan(v).is_logical());
  EXPECT_TRUE(same(rt::isnan(Z({{1, NaN}})), Array(1.0)));
}

struct ExtremeCase {
  const char* what;
  Array in, max, imax, min, imin;
};

TEST(Reductions, MaxAndMinWithIndices) {
  const ExtremeCase cases[] = {
      {"complex by modulus", Z({{1, 0}, {-3, 0}, {0, 2}}), Z({{-3, 0}}), 2, Z({{1, 0}}), 1},
      {"complex, equal moduli: the first", Z({{0, 1}, {-1, 0}, {1, 0}, {0, -1}}), Z({{0, 1}}), 1, Z({{0, 1}}), 1},
      {"NaN ignored, first of equals", R({NaN, 2, NaN, 5, 5, 2}), 5, 4, 2, 2},
      {"all NaN", R({NaN, NaN}), NaN, 1, NaN, 1},
      {"a column is a vector", C({4, -1, 7}), 7, 3, -1, 2},
      {"a matrix column by column", M(2, 3, {1, 9, NaN, 4, 2, NaN}), R({4, 9, NaN}), R({2, 1, 1}),
       R({1, 2, NaN}), R({1, 2, 1})},
      {"characters as codes", T("bca"), 99, 2, 97, 3},
      {"empty", Array(), Array(), Array(), Array(), Array()},
  };
  for (const ExtremeCase& c : cases) {
    const auto [mx, imx] = rt::max2(c.in);
    const auto [mn, imn] = rt::min2(c.in);
    EXPECT_TRUE(same(mx, c.max)) << c.what;
    EXPECT_TRUE(same(imx, c.imax)) << c.what;
    EXPECT_TRUE(same(mn, c.min)) << c.what;
    EXPECT_TRUE(same(imn, c.imin)) << c.what;
  }
}

TEST(Reductions, TwoOperandMaxAndMin) {
  EXPECT_TRUE(same(rt::max(R({1, NaN, 3}), 2), R({2, 2, 3})));
  EXPECT_TRUE(same(rt::min(R({1, NaN, 3}), 2), R({1, 2, 2})));
  EXPECT_TRUE(same(rt::max(NaN, NaN), Array(NaN)));
  EXPECT_TRUE(same(rt::max(cplx(0, 3), -2), Array(cplx(0, 3))));
  EXPECT_TRUE(same(rt::min(cplx(0, 3), -2), Array(-2.0)));
  EXPECT_TRUE(same(rt::max(cplx(0, 1), -1), Array(cplx(0, 1))));  // equal moduli keep the first
  EXPECT_TRUE(same(rt::min(cplx(0, 1), -1), Array(cplx(0, 1))));
}

TEST(Reductions, SumAndProd) {
  const std::tuple<Array, Array, Array> cases[] = {
      // input, sum, prod
      {Array(), 0, 1},
      {empty(1, 0), 0, 1},
      {empty(0, 3), R({0, 0, 0}), R({1, 1, 1})},
      {empty(3, 0), empty(1, 0), empty(1, 0)},
      {R({1, 2, 3}), 6, 6},
      {C({1, 2, 3}), 6, 6},
      {M(2, 2, {1, 2, 3, 4}), R({4, 6}), R({3, 8})},
      {Z({{1, 1}, {1, -1}}), 2, 2},
  };
  for (const auto& [in, s, p] : cases) {
    EXPECT_TRUE(same(rt::sum(in), s)) << rt::format_disp(in);
    EXPECT_TRUE(same(rt::prod(in), p)) << rt::format_disp(in);
  }
}

TEST(Sort, AscendingStableWithIndices) {
  const std::tuple<const char*, Array, Array, Array> cases[] = {
      {"stable", R({3, 1, 2, 1}), R({1, 1, 2, 3}), R({2, 4, 3, 1})},
      {"NaN last", R({NaN, 1, -Inf, NaN}), R({-Inf, 1, NaN, NaN}), R({3, 2, 1, 4})},
      {"complex by modulus then angle", Z({{-2, 0}, {0, 1}, {1, 0}}), Z({{1, 0}, {0, 1}, {-2, 0}}), R({3, 2, 1})},
      {"a column", C({2, 1}), C({1, 2}), C({2, 1})},
      {"a matrix by columns", M(2, 2, {4, 1, 3, 2}), M(2, 2, {3, 1, 4, 2}), M(2, 2, {2, 1, 1, 2})},
      {"text", T("cab"), T("abc"), R({2, 3, 1})},
      {"empty", Array(), Array(), Array()},
  };
  for (const auto& [what, in, values, index] : cases) {
    const auto [v, i] = rt::sort2(in);
    EXPECT_TRUE(same(v, values)) << what;
    EXPECT_TRUE(same(i, index)) << what;
  }
}

TEST(Find, IndicesInTheShapeOfTheInput) {
  const std::pair<Array, Array> cases[] = {
      {R({0, 3, 0, -1}), R({2, 4})},
      {C({0, 3, 5}), C({2, 3})},
      {M(2, 2, {0, 1, 1, 0}), C({2, 3})},
      {Z({{0, 0}, {0, 1}}), Array(2.0)},
      {R({0, 0}), empty(1, 0)},
      {C({0, 0}), empty(0, 1)},
      {Array(), Array()},
  };
  for (const auto& [in, want] : cases) EXPECT_TRUE(same(rt::find(in), want)) << rt::format_disp(in);
}

TEST(Texts, StrcatDropsTrailingBlanksOfTexts) {
  EXPECT_TRUE(same(rt::strcat({T("a "), T(" b  "), T("c\t")}), T("a bc")));
  EXPECT_TRUE(same(rt::strcat({T("x"), T("")}), T("x")));
  EXPECT_TRUE(same(rt::strcat({T("  ")}), Array::empty_text()));
  EXPECT_TRUE(same(rt::strcat({T("n"), 65}), T("nA")));
}

TEST(Texts, Fliplr) {
  EXPECT_TRUE(same(rt::fliplr(R({1, 2, 3})), R({3, 2, 1})));
  EXPECT_TRUE(same(rt::fliplr(M(2, 2, {1, 2, 3, 4})), M(2, 2, {2, 1, 4, 3})));
  EXPECT_TRUE(same(rt::fliplr(T("abc")), T("cba")));
  EXPECT_TRUE(same(rt::fliplr(Array()), Array()));
}

}  // namespace
}  // namespace ops_test
