// The host with the page: its one thread runs every statement, callback and
// action of the page, in order; the terminal, when attached, works beside
// the page on the same thread.
#pragma once

#include <functional>
#include <string>

#include "platform/shell/interp.hpp"
#include "events.hpp"
#include "server.hpp"
#include "platform/shell/repl.hpp"
#include "platform/shell/session.hpp"

namespace shell {

class PageHost {
 public:
  // Follows the model and the console from now on.
  explicit PageHost(Interpreter& interp, std::string page_dir = default_page_dir());
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Serves the page on 127.0.0.1:port (0: a free one); raises when it cannot.
  void start(int port);
  const PageServer& server() const { return server_; }
  PageEvents& events() { return events_; }

  // Runs f as a piece of the host's work: the page sees the host busy.
  void work(const std::function<void()>& f);
  // Runs the page's actions and, with read_stdin, statements from standard
  // input (a terminal with line editing, else a stream; its end does not end
  // the host) until exit, SIGTERM, or SIGINT while idle with no terminal.
  int serve(bool read_stdin, bool echo);

 private:
  void run_queued();
  void run_action(const PageAction& a);
  void pause_wait(Deadline until);
  void install_prompt();
  void remove_prompt();
  friend void on_terminal_line(char*);

  Interpreter& interp_;
  PageEvents events_;
  ActionQueue queue_;
  PageServer server_;
  TeeConsole tee_;
  rt::ConsoleSink* previous_console_;
  bool terminal_ = false, prompt_on_ = false, line_ready_ = false, line_eof_ = false;
  std::string line_, saved_line_;
  int saved_point_ = 0;
  LineFeeder feeder_;
};

}  // namespace shell
