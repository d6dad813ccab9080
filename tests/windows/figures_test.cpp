// Figures as plot, semilogx and title leave them in the model.
#include "tests/windows/fixture.hpp"

using rt::Array;
using suite_test::call;
using suite_test::console_of;
using suite_test::error_of;
using suite_test::T;

namespace {

using Figures = WindowTest;
using Values = std::vector<double>;

Array M(size_t r, size_t c, std::initializer_list<double> by_rows) { return Array::matrix(r, c, by_rows); }

std::string plot(std::vector<Array> args, const char* fn = "plot") {
  return console_of([&] { call(fn, 0, std::move(args)); });
}

// Series s of the current figure, point by point.
std::pair<Values, Values> series(size_t s) {
  const shell::Figure& f = shell::model().figures().back();
  const shell::Figure::Series l = f.line(s);
  EXPECT_NE(l.pair, nullptr) << s;
  if (!l.pair) return {};
  Values x, y;
  for (size_t k = 0; k < l.y.count; ++k) {
    x.push_back(l.pair->x.empty() ? double(k + 1) : l.pair->x.re()[l.x.first + k * l.x.step]);
    y.push_back(l.pair->y.re()[l.y.first + k * l.y.step]);
  }
  return {x, y};
}

TEST_F(Figures, ANewPlotDropsTheEarlierTitle) {
  EXPECT_EQ(console_of([] {
              call("plot", 0, {Array::row({1, 2, 3})});
              call("title", 0, {T("Step response")});
              call("semilogx", 0, {Array::row({1, 10}), Array::row({1, 2})});
            }),
            "[figure 1: plot of 1 series, 3 points]\n[figure 1 title: Step response]\n"
            "[figure 1: semilogx of 1 series, 2 points]\n");
  ASSERT_EQ(shell::model().figures().size(), 1u);
  EXPECT_TRUE(shell::model().figures()[0].title.empty());
}

TEST_F(Figures, EveryPairAndEveryColumnOrRowIsASeries) {
  struct Case {
    std::vector<Array> args;
    const char* printed;
    std::vector<std::pair<Values, Values>> lines;
  } cases[] = {
      {{Array::row({1, 2, 3}), Array::row({4, 5, 6}), Array::row({1, 2}), Array::row({7, 8})},
       "[figure 1: plot of 2 series, 2 to 3 points]\n",
       {{{1, 2, 3}, {4, 5, 6}}, {{1, 2}, {7, 8}}}},
      {{M(2, 3, {1, 2, 3, 4, 5, 6})},  // y alone: its columns against 1, 2, ...
       "[figure 1: plot of 3 series, 2 points]\n",
       {{{1, 2}, {1, 4}}, {{1, 2}, {2, 5}}, {{1, 2}, {3, 6}}}},
      {{Array::row({1, 2, 3}), M(2, 3, {1, 2, 3, 4, 5, 6})},  // only the rows match x
       "[figure 1: plot of 2 series, 3 points]\n",
       {{{1, 2, 3}, {1, 2, 3}}, {{1, 2, 3}, {4, 5, 6}}}},
      {{Array::row({1, 2}), M(2, 2, {1, 2, 3, 4})},  // square: by columns
       "[figure 1: plot of 2 series, 2 points]\n",
       {{{1, 2}, {1, 3}}, {{1, 2}, {2, 4}}}},
      {{M(2, 2, {1, 2, 3, 4}), M(2, 2, {5, 6, 7, 8}), Array::row({0, 1}), Array::row({9, 9})},
       "[figure 1: plot of 3 series, 2 points]\n",
       {{{1, 3}, {5, 7}}, {{2, 4}, {6, 8}}, {{0, 1}, {9, 9}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plot(c.args), c.printed);
    ASSERT_EQ(shell::model().figures().back().series, c.lines.size()) << c.printed;
    for (size_t s = 0; s < c.lines.size(); ++s) EXPECT_EQ(series(s), c.lines[s]) << c.printed << " series " << s;
    EXPECT_EQ(shell::model().figures().back().line(c.lines.size()).pair, nullptr);
  }
}

TEST_F(Figures, FormsNotDrawnAreRefusedAndLeaveTheFigureAsItWas) {
  const Array r3 = Array::row({1, 2, 3});
  struct Case {
    std::vector<Array> args;
    const char* error;
  } cases[] = {
      {{r3, r3, T("r")}, "'plot' draws numbers only: line styles and other options are not supported."},
      {{r3, r3, r3}, "'plot' takes y alone or x-y pairs: plot(x1, y1, x2, y2, ...)."},
      {{r3, Array::row({1, 2})}, "'plot': the x and y of pair 1 do not match in length."},
      {{r3, r3, r3, M(2, 2, {1, 2, 3, 4})}, "'plot': the x and y of pair 2 do not match in length."},
      {{M(2, 2, {1, 2, 3, 4}), Array::row({1, 2})}, "'plot': the x and y of pair 1 do not match in length."},
      {{}, "Not enough input arguments for 'plot'."},
  };
  for (const Case& c : cases) {  // with no figure, none is made
    EXPECT_EQ(error_of([&] { call("plot", 0, c.args); }), c.error);
    EXPECT_TRUE(shell::model().figures().empty());
  }
  plot({r3});
  console_of([] { call("title", 0, {T("kept")}); });
  for (const Case& c : cases) error_of([&] { call("plot", 0, c.args); });
  const shell::Figure& f = shell::model().figures().back();
  EXPECT_EQ(Array::text(f.title).utf8(), "kept");
  EXPECT_EQ(f.series, 1u);
  EXPECT_EQ(series(0), (std::pair<Values, Values>{{1, 2, 3}, {1, 2, 3}}));
}

TEST_F(Figures, AClosedFigureFreesItsNumber) {
  shell::WindowModel& m = shell::model();
  EXPECT_EQ(m.new_figure().id, 1);
  EXPECT_EQ(m.new_figure().id, 2);
  EXPECT_EQ(console_of([&] { m.close_figure(1); }), "[close figure 1]\n");
  EXPECT_EQ(console_of([&] { m.close_figure(1); }), "");  // none left with that number
  EXPECT_EQ(m.new_figure().id, 1);
  EXPECT_EQ(m.figures().size(), 2u);
}

TEST_F(Figures, CloseAllClosesTheFiguresToo) {
  plot({Array::row({1, 2})});
  shell::model().new_figure();
  EXPECT_EQ(console_of([] { call("close", 0, {T("all")}); }), "[close figure 1]\n[close figure 2]\n");
  EXPECT_TRUE(shell::model().figures().empty());
}

}  // namespace
