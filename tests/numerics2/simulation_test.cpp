// The plant simulation: one zero-order-hold run and the block runner.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/harness.hpp"

using rt::Array;
using namespace suite_test;

namespace {

class Simulation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { load({"testnum2"}); }
};

void expect_close(const Array& got, const Array& want, double rel) {
  ASSERT_EQ(got.rows(), want.rows());
  ASSERT_EQ(got.cols(), want.cols());
  for (size_t k = 0; k < want.numel(); ++k)
    EXPECT_NEAR(std::abs(got.at(k) - want.at(k)), 0, rel * (1 + std::abs(want.at(k)))) << "element " << k;
}

// The host's index error for element i of an array of count elements.
std::string index_error(double i, size_t count) {
  return error_of([&] { rt::error_index(i, count); });
}

// A second-order plant with two inputs, as cauchy1 realises 2y'' + 3y' + y = u' + 0.5u + f.
const Array kA = Array::matrix(2, 2, {0, -0.5, 1, -1.5});
const Array kB = Array::matrix(2, 2, {0.25, 0.5, 0.5, 0});
const Array kC = Array::row({0, 1});
const Array kD = Array::row({0, 0});

Array two_inputs(size_t n, double h) {
  Array u = Array::zeros(2, n);
  for (size_t k = 0; k < n; ++k) {
    u.re_mut()[2 * k] = std::sin(0.7 * k * h) + 0.3;
    u.re_mut()[2 * k + 1] = k % 17 < 8 ? 1 : -1;
  }
  return u;
}

}  // namespace

