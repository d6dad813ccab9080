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

Interpreter* g_running = nullptr;

void on_interrupt(int) {
  if (g_running) g_running->interrupt();
}

}  // namespace

int run_stream(Interpreter& interp, std::istream& in, bool echo) {
  LineFeeder feeder(interp);
  std::string line;
  while (!interp.exit_requested() && std::getline(in, line)) {
    if (echo) rt::print((feeder.pending() ? "   " : ">> ") + line + "\n");
    feeder.add(line);
  }
  feeder.flush();
  return 0;
}

int run_terminal(Interpreter& interp) {
  if (!isatty(STDIN_FILENO)) return run_stream(interp, std::cin);
  struct sigaction act {}, old {};
  act.sa_handler = on_interrupt;
  sigemptyset(&act.sa_mask);
  sigaction(SIGINT, &act, &old);
  g_running = &interp;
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
  g_running = nullptr;
  sigaction(SIGINT, &old, nullptr);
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
