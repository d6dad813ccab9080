// The page's server: loopback only, a random token, the Host and Origin
// checks, the page's fixed files, the state, the event stream and the
// actions. Its threads only check requests, queue actions for the host
// thread and stream events; they never touch the model or the runtime.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "page_events.hpp"

namespace httplib {
class Server;
}

namespace shell {

struct PageAction {
  std::string op;  // type, press, close, dismiss, run
  double window = 0;
  std::string tag, text;
  int id = 0;
  int figure = 0;  // close: the figure's number, else 0 for a window
};

// Actions for the host thread, in arrival order; an eventfd is readable
// while there is something for the host thread to look at.
class ActionQueue {
 public:
  static constexpr size_t limit = 10000;  // waiting actions
  ActionQueue();
  ~ActionQueue();
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;
  size_t push(PageAction a);  // the number now waiting; 0 when full
  std::optional<PageAction> pop();
  bool empty();
  void resume();              // the page's continue
  bool take_resume();         // whether continue came since last asked
  void wake();                // async-signal-safe
  void clear_wake();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::mutex mu_;
  std::deque<PageAction> q_;
  std::atomic<bool> resume_{false};
};

class PageServer {
 public:
  PageServer(PageEvents& events, ActionQueue& queue, std::string files_dir);
  ~PageServer();
  // Binds 127.0.0.1:port (0: a free one) and serves from a thread of its
  // own; raises an error when the port cannot be bound.
  void start(int port);
  void stop();
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string url() const;

 private:
  PageEvents& events_;
  ActionQueue& queue_;
  std::string dir_, token_;
  int port_ = 0;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
};

// The folder of the page's files fixed at build time.
std::string default_page_dir();

// Parses and checks an action's JSON; the error says what is wrong.
std::optional<PageAction> parse_action(const std::string& body, std::string& error);

}  // namespace shell
