// What the page sees: events from the window model and the console, each
// with a sequence number, the last ones kept for a page that reconnects,
// and the whole state they add up to. Changes come from the host thread;
// the server's thread reads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/host.hpp"
#include "platform/shell/windows.hpp"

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
// A figure as the page draws it: its first figure_lines lines ("omitted"
// counts the rest), each reduced so that all keep figure_points at most.
constexpr size_t figure_lines = 1000, figure_points = 100000;
json figure_json(const Figure& f);

class PageEvents : public ModelObserver {
 public:
  // Events kept for replay, and at most this much of them, nor more than an
  // eighth of the memory budget, which they are counted against; an event
  // too long to keep leaves a stream that has not sent it to reset.
  static constexpr size_t kept = 20000;
  static constexpr size_t kept_bytes = 64 << 20;
  static constexpr size_t console_kept = 1 << 20;  // bytes of printed text in the state

  // Host thread.
  void console(std::string_view text);  // text as printed
  void busy(bool on);                   // "busy" / "idle" when it changes
  void paused(bool on);                 // "pause" / "resume"
  void waiting(size_t n);               // "waiting": the actions queued behind the work (any thread)
  void ended();                         // "end": the host is ending
  void opened(const Window& w) override;
  void closed(double handle) override;
  void raised(double handle) override;
  void field_changed(double window, const Control& c) override;
  void dialog_added(const Dialog& d) override;
  void dismissed(int id) override;
  void figure_changed(const Figure& f) override;
  void figure_closed(int id) override;

  // Any thread. The state is made once for each change and shared.
  std::shared_ptr<const std::string> shared_state();
  std::string state() { return *shared_state(); }
  struct Next {
    bool reset = false;  // the event after seq is not kept: fetch the state again
    uint64_t seq = 0;    // the frame's seq, or the last one on reset
    std::shared_ptr<const std::string> frame;  // the event as a stream sends it; null when none is newer
  };
  // The event after seq, shared with every stream that sends it.
  Next next(uint64_t seq);
  // Called with each new event (with the lock held: it must not block).
  void set_notify(std::function<void()> f);

 private:
  void emit(const char* type, json fields);  // with the lock held
  json* window(double handle);
  // An item added to a list of the state (the event holds it under key), or
  // the items whose key has value removed.
  void added(std::vector<json>& list, const char* type, const char* key, json item);
  void removed(std::vector<json>& list, const char* type, const char* key, const json& value);

  struct Frame;

  std::mutex mu_;
  std::function<void()> notify_;
  uint64_t seq_ = 0;
  std::deque<std::pair<uint64_t, std::shared_ptr<const Frame>>> ring_;
  size_t ring_bytes_ = 0;
  // The state as the events leave it.
  std::vector<json> windows_;  // back to front
  std::vector<json> dialogs_;
  std::vector<std::shared_ptr<const json>> figures_;
  std::string console_;
  bool busy_ = false, paused_ = false;
  size_t waiting_ = 0;
  std::shared_ptr<const std::string> state_;  // as of state_seq_
  uint64_t state_seq_ = 0;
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
