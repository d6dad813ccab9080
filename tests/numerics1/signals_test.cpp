// omm, omm2 and dist: test-frequency grids and disturbance signals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numerics_fixture.hpp"

namespace {

using rt::Array;
using numerics1::row;
using numerics1::same;

const double kTwoPi = 6.283185307179586;
const char* const kTypeError = "Ошибка в Dist: несуществующий тип функции.";

class Grids : public numerics1::Loaded {};

TEST_F(Grids, OmmFitsEachFrequencyInPlace) {
  const Array want = row({kTwoPi / (628 * 0.01), kTwoPi / (251 * 0.01), kTwoPi / (209 * 0.01)});
  EXPECT_TRUE(same(suite_test::call1("omm", {row({1, 2.5, 3}), Array(0.01)}), want));
  // A column stays a column.
  Array col = want;
  col.reshape(3, 1);
  EXPECT_TRUE(same(suite_test::call1("omm", {Array::column({1, 2.5, 3}), Array(0.01)}), col));
  // A period shorter than one step: p2 = 0.
  EXPECT_TRUE(same(suite_test::call1("omm", {Array(700.0), Array(0.01)}), Array(INFINITY)));
}

TEST_F(Grids, Omm2MakesAHarmonicSeries) {
  const double base = kTwoPi / (628 * 0.01);
  EXPECT_TRUE(same(suite_test::call1("omm2", {row({3, 1, 2.5}), Array(0.01)}), row({base, 2 * base, 2 * base})));
  // Below the raised lowest frequency: 0. A column gives a row.
  EXPECT_TRUE(same(suite_test::call1("omm2", {Array::column({1, 1.01}), Array(0.1)}), row({kTwoPi / (62 * 0.1), 0})));
  const std::string index_error = suite_test::error_of([] { rt::error_index(1, 0); });
  EXPECT_EQ(suite_test::error_of([] { suite_test::call1("omm2", {Array(), Array(0.1)}); }), index_error);
}

class Dist : public numerics1::Loaded {
 protected:
  static Array dist(const Array& par, const Array& t, const Array& flag = Array(0.0)) {
    return suite_test::call1("dist", {par, t, flag});
  }
};

TEST_F(Dist, EachType) {
  const Array t = row({0, 1, 2, 3, 4});
  EXPECT_TRUE(same(dist(row({3, 2, 1, 0}), t), row({0, 2, 2, 2, -2})));
  EXPECT_TRUE(same(dist(row({1, 5, 2, 0}), row({0, 1, 2, 3})), row({0, 0, 5, 5})));
  EXPECT_TRUE(same(dist(row({0, 5, 2, 1}), t), Array::zeros(1, 5)));
  std::vector<double> sine;
  for (double tj : {0, 1, 2, 3, 4}) sine.push_back(3 * std::sin(0.5 * tj + 0.25));
  EXPECT_TRUE(same(dist(row({2, 3, 0.5, 0.25}), t), row(sine)));
  // One row per row of par, in its order.
  EXPECT_TRUE(same(dist(Array::matrix(2, 4, {0, 1, 1, 1, 1, 5, 2, 0}), row({0, 1, 2, 3})),
                   Array::matrix(2, 4, {0, 0, 0, 0, 0, 0, 5, 5})));
  EXPECT_TRUE(same(dist(Array(), t), Array()));
  EXPECT_TRUE(same(dist(Array::zeros(0, 4), t), Array()));
}

TEST_F(Dist, LongGridsGiveTheWholeArrayExpression) {
  // 1000 samples from t = 0, where the wave and its sign are 0.
  const Array t = rt::range(0, 0.01, 9.99);
  const Array par = Array::matrix(2, 4, {2, 0.2, 0.7, 0, 3, -1.5, 2.5, 0});
  std::vector<Array> want;
  for (double i : {1, 2}) {
    const Array wave = rt::sin(par.get(i, 3) * t + par.get(i, 4));
    want.push_back(par.get(i, 2) * (i == 1 ? wave : rt::sign(wave)));
  }
  EXPECT_TRUE(same(dist(par, t), rt::vertcat(want)));
  EXPECT_EQ(dist(par, t).get(2, 1).scalar(), 0);
}

TEST_F(Dist, UnknownTypeRepeatsThePreviousRow) {
  const std::string expected = suite_test::console_of([] { rt::disp(Array::text(kTypeError)); });
  Array fun;
  const std::string out = suite_test::console_of(
      [&] { fun = dist(Array::matrix(2, 4, {1, 5, 2, 0, 7, 1, 1, 1}), row({0, 1, 2, 3})); });
  EXPECT_EQ(out, expected);
  EXPECT_TRUE(same(fun, Array::matrix(2, 4, {0, 0, 5, 5, 0, 0, 5, 5})));
  // In the first row there is no previous signal: the message, then the error.
  const std::string undefined = suite_test::error_of([] { rt::error_undefined("f"); });
  std::string error;
  EXPECT_EQ(suite_test::console_of([&] { error = suite_test::error_of([] { dist(row({4, 1, 1, 1}), row({0, 1})); }); }),
            expected);
  EXPECT_EQ(error, undefined);
}

TEST_F(Dist, PlotsOnlyUnderATrueFlag) {
  std::vector<std::string> calls;
  Array plotted_t, plotted_fun;
  rt::register_function("plot", [&](int nargout, std::vector<Array>& args) {
    calls.push_back("plot/" + std::to_string(nargout));
    plotted_t = args.at(0);
    plotted_fun = args.at(1);
    return std::vector<Array>{};
  });
  rt::register_function("pause", [&](int nargout, std::vector<Array>& args) {
    calls.push_back("pause/" + std::to_string(nargout) + "/" + std::to_string(args.size()));
    return std::vector<Array>{};
  });
  const Array t = row({0, 1, 2, 3});
  const Array par = row({1, 5, 2, 0});
  for (const Array& off : {Array(0.0), Array(), row({1, 0})}) dist(par, t, off);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(same(dist(par, t, Array(1.0)), row({0, 0, 5, 5})));
  EXPECT_EQ(calls, (std::vector<std::string>{"plot/0", "pause/0/0"}));
  EXPECT_TRUE(same(plotted_t, t));
  EXPECT_TRUE(same(plotted_fun, row({0, 0, 5, 5})));
  rt::unregister_function("plot");
  rt::unregister_function("pause");
  // Without a flag the read of flag fails.
  const std::string undefined = suite_test::error_of([] { rt::error_undefined("flag"); });
  EXPECT_EQ(suite_test::error_of([&] { suite_test::call1("dist", {par, t}); }), undefined);
}

}  // namespace
