// The runtime's process-wide services: the console, the name registry and
// calls by name, the global workspace, the current local-function table.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "array.hpp"

namespace rt {

// ---- Console ------------------------------------------------------------
// Every line the user sees goes through here, as UTF-8.
class RT_API ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void write(std::string_view utf8) = 0;
};
RT_API void set_console(ConsoleSink* sink);  // null: standard output
RT_API void print(std::string_view utf8);     // raw text, no newline added
RT_API void disp(const Array& a);             // a text as one line, a value without its name
RT_API void display(std::string_view name, const Array& a);  // "name =" and the value
RT_API void warning(std::string_view utf8);   // "Warning: text"
RT_API std::string format_display(std::string_view name, const Array& a);
RT_API std::string format_disp(const Array& a);
// How many elements the displays from now on may show in all (0, the
// default: no bound); a display beyond that raises an error instead of
// being shown. For harnesses that run arbitrary statements under a time limit.
RT_API void set_display_budget(size_t elements);

// Captures the console for its lifetime (tests, front ends).
class RT_API CaptureConsole : public ConsoleSink {
 public:
  CaptureConsole();
  ~CaptureConsole() override;
  void write(std::string_view utf8) override { text_ += utf8; }
  const std::string& text() const { return text_; }
  std::string take() { return std::move(text_); }

 private:
  ConsoleSink* previous_;
  std::string text_;
};
RT_API ConsoleSink* current_console();

// ---- Calls by name -----------------------------------------------------
// A host function: given the number of results wanted and the arguments, it
// returns its results (at least the first one when it has any, even for 0).
using HostFunction = std::function<std::vector<Array>(int nargout, std::vector<Array>& args)>;
RT_API void register_function(const std::string& name, HostFunction f);
RT_API void unregister_function(const std::string& name);
RT_API bool has_function(std::string_view name);
RT_API std::vector<std::string> function_names();
// Unknown names raise "Undefined function 'name'."
RT_API std::vector<Array> feval(std::string_view name, int nargout, std::vector<Array> args);
// A function handle: its gateway when it has one, else its name.
RT_API std::vector<Array> call_handle(const Array& handle, int nargout, std::vector<Array> args);
// Runs a gateway with the host's calling convention.
RT_API std::vector<Array> call_gateway(Gateway g, int nargout, const std::vector<Array>& args);

// ---- Global workspace --------------------------------------------------
// One variable per name, for as long as the host runs.
RT_API bool global_exists(std::string_view name);   // declared, with or without a value
RT_API bool global_has_value(std::string_view name);
RT_API const Array& global_get(std::string_view name);  // undefined-value error when unset
RT_API void global_set(std::string_view name, Array v);
RT_API void global_declare(std::string_view name);
RT_API std::vector<std::string> global_names();
RT_API void global_clear_all();

// ---- Current local-function table --------------------------------------
RT_API const void* current_local_table();
RT_API void set_current_local_table(const void* table);

// ---- Element storage ---------------------------------------------------
// Bytes of freed large blocks kept for reuse (bounded), not in any array.
RT_API size_t storage_kept_bytes();

// ---- Interrupt ---------------------------------------------------------
// One flag for the whole host, set by Ctrl-C or a front end's Stop (from a
// signal handler or any thread). It is polled at safe points only: between
// statements and loop iterations, and in long loops that fill a fresh result
// nobody holds yet; never where a live value is half changed. check_interrupt
// then clears it and raises Interrupt ("Interrupted.").
RT_API extern std::atomic<bool> interrupt_flag;
inline void request_interrupt() { interrupt_flag.store(true, std::memory_order_relaxed); }
inline void clear_interrupt() { interrupt_flag.store(false, std::memory_order_relaxed); }
inline bool interrupt_pending() { return interrupt_flag.load(std::memory_order_relaxed); }
[[noreturn]] RT_API void raise_interrupt();
inline void check_interrupt() {
  if (interrupt_pending()) [[unlikely]]
    raise_interrupt();
}
// Long loops poll once per chunk of this many elements or samples.
inline constexpr size_t kPollChunk = size_t{1} << 16;
inline void check_interrupt_at(size_t k) {
  if ((k & (kPollChunk - 1)) == 0) check_interrupt();
}
// For loops whose steps differ in cost: polls once per kPollChunk units of work.
class WorkPoll {
 public:
  void add(size_t units) {
    done_ += units;
    if (done_ >= kPollChunk) [[unlikely]] {
      done_ = 0;
      check_interrupt();
    }
  }

 private:
  size_t done_ = 0;
};

// ---- Library calling services ------------------------------------------
RT_API void mclMexLibraryInit();
// The loader tells the runtime which name each library's global slot stands for.
RT_API void mclRegisterGlobalSlot(void** slot, const char* name);
// Binds a slot to the host's variable of its name.
RT_API void mclInitGlobal(void** slot);
RT_API const Array& mclVg(void** slot, const char* name);
RT_API void mclSetVg(void** slot, const char* name, Array v);
// The variable itself, for assignment into its elements (empty when it has no value).
RT_API Array& mclVgRef(void** slot);

}  // namespace rt
