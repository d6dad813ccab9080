// The host program: loads the suite's libraries and runs the command window.
//
//   fsuite [--lib DIR] [--layouts DIR] [--max-memory SIZE] [--page [--port N]] [-e STATEMENT]... [-i] [--echo]
//          [SCRIPT]
//
// -e runs a statement (several may be given; the first error ends them); a
// script file stops at its first error; Ctrl-C counts as one. With neither,
// or with -i, the command window reads the terminal (or piped input, shown
// behind the prompt with --echo) until exit. With --page the host also
// serves the page on the loopback address and goes on until exit, whatever
// its input does.
// --max-memory sets the budget of all arrays' elements.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "interp.hpp"
#include "loader.hpp"
#include "platform/page/bridge.hpp"
#include "platform/runtime/host.hpp"
#include "repl.hpp"
#include "session.hpp"
#include "windows.hpp"

namespace {

const char* usage =
    "usage: fsuite [--lib DIR] [--layouts DIR] [--max-memory SIZE] [--page [--port N]] [-e STATEMENT]... [-i]\n"
    "              [--echo] [SCRIPT]\n"
    "  --page     also serve the windows and the command window as a page on 127.0.0.1\n"
    "             (its address is printed first); the host then runs until exit\n"
    "  --port N   the page's port (0, the default: a free one)\n";

bool port_number(const std::string& s, int& port) {
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  port = std::stoi(s);
  return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  std::string lib_dir = shell::default_library_dir();
  std::vector<std::string> statements;
  std::string script;
  bool stay = false, echo = false, page = false;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--lib" || a == "--layouts" || a == "-e" || a == "--port" || a == "--max-memory") && i + 1 < argc) {
      std::string v = argv[++i];
      size_t budget = 0;
      if (a == "--max-memory" && !rt::parse_memory_size(v, budget)) {
        std::cerr << "fsuite: '" << v << "' is not a memory size like 2G or 500M\n";
        return 2;
      }
      if (a == "--max-memory") rt::set_memory_budget(budget);
      else if (a == "--lib") lib_dir = v;
      else if (a == "--layouts") shell::set_layout_dir(v);
      else if (a == "-e") statements.push_back(v);
      else if (!port_number(v, port)) {
        std::cerr << "fsuite: bad port '" << v << "'\n";
        return 2;
      }
    } else if (a == "-i") {
      stay = true;
    } else if (a == "--echo") {
      echo = true;
    } else if (a == "--page") {
      page = true;
    } else if (a == "-h" || a == "--help") {
      std::cout << usage << "  --max-memory SIZE  the memory all arrays may hold, like 2G or 500M (default half\n"
                << "             the physical memory: " << rt::memory_amount(rt::default_memory_budget(), true) << ")\n";
      return 0;
    } else if (script.empty() && a[0] != '-') {
      script = a;
    } else {
      std::cerr << "fsuite: unknown option '" << a << "' (try --help)\n";
      return 2;
    }
  }
  shell::install_host_services();
  shell::Interpreter interp;
  std::unique_ptr<shell::PageHost> host;
  if (page) {
    try {
      host = std::make_unique<shell::PageHost>(interp);
      host->start(port);
    } catch (const rt::Error& e) {
      std::cerr << "fsuite: " << e.message() << "\n";
      return 1;
    }
  }
  auto work = [&](const std::function<void()>& f) {
    if (host) return host->work(f);
    rt::clear_interrupt();
    f();
  };
  shell::Loader loader;
  work([&] {
    try {
      loader.load_all(lib_dir);
    } catch (const rt::Error& e) {
      rt::print("Error: " + e.message() + "\n");
    }
  });
  int status = 0;
  {
    shell::CtrlC ctrl_c;  // ends the statement under way, and with it the list or the script
    for (auto& s : statements) {  // like a script: the first error ends them
      bool ok = true;
      work([&] { ok = interp.run(s); });
      if (!ok) {
        status = 1;
        break;
      }
      if (interp.exit_requested()) return status;
    }
    if (!script.empty()) work([&] { status = shell::run_script(interp, script); });
  }
  if (host) return interp.exit_requested() ? status : host->serve(script.empty() || stay, echo);
  if (!script.empty() && !stay) return status;
  if (!statements.empty() && !stay) return status;
  if (isatty(0)) {
    shell::set_interactive(true);
    return shell::run_terminal(interp);
  }
  return shell::run_stream(interp, std::cin, echo);
}
