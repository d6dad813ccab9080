#include "events.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace shell {

namespace {

std::string u8(const std::u16string& s) { return rt::Array::text(s).utf8(); }

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A handle as the page reads it: a whole number when it is one.
json handle_json(double h) {
  if (h == std::floor(h) && std::fabs(h) < 9e15) return static_cast<int64_t>(h);
  return h;
}

json color_json(const rt::Array& c) {
  if (!c.is_double() || c.numel() != 3) return nullptr;
  return json::array({c.re_at(0), c.re_at(1), c.re_at(2)});
}

json control_json(const Control& c) {
  return {{"tag", c.tag}, {"kind", c.kind}, {"x", c.x},           {"y", c.y},
          {"w", c.w},     {"h", c.h},       {"string", u8(c.string)}, {"background", color_json(c.background)}};
}

json dialog_json(const Dialog& d) {
  return {{"id", d.id}, {"window", handle_json(d.window)}, {"title", u8(d.title)}, {"message", u8(d.message)}};
}

// Where a text of UTF-8 may be cut: not inside a character.
size_t char_start(std::string_view s, size_t at) {
  while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

Line reduce_line(const Figure& f, size_t s, size_t max_points) {
  const bool log_x = f.kind == "semilogx";
  const Figure::Series line = f.line(s);
  if (!line.pair) return {};
  const Figure::Pair& p = *line.pair;
  const Figure::Run ry = line.y, rx = line.x;
  const bool counted = p.x.empty();  // y alone: x counts from 1
  const size_t len = std::min({p.points, ry.count, counted ? ry.count : rx.count});
  const double* yp = p.y.re();
  const double* xp = counted ? nullptr : p.x.re();
  auto at = [=](size_t k, double& x, double& y) {  // by value: kept in registers
    x = counted ? double(k + 1) : xp[rx.first + k * rx.step];
    y = yp[ry.first + k * ry.step];
    return std::isfinite(x) && std::isfinite(y) && !(log_x && x <= 0);
  };
  double x, y;
  Line out;
  bool broken = false;  // a point was left out since the last one kept
  auto keep = [&](size_t k) {
    at(k, x, y);
    if (broken && !out.x.empty()) out.gaps.push_back(out.x.size());
    broken = false;
    out.x.push_back(x);
    out.y.push_back(y);
  };
  if (len > max_points) {
    const size_t buckets = max_points / 2;
    out.x.reserve(2 * buckets);
    out.y.reserve(2 * buckets);
    size_t drawn = 0;
    for (size_t b = 0; b < buckets; ++b) {
      const size_t lo = b * len / buckets, hi = (b + 1) * len / buckets;
      size_t mn = hi, mx = hi;
      const size_t drawn_before = drawn;
      double lowest = INFINITY, highest = -INFINITY;
      for (size_t k = lo; k < hi; ++k) {
        if (!at(k, x, y)) continue;
        ++drawn;
        if (y < lowest) lowest = y, mn = k;
        if (y > highest) highest = y, mx = k;
      }
      if (drawn - drawn_before < hi - lo) broken = true;
      if (mn == hi) continue;  // nothing to draw here
      keep(std::min(mn, mx));
      if (mx != mn) keep(std::max(mn, mx));
    }
    if (drawn > max_points) return out;
    out = Line();  // few enough to keep them all
    broken = false;
  }
  for (size_t k = 0; k < len; ++k) {
    if (at(k, x, y))
      keep(k);
    else
      broken = true;
  }
  return out;
}

json window_json(const Window& w) {
  json controls = json::array();
  for (const Control& c : w.controls) controls.push_back(control_json(c));
  return {{"handle", handle_json(w.handle)}, {"name", w.name}, {"title", w.title},
          {"w", w.w},           {"h", w.h},       {"controls", std::move(controls)}};
}

json figure_json(const Figure& f) {
  const size_t drawn = std::min(f.series, figure_lines);
  const size_t points = std::clamp(figure_points / std::max(drawn, size_t(1)), size_t(16), size_t(4000));
  json lines = json::array();
  for (size_t s = 0; s < drawn; ++s) {
    Line l = reduce_line(f, s, points);
    json line = {{"x", std::move(l.x)}, {"y", std::move(l.y)}};
    if (!l.gaps.empty()) line["gaps"] = std::move(l.gaps);
    lines.push_back(std::move(line));
  }
  return {{"id", f.id},
          {"kind", f.kind},
          {"title", u8(f.title)},
          {"lines", std::move(lines)},
          {"omitted", f.series - drawn}};
}

// ---- Events ----------------------------------------------------------------------

struct PageEvents::Frame {
  std::string text;
  rt::MemoryCharge charge;
};

// The event is numbered once it is made: one that fails to be made takes no
// number.
void PageEvents::emit(const char* type, json fields) {
  const uint64_t seq = seq_ + 1;
  fields["seq"] = seq;
  fields["type"] = type;
  auto f = std::make_shared<Frame>();
  f->text = "id: " + std::to_string(seq) + "\ndata: " + dump(fields) + "\n\n";
  const size_t n = f->text.size(), share = std::min(kept_bytes, rt::memory_budget() / 8);
  bool keep = n <= share;
  auto drop_front = [&] {
    ring_bytes_ -= ring_.front().second->text.size();
    ring_.pop_front();
  };
  while (!ring_.empty() && (!keep || ring_.size() >= kept || ring_bytes_ + n > share)) drop_front();
  if (keep) try {
      f->charge = rt::MemoryCharge(n);
    } catch (const rt::Error&) {
      keep = false;
    }
  if (keep) {
    ring_.emplace_back(seq, std::move(f));
    ring_bytes_ += n;
  } else {
    while (!ring_.empty()) drop_front();
  }
  seq_ = seq;
  if (notify_) notify_();
}

json* PageEvents::window(double handle) {
  for (json& w : windows_)
    if (w["handle"] == handle_json(handle)) return &w;
  return nullptr;
}

void PageEvents::console(std::string_view text) {
  if (text.empty()) return;
  std::lock_guard lock(mu_);
  console_.append(text);
  if (console_.size() > console_kept + console_kept / 8)
    console_.erase(0, char_start(console_, console_.size() - console_kept));
  emit("console", {{"text", std::string(text)}});
}

void PageEvents::busy(bool on) {
  std::lock_guard lock(mu_);
  if (busy_ == on) return;
  busy_ = on;
  emit(on ? "busy" : "idle", json::object());
}

void PageEvents::paused(bool on) {
  std::lock_guard lock(mu_);
  if (paused_ == on) return;
  paused_ = on;
  emit(on ? "pause" : "resume", json::object());
}

void PageEvents::waiting(size_t n) {
  std::lock_guard lock(mu_);
  if (waiting_ == n) return;
  waiting_ = n;
  emit("waiting", {{"count", n}});
}

void PageEvents::ended() {
  std::lock_guard lock(mu_);
  emit("end", json::object());
}

void PageEvents::added(std::vector<json>& list, const char* type, const char* key, json item) {
  std::lock_guard lock(mu_);
  list.push_back(item);
  emit(type, {{key, std::move(item)}});
}

void PageEvents::removed(std::vector<json>& list, const char* type, const char* key, const json& value) {
  std::lock_guard lock(mu_);
  std::erase_if(list, [&](const json& x) { return x[key] == value; });
  emit(type, {{key, value}});
}

void PageEvents::opened(const Window& w) { added(windows_, "open", "window", window_json(w)); }
void PageEvents::closed(double handle) { removed(windows_, "close", "handle", handle_json(handle)); }

void PageEvents::raised(double handle) {
  std::lock_guard lock(mu_);
  if (json* w = window(handle)) {
    json keep = std::move(*w);
    std::erase_if(windows_, [](const json& x) { return x.is_null(); });
    windows_.push_back(std::move(keep));
  }
  emit("front", {{"handle", handle_json(handle)}});
}

void PageEvents::field_changed(double handle, const Control& c) {
  json j = control_json(c);
  std::lock_guard lock(mu_);
  if (json* w = window(handle))
    for (json& x : (*w)["controls"])
      if (x["tag"] == c.tag) x = j;
  emit("field",
       {{"window", handle_json(handle)}, {"tag", c.tag}, {"string", j["string"]}, {"background", j["background"]}});
}

void PageEvents::dialog_added(const Dialog& d) { added(dialogs_, "dialog", "dialog", dialog_json(d)); }
void PageEvents::dismissed(int id) { removed(dialogs_, "dismiss", "id", id); }

void PageEvents::figure_closed(int id) {
  std::lock_guard lock(mu_);
  std::erase_if(figures_, [&](const auto& x) { return (*x)["id"] == id; });
  emit("closefigure", {{"id", id}});
}

void PageEvents::figure_changed(const Figure& f) {
  auto j = std::make_shared<const json>(figure_json(f));
  json fields = {{"figure", *j}};
  std::lock_guard lock(mu_);
  auto it = std::find_if(figures_.begin(), figures_.end(), [&](const auto& x) { return (*x)["id"] == f.id; });
  if (it != figures_.end()) {
    *it = std::move(j);
  } else {
    figures_.push_back(std::move(j));
  }
  emit("figure", std::move(fields));
}

// The figures, the largest part, are shared under the lock and copied after.
std::shared_ptr<const std::string> PageEvents::shared_state() {
  json s;
  std::vector<std::shared_ptr<const json>> figures;
  uint64_t seq;
  {
    std::lock_guard lock(mu_);
    if (state_ && state_seq_ == seq_) return state_;
    seq = seq_;
    s = {{"seq", seq_},
         {"busy", busy_},
         {"paused", paused_},
         {"waiting", waiting_},
         {"front", windows_.empty() ? json(0) : windows_.back()["handle"]},
         {"windows", windows_},
         {"dialogs", dialogs_}};
    std::string_view c = console_;
    if (c.size() > console_kept) c = c.substr(char_start(c, c.size() - console_kept));
    s["console"] = std::string(c);
    figures = figures_;
  }
  json& list = s["figures"] = json::array();
  for (const auto& f : figures) list.push_back(*f);
  auto made = std::make_shared<const std::string>(dump(s));
  std::lock_guard lock(mu_);
  if (seq == seq_) {
    state_ = made;
    state_seq_ = seq;
  }
  return made;
}

PageEvents::Next PageEvents::next(uint64_t seq) {
  std::lock_guard lock(mu_);
  Next n;
  const uint64_t first = ring_.empty() ? seq_ + 1 : ring_.front().first;
  if (seq > seq_ || seq + 1 < first || (seq < seq_ && seq + 1 - first >= ring_.size())) {
    n.reset = true;
    n.seq = seq_;
  } else if (seq < seq_) {
    const auto& [s, f] = ring_[seq + 1 - first];
    n.seq = s;
    n.frame = std::shared_ptr<const std::string>(f, &f->text);
  }
  return n;
}

void PageEvents::set_notify(std::function<void()> f) {
  std::lock_guard lock(mu_);
  notify_ = std::move(f);
}

void TeeConsole::write(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
  events_.console(utf8);
}

}  // namespace shell
