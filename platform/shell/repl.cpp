// Front ends of the command window.
#include "repl.hpp"

#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/runtime/host.hpp"

namespace shell {

namespace {

// Ctrl-C interrupts the running statement. While piped input is awaited it
// ends the host, as it would without a handler.
volatile sig_atomic_t g_awaiting_input = 0;

void on_interrupt(int sig) {
  if (g_awaiting_input) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  rt::request_interrupt();
}

class CtrlC {
 public:
  CtrlC() {
    struct sigaction act {};
    act.sa_handler = on_interrupt;
    act.sa_flags = SA_RESTART;
    sigemptyset(&act.sa_mask);
    sigaction(SIGINT, &act, &old_);
  }
  ~CtrlC() { sigaction(SIGINT, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

}  // namespace

int run_stream(Interpreter& interp, std::istream& in, bool echo) {
  CtrlC ctrl_c;
  LineFeeder feeder(interp);
  std::string line;
  while (!interp.exit_requested()) {
    g_awaiting_input = 1;
    const bool got = static_cast<bool>(std::getline(in, line));
    g_awaiting_input = 0;
    if (!got) break;
    if (echo) rt::print((feeder.pending() ? "   " : ">> ") + line + "\n");
    feeder.add(line);
  }
  feeder.flush();
  return 0;
}

int run_terminal(Interpreter& interp) {
  if (!isatty(STDIN_FILENO)) return run_stream(interp, std::cin);
  CtrlC ctrl_c;  // at the prompt the line editor takes Ctrl-C first
  LineFeeder feeder(interp);
  while (!interp.exit_requested()) {
    char* raw = readline(feeder.pending() ? "" : ">> ");
    if (!raw) {
      rt::print("\n");
      break;
    }
    const std::string line(raw);
    std::free(raw);
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    feeder.add(line);
  }
  feeder.flush();
  return 0;
}

int run_script(Interpreter& interp, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    rt::print("Error: Cannot open the script '" + path + "'.\n");
    return 1;
  }
  std::ostringstream text;
  text << f.rdbuf();
  std::string s = text.str();
  if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
  return interp.run(s, true) ? 0 : 1;
}

}  // namespace shell
