#include "windows.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/runtime/host.hpp"

namespace shell {

namespace {

std::string g_layout_dir = SUITE_DEFAULT_LAYOUT_DIR;
bool g_interactive = false;

std::u16string u16(const std::string& s) { return rt::Array::text(s).str16(); }
std::string u8(const std::u16string& s) { return rt::Array::text(s).utf8(); }

// Splits a layout line into words; "quoted text" is one word, "" inside it a quote.
std::vector<std::string> words(const std::string& line, bool& ok) {
  std::vector<std::string> out;
  ok = true;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      std::string w;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            w.push_back('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        w.push_back(line[i++]);
      }
      if (!closed) ok = false;
      out.push_back("\x01" + w);  // marks a quoted word
    } else {
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
      out.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return out;
}

bool to_int(const std::string& s, int& v) {
  if (s.empty() || s.size() > 6) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  v = std::stoi(s);
  return true;
}

bool quoted(const std::string& w) { return !w.empty() && w[0] == '\x01'; }

}  // namespace

std::string layout_dir() { return g_layout_dir; }
void set_layout_dir(const std::string& dir) { g_layout_dir = dir; }
void set_interactive(bool on) { g_interactive = on; }
bool interactive() { return g_interactive; }

// Format, one item a line ('#' starts a comment):
//   window <name> "<title>" <width> <height>
//   <kind> <tag> <x> <y> <w> <h> "<text>" [callback=<fn>] [create=<fn>]
// with kind one of text, edit, button.
Layout read_layout(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".layout";
  std::ifstream in(path);
  if (!in) rt::error("Cannot read the layout file '" + path + "'.");
  Layout lay;
  std::string line;
  int n = 0;
  auto fail = [&](const std::string& what) {
    rt::error("Layout file '" + path + "', line " + std::to_string(n) + ": " + what + ".");
  };
  bool have_window = false;
  while (std::getline(in, line)) {
    ++n;
    if (line.size() > 4096) fail("line too long");
    bool ok;
    std::vector<std::string> w = words(line, ok);
    if (!ok) fail("unclosed quote");
    if (w.empty()) continue;
    if (w[0] == "window") {
      if (have_window) fail("a second window line");
      if (w.size() != 5 || w[1] != name || !quoted(w[2]) || !to_int(w[3], lay.w) || !to_int(w[4], lay.h))
        fail("expected: window " + name + " \"title\" width height");
      lay.name = w[1];
      lay.title = w[2].substr(1);
      have_window = true;
      continue;
    }
    if (!have_window) fail("the window line must come first");
    if (w[0] != "text" && w[0] != "edit" && w[0] != "button") fail("unknown control kind '" + w[0] + "'");
    Control c;
    c.kind = w[0];
    if (w.size() < 7 || quoted(w[1]) || !to_int(w[2], c.x) || !to_int(w[3], c.y) || !to_int(w[4], c.w) ||
        !to_int(w[5], c.h) || !quoted(w[6]))
      fail("expected: " + c.kind + " tag x y width height \"text\" [callback=name] [create=name]");
    c.tag = w[1];
    c.string = u16(w[6].substr(1));
    for (size_t k = 7; k < w.size(); ++k) {
      if (w[k].rfind("callback=", 0) == 0)
        c.callback = w[k].substr(9);
      else if (w[k].rfind("create=", 0) == 0 && c.kind == "edit")
        c.create = w[k].substr(7);
      else
        fail("unknown binding '" + w[k] + "'");
    }
    for (auto& other : lay.controls)
      if (other.tag == c.tag) fail("the tag '" + c.tag + "' is used twice");
    lay.controls.push_back(std::move(c));
  }
  if (!have_window) rt::error("Layout file '" + path + "' has no window line.");
  return lay;
}

// ---- The model ------------------------------------------------------------------

WindowModel& model() {
  static WindowModel m;
  return m;
}

Window* WindowModel::find(double handle) {
  for (auto& w : windows_) {
    if (w.handle == handle) return &w;
    for (auto& c : w.controls)
      if (c.handle == handle) return &w;
  }
  return nullptr;
}

Window* WindowModel::find_open(const std::string& name) {
  for (auto& w : windows_)
    if (w.name == name) return &w;
  return nullptr;
}

Control* WindowModel::control(double handle) {
  for (auto& w : windows_)
    for (auto& c : w.controls)
      if (c.handle == handle) return &c;
  return nullptr;
}

Window& WindowModel::open(const Layout& layout) {
  Window w;
  w.handle = next_handle_++;
  w.name = layout.name;
  w.title = layout.title;
  w.w = layout.w;
  w.h = layout.h;
  w.controls = layout.controls;
  for (size_t i = 0; i < w.controls.size(); ++i) {
    w.controls[i].handle = next_handle_++;
    w.controls[i].background = rt::Array::row({0.94, 0.94, 0.94});
  }
  windows_.push_back(std::move(w));
  rt::print("[open " + layout.name + "]\n");
  observer().opened(windows_.back());
  return windows_.back();
}

void WindowModel::raise(Window& w) {
  std::string name = w.name;
  double handle = w.handle;
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& x) { return &x == &w; });
  if (it == windows_.end()) return;
  if (it + 1 != windows_.end()) {
    Window keep = std::move(*it);
    windows_.erase(it);
    windows_.push_back(std::move(keep));
  }
  rt::print("[front " + name + "]\n");
  observer().raised(handle);
}

