// The tuning routines of the tuned identification window: test frequencies
// in a band, amplitude tuning and filter-length tuning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/harness.hpp"

using rt::Array;
using namespace suite_test;

namespace {

constexpr double kTwoPi = 6.283185307179586;
const double kNaN = std::nan("");

class Tuning : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load({"testcord1"}); }
};

std::vector<double> values(const Array& a) { return std::vector<double>(a.re(), a.re() + a.numel()); }

// The base frequency testom2 rounds to: period fix(2π/(h·om1)) steps.
double base(double om1, double h) { return kTwoPi / (std::trunc(kTwoPi / (h * om1)) * h); }

std::vector<double> multiples(std::vector<double> L, double ombase) {
  for (double& l : L) l *= ombase;
  return L;
}

// y' + y = u + f, at rest: its response at w is 1/(1 + jw).
struct Model {
  Array A, B, C, D;
};
Model first_order() {
  const auto r = call("cauchy1", 4, {Array::row({1, 1}), Array(1), Array(1)});
  return {r[0], r[1], r[2], r[3]};
}
const Array kQuiet = Array::row({3, 0, 1, 0});   // a disturbance of amplitude 0
const Array kLoud = Array::row({2, 5, 3, 0});    // 5·sin(3t)
const Array kRest = Array::zeros(1, 1);

// The number of lines of the console text that start with prefix.
int lines_starting(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size())
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

std::string count_message(const char* fn, int line, const char* what, int n) {
  return "Run-time Error: File: " + std::string(fn) + " Line: " + std::to_string(line) + " Column: 1 The function \"" +
         fn + "\" was called with more than the declared number of " + what + " (" + std::to_string(n) + ").";
}

}  // namespace

// ---- Test frequencies ---------------------------------------------------------

TEST_F(Tuning, BandFrequenciesAreRaisedToMultiplesOfTheBase) {
  const struct Case {
    const char* what;
    double n, omlow, omup, h;
    std::vector<double> om;
  } cases[] = {
      {"a decade in three", 3, 1, 10, 0.01, multiples({1, 4, 10}, kTwoPi / 6.28)},
      {"a narrow band repeats values above omup", 3, 1, 1.5, 0.01, multiples({1, 2, 2}, kTwoPi / 6.28)},
      {"an empty band", 4, 2, 2, 0.01, multiples({1, 1, 1, 1}, base(2, 0.01))},
      {"a reversed band gives the base n times", 3, 5, 1, 0.01, multiples({1, 1, 1}, base(5, 0.01))},
      {"two ends", 2, 0.7, 3, 0.05, multiples({1, 5}, base(0.7, 0.05))},
      {"a step longer than the period", 2, 10, 20, 1, {kNaN, kNaN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Array om = call1("testom2", {Array(c.n), Array(c.omlow), Array(c.omup), Array(c.h)});
    ASSERT_EQ(om.rows(), 1u);
    const std::vector<double> got = values(om);
    ASSERT_EQ(got.size(), c.om.size());
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.om[i]))
        EXPECT_TRUE(std::isnan(got[i]));
      else
        EXPECT_EQ(got[i], c.om[i]) << "element " << i + 1;
    }
  }
}

TEST_F(Tuning, OneFrequencyIsTheLowerEndUnread) {
  // omup and h are not given at all: they are not read.
  EXPECT_EQ(call1("testom2", {Array(1), Array(0.3)}).scalar(), 0.3);
  const Array row = Array::row({0.3, 0.4});
  EXPECT_TRUE(rt::is_equal(call1("testom2", {Array(1), row, Array(1), Array(1)}), row));
}

TEST_F(Tuning, NoFrequenciesWantedIsAnUndefinedValue) {
  for (double n : {0.0, -2.0})
    EXPECT_EQ(error_of([&] { call1("testom2", {Array(n), Array(1), Array(10), Array(0.01)}); }),
              "Undefined value: 'om1' has no value.");
}

// ---- Amplitude tuning -------------------------------------------------------------

namespace {

constexpr double kH = 0.05, kPtau = 2, kOmmin = 1;

// [rho, Tend, x] of tunamp4 at w on y' + y = u + f from rest at Tbegin.
std::vector<Array> tune_amplitude(double w, double rho, double y_, double u_, const Array& par = kQuiet,
                                  double Tbegin = 0, const Array& x = kRest) {
  const Model m = first_order();
  return call("tunamp4", 3, {m.A, m.B, m.C, m.D, par, Array(kH), Array(w), Array(rho), Array(y_), Array(u_),
                             Array(kPtau), Array(kOmmin), Array(Tbegin), x, Array(0)});
}

// Tbegin advanced by runs intervals of tunamp4's length, as it adds them.
double after_runs(double Tbegin, int runs, double w) {
  const double Tint = kH * (kPtau * ((kTwoPi / w) / kH) * (w / kOmmin));
  for (int i = 0; i < runs; ++i) Tbegin += Tint;
  return Tbegin;
}

}  // namespace

