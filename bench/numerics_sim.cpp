// The simulation, the Fourier filter and the identification experiment on
// a million samples, each against a bare loop that computes the same; and
// a whole default Run of each demo window.
//
//   bench_numerics_sim [--benchmark_filter=...]
//
// Needs the test-only library testnum2 (build it first). The experiment's
// peak_arrays counter is its peak of live heap bytes over one array of the
// experiment's length (an upper bound: blocks that the runtime kept for reuse
// count as if all of them held the experiment's arrays).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/shell/windows.hpp"
#include "tests/support/harness.hpp"

using rt::Array;

// ---- Live heap bytes, counted at operator new/delete -------------------------------
namespace {
std::atomic<size_t> live{0}, peak{0};
constexpr size_t kHeader = 16;  // keeps the block's size; preserves the default alignment

void* counted_alloc(size_t n) {
  void* p = std::malloc(n + kHeader);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const size_t now = live.fetch_add(n) + n;
  for (size_t was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) {
  }
  return static_cast<char*>(p) + kHeader;
}
void counted_free(void* q) {
  if (!q) return;
  void* p = static_cast<char*>(q) - kHeader;
  live.fetch_sub(*static_cast<size_t*>(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace {

constexpr size_t kSamples = 1000000;

void load() { suite_test::load({"testnum2"}); }

// 2y'' + 3y' + y = u' + 0.5u + f, as cauchy1 realises it.
const Array kA = Array::matrix(2, 2, {0, -0.5, 1, -1.5});
const Array kB = Array::matrix(2, 2, {0.25, 0.5, 0.5, 0});
const Array kC = Array::row({0, 1});
const Array kD = Array::row({0, 0});
constexpr double kStep = 0.001;

Array inputs() {
  Array u = Array::zeros(2, kSamples);
  double* v = u.re_mut();
  for (size_t k = 0; k < kSamples; ++k) {
    v[2 * k] = std::sin(0.5 * k * kStep) + std::sin(1.5 * k * kStep);
    v[2 * k + 1] = (k / 5000) % 2 ? 1 : -1;
  }
  return u;
}

void Analysis3a(benchmark::State& state) {
  load();
  const Array u = inputs(), t = rt::range(kStep, kStep, kSamples * kStep), x0 = rt::zeros(2, 1);
  for (auto _ : state) {
    auto r = suite_test::call("analysis3a", 2, {kA, kB, kC, kD, u, t, Array(kStep), x0, Array(0)});
    benchmark::DoNotOptimize(r[0].re());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(Analysis3a)->Unit(benchmark::kMillisecond);

// The same recurrence with the discrete matrices given.
void BareRecurrence(benchmark::State& state) {
  const Array u = inputs();
  const Array S = rt::expm(rt::vertcat({rt::horzcat({kA, kB}) * Array(kStep), rt::zeros(2, 4)}));
  const double *s = S.re(), *c = kC.re(), *d = kD.re();
  const double a00 = s[0], a10 = s[1], a01 = s[4], a11 = s[5];
  const double b00 = s[8], b10 = s[9], b01 = s[12], b11 = s[13];
  std::vector<double> y(kSamples);
  for (auto _ : state) {
    const double* v = u.re();
    double x0 = 0, x1 = 0;
    for (size_t k = 0; k < kSamples; ++k) {
      const double u0 = v[2 * k], u1 = v[2 * k + 1];
      y[k] = c[0] * x0 + c[1] * x1 + d[0] * u0 + d[1] * u1;
      const double n0 = a00 * x0 + a01 * x1 + b00 * u0 + b01 * u1;
      x1 = a10 * x0 + a11 * x1 + b10 * u0 + b11 * u1;
      x0 = n0;
    }
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BareRecurrence)->Unit(benchmark::kMillisecond);

// Four harmonics of 0.5 over a window from 1 to 20 base periods: 1005300
// samples at h = 2.5e-4, of which the window holds 955036.
constexpr double kFilterStep = 2.5e-4;
constexpr size_t kFilterSamples = 1005300;
const Array kOm = Array::row({0.5, 1, 1.5, 2});
const Array kRho = Array::row({1, 1, 1, 1});

Array filter_input() {
  Array y = Array::zeros(1, kFilterSamples);
  double* v = y.re_mut();
  for (size_t k = 0; k < y.numel(); ++k) v[k] = std::sin(0.5 * (k + 1) * kFilterStep + 0.3) + 0.2;
  return y;
}

void Foursu1(benchmark::State& state) {
  load();
  const Array y = filter_input();
  for (auto _ : state) {
    auto r = suite_test::call("foursu1", 2,
                              {y, kOm, Array(4), kRho, Array(kFilterStep), Array(20), Array(1)});
    benchmark::DoNotOptimize(r[0].re());
  }
}
BENCHMARK(Foursu1)->Unit(benchmark::kMillisecond);

void BareFourier(benchmark::State& state) {
  const Array y = filter_input();
  const double p = std::trunc(6.283185307179586 / 0.5 / kFilterStep);
  const size_t N0 = static_cast<size_t>(p), N = static_cast<size_t>(20 * p);
  double a[4], b[4];
  for (auto _ : state) {
    const double* v = y.re();
    for (int i = 0; i < 4; ++i) {
      const double w = kOm.re()[i];
      double sa = 0, sb = 0;
      for (size_t k = N0; k <= N; ++k) {
        sa += std::sin(w * (k * kFilterStep)) * v[k - 1];
        sb += std::cos(w * (k * kFilterStep)) * v[k - 1];
      }
      a[i] = 2 * sa / (N - N0);
      b[i] = 2 * sb / (N - N0);
    }
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BareFourier)->Unit(benchmark::kMillisecond);

// y'' + 3y' + 2y = u' + 3u + f at two test frequencies, N + 1 = 1005301 samples.
void Df113Memory(benchmark::State& state) {
  load();
  const double h = 0.00025;
  const double samples = 20 * std::trunc(6.283185307179586 / 0.5 / h) + 1;
  const std::vector<Array> args = {Array::row({1, 3, 2}), Array::row({1, 3}), Array(1), Array(2), Array(1),
                                   Array::row({3, 0, 1, 0}), Array(h), Array::row({0.5, 2}), Array::row({1, 1}),
                                   Array(20), Array(5), Array(0), rt::zeros(2, 1), Array(0)};
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  size_t worst = 0;
  for (auto _ : state) {
    const size_t base = live.load(), kept = rt::storage_kept_bytes();
    peak.store(base);
    suite_test::console_of([&] { benchmark::DoNotOptimize(suite_test::call("df113", 4, args)); });
    worst = std::max(worst, peak.load() - base + kept);  // reused blocks may have held arrays too
  }
  struct rusage after;
  getrusage(RUSAGE_SELF, &after);
  state.counters["samples"] = samples;
  state.counters["peak_arrays"] = double(worst) / (8 * samples);
  state.counters["maxrss_growth_arrays"] = double(after.ru_maxrss - before.ru_maxrss) * 1024 / (8 * samples);
}
BENCHMARK(Df113Memory)->Unit(benchmark::kMillisecond)->Iterations(2);

// A whole default Run of a demo window: opened on its initial texts, Run
// pressed, its console output taken.
void WindowRun(benchmark::State& state, const char* window) {
  suite_test::load({window});
  const Array name = Array::text(window), run = Array::text("pushbutton1");
  for (auto _ : state) {
    shell::model().reset();
    const std::string out = suite_test::console_of([&] {
      suite_test::call(window, 0, {});
      suite_test::call("press", 0, {name, run});
    });
    benchmark::DoNotOptimize(out.data());
  }
  shell::model().reset();
}
BENCHMARK_CAPTURE(WindowRun, brantil, "brantil")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowRun, cordane, "cordane")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WindowRun, fenwold, "fenwold")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
