// The host program: loads the suite's libraries and runs the command window.
//
//   fsuite [--lib DIR] [--layouts DIR] [--max-memory SIZE] [-e STATEMENT]... [-i] [--echo] [SCRIPT]
//
// -e runs a statement (several may be given; the first error ends them); a
// script file stops at its first error. With neither, or with -i, the
// command window reads the terminal (or piped input, shown behind the prompt
// with --echo) until exit. --max-memory sets the budget of all arrays' elements.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "interp.hpp"
#include "loader.hpp"
#include "platform/runtime/host.hpp"
#include "repl.hpp"
#include "session.hpp"
#include "windows.hpp"

int main(int argc, char** argv) {
  std::string lib_dir = shell::default_library_dir();
  std::vector<std::string> statements;
  std::string script;
  bool stay = false, echo = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--lib" || a == "--layouts" || a == "-e" || a == "--max-memory") && i + 1 < argc) {
      std::string v = argv[++i];
      size_t budget = 0;
      if (a == "--max-memory" && !rt::parse_memory_size(v, budget)) {
        std::cerr << "fsuite: '" << v << "' is not a memory size like 2G or 500M\n";
        return 2;
      }
      if (a == "--max-memory") rt::set_memory_budget(budget);
      else if (a == "--lib") lib_dir = v;
      else if (a == "--layouts") shell::set_layout_dir(v);
      else statements.push_back(v);
    } else if (a == "-i") {
      stay = true;
    } else if (a == "--echo") {
      echo = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << "usage: fsuite [--lib DIR] [--layouts DIR] [--max-memory SIZE] [-e STATEMENT]... [-i] [--echo] [SCRIPT]\n"
                << "  --max-memory SIZE  the memory all arrays may hold, like 2G or 500M (default half the\n"
                << "                     physical memory: " << rt::memory_amount(rt::default_memory_budget(), true)
                << ")\n";
      return 0;
    } else if (script.empty() && a[0] != '-') {
      script = a;
    } else {
      std::cerr << "fsuite: unknown option '" << a << "' (try --help)\n";
      return 2;
    }
  }
  shell::install_host_services();
  shell::Loader loader;
  try {
    loader.load_all(lib_dir);
  } catch (const rt::Error& e) {
    rt::print("Error: " + e.message() + "\n");
  }
  shell::Interpreter interp;
  int status = 0;
  for (auto& s : statements) {  // like a script: the first error ends them
    if (!interp.run(s, true)) {
      status = 1;
      break;
    }
    if (interp.exit_requested()) return status;
  }
  if (!script.empty()) {
    status = shell::run_script(interp, script);
    if (!stay) return status;
  }
  if (!statements.empty() && !stay) return status;
  if (isatty(0)) {
    shell::set_interactive(true);
    return shell::run_terminal(interp);
  }
  return shell::run_stream(interp, std::cin, echo);
}
