// The page's view of a long figure: a plot of N samples (two rows) made into
// its event, and the whole state served with it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/page/events.hpp"

namespace {

shell::Figure long_figure(size_t n) {
  shell::Figure f;
  f.id = 1;
  f.kind = "plot";
  f.series = 2;
  f.points = n;
  f.pairs = {{rt::Array::zeros(1, n), rt::Array::zeros(2, n), true, 0, 2, n}};
  double* x = f.pairs[0].x.re_mut();
  double* y = f.pairs[0].y.re_mut();
  for (size_t k = 0; k < n; ++k) {
    x[k] = 1e-3 * double(k);
    y[2 * k] = std::sin(x[k]);
    y[2 * k + 1] = std::cos(3 * x[k]);
  }
  return f;
}

void FigureEvent(benchmark::State& state) {
  const shell::Figure f = long_figure(size_t(state.range(0)));
  shell::PageEvents events;
  for (auto _ : state) events.figure_changed(f);
}
BENCHMARK(FigureEvent)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void StateWithFigure(benchmark::State& state) {
  shell::PageEvents events;
  events.figure_changed(long_figure(size_t(state.range(0))));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = events.state();
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(StateWithFigure)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
