// The identification experiment, end to end, and the declarations of the
// routines it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/harness.hpp"

using rt::Array;
using namespace suite_test;

namespace {

class Experiment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load({"testnum2"}); }
};

struct Plant {
  const char* what;
  Array d, k, m, om, rho;
  double np, gamp;
  Array vd, vk;  // the plant's own rows, scaled to d(end) = 1
};

const Array kNoDisturbance = Array::row({3, 0, 1, 0});

// [vk, vd, Tend, x] of one experiment from rest at time Tbegin.
std::vector<Array> identify(const Plant& p, double h, double Ptau = 20, double Tfi = 5, double Tbegin = 0) {
  const Array x0 = Array::zeros(p.d.numel() - 1, 1);
  return call("df113", 4, {p.d, p.k, p.m, Array(p.np), Array(p.gamp), kNoDisturbance, Array(h), p.om, p.rho,
                           Array(Ptau), Array(Tfi), Array(Tbegin), x0, Array(0)});
}

// The largest relative error over the coefficients of vd and vk.
double largest_error(const Plant& p, const std::vector<Array>& r) {
  double e = 0;
  const auto compare = [&](const Array& got, const Array& want) {
    EXPECT_EQ(got.numel(), want.numel());
    for (size_t i = 0; i < std::min(got.numel(), want.numel()); ++i)
      e = std::max(e, std::abs(got.at(i) - want.at(i)) / std::abs(want.at(i)));
  };
  compare(r[1], p.vd);
  compare(r[0], p.vk);
  return e;
}

Array over(std::initializer_list<double> v, double c) {
  Array r = Array::row(v);
  for (size_t i = 0; i < r.numel(); ++i) r.re_mut()[i] /= c;
  return r;
}

// Stable plants without a common pole and zero. omm2 rounds every frequency
// down to a whole multiple of the raised lowest one, so 0.5; 2 test at 0.5
// and 1.5, and the others are typed a little above the multiples they stand
// for. Numerators of degree np - 1 take up the filter's step as a fast zero,
// which decren3 lowers.
const Plant kPlants[] = {
    {"order 1: 2y' + y = u + f", Array::row({2, 1}), Array(1), Array(1), Array(0.5), Array(1), 1, 0,
     Array::row({2, 1}), Array(1)},
    {"order 2: y'' + 3y' + 2y = u' + 3u + f", Array::row({1, 3, 2}), Array::row({1, 3}), Array(1),
     Array::column({0.5, 2}), Array::column({1, 1}), 2, 1, Array::row({0.5, 1.5, 1}), Array::row({0.5, 1.5})},
    {"order 3: poles -1, -2, -3, zero -4", Array::row({1, 6, 11, 6}), Array::row({1, 4}), Array(1),
     Array::row({0.5, 1.01, 2.01}), Array::row({1, 1, 1}), 3, 2, over({1, 6, 11, 6}, 6), over({1, 4}, 6)},
    {"order 4: poles -1 (four), zero -3", Array::row({1, 4, 6, 4, 1}), Array::row({1, 3}), Array(1),
     Array::row({0.5, 1.01, 1.51, 2.01}), Array::row({1, 1, 1, 1}), 4, 3, Array::row({1, 4, 6, 4, 1}),
     Array::row({1, 3})},
};

}  // namespace

// Sample k is filtered as if at time k·h, one step after the grid: with the
// hold this turns each measured response by about 1.5·w·h, an error that
// halves with h.
TEST_F(Experiment, IdentifiesStablePlantsToFirstOrderInTheStep) {
  for (const Plant& p : kPlants) {
    SCOPED_TRACE(p.what);
    double e1 = 0, e2 = 0;
    console_of([&] {
      e1 = largest_error(p, identify(p, 0.001));
      e2 = largest_error(p, identify(p, 0.0005));
    });
    EXPECT_LT(e1, 0.03);
    EXPECT_NEAR(e2 / e1, 0.5, 0.1) << e1 << " " << e2;
  }
}

