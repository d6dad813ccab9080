// What the page sees: events from the window model and the console, each
// with a sequence number, the last ones kept for a page that reconnects,
// and the whole state they add up to. Changes come from the host thread;
// the server's threads read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/host.hpp"
#include "windows.hpp"

namespace shell {

using json = nlohmann::json;

// A line reduced to at most max_points points that keep, in order, the
// minimum and the maximum of every bucket of consecutive points; non-finite
// points (and x <= 0 on a semilogx figure) are never drawn, and where they
// were the line has a gap.
struct Line {
  std::vector<double> x, y;
  std::vector<size_t> gaps;  // a gap lies before each of these points
};
Line reduce_line(const Figure& f, size_t series, size_t max_points);

json window_json(const Window& w);
json figure_json(const Figure& f);

class PageEvents : public ModelObserver {
 public:
  static constexpr size_t kept = 20000;            // events kept for replay,
  static constexpr size_t kept_bytes = 64 << 20;   // and at most this much of them
  static constexpr size_t console_kept = 1 << 20;  // bytes of printed text in the state

  // Host thread.
  void console(std::string_view text);  // text as printed
  void busy(bool on);                   // "busy" / "idle" when it changes
  void paused(bool on);                 // "pause" / "resume"
  void ended();                         // "end": the host is ending
  void opened(const Window& w) override;
  void closed(double handle) override;
  void raised(double handle) override;
  void field_changed(double window, const Control& c) override;
  void dialog_added(const Dialog& d) override;
  void dismissed(int id) override;
  void figure_changed(const Figure& f) override;
  void figure_closed(int id) override;

  // Any thread.
  std::string state();
  struct Batch {
    bool reset = false;  // since is not among the events kept: fetch the state again
    uint64_t last = 0;   // the last seq
    std::vector<std::pair<uint64_t, std::string>> events;  // seq and JSON text
  };
  // The events after since, waiting up to timeout for the first one.
  Batch after(uint64_t since, std::chrono::milliseconds timeout);
  void shut();  // wakes every waiter; later waits return at once, with the events not yet taken
  bool is_shut();

 private:
  void emit(const char* type, json fields);  // with the lock held
  json* window(double handle);
  // An item added to a list of the state (the event holds it under key), or
  // the items whose key has value removed.
  void added(std::vector<json>& list, const char* type, const char* key, json item);
  void removed(std::vector<json>& list, const char* type, const char* key, const json& value);

  std::mutex mu_;
  std::condition_variable cv_;
  bool shut_ = false;
  uint64_t seq_ = 0;
  std::deque<std::pair<uint64_t, std::string>> ring_;
  size_t ring_bytes_ = 0;
  // The state as the events leave it.
  std::vector<json> windows_;  // back to front
  std::vector<json> dialogs_;
  std::vector<json> figures_;
  std::string console_;
  bool busy_ = false, paused_ = false;
};

// The console of a host with the page: standard output, and console events.
class TeeConsole : public rt::ConsoleSink {
 public:
  explicit TeeConsole(PageEvents& e) : events_(e) {}
  void write(std::string_view utf8) override;

 private:
  PageEvents& events_;
};

}  // namespace shell
