// Front ends of the command window: a terminal, a stream of statements, a script file.
#pragma once

#include <signal.h>

#include <istream>
#include <string>

#include "interp.hpp"

namespace shell {

// Collects lines until they hold whole statements, then runs them: an error
// ends the rest of its line, the next line runs.
class LineFeeder {
 public:
  explicit LineFeeder(Interpreter& interp) : interp_(interp) {}
  bool pending() const { return !text_.empty(); }
  void add(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text_.append(line).push_back('\n');
    if (!interp_.needs_more_input(text_)) flush();
  }
  void flush() {
    if (!text_.empty() && !interp_.exit_requested()) interp_.run(text_);
    text_.clear();
  }
  void discard() { text_.clear(); }

 private:
  Interpreter& interp_;
  std::string text_;
};

// While it lives, Ctrl-C ends the running statement with "Interrupted.".
class CtrlC {
 public:
  CtrlC();
  ~CtrlC();
  CtrlC(const CtrlC&) = delete;
  CtrlC& operator=(const CtrlC&) = delete;

 private:
  struct sigaction old_ {};
};

// Ctrl-C at the terminal's prompt: drops the typed line and any block not
// yet ended, and shows a fresh prompt.
void cancel_typed_input(LineFeeder& feeder);

// Reads statements from the terminal with line editing and history (prompt
// ">> ") until the end of input or exit; Ctrl-C ends the running statement,
// or at the prompt drops what is typed. When standard input is not a
// terminal, reads it as a stream. Returns 0.
int run_terminal(Interpreter& interp);

// Reads statements line by line (a block is read to its end before it runs);
// an error ends the rest of its line and the next line runs. Ctrl-C ends
// the running statement, or the host while it waits for input. With echo
// each line is shown behind the prompt, as a terminal shows what is typed.
// Returns 0.
int run_stream(Interpreter& interp, std::istream& in, bool echo = false);

// Runs a script file; stops at its first error. Returns nonzero after an error.
int run_script(Interpreter& interp, const std::string& path);

}  // namespace shell
