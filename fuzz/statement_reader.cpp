// Runs arbitrary bytes as command-window statements in a fresh interpreter.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/runtime/host.hpp"
#include "platform/shell/interp.hpp"
#include "input_time.hpp"

// Arrays of up to 2^24 elements (128 MiB), 1 GiB for all of them: every run
// stays inside the memory limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::set_max_elements(size_t(1) << 24);
  rt::set_memory_budget(size_t(1) << 30);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::CaptureConsole console;
  fuzz::InputTime time(std::chrono::seconds(1));
  {
    shell::Interpreter interp;
    interp.set_loop_limit(1000);
    rt::set_display_budget(size_t(1) << 16);  // a few displays of large values would outlast the time limit
    interp.run(std::string_view(reinterpret_cast<const char*>(data), size));
  }
  rt::global_clear_all();
  return 0;
}
