// The page's server: loopback only, a random token, the Host and Origin
// checks, the page's fixed files, the state, the event stream and the
// actions. One thread serves every connection without blocking on any, one
// step of one connection at a time; it only checks requests, queues actions
// for the host thread and streams events, and never touches the model or
// the runtime.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "events.hpp"

namespace shell {

struct PageAction {
  std::string op;  // type, press, close, dismiss, run
  double window = 0;
  std::string tag, text;
  int id = 0;
  int figure = 0;  // close: the figure's number, else 0 for a window
  uint64_t generation = 0;  // the Stops before it was queued
};

// Actions for the host thread, in arrival order; an eventfd is readable
// while there is something for the host thread to look at.
class ActionQueue {
 public:
  static constexpr size_t limit = 10000;           // waiting actions,
  static constexpr size_t limit_bytes = 64 << 20;  // their bytes,
  static constexpr size_t action_bytes = 1 << 20;  // and one action's (the body of a request too)
  ActionQueue();
  ~ActionQueue();
  ActionQueue(const ActionQueue&) = delete;
  ActionQueue& operator=(const ActionQueue&) = delete;
  // f is told the number waiting whenever it changes, with the queue's lock
  // held (it must not block, nor come back to the queue).
  void on_count(std::function<void(size_t)> f);
  size_t push(PageAction a);  // the number now waiting; 0 when full
  std::optional<PageAction> pop();
  bool empty();
  void drop();                // the waiting actions go
  // Stop: the waiting actions go, and so does (or ends, by the interrupt) an
  // action queued before it that the host thread has taken.
  void stop();
  // Host thread, once the interrupt of earlier work is cleared: whether the
  // action taken is to run (false, and counted as dropped, when a Stop came
  // after it was queued; a Stop from now on interrupts it).
  bool start(const PageAction& a);
  size_t take_dropped();      // how many went since last asked
  void resume();              // the page's continue
  bool take_resume();         // whether continue came since last asked
  void wake();                // async-signal-safe
  void clear_wake();
  int fd() const { return fd_; }

 private:
  int fd_;
  std::mutex mu_;
  std::deque<PageAction> q_;
  std::function<void(size_t)> count_;
  size_t bytes_ = 0, dropped_ = 0;
  uint64_t generation_ = 0;
  void counted();  // with the lock held
  std::atomic<bool> resume_{false};
};

// No client holds what others need: a request has 10 s to arrive whole, and
// its answer 30 s to be taken; past a thousand connections (or half the
// descriptors) the one waiting longest for its request goes, and none is
// taken while fewer than 16 descriptors are left for the host's own files;
// bodies, chunked or not, are refused past one action's bytes, and past
// 64 MB read in all connections together; the answers being sent hold at
// most 64 MB (or an eighth of the memory budget), an answer shared by its
// readers counted once, and beyond it the reader waiting longest goes.
class PageServer {
 public:
  static constexpr size_t max_streams = 8;  // a new event stream beyond closes the oldest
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
  struct Impl;
  friend struct Session;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
};

// The folder of the page's files fixed at build time.
std::string default_page_dir();

// Parses and checks an action's JSON; the error says what is wrong.
std::optional<PageAction> parse_action(const std::string& body, std::string& error);

}  // namespace shell