TEST_F(Simulation, OneRunMatchesTheClosedForm) {
  // x' = a·x + b·u held over steps of 0.1: x(k+1) = e·x(k) + (e - 1)/a·b·u(k), e = exp(0.1a).
  const double e1 = std::exp(-0.1), e2 = std::exp(-0.2), e4 = std::exp(-0.4);
  struct Case {
    const char* what;
    Array A, B, C, D, u, x0, y, x;
  } cases[] = {
      {"first-order lag", Array(-1), Array(1), Array(1), Array(0), Array::row({1, 1, 1}), Array(0),
       Array::row({0, 1 - e1, 1 - e2}), Array(1 - e2)},
      {"feed-through and a start state", Array(-1), Array(1), Array(2), Array(3), Array::row({1, 2, 3}), Array(0.5),
       Array::row({4, 2 * (0.5 * e1 + (1 - e1)) + 6,
                   2 * (e1 * (0.5 * e1 + (1 - e1)) + 2 * (1 - e1)) + 9}),
       Array(e1 * (0.5 * e1 + (1 - e1)) + 2 * (1 - e1))},
      // x1 starts at its equilibrium 1; x2' = -2·x2 + 2 from 0; y = [x1 + x2 + 0.5·u2; 3·x2].
      {"two states, two inputs, two outputs", Array::matrix(2, 2, {-1, 0, 0, -2}), Array::matrix(2, 2, {1, 0, 0, 1}),
       Array::matrix(2, 2, {1, 1, 0, 3}), Array::matrix(2, 2, {0, 0.5, 0, 0}), Array::matrix(2, 3, {1, 1, 1, 2, 2, 2}),
       Array::column({1, 0}), Array::matrix(2, 3, {2, 3 - e2, 3 - e4, 0, 3 * (1 - e2), 3 * (1 - e4)}),
       Array::column({1, 1 - e4})},
      {"a complex input", Array(-1), Array(1), Array(1), Array(0), Array::complex_row({{1, 1}, 1, 1}), Array(0),
       Array::complex_row({0, {1 - e1, 1 - e1}, {1 - e2, e1 * (1 - e1)}}), Array(rt::cplx(1 - e2, e1 * (1 - e1)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = call("analysis1", 2, {c.A, c.B, c.C, c.D, c.u, Array::row({0, 0.1, 0.2}), c.x0, Array(0)});
    expect_close(r[0], c.y, 1e-14);
    expect_close(r[1], c.x, 1e-14);
  }
}

TEST_F(Simulation, OneRunIsTheStepsOfTheRecurrence) {
  // The same products and sums, taken with the host's operations.
  const size_t n = 60;
  const double h = 0.05;
  const Array u = two_inputs(n, h), t = rt::range(0, h, (n - 1) * h), D = Array::row({0.1, -0.2});
  const Array dt(t.get(2.0).scalar() - t.get(1.0).scalar());
  const Array S = rt::expm(rt::vertcat({rt::horzcat({kA, kB}) * dt, rt::zeros(2, 4)}));
  const Array Ad = S.get(rt::range(1, 2), rt::range(1, 2)), Bd = S.get(rt::range(1, 2), rt::range(3, 4));
  Array x0 = Array::column({0.2, -0.1}), x, y = Array::zeros(1, n);
  for (size_t i = 1; i <= n; ++i) {
    const Array ui = u.get(Array::colon_all(), Array(double(i)));
    y.set(double(i), kC * x0 + D * ui);
    x = x0;
    x0 = Ad * x0 + Bd * ui;
  }
  auto r = call("analysis1", 2, {kA, kB, kC, D, u, t, Array::column({0.2, -0.1}), Array(0)});
  ASSERT_EQ(r[0].numel(), n);
  for (size_t k = 0; k < n; ++k) EXPECT_EQ(r[0].re()[k], y.re()[k]) << k;
  EXPECT_EQ(r[1].re()[0], x.re()[0]);
  EXPECT_EQ(r[1].re()[1], x.re()[1]);
}

TEST_F(Simulation, OneRunStopsAtTheHostsIndexError) {
  const Array A(-1), B(1), C(1), D(0);
  struct Case {
    const char* what;
    Array u, t;
    double index;
    size_t count;
  } cases[] = {
      {"one time", Array::row({1, 1}), Array(0), 2, 1},
      {"no time", Array::row({1, 1}), Array::zeros(1, 0), 2, 0},
      {"fewer input columns than times", Array::row({1, 1, 1}), rt::range(0, 0.1, 0.5), 4, 3},
      {"no input", Array(), rt::range(0, 0.1, 0.5), 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of([&] { call("analysis1", 2, {A, B, C, D, c.u, c.t, Array(0), Array(0)}); }),
              index_error(c.index, c.count))
        << c.what;
}

TEST_F(Simulation, OneRunPlotsInputsAndOutputsUnderATrueFlag) {
  std::vector<std::vector<Array>> plots;
  int pauses = 0;
  rt::register_function("plot", [&](int, std::vector<Array>& a) {
    plots.push_back(a);
    return std::vector<Array>{};
  });
  rt::register_function("pause", [&](int, std::vector<Array>&) {
    ++pauses;
    return std::vector<Array>{};
  });
  const Array t = Array::row({0, 0.1, 0.2}), u = Array::row({1, 1, 1});
  auto r = call("analysis1", 2, {Array(-1), Array(1), Array(1), Array(0), u, t, Array(0), Array(1)});
  ASSERT_EQ(plots.size(), 1u);
  EXPECT_TRUE(rt::is_equal(plots[0][0], t));
  EXPECT_TRUE(rt::is_equal(plots[0][1], rt::vertcat({u, r[0]})));
  EXPECT_EQ(pauses, 1);
  // No inputs (B with no columns): the outputs alone.
  call("analysis1", 2, {Array(-1), rt::zeros(1, 0), Array(1), rt::zeros(1, 0), rt::zeros(0, 3), t, Array(1), Array(1)});
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[1][1].rows(), 1u);
  // The block runner never plots.
  call("analysis3a", 2, {kA, kB, kC, kD, two_inputs(150, 0.1), rt::zeros(1, 150), Array(0.1), rt::zeros(2, 1),
                         Array(1)});
  EXPECT_EQ(plots.size(), 2u);
  EXPECT_EQ(pauses, 2);
  rt::unregister_function("plot");
  rt::unregister_function("pause");
}

// Each block runs analysis1 on its own grid k·h; a block's last output is the
// next block's first, kept once.
TEST_F(Simulation, BlockRunnerLayout) {
  struct Case {
    size_t Lt;
    double step;      // samples per block, less the shared one
    double rest;      // first sample of the remainder
  } cases[] = {{101, 1, 100}, {250, 2, 199}, {305, 3, 298}, {1234, 12, 1189}, {5003, 50, 4951}};
  const double h = 0.1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lt);
    const Array u = two_inputs(c.Lt, h);
    Array x = Array::column({0.3, -0.2}), y;
    const auto block = [&](double nb, double ne) {
      const Array k = rt::range(nb, ne);
      auto r = call("analysis1", 2, {kA, kB, kC, kD, rt::vertcat({u.get(1.0, k), u.get(2.0, k)}),
                                     rt::range(nb * h, h, ne * h), x, Array(0)});
      x = r[1];
      return r[0];
    };
    for (double nb = 1; nb < c.rest; nb += c.step) {
      Array yb = block(nb, nb + c.step);
      yb.erase(Array(c.step + 1));
      y.append_cols(yb);
    }
    y.append_cols(block(c.rest, double(c.Lt)));
    // Only the length of t counts.
    auto r = call("analysis3a", 2, {kA, kB, kC, kD, u, rt::zeros(1, c.Lt), Array(h), Array::column({0.3, -0.2}),
                                    Array(0)});
    ASSERT_EQ(r[0].cols(), c.Lt);
    EXPECT_TRUE(rt::is_equal(r[0], y));
    EXPECT_TRUE(rt::is_equal(r[1], x));
  }
}

TEST_F(Simulation, BlockRunnerTakesRowOneAloneUnlessTwoRows) {
  const size_t Lt = 300;
  const Array u = two_inputs(Lt, 0.1);
  const Array B1 = kB.get(Array::colon_all(), Array(1.0)), D1 = kD.get(1.0);
  const Array x0 = Array::column({0, 0});
  // Three rows: row 1 alone, with the first columns of B and D.
  const Array three = rt::vertcat({u, u.get(1.0, Array::colon_all())});
  auto one = call("analysis3a", 2, {kA, B1, kC, D1, u.get(1.0, Array::colon_all()), u, Array(0.1), x0, Array(0)});
  auto r = call("analysis3a", 2, {kA, B1, kC, D1, three, u, Array(0.1), x0, Array(0)});
  EXPECT_TRUE(rt::is_equal(r[0], one[0]));
}

TEST_F(Simulation, BlockRunnerNeedsMoreThanAHundredSamples) {
  // A one-sample grid fails at its second time; no samples at all, at the first input.
  struct Case {
    size_t Lt;
    double index;
    size_t count;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {50, 2, 1}, {99, 2, 1}, {100, 2, 1}};
  for (const Case& c : cases) {
    const Array u = two_inputs(c.Lt, 0.1);
    EXPECT_EQ(error_of([&] {
                call("analysis3a", 2, {kA, kB, kC, kD, u, rt::zeros(1, c.Lt), Array(0.1), rt::zeros(2, 1), Array(0)});
              }),
              index_error(c.index, c.count))
        << c.Lt;
  }
}

TEST_F(Simulation, BlockRunnerAgreesWithOneRun) {
  const size_t Lt = 20011;
  const double h = 0.01;
  const Array u = two_inputs(Lt, h), t = rt::range(h, h, Lt * h), x0 = Array::column({1, -1});
  auto blocks = call("analysis3a", 2, {kA, kB, kC, kD, u, t, Array(h), x0, Array(0)});
  auto one = call("analysis1", 2, {kA, kB, kC, kD, u, t, x0, Array(0)});
  expect_close(blocks[0], one[0], 1e-9);
  expect_close(blocks[1], one[1], 1e-9);
}

// A pending interrupt ends the long loops with the host's error, and is spent.
TEST_F(Simulation, LongRunsStopAtAnInterrupt) {
  const size_t Lt = 300000;
  const double h = 0.01;
  const Array u = two_inputs(Lt, h), t = rt::range(h, h, Lt * h), x0 = Array::column({1, -1});
  const Array y = rt::sin(t);
  const std::function<void()> runs[] = {
      [&] { call("analysis1", 2, {kA, kB, kC, kD, u, t, x0, Array(0)}); },
      [&] { call("analysis3a", 2, {kA, kB, kC, kD, u, t, Array(h), x0, Array(0)}); },
      [&] { call("foursu1", 2, {y, Array(0.5), Array(1), Array(1), Array(h), Array(200), Array(1)}); },
  };
  for (const auto& run : runs) {
    rt::request_interrupt();
    EXPECT_EQ(error_of(run), "Interrupted.");
    EXPECT_FALSE(rt::interrupt_pending());
  }
}
