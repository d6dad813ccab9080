// Runs arbitrary bytes as statements with the page's events following the
// model, then plots each of the first few values of the workspace against
// each other and makes the page's state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/runtime/host.hpp"
#include "platform/shell/interp.hpp"
#include "platform/page/events.hpp"
#include "platform/shell/session.hpp"
#include "platform/shell/windows.hpp"
#include "input_time.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rt::set_max_elements(size_t(1) << 24);
  rt::set_memory_budget(size_t(1) << 30);
  shell::install_host_services();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::CaptureConsole console;
  fuzz::InputTime time(std::chrono::seconds(1));
  {
    shell::PageEvents events;
    shell::model().set_observer(&events);
    shell::Interpreter interp;
    interp.set_loop_limit(1000);
    rt::set_display_budget(size_t(1) << 16);
    interp.run(std::string_view(reinterpret_cast<const char*>(data), size));
    auto names = interp.variable_names();
    if (names.size() > 6) names.resize(6);  // every pair of hundreds of values would outlast the time
    for (const auto& a : names)
      for (const auto& b : names)
        if (!time.over()) interp.call([&] {
          rt::feval(a == b ? "plot" : "semilogx", 0, a == b ? std::vector{interp.variable(a)}
                                                            : std::vector{interp.variable(a), interp.variable(b)});
        });
    events.state();
    shell::model().set_observer(nullptr);
    shell::model().reset();
  }
  rt::global_clear_all();
  return 0;
}
