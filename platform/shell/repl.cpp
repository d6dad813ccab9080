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

// What Ctrl-C does depends on what the host is doing: it interrupts the
// running statement; while piped input is awaited it ends the host, as it
// would without a handler; at the terminal's prompt it drops what is typed.
enum : sig_atomic_t { kRunning, kAwaitingPipe, kAtPrompt };
volatile sig_atomic_t g_state = kRunning, g_cancel_typed = 0;
LineFeeder* g_typing = nullptr;  // the terminal's feeder while it reads

void on_interrupt(int sig) {
  if (g_state == kAwaitingPipe) {
    signal(sig, SIG_DFL);
    raise(sig);
  } else if (g_state == kAtPrompt) {
    g_cancel_typed = 1;
  } else {
    rt::request_interrupt();
  }
}

// Called by the line editor after a signal ends its wait for a key.
int after_signal() {
  if (g_cancel_typed && g_typing) {
    g_cancel_typed = 0;
    cancel_typed_input(*g_typing);
  }
  return 0;
}

}  // namespace

CtrlC::CtrlC() {
  struct sigaction act {};
  act.sa_handler = on_interrupt;
  act.sa_flags = SA_RESTART;
  sigemptyset(&act.sa_mask);
  sigaction(SIGINT, &act, &old_);
}

CtrlC::~CtrlC() { sigaction(SIGINT, &old_, nullptr); }

void cancel_typed_input(LineFeeder& feeder) {
  feeder.discard();
  rl_set_prompt(">> ");
  rl_replace_line("", 0);
  rl_crlf();
  rl_on_new_line();
  rl_redisplay();
}

int run_stream(Interpreter& interp, std::istream& in, bool echo) {
  CtrlC ctrl_c;
  LineFeeder feeder(interp);
  std::string line;
  while (!interp.exit_requested()) {
    g_state = kAwaitingPipe;
    const bool got = static_cast<bool>(std::getline(in, line));
    g_state = kRunning;
    if (!got) break;
    rt::clear_interrupt();
    if (echo) rt::print((feeder.pending() ? "   " : ">> ") + line + "\n");
    feeder.add(line);
  }
  feeder.flush();
  return 0;
}

int run_terminal(Interpreter& interp) {
  if (!isatty(STDIN_FILENO)) return run_stream(interp, std::cin);
  CtrlC ctrl_c;  // at the prompt the line editor takes Ctrl-C first, then passes it on
  LineFeeder feeder(interp);
  g_typing = &feeder;
  rl_signal_event_hook = after_signal;
  while (!interp.exit_requested()) {
    g_cancel_typed = 0;
    g_state = kAtPrompt;
    char* raw = readline(feeder.pending() ? "" : ">> ");
    g_state = kRunning;
    rt::clear_interrupt();
    if (!raw) {
      rt::print("\n");
      break;
    }
    const std::string line(raw);
    std::free(raw);
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    feeder.add(line);
  }
  rl_signal_event_hook = nullptr;
  g_typing = nullptr;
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
  return interp.run(s) ? 0 : 1;
}

}  // namespace shell
