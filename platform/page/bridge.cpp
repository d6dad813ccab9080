#include "bridge.hpp"

#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/shell/session.hpp"
#include "platform/shell/windows.hpp"

namespace shell {

namespace {

PageHost* g_host = nullptr;
int g_wake_fd = -1;
std::atomic<bool> g_busy{false}, g_terminal{false};
volatile sig_atomic_t g_quit = 0, g_cancel_line = 0;

// SIGTERM ends the host; SIGINT stops the work under way, drops what is typed
// on the terminal when idle, and ends an idle host that has no terminal.
void on_signal(int sig) {
  if (sig == SIGTERM) {
    g_quit = 1;
    rt::request_interrupt();
  } else if (g_busy) {
    rt::request_interrupt();
  } else if (g_terminal) {
    g_cancel_line = 1;
  } else {
    g_quit = 1;
  }
  uint64_t one = 1;
  if (g_wake_fd >= 0) [[maybe_unused]] ssize_t n = ::write(g_wake_fd, &one, sizeof one);
}

struct Signals {
  struct sigaction old_int {}, old_term {};
  Signals() {
    struct sigaction act {};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    sigaction(SIGINT, &act, &old_int);
    sigaction(SIGTERM, &act, &old_term);
  }
  ~Signals() {
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
  }
};

// What a Stop took from the queue, once the work it stopped has ended.
void say_dropped(ActionQueue& q) {
  if (size_t n = q.take_dropped())
    rt::print("Stop: " + std::to_string(n) + (n == 1 ? " queued action dropped.\n" : " queued actions dropped.\n"));
}

}  // namespace

void on_terminal_line(char* raw) {
  PageHost& h = *g_host;
  h.line_eof_ = raw == nullptr;
  h.line_ = raw ? raw : "";
  std::free(raw);
  h.line_ready_ = true;
  rl_callback_handler_remove();
  h.prompt_on_ = false;
}

PageHost::PageHost(Interpreter& interp, std::string page_dir)
    : interp_(interp),
      server_(events_, queue_, std::move(page_dir)),
      tee_(events_),
      previous_console_(rt::current_console()),
      feeder_(interp) {
  rt::set_console(&tee_);
  model().set_observer(&events_);
  set_pause_wait([this](Deadline until) { pause_wait(until); });
  queue_.on_count([this](size_t n) { events_.waiting(n); });
  g_host = this;
  g_wake_fd = queue_.fd();
}

PageHost::~PageHost() {
  events_.ended();
  server_.stop();
  g_wake_fd = -1;
  g_host = nullptr;
  set_pause_wait(nullptr);
  model().set_observer(nullptr);
  rt::set_console(previous_console_);
}

void PageHost::start(int port) {
  server_.start(port);
  const std::string line = "page: " + server_.url() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void PageHost::work(const std::function<void()>& f) {
  g_busy = true;
  rt::clear_interrupt();  // a Stop pressed while the host was idle is dropped
  events_.busy(true);
  f();
  g_busy = false;
  say_dropped(queue_);
}

void PageHost::run_action(const PageAction& a) {
  if (a.op == "run") {
    rt::print(">> " + a.text + "\n");
    interp_.run(a.text);
    return;
  }
  // A click or text made for a window or dialog that an earlier action closed
  // (a second click of a double-click) has nothing to reach.
  if ((a.op == "type" || a.op == "press" || (a.op == "close" && !a.figure)) && !model().find(a.window)) return;
  interp_.call([&] {
    if (a.op == "close" && a.figure) {
      model().close_figure(a.figure);
    } else if (a.op == "type") {
      type_into(control_named(model().window(a.window), a.tag), rt::Array::text(a.text).str16());
    } else if (a.op == "press") {
      Window& w = model().window(a.window);
      press_control(w, control_named(w, a.tag));
    } else if (a.op == "close") {
      rt::feval("close", 0, {rt::Array(a.window)});
    } else if (a.op == "dismiss") {
      model().dismiss(a.id);
    }
  });
}

void PageHost::install_prompt() {
  rl_callback_handler_install(feeder_.pending() ? "" : ">> ", on_terminal_line);
  prompt_on_ = true;
}

void PageHost::remove_prompt() {
  rl_clear_visible_line();
  rl_callback_handler_remove();
  prompt_on_ = false;
}

// The page's actions run with the terminal's prompt and half-typed line
// taken away, and put back after what they print.
void PageHost::run_queued() {
  const bool prompt = prompt_on_;
  if (prompt) {
    saved_line_.assign(rl_line_buffer, rl_end);
    saved_point_ = rl_point;
    remove_prompt();
  }
  while (!interp_.exit_requested() && !g_quit) {
    std::optional<PageAction> a = queue_.pop();
    if (!a) break;
    work([&] {
      if (queue_.start(*a)) run_action(*a);  // after work's clear_interrupt: a Stop since is seen
    });
  }
  if (prompt && !interp_.exit_requested() && !g_quit) {
    install_prompt();
    rl_replace_line(saved_line_.c_str(), 0);
    rl_point = saved_point_;
    rl_redisplay();
  }
}

// A timed pause is work like any other; one for the user says where to go on:
// the terminal its Enter, the page its Continue.
void PageHost::pause_wait(Deadline until) {
  pollfd queue{queue_.fd(), POLLIN, 0};
  if (until) {
    while (wait_ready({&queue, 1}, until)) queue_.clear_wake();
    return;
  }
  const std::string_view line = "[paused: press Continue to go on]\n";
  if (terminal_) {
    const std::string_view enter = "[paused: press Enter to go on]\n";
    std::fwrite(enter.data(), 1, enter.size(), stdout);
    std::fflush(stdout);
    events_.console(line);
  } else {
    rt::print(line);
  }
  queue_.take_resume();
  events_.paused(true);
  struct Resume {
    PageEvents& e;
    ~Resume() { e.paused(false); }
  } resume{events_};
  while (!queue_.take_resume()) {
    pollfd fds[2] = {queue, {terminal_ ? STDIN_FILENO : -1, POLLIN, 0}};
    if (!wait_ready(fds, std::nullopt)) continue;
    if (fds[0].revents) queue_.clear_wake();
    if (fds[1].revents) {
      char buf[256];
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0 || std::memchr(buf, '\n', static_cast<size_t>(n))) return;
    }
  }
}

int PageHost::serve(bool read_stdin, bool echo) {
  Signals signals;
  terminal_ = read_stdin && isatty(STDIN_FILENO);
  g_terminal = terminal_;
  set_interactive(terminal_);
  bool reading = read_stdin;
  std::string piped;  // a line of piped input not yet ended
  auto feed = [&](const std::string& line) {
    if (echo) rt::print((feeder_.pending() ? "   " : ">> ") + line + "\n");
    work([&] { feeder_.add(line); });
  };
  if (terminal_) {
    rl_catch_signals = 0;
    install_prompt();
  }
  while (!interp_.exit_requested() && !g_quit) {
    if (!queue_.empty()) {
      run_queued();
      continue;
    }
    say_dropped(queue_);
    events_.busy(false);
    pollfd fds[2] = {{queue_.fd(), POLLIN, 0}, {reading ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[0].revents) queue_.clear_wake();
    if (g_cancel_line) {
      g_cancel_line = 0;
      if (prompt_on_) cancel_typed_input(feeder_);
    }
    if (!fds[1].revents) continue;
    if (terminal_) {
      rl_callback_read_char();
      if (!line_ready_) continue;
      line_ready_ = false;
      if (line_eof_) {  // the terminal is gone; the page goes on
        rt::print("\n");
        reading = terminal_ = g_terminal = false;
        continue;
      }
      if (line_.find_first_not_of(" \t") != std::string::npos) add_history(line_.c_str());
      events_.console((feeder_.pending() ? "   " : ">> ") + line_ + "\n");
      work([&] { feeder_.add(line_); });
      if (!interp_.exit_requested()) install_prompt();
      continue;
    }
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reading = false;
      if (!piped.empty()) feed(piped);
      piped.clear();
      work([&] { feeder_.flush(); });
      continue;
    }
    piped.append(buf, static_cast<size_t>(n));
    for (size_t end; (end = piped.find('\n')) != std::string::npos && !interp_.exit_requested();) {
      std::string line = piped.substr(0, end);
      piped.erase(0, end + 1);
      feed(line);
    }
  }
  if (prompt_on_) remove_prompt();
  events_.busy(false);
  set_interactive(false);
  g_terminal = false;
  g_quit = 0;
  return 0;
}

}  // namespace shell
