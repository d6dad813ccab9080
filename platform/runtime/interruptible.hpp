// Large dense factorisations cannot poll the interrupt from inside: they run
// on a worker thread while the host thread waits and polls. An interrupted
// wait raises at once; the abandoned worker finishes on its own and its
// result is dropped, so the work must own everything it reads.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

#include "host.hpp"

namespace rt {

// Work below this many floating-point operations (about 20 ms) runs inline.
constexpr double kWorkerFlops = 5e7;

template <class F>
std::invoke_result_t<F&> interruptible(double flops, F work) {
  using R = std::invoke_result_t<F&>;
  if (flops < kWorkerFlops) return work();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
  std::future<R> done = task->get_future();
  try {
    std::thread([task] { (*task)(); }).detach();
  } catch (const std::system_error&) {
    (*task)();  // no thread to be had: the work runs here, as small work does
  }
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) check_interrupt();
  return done.get();
}

// Operations of an n-by-n dense factorisation.
inline double cubed(double n) { return n * n * n; }

}  // namespace rt
