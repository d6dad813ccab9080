// One input's time: past it the runtime is interrupted as by Ctrl-C, so
// that an input that is slow within the bounds (a large product, many long
// displays) ends well inside the fuzzer's time and is not taken for a hang.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/runtime/host.hpp"

namespace fuzz {

class InputTime {
 public:
  explicit InputTime(std::chrono::milliseconds limit) {
    static const bool watching = [] {
      std::thread([] {
        for (;;) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          std::lock_guard lock(mu());
          if (Clock::now() > deadline()) rt::request_interrupt();
        }
      }).detach();
      return true;
    }();
    (void)watching;
    std::lock_guard lock(mu());
    deadline() = Clock::now() + limit;
    rt::clear_interrupt();
  }
  ~InputTime() {
    std::lock_guard lock(mu());
    deadline() = Clock::time_point::max();
    rt::clear_interrupt();
  }
  bool over() {
    std::lock_guard lock(mu());
    return Clock::now() > deadline();
  }
  InputTime(const InputTime&) = delete;
  InputTime& operator=(const InputTime&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static Clock::time_point& deadline() {
    static Clock::time_point d = Clock::time_point::max();
    return d;
  }
};

}  // namespace fuzz