TEST_F(Experiment, PrintsTheIdentifiedEquation) {
  std::vector<Array> r;
  const std::string text = console_of([&] { r = identify(kPlants[1], 0.01); });
  EXPECT_EQ(text, rt::format_disp(T("Результаты идентификации:")) +
                      rt::format_disp(T("Левая часть дифференциального уравнения")) +
                      rt::format_display("vd", r[1]) +
                      rt::format_disp(T("Правая часть дифференциального уравнения")) +
                      rt::format_display("vk", r[0]));
}

TEST_F(Experiment, TimeAndStateContinueTheTrajectory) {
  // h = 0.1 and a frequency 1: omm2 fits 62 steps per period, but
  // fix(Tbase/h) is 61, so N = 2·61.
  const Plant p = {"y' + y = u + f", Array::row({1, 1}), Array(1), Array(1), Array(1), Array(1), 1, 0, {}, {}};
  for (double Tbegin : {0.0, 3.7}) {
    SCOPED_TRACE(Tbegin);
    std::vector<Array> r;
    console_of([&] { r = identify(p, 0.1, 2, 1, Tbegin); });
    EXPECT_EQ(r[2].scalar(), Tbegin + 0.1 * 122);
    // The state at the last sample of the grid, under the test signal alone.
    const double w = 6.283185307179586 / (62 * 0.1);
    const Array t = rt::range(Tbegin, 0.1, Tbegin + 0.1 * 122);
    ASSERT_EQ(t.numel(), 123u);
    const Array u = rt::vertcat({rt::sin(Array(w) * t), rt::zeros(1, 123)});
    auto model = call("cauchy1", 4, {p.d, p.k, p.m});
    auto sim = call("analysis1", 2, {model[0], model[1], model[2], model[3], u, t, Array(0), Array(0)});
    EXPECT_NEAR(r[3].scalar(), sim[1].scalar(), 1e-9);
  }
}

TEST_F(Experiment, TestFrequenciesAreSortedAndOnlyTheFirstNpUsed) {
  const Plant& p = kPlants[1];
  std::vector<Array> base, descending, more;
  console_of([&] {
    base = identify(p, 0.01);
    Plant q = p;
    q.om = Array::row({2, 0.5});
    descending = identify(q, 0.01);
    q.om = Array::row({0.5, 2, 3.5});
    q.rho = Array::row({1, 1, 1});
    more = identify(q, 0.01);
  });
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(rt::is_equal(descending[i], base[i])) << i;
    EXPECT_TRUE(rt::is_equal(more[i], base[i])) << i;
  }

  // Unequal amplitudes keep their places: rho(1) goes to the lowest frequency
  // after the sorting, whichever frequency it was typed with.
  std::vector<Array> typed, ascending, swapped;
  console_of([&] {
    Plant q = p;
    q.rho = Array::row({1, 0.25});
    q.om = Array::row({2, 0.5});
    typed = identify(q, 0.01);
    q.om = Array::row({0.5, 2});
    ascending = identify(q, 0.01);
    q.rho = Array::row({0.25, 1});
    swapped = identify(q, 0.01);
  });
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(rt::is_equal(typed[i], ascending[i])) << i;
  EXPECT_FALSE(rt::is_equal(typed[1], swapped[1]));
}

TEST_F(Experiment, UnstableModelIsPrintedThenRefused) {
  // y' - 0.1y = u: the output grows, and the model identified from it keeps its pole.
  const Plant p = {"unstable", Array::row({1, -0.1}), Array(1), Array(1), Array(1), Array(1), 1, 0, {}, {}};
  std::string message;
  const std::string text = console_of([&] { message = error_of([&] { identify(p, 0.1, 2, 1); }); });
  EXPECT_EQ(message, "Объект не устойчив. Требуется увеличение времени идентификации");
  const auto at = [&](const std::string& s) { return text.find(s); };
  ASSERT_NE(at("Результаты идентификации:"), std::string::npos);
  EXPECT_LT(at("Результаты идентификации:"), at("Левая часть"));
  EXPECT_LT(at("Левая часть"), at("vd ="));
  EXPECT_LT(at("vd ="), at("Правая часть"));
  EXPECT_LT(at("Правая часть"), at("vk ="));
}

