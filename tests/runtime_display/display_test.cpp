// The console look of values: exact texts for each kind of value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/runtime/host.hpp"

namespace {

using rt::Array;
using rt::cplx;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
  const char* what;
  Array value;
  const char* shown;  // the lines between "x =\n\n" and the closing blank line
};

Array record_of(std::initializer_list<std::pair<const char*, Array>> fields) {
  Array r = Array::record();
  for (const auto& [name, v] : fields) r.set_field(name, v);
  return r;
}

Array reshaped(Array a, size_t rows, size_t cols) {
  a.reshape(rows, cols);
  return a;
}

Array handle(const char* name) { return Array::handle(rt::FuncRef{name}); }

TEST(Display, NamedValues) {
  const Case cases[] = {
      {"real scalar", 0.5, "    0.5000\n"},
      {"integer scalar", 5, "     5\n"},
      {"negative zero", -0.0, "     0\n"},
      {"rounds as printf", 0.99999, "    1.0000\n"},
      {"integer row", Array::row({1, 2, 3}), "     1     2     3\n"},
      {"wide integers", Array::row({-123456, 7}), "   -123456         7\n"},
      {"real row", Array::row({0.5, 1.5, 1}), "    0.5000    1.5000    1.0000\n"},
      {"exact zero among reals", Array::row({0.5, 0}), "    0.5000         0\n"},
      {"negative matrix", Array::matrix(2, 2, {1.5, 2, -3, 4.25}),
       "    1.5000    2.0000\n"
       "   -3.0000    4.2500\n"},
      {"hundreds stay fixed", Array::row({-100.5, 1}), " -100.5000    1.0000\n"},
      {"scale factor", Array::row({1000.5, 1, 2.5}),
       "   1.0e+03 *\n\n"
       "    1.0005    0.0010    0.0025\n"},
      {"tiny with scale factor", Array::row({1e-4, 2e-4}),
       "   1.0e-04 *\n\n"
       "    1.0000    2.0000\n"},
      {"huge integers scaled", Array::row({1e10, 2e10}),
       "   1.0e+10 *\n\n"
       "    1.0000    2.0000\n"},
      {"huge scalar", 1e10, "   1.0000e+10\n"},
      {"large scalar", 12345.678, "   1.2346e+04\n"},
      {"tiny scalar", -2.5e-7, "  -2.5000e-07\n"},
      {"magnitudes too far apart", Array::row({1e-10, -1}), "   1.0000e-10  -1.0000e+00\n"},
      {"non-finite integers", Array::row({1, inf, -inf, nan}), "      1    Inf   -Inf    NaN\n"},
      {"non-finite reals", Array::row({0.5, inf, nan}), "    0.5000       Inf       NaN\n"},
      {"complex row", Array::complex_row({{0.5, 1.2}, {-3, -4.25}}),
       "   0.5000 + 1.2000i  -3.0000 - 4.2500i\n"},
      {"imaginary unit", cplx(0, 1), "   0.0000 + 1.0000i\n"},
      {"complex scaled", Array::complex_row({{1000, 1}, {1, 0}}),
       "   1.0e+03 *\n\n"
       "   1.0000 + 0.0010i   0.0010 + 0.0000i\n"},
      {"complex non-finite", Array::complex_row({{1, nan}, {-inf, -inf}}),
       "      1.0000 + NaNi        -Inf - Infi\n"},
      {"empty", Array(), "     []\n"},
      {"empty 0x3", Array::zeros(0, 3), "  Empty matrix: 0-by-3\n"},
      {"logical", [] {
         Array b = Array::row({1, 0, 1});
         b.set_logical(true);
         return b;
       }(),
       "     1     0     1\n"},
      {"text", Array::text("Hello"), "Hello\n"},
      {"Cyrillic text", Array::text("Объект не устойчив"), "Объект не устойчив\n"},
      {"text rows", reshaped(Array::text("abcd"), 2, 2), "ac\nbd\n"},
      {"empty text", Array::empty_text(), "     ''\n"},
      {"cell", Array::cell_row({Array::zeros(2, 2), Array::text("abc"), 5}),
       "    [2x2 double]    'abc'    [5]\n"},
      {"cell summaries",
       Array::cell_row({Array(), Array::text("ключ"), cplx(1, 2), Array::cell(1, 2),
                        Array::record(), handle("sin"), 0.25}),
       "    []    'ключ'    [1.0000 + 2.0000i]    {1x2 cell}    [1x1 struct]    @sin    [0.2500]\n"},
      {"cell columns aligned",
       [] {
         Array c = Array::cell(2, 2);
         c.cell_mut(0) = 1;
         c.cell_mut(1) = Array::row({1, 2, 3});
         c.cell_mut(2) = Array::text("ab");
         c.cell_mut(3) = Array::text("xyz");
         return c;
       }(),
       "    [1]             'ab'\n"
       "    [1x3 double]    'xyz'\n"},
      {"empty cell", Array::cell(0, 0), "     {}\n"},
      {"record", record_of({{"gui_Name", Array::text("brantil")}, {"x", Array::row({1, 2, 3})}, {"n", 7}}),
       "    gui_Name: 'brantil'\n"
       "           x: [1x3 double]\n"
       "           n: 7\n"},
      {"record without fields", Array::record(), "  struct with no fields.\n"},
      {"function handle", handle("sin"), "    @sin\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::format_display("x", c.value), std::string("\nx =\n\n") + c.shown + "\n") << c.what;
  }
}

TEST(Display, WideRowsSplitIntoColumnChunks) {
  std::vector<double> v;
  for (int k = 1; k <= 10; ++k) v.push_back(0.5 * k);
  EXPECT_EQ(rt::format_display("vd", Array::row(v)),
            "\nvd =\n\n"
            "  Columns 1 through 8\n\n"
            "    0.5000    1.0000    1.5000    2.0000    2.5000    3.0000    3.5000    4.0000\n\n"
            "  Columns 9 through 10\n\n"
            "    4.5000    5.0000\n\n");
  v.push_back(5.5);
  v.push_back(6);
  v.push_back(6.5);
  v.push_back(7);
  v.push_back(7.5);
  v.push_back(8);
  v.push_back(8.5);
  const std::string s = rt::format_disp(Array::row(v));
  EXPECT_NE(s.find("  Columns 9 through 16\n"), std::string::npos) << s;
  EXPECT_NE(s.find("\n  Column 17\n\n    8.5000\n"), std::string::npos) << s;
  // Each printed line fits the console width.
  size_t start = 0;
  for (size_t nl; (nl = s.find('\n', start)) != std::string::npos; start = nl + 1) EXPECT_LE(nl - start, 80u);
}

TEST(Display, DispShowsTheValueAlone) {
  EXPECT_EQ(rt::format_disp(Array::text("Результаты идентификации:")), "Результаты идентификации:\n");
  EXPECT_EQ(rt::format_disp(Array::row({1000.5, 1})), "   1.0e+03 *\n\n    1.0005    0.0010\n");
  EXPECT_EQ(rt::format_disp(0.5), "    0.5000\n");
  EXPECT_EQ(rt::format_disp(Array()), "");
  EXPECT_EQ(rt::format_disp(Array::empty_text()), "");
  EXPECT_EQ(rt::format_disp(Array::zeros(0, 3)), "");
}

TEST(Display, ConsoleCarriesTheSameText) {
  rt::CaptureConsole capture;
  const Array v = Array::row({0.5, 1.5, 1});
  rt::display("vd", v);
  rt::disp(Array::text("done"));
  EXPECT_EQ(capture.text(), rt::format_display("vd", v) + "done\n");
}

TEST(Display, ABudgetOfElementsRaisesInsteadOfFormatting) {
  const Array row = Array::row({1, 2, 3, 4, 5});
  const std::string full = rt::format_display("x", row);
  rt::set_display_budget(8);
  EXPECT_THROW(rt::format_display("x", Array::filled(1, 9, 1.0)), rt::Error);
  EXPECT_EQ(rt::format_disp(Array::row({1, 2, 3, 4})), "     1     2     3     4\n");
  EXPECT_THROW(rt::format_display("x", row), rt::Error);  // 4 of the 8 are left
  EXPECT_EQ(rt::format_disp(Array::row({1, 2, 3, 4})), "     1     2     3     4\n");
  EXPECT_THROW(rt::format_disp(Array(1.0)), rt::Error);
  rt::set_display_budget(0);  // the default: every value in full
  EXPECT_EQ(rt::format_display("x", row), full);
}

}  // namespace