Window& WindowModel::window(double handle) {
  for (auto& w : windows_)
    if (w.handle == handle) return w;
  rt::error("There is no open window with this handle.");
}

void WindowModel::close(double handle) {
  Window& w = window(handle);
  std::string name = w.name;
  windows_.erase(windows_.begin() + (&w - windows_.data()));
  if (current_ == handle) current_ = 0;
  rt::print("[close " + name + "]\n");
  observer().closed(handle);
}

void WindowModel::close_all() {
  while (!windows_.empty()) close(windows_.back().handle);
}

int WindowModel::add_dialog(std::u16string title, std::u16string message) {
  Dialog d{next_dialog_++, std::move(title), std::move(message), current()};
  rt::print("[dialog " + std::to_string(d.id) + " \"" + u8(d.title) + "\": " + u8(d.message) + "]\n");
  dialogs_.push_back(std::move(d));
  observer().dialog_added(dialogs_.back());
  return dialogs_.back().id;
}

bool WindowModel::dismiss(int id) {
  auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [&](const Dialog& d) { return d.id == id; });
  if (it == dialogs_.end()) return false;
  dialogs_.erase(it);
  observer().dismissed(id);
  return true;
}

void WindowModel::dismiss_all() {
  while (!dialogs_.empty()) dismiss(dialogs_.front().id);
}

void WindowModel::control_changed(const Control& c) {
  if (Window* w = find(c.handle)) observer().field_changed(w->handle, c);
}

void WindowModel::figure_changed(const Figure& f) { observer().figure_changed(f); }

ModelObserver& WindowModel::observer() {
  static ModelObserver none;
  return observer_ ? *observer_ : none;
}

Figure& WindowModel::figure() {
  if (figures_.empty()) return new_figure();
  return figures_.back();
}

Figure& WindowModel::new_figure() {
  Figure f;
  f.id = 1;
  for (bool taken = true; taken; f.id += taken)
    taken = std::any_of(figures_.begin(), figures_.end(), [&](const Figure& g) { return g.id == f.id; });
  figures_.push_back(f);
  return figures_.back();
}

void WindowModel::close_figure(int id) {
  auto it = std::find_if(figures_.begin(), figures_.end(), [&](const Figure& f) { return f.id == id; });
  if (it == figures_.end()) return;
  figures_.erase(it);
  rt::print("[close figure " + std::to_string(id) + "]\n");
  observer().figure_closed(id);
}

namespace {

// A vector is one run for every series.
Figure::Run run(const rt::Array& a, bool by_rows, size_t s) {
  if (a.is_vector()) return {0, 1, a.numel()};
  if (by_rows) return {s, a.rows(), a.cols()};
  return {s * a.rows(), 1, a.rows()};
}

}  // namespace

Figure::Series Figure::line(size_t s) const {
  auto it = std::upper_bound(pairs.begin(), pairs.end(), s, [](size_t s, const Pair& p) { return s < p.first; });
  if (it == pairs.begin() || s - (--it)->first >= it->series) return {};
  const size_t k = s - it->first;
  return {&*it, run(it->x, it->by_rows, k), run(it->y, it->by_rows, k)};
}

double WindowModel::current() const {
  if (current_ != 0) return current_;
  return windows_.empty() ? 0 : windows_.back().handle;
}

CurrentWindow::CurrentWindow(double handle) : previous_(model().current_) {
  if (Window* w = model().find(handle)) model().current_ = w->handle;
}

CurrentWindow::~CurrentWindow() {
  WindowModel& m = model();
  const bool open = std::any_of(m.windows_.begin(), m.windows_.end(),
                                [&](const Window& w) { return w.handle == previous_; });
  m.current_ = open ? previous_ : 0;
}

void WindowModel::reset() {
  windows_.clear();
  dialogs_.clear();
  figures_.clear();
  current_ = 0;
}

std::string describe_windows() {
  std::ostringstream o;
  const WindowModel& m = model();
  if (m.windows().empty()) o << "No window is open.\n";
  for (auto it = m.windows().rbegin(); it != m.windows().rend(); ++it) {
    const Window& w = *it;
    o << "Window " << w.name << " \"" << w.title << "\"" << (it == m.windows().rbegin() ? " (front)" : "")
      << "\n";
    // A label on the same line as a field names it.
    auto label_of = [&](const Control& field) -> const Control* {
      for (const Control& l : w.controls)
        if (l.kind == "text" && l.y == field.y) return &l;
      return nullptr;
    };
    std::vector<const Control*> used;
    for (const Control& c : w.controls)
      if (c.kind == "edit")
        if (const Control* l = label_of(c)) used.push_back(l);
    for (const Control& c : w.controls) {
      if (c.kind == "edit") {
        const Control* l = label_of(c);
        o << "  " << c.tag << "  " << (l ? u8(l->string) + ": " : "") << "[" << u8(c.string) << "]\n";
      } else if (c.kind == "button") {
        o << "  " << c.tag << "  (" << u8(c.string) << ")\n";
      } else if (std::find(used.begin(), used.end(), &c) == used.end()) {
        o << "  " << u8(c.string) << "\n";
      }
    }
  }
  for (const Dialog& d : m.dialogs()) o << "Dialog " << d.id << " \"" << u8(d.title) << "\": " << u8(d.message) << "\n";
  return o.str();
}

}  // namespace shell