TEST_F(Experiment, ExperimentTooShortForTheBlockRunner) {
  // Ptau = 1 at h = 0.1 and a frequency 1: 62 samples.
  const Plant p = {"y' + y = u + f", Array::row({1, 1}), Array(1), Array(1), Array(1), Array(1), 1, 0, {}, {}};
  EXPECT_EQ(error_of([&] { identify(p, 0.1, 1, 1); }), error_of([] { rt::error_index(2, 1); }));
}

TEST_F(Experiment, ArgumentCountMessagesNameTheDeclarationLine) {
  struct Case {
    const char* name;
    int line, inputs, outputs;
  } cases[] = {{"analysis3a", 1, 9, 2}, {"analysis1", 34, 8, 2}, {"foursu1", 1, 7, 2}, {"frid", 35, 4, 2},
               {"fmn", 55, 4, 1},       {"polinv2", 2, 2, 2},     {"decren3", 1, 2, 1}, {"df113", 1, 14, 4}};
  const auto message = [](const Case& c, const char* what, int count) {
    return "Run-time Error: File: " + std::string(c.name) + " Line: " + std::to_string(c.line) +
           " Column: 1 The function \"" + c.name + "\" was called with more than the declared number of " + what +
           " (" + std::to_string(count) + ").";
  };
  for (const Case& c : cases) {
    const std::vector<Array> args(c.inputs + 1, Array(1));
    EXPECT_EQ(error_of([&] { call(c.name, c.outputs, args); }), message(c, "inputs", c.inputs));
    // Outputs are checked first.
    EXPECT_EQ(error_of([&] { call(c.name, c.outputs + 1, args); }), message(c, "outputs", c.outputs));
  }
}

// The experiment's numbers, vd, vk and the final state, as recorded from the
// scalar loops, under a square-wave disturbance: vectorised trigonometry and
// fused loops may move them by rounding only.
TEST_F(Experiment, NumbersStayAsRecorded) {
  struct Case {
    Array d, k, om, rho;
    double np, gamp, h;
    std::vector<double> vd, vk, x;
  };
  const Case cases[] = {
      {Array::row({2, 3, 1}), Array::row({1, 2}), Array::column({0.5, 1.5}), Array::column({1, 1}), 2, 1, 0.001,
       {1.9893491263758052, 2.9973928486469785, 1},
       {0.98931193221739289, 2.0008079868970938},
       {-2.4756646027020475, -1.9276775308355212}},
      {Array::row({1, 6, 11, 6}), Array::row({1, 4}), Array::row({0.5, 1.01, 2.01}), Array::row({1, 1, 1}), 3, 2,
       0.002,
       {0.17371576351359655, 1.0188302538479252, 1.8455146646508329, 1},
       {0.1753750810851771, 0.66669558046285471},
       {-8.9610862724846232, -5.8615736108545855, -0.99990347229165866}},
      {Array::row({2, 1}), Array(1), Array(0.5), Array(1), 1, 0, 0.0005, {2.0014671661007579, 1},
       {1.0003456282777869}, {-0.66157111915898281}},
  };
  const Array square = Array::row({3, 0.2, 0.7, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h);
    std::vector<Array> r;
    console_of([&] {
      r = call("df113", 4, {c.d, c.k, Array(1), Array(c.np), Array(c.gamp), square, Array(c.h), c.om, c.rho,
                            Array(20), Array(5), Array(0), Array::zeros(c.d.numel() - 1, 1), Array(0)});
    });
    const auto expect = [](const Array& got, const std::vector<double>& want) {
      ASSERT_EQ(got.numel(), want.size());
      for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got.at(i).real(), want[i], 1e-12 * std::abs(want[i])) << i;
    };
    expect(r[1], c.vd);
    expect(r[0], c.vk);
    expect(r[3], c.x);
  }
}
