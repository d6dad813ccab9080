// Large dense factorisations cannot poll the interrupt from inside: they run
// on a worker thread while the host thread waits and polls. An interrupted
// wait raises at once; the abandoned worker finishes on its own and its
// result is dropped, so the work must own everything it reads. One worker
// lives at a time: the next large factorisation first waits for it, and the
// copies it holds stay charged against the memory budget until it ends.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>

#include "array.hpp"
#include "host.hpp"

namespace rt {

// Work below this many floating-point operations (about 20 ms) runs inline.
constexpr double kWorkerFlops = 5e7;

// Ready once the last worker has ended (no state before the first one). For
// the host thread only.
inline std::shared_future<void>& last_worker() {
  static std::shared_future<void> f;
  return f;
}

// Waits for f, polling the interrupt.
template <class Future>
void await(const Future& f) {
  while (f.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) check_interrupt();
}

// One factorisation: made before the copies of its operands, so that it
// first waits for a worker still finishing and then charges the copies'
// bytes; run holds the charge until the work and its copies are gone.
class Interruptible {
 public:
  Interruptible(double flops, size_t bytes) : inline_(flops < kWorkerFlops) {
    if (!inline_ && last_worker().valid()) await(last_worker());
    charge_ = MemoryCharge(bytes);
  }

  template <class F>
  std::invoke_result_t<F&> run(F work) {
    using R = std::invoke_result_t<F&>;
    if (inline_) return work();
    struct Job {
      std::packaged_task<R()> task;
      MemoryCharge charge;
    };
    auto job = std::make_shared<Job>(Job{std::packaged_task<R()>(std::move(work)), std::move(charge_)});
    std::future<R> done = job->task.get_future();
    std::promise<void> ended;
    std::shared_future<void> gone = ended.get_future().share();
    try {
      std::thread([job, ended = std::move(ended)]() mutable {
        job->task();
        job.reset();  // the copies and their charge, unless the host still holds them
        ended.set_value_at_thread_exit();
      }).detach();
    } catch (const std::system_error&) {
      job->task();  // no thread to be had: the work runs here, as small work does
      return done.get();
    }
    job.reset();
    last_worker() = gone;
    await(gone);
    return done.get();
  }

 private:
  bool inline_;
  MemoryCharge charge_;
};

// Operations of an n-by-n dense factorisation.
inline double cubed(double n) { return n * n * n; }

// The bytes of `count` matrices of `elements` elements of an Eigen type M.
template <class M>
size_t copies(size_t count, size_t elements) {
  return count * elements * sizeof(typename M::Scalar);
}

}  // namespace rt