// At w = 1 the output peak is about 0.707·rho.
TEST_F(Tuning, AmplitudeDoublesAndHalvesToTheBounds) {
  const struct Case {
    const char* what;
    double rho, y_, u_;
    double tuned;
    int runs;
  } cases[] = {
      {"one doubling", 1, 10, 1, 2, 3},
      {"one doubling, one halving", 1, 1, 1, 1, 4},
      {"one doubling, two halvings", 1, 0.5, 1, 0.5, 5},
      {"three doublings from below u_", 0.25, 100, 1, 2, 5},
      {"above u_: neither loop", 3, 10, 1, 3, 2},
      {"above u_ and y_: neither loop", 3, 0.1, 1, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Array> r;
    console_of([&] { r = tune_amplitude(1, c.rho, c.y_, c.u_, kQuiet, 3); });
    EXPECT_EQ(r[0].scalar(), c.tuned);
    EXPECT_EQ(r[1].scalar(), after_runs(3, c.runs, 1));
    EXPECT_EQ(r[2].numel(), 1u);
  }
}

TEST_F(Tuning, AmplitudeRunsAtAbsoluteTimesFromTheGivenState) {
  // Neither loop: a disturbance-only run and the final run, each on the
  // grid Tbegin:h:Tend of the one experiment.
  const Model m = first_order();
  const double Tbegin = 1.5, rho = 3, w = 2;
  const Array h = Array(kH), flag = Array(0);
  Array x = Array(0.4);
  std::vector<Array> r;
  console_of([&] { r = tune_amplitude(w, rho, 10, 1, kLoud, Tbegin, x); });
  double T = Tbegin;
  for (bool harmonic : {false, true}) {
    const double Tb = T;
    T = after_runs(T, 1, w);
    const Array t = rt::range(Tb, kH, T);
    const Array f = call1("dist", {kLoud, t, flag});
    const Array colon = Array::colon_all();
    const Array u = harmonic ? rt::vertcat({Array(rho) * rt::sin(Array(w) * t), f}) : f;
    const auto y = harmonic ? call("analysis3a", 2, {m.A, m.B, m.C, m.D, u, t, h, x, flag})
                            : call("analysis3a", 2, {m.A, m.B.get(colon, Array(2)), m.C, m.D.get(colon, Array(2)), u, t,
                                                     h, x, flag});
    x = y[1];
  }
  EXPECT_EQ(r[1].scalar(), T);
  EXPECT_EQ(r[2].scalar(), x.scalar());
}

// kap = |ymax - y0max|/ymax, shown once after the runs; a share below 0.1 warns.
TEST_F(Tuning, AmplitudeShareIsShownAndWarnedWhenSmall) {
  const std::string warned = console_of([] { rt::warning("the test signal is vary small"); });
  const struct Case {
    const char* what;
    double rho, y_, u_;
    Array par;
    bool warns;
    std::string shown;  // the whole console when known
  } cases[] = {
      {"no disturbance: kap = 1", 1, 10, 1, kQuiet, false, rt::format_display("kap", Array(1))},
      {"a final peak of 0: kap is NaN", 0, 10, -1, kQuiet, false, rt::format_display("kap", Array(kNaN))},
      {"a small harmonic under a loud disturbance", 0.05, 100, 0.05, kLoud, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = console_of([&] { tune_amplitude(1, c.rho, c.y_, c.u_, c.par); });
    EXPECT_EQ(lines_starting(text, "kap ="), 1);
    EXPECT_EQ(text.rfind("\nkap =", 0), 0u);
    EXPECT_EQ(text.size() >= warned.size() && text.substr(text.size() - warned.size()) == warned, c.warns);
    if (!c.shown.empty()) {
      EXPECT_EQ(text, c.shown);
    }
  }
}

TEST_F(Tuning, AmplitudeLoopsThatCannotEndStopWithAnError) {
  const struct Case {
    const char* what;
    double rho, y_, u_;
    Array par;
    const char* message;
  } cases[] = {
      {"the disturbance alone holds the peak above y_", 1, 0.1, 1, kLoud,
       "tunamp4: the output peak does not fall below y_ in 60 passes"},
      {"y_ = 0: no peak is below it", 1, 0, 1, kQuiet, "tunamp4: the output peak does not fall below y_ in 60 passes"},
      {"rho = 0 never grows", 0, 10, 0, kQuiet,
       "tunamp4: neither the output peak exceeds y_ nor the amplitude u_ in 60 passes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of([&] { console_of([&] { tune_amplitude(1, c.rho, c.y_, c.u_, c.par); }); }), c.message);
  }
}

// ---- Filter-length tuning ---------------------------------------------------------

namespace {

struct Filter {
  double w = 1, rho = 1, epsa = 0.1, epsb = 0.1, Pmax = 1;
  Array par = kQuiet;
  double Tbegin = 0, h = kH, Ptau = kPtau;
};
struct Filtered {
  std::vector<Array> r;  // valf, vbet, Ka, Kb, Tend, x
  std::string text;
};
Filtered tune_filter(const Filter& f) {
  const Model m = first_order();
  Filtered out;
  out.text = console_of([&] {
    out.r = call("tunfour4", 6, {m.A, m.B, m.C, m.D, f.par, Array(f.h), Array(f.w), Array(f.rho), Array(f.epsa),
                                 Array(f.epsb), Array(f.Ptau), Array(f.Pmax), Array(kOmmin), Array(f.Tbegin), kRest,
                                 Array(0)});
  });
  return out;
}
// Tbegin after passes passes of tunfour4: two runs of p base intervals in pass p.
double after_passes(const Filter& f, int passes) {
  const double N = std::trunc(f.Ptau * ((kTwoPi / f.w) / f.h) * (f.w / kOmmin));
  double T = f.Tbegin;
  for (int p = 1; p <= passes; ++p) {
    const double Tint = f.h * N * p;
    T += Tint;
    T += Tint;
  }
  return T;
}

}  // namespace

// y' + y = u: valf and vbet are the real and imaginary parts of 1/(1 + jw),
// up to the step's phase error of about 1.5·w·h.
TEST_F(Tuning, FilterMeasuresTheFrequencyResponse) {
  for (double w : {1.0, 2.0}) {
    SCOPED_TRACE(w);
    Filter f;
    f.w = w, f.rho = 0.5, f.h = 0.01, f.Ptau = 3, f.Tbegin = 2;
    const Filtered got = tune_filter(f);
    const double g = 1 / std::sqrt(1 + w * w);
    EXPECT_NEAR(got.r[0].scalar(), 1 / (1 + w * w), 0.03 * g);
    EXPECT_NEAR(got.r[1].scalar(), -w / (1 + w * w), 0.03 * g);
    EXPECT_EQ(got.r[2].scalar(), 0);  // no disturbance from rest
    EXPECT_EQ(got.r[3].scalar(), 0);
    EXPECT_EQ(got.r[4].scalar(), after_passes(f, 1));
    EXPECT_EQ(got.text, rt::format_display("Ka", Array(0)) + rt::format_display("Kb", Array(0)));
  }
}

TEST_F(Tuning, FilterPassesStopAtTheBoundsOrAtPmax) {
  const struct Case {
    const char* what;
    double epsa, epsb, Pmax;
    Array par;
    int passes;
  } cases[] = {
      {"Pmax = 1: one pass whatever the shares", 0, 0, 1, kLoud, 1},
      {"Pmax = 2.5: three passes", 0, 0, 2.5, kLoud, 3},
      {"Pmax = 3", 0, 0, 3, kLoud, 3},
      {"shares met at once, no limit", 0.1, 0.1, 0, kQuiet, 1},
      {"shares met at once, below 1 is no limit", 0.1, 0.1, -5, kQuiet, 1},
      {"a negative epsa is never met", -1, 0.1, 2, kQuiet, 2},
      {"a share bound of 0 stops at the longest filter", 0, 0.1, 0, kQuiet, 20},
      {"a typed Pmax beyond the longest filter is kept", 0, 0.1, 22, kQuiet, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Filter f;
    f.epsa = c.epsa, f.epsb = c.epsb, f.Pmax = c.Pmax, f.par = c.par, f.Tbegin = 0.7;
    const Filtered got = tune_filter(f);
    EXPECT_EQ(lines_starting(got.text, "Ka ="), c.passes);
    EXPECT_EQ(lines_starting(got.text, "Kb ="), c.passes);
    EXPECT_EQ(got.r[4].scalar(), after_passes(f, c.passes));
    // The last pass's shares are the ones returned, shown Ka first.
    const std::string last = rt::format_display("Ka", got.r[2]) + rt::format_display("Kb", got.r[3]);
    EXPECT_NE(got.text.find(last), std::string::npos);
    EXPECT_EQ(got.text.find("Warning: tunfour4: the filter stops at its longest, 20 base intervals") !=
                  std::string::npos,
              c.Pmax < 1 && c.passes == 20);
  }
}

TEST_F(Tuning, FilterWithoutAPassHasNoParameters) {
  Filter f;
  f.epsa = -1, f.epsb = -0.5;
  EXPECT_EQ(error_of([&] { tune_filter(f); }), "Undefined value: 'A1' has no value.");
}

TEST_F(Tuning, ArgumentCountMessagesNameTheDeclarationLine) {
  const struct Case {
    const char* name;
    int line, inputs, outputs;
  } cases[] = {{"testom2", 1, 4, 1}, {"tunamp4", 2, 15, 3}, {"tunfour4", 2, 16, 6}};
  for (const Case& c : cases) {
    const std::vector<Array> args(c.inputs + 1, Array(1));
    EXPECT_EQ(error_of([&] { call(c.name, c.outputs, args); }), count_message(c.name, c.line, "inputs", c.inputs));
    EXPECT_EQ(error_of([&] { call(c.name, c.outputs + 1, args); }),
              count_message(c.name, c.line, "outputs", c.outputs));
  }
}
