// The worker of large factorisations: one at a time, its copies charged
// against the memory budget until it ends, and every wait for it ended by
// the interrupt. In a program of its own, since it leaves a worker running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/runtime/interruptible.hpp"
#include "platform/runtime/ops.hpp"
#include "tests/support/harness.hpp"

using rt::Array;
using suite_test::error_of;

namespace {

using namespace std::chrono_literals;

int threads() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// f's error when the interrupt is requested 30 ms into it, and how long it took.
std::pair<std::string, double> interrupted(const std::function<void()>& f) {
  std::thread stop([] {
    std::this_thread::sleep_for(30ms);
    rt::request_interrupt();
  });
  const auto start = std::chrono::steady_clock::now();
  std::string e = error_of(f);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stop.join();
  rt::clear_interrupt();
  return {e, took};
}

constexpr double kLarge = 1e12;  // flops enough for the worker
constexpr size_t kCopies = size_t(1) << 20;

TEST(Worker, OneAtATimeChargedUntilItEnds) {
  auto open = std::make_shared<std::atomic<bool>>(false);
  const auto held = [open] {
    while (!*open) std::this_thread::sleep_for(1ms);
    return 7;
  };
  const size_t base = rt::memory_in_use();
  const int before = threads();

  // Interrupted, the worker goes on with its charge.
  auto [e, took] = interrupted([&] { rt::Interruptible(kLarge, kCopies).run(held); });
  EXPECT_EQ(e, "Interrupted.");
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(rt::memory_in_use(), base + kCopies);
  EXPECT_EQ(threads(), before + 1);

  // The next one waits for it, charging nothing and starting no thread; the
  // interrupt ends that wait.
  std::tie(e, took) = interrupted([&] { rt::Interruptible(kLarge, kCopies).run(held); });
  EXPECT_EQ(e, "Interrupted.");
  EXPECT_LT(took, 1.0);
  EXPECT_EQ(rt::memory_in_use(), base + kCopies);
  EXPECT_EQ(threads(), before + 1);

  // Once the first ends, the next runs; its return finds every charge given back.
  *open = true;
  EXPECT_EQ(rt::Interruptible(kLarge, kCopies).run(held), 7);
  EXPECT_EQ(rt::memory_in_use(), base);
  for (int k = 0; k < 500 && threads() > before; ++k) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(threads(), before);

  // Copies that would pass the budget are refused before anything starts.
  const size_t budget = rt::memory_budget();
  rt::set_memory_budget(base + kCopies / 2);
  EXPECT_NE(error_of([&] { rt::Interruptible(kLarge, kCopies).run(held); }).find("Out of memory"),
            std::string::npos);
  rt::set_memory_budget(budget);
  EXPECT_EQ(rt::memory_in_use(), base);
  EXPECT_EQ(threads(), before);
}

// An interrupted inverse leaves its copies charged while its worker finishes.
TEST(Worker, AnInterruptedInverseHoldsItsCopies) {
  const size_t n = 2000;
  const Array a = rt::plus(rt::ones(double(n), double(n)), rt::times(Array(2.0 * n), rt::eye(double(n))));
  const size_t base = rt::memory_in_use();
  const int before = threads();
  EXPECT_EQ(interrupted([&] { rt::inv(a); }).first, "Interrupted.");
  EXPECT_GE(rt::memory_in_use(), base + 3 * n * n * sizeof(double));
  EXPECT_EQ(interrupted([&] { rt::inv(a); }).first, "Interrupted.");
  EXPECT_EQ(threads(), before + 1);
}

}  // namespace
