// The command window's interpreter: reads statements in the host's matrix
// notation and runs them against its workspace. Every function is reached by
// name through the runtime's registry.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/array.hpp"

namespace shell {

class Interpreter {
 public:
  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs text holding one or more statements (lines, ';' or ',' separated).
  // An error, Ctrl-C's "Interrupted." included, is reported on the console as
  // "Error: <message>\n" and ends the text: the statements after it do not
  // run. Returns false when an error was reported. An interrupt asked for
  // before is not forgotten: the front end clears it as a piece of its work
  // begins.
  bool run(std::string_view text);
  bool exit_requested() const;
  // Runs f as a statement: its error is reported on the console the same way.
  bool call(const std::function<void()>& f);

  // True when text ends inside an open block or a continuation, so that a
  // reader of lines should read more before running it.
  bool needs_more_input(std::string_view text) const;

  // Variables of the command window's workspace (a declared global reads and
  // writes the host's global of that name).
  bool has_variable(std::string_view name) const;
  const rt::Array& variable(std::string_view name) const;  // undefined-value error when absent
  void set_variable(std::string_view name, rt::Array value);
  std::vector<std::string> variable_names() const;  // sorted

  // Async-signal-safe: the running statement ends with an error at its next
  // step or loop iteration.
  void interrupt();
  // Loop iterations allowed per run() (0: no limit); for unattended runs.
  void set_loop_limit(size_t iterations);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
