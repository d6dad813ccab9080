#include "session.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>

#include <poll.h>
#include <unistd.h>

#include "host/record.hpp"
#include "platform/runtime/host.hpp"
#include "platform/runtime/ops.hpp"
#include "windows.hpp"

namespace shell {

namespace {

using rt::Array;
using Args = std::vector<Array>;
using Results = std::vector<Array>;

void need(const Args& a, size_t lo, size_t hi, const char* fn) {
  if (a.size() < lo) rt::error(std::string("Not enough input arguments for '") + fn + "'.");
  if (a.size() > hi) rt::error(std::string("Too many input arguments for '") + fn + "'.");
}

std::string text_arg(const Array& a, const char* fn) {
  if (!a.is_char()) rt::error(std::string("'") + fn + "' expects a text argument.");
  return a.utf8();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Array logical(bool v) {
  Array a(v ? 1.0 : 0.0);
  a.set_logical(true);
  return a;
}

double handle_arg(const Array& a, const char* fn) {
  if (!a.is_double() || a.numel() != 1) rt::error(std::string("'") + fn + "' expects one handle.");
  return a.scalar();
}

Window& window_of(double h, const char* fn) {
  Window* w = model().find(h);
  if (!w) rt::error(std::string("'") + fn + "': the handle is not an open window or control.");
  return *w;
}

// Runs f with the window of handle h as the current window.
template <class F>
auto with_current(double h, F f) {
  CurrentWindow scope(h);
  return f();
}

// ---- The window framework -------------------------------------------------------

Results gui_mainfcn(int nargout, Args& a) {
  if (a.empty() || !a[0].is_struct()) rt::error("gui_mainfcn expects the window's state record first.");
  const Array& state = a[0];
  const Array& cb = state.field("gui_Callback");
  if (!cb.empty()) {
    Args rest(a.size() > 2 ? a.begin() + 2 : a.end(), a.end());
    double h = rest.empty() || !rest[0].is_double() || rest[0].numel() != 1 ? 0 : rest[0].scalar();
    return with_current(h, [&] { return rt::call_handle(cb, nargout, rest); });
  }
  const std::string name = state.field("gui_Name").utf8();
  double fh;
  if (Window* w = model().find_open(name)) {
    // Asked for no result, the call brings the window forward; asked for
    // one, it only hands the open window back.
    fh = w->handle;
    if (nargout == 0) model().raise(*w);
  } else {
    Layout lay = read_layout(layout_dir(), name);
    fh = model().open(lay).handle;
    std::vector<std::pair<std::string, double>> fields, creates;
    for (const Control& c : window_of(fh, "gui_mainfcn").controls) {
      fields.emplace_back(c.tag, c.handle);
      if (!c.create.empty()) creates.emplace_back(c.create, c.handle);
    }
    for (const auto& c : creates)
      with_current(fh, [&] { return rt::feval(name, 0, {Array::text(c.first), Array(c.second), Array(), Array()}); });
    Array handles = Array::record();
    for (auto& [tag, h] : fields) handles.set_field(tag, Array(h));
    window_of(fh, "gui_mainfcn").data = handles;
    Args open_args{Array(fh), Array(), handles};
    for (size_t i = 1; i < a.size(); ++i) open_args.push_back(a[i]);
    with_current(fh, [&] { return rt::call_handle(state.field("gui_OpeningFcn"), 0, open_args); });
  }
  Array kept = model().find(fh) ? model().find(fh)->data : Array();
  return rt::call_handle(state.field("gui_OutputFcn"), nargout, {Array(fh), Array(), kept});
}

Results guidata(int, Args& a) {
  need(a, 1, 2, "guidata");
  Window& w = window_of(handle_arg(a[0], "guidata"), "guidata");
  if (a.size() == 2) {
    w.data = a[1];
    return {};
  }
  return {w.data};
}

Results close(int nargout, Args& a) {
  if (a.empty()) {
    double h = model().current();
    if (h != 0) model().close(h);
  } else if (a[0].is_char()) {
    std::string what = lower(a[0].utf8());
    if (what != "force" && what != "all") rt::error("close: unknown option '" + a[0].utf8() + "'.");
    model().close_all();
    if (what == "all")  // the figures too
      while (!model().figures().empty()) model().close_figure(model().figures().front().id);
  } else {
    for (const Array& x : a) {
      if (!x.is_double()) rt::error("close expects window handles, 'all' or 'force'.");
      for (size_t k = 0; k < x.numel(); ++k) {
        Window* w = model().find(x.re_at(k));
        if (!w || w->handle != x.re_at(k)) rt::error("close: the handle is not an open window.");
        model().close(w->handle);
      }
    }
  }
  if (nargout > 0) return {Array(1.0)};
  return {};
}

Results warndlg(int nargout, Args& a) {
  need(a, 0, 3, "warndlg");
  std::u16string msg = a.size() > 0 ? a[0].str16() : u"This is the default warning string.";
  std::u16string title = a.size() > 1 ? a[1].str16() : u"Warning Dialog";
  int id = model().add_dialog(title, msg);
  if (nargout > 0) return {Array(double(id))};
  return {};
}

Array color(const Array& v) {
  if (v.is_char()) {
    static const std::pair<const char*, std::array<double, 3>> names[] = {
        {"white", {1, 1, 1}}, {"w", {1, 1, 1}},     {"black", {0, 0, 0}}, {"k", {0, 0, 0}},
        {"red", {1, 0, 0}},   {"r", {1, 0, 0}},     {"green", {0, 1, 0}}, {"g", {0, 1, 0}},
        {"blue", {0, 0, 1}},  {"b", {0, 0, 1}},     {"yellow", {1, 1, 0}}, {"y", {1, 1, 0}},
        {"cyan", {0, 1, 1}},  {"magenta", {1, 0, 1}}};
    std::string s = lower(v.utf8());
    for (auto& [n, c] : names)
      if (s == n) return Array::row({c[0], c[1], c[2]});
    rt::error("Bad color name '" + v.utf8() + "'.");
  }
  if (!v.is_double() || v.numel() != 3) rt::error("A color is a name or a row of three values.");
  for (size_t k = 0; k < 3; ++k)
    if (!(v.re_at(k) >= 0 && v.re_at(k) <= 1)) rt::error("Color values lie between 0 and 1.");
  return Array::row({v.re_at(0), v.re_at(1), v.re_at(2)});
}

const Array& default_background() {
  static const Array c = Array::row({0.94, 0.94, 0.94});
  return c;
}

Results get(int, Args& a) {
  need(a, 2, 2, "get");
  double h = handle_arg(a[0], "get");
  std::string prop = lower(text_arg(a[1], "get"));
  if (h == 0) {
    if (prop == "defaultuicontrolbackgroundcolor") return {default_background()};
    rt::error("The root has no property '" + a[1].utf8() + "'.");
  }
  if (Control* c = model().control(h)) {
    if (prop == "string") return {Array::text(c->string)};
    if (prop == "backgroundcolor") return {c->background};
    if (prop == "tag") return {Array::text(c->tag)};
    if (prop == "style") return {Array::text(c->kind)};
    rt::error("A control has no property '" + a[1].utf8() + "'.");
  }
  Window& w = window_of(h, "get");
  if (prop == "name") return {Array::text(w.title)};
  if (prop == "tag") return {Array::text(w.name)};
  rt::error("A window has no property '" + a[1].utf8() + "'.");
}

Results set(int, Args& a) {
  if (a.size() < 3 || a.size() % 2 == 0) rt::error("set expects a handle and property-value pairs.");
  double h = handle_arg(a[0], "set");
  Control* c = model().control(h);
  if (!c) rt::error("set: the handle is not a control of an open window.");
  for (size_t k = 1; k + 1 < a.size(); k += 2) {
    std::string prop = lower(text_arg(a[k], "set"));
    const Array& v = a[k + 1];
    if (prop == "string") {
      if (v.is_char() || v.empty()) {
        c->string = v.str16();
      } else if (v.is_double() && v.numel() == 1) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.scalar());
        c->string = Array::text(buf).str16();
      } else {
        rt::error("A control's String is a text.");
      }
    } else if (prop == "backgroundcolor") {
      c->background = color(v);
    } else {
      rt::error("A control has no settable property '" + a[k].utf8() + "'.");
    }
    model().control_changed(*c);
  }
  return {};
}

Results str2func(int, Args& a) {
  need(a, 1, 1, "str2func");
  std::string name = text_arg(a[0], "str2func");
  if (!name.empty() && name[0] == '@') name.erase(0, 1);
  auto* t = static_cast<const suite::LocalFunctionTable*>(rt::current_local_table());
  if (t)
    for (int i = 0; i < t->count; ++i)
      if (name == t->entries[i].name) return {Array::handle(rt::FuncRef{name, t->entries[i].gateway})};
  return {Array::handle(rt::FuncRef{name, nullptr})};
}

Results make_struct(int, Args& a) {
  if (a.size() % 2) rt::error("struct expects name-value pairs.");
  Array r = Array::record();
  for (size_t k = 0; k < a.size(); k += 2) r.set_field(text_arg(a[k], "struct"), a[k + 1]);
  return {r};
}

// ---- Figures of the optional plots -------------------------------------------

// y alone, or x-y pairs; a matrix y is drawn by columns, or by rows when
// only its rows match x. Checked in full before the figure changes.
Results draw(const char* kind, Args& a) {
  const std::string fn = kind;
  if (a.empty()) rt::error("Not enough input arguments for '" + fn + "'.");
  for (const Array& v : a)
    if (!v.is_double()) rt::error("'" + fn + "' draws numbers only: line styles and other options are not supported.");
  if (a.size() > 1 && a.size() % 2)
    rt::error("'" + fn + "' takes y alone or x-y pairs: " + fn + "(x1, y1, x2, y2, ...).");
  std::vector<Figure::Pair> pairs;
  size_t series = 0, fewest = SIZE_MAX, most = 0;
  for (size_t i = 0; i < a.size(); i += 2) {
    Figure::Pair p;
    p.x = a.size() > 1 ? a[i] : Array();
    p.y = a.size() > 1 ? a[i + 1] : a[i];
    const Array& y = p.y;
    const bool x_vector = p.x.empty() || p.x.is_vector();
    const size_t len = a.size() == 1 ? (y.is_vector() ? y.numel() : y.rows()) : p.x.numel();
    bool fits;
    if (y.is_vector())
      fits = x_vector && y.numel() == len;
    else if (x_vector)
      fits = y.rows() == len || y.cols() == len;
    else
      fits = p.x.rows() == y.rows() && p.x.cols() == y.cols();
    if (!fits)
      rt::error("'" + fn + "': the x and y of pair " + std::to_string(i / 2 + 1) + " do not match in length.");
    p.points = x_vector ? len : y.rows();
    p.by_rows = !y.is_vector() && x_vector && y.rows() != len;
    p.series = y.is_vector() ? 1 : p.by_rows ? y.rows() : y.cols();
    p.first = series;
    series += p.series;
    fewest = std::min(fewest, p.points);
    most = std::max(most, p.points);
    pairs.push_back(std::move(p));
  }
  Figure& f = model().figure();
  f.kind = kind;
  f.title.clear();
  f.pairs = std::move(pairs);
  f.series = series;
  f.points = most;
  const std::string points = fewest == most ? std::to_string(most) : std::to_string(fewest) + " to " + std::to_string(most);
  rt::print("[figure " + std::to_string(f.id) + ": " + fn + " of " + std::to_string(series) + " series, " + points +
            " points]\n");
  model().figure_changed(f);
  return {};
}

Results title(int, Args& a) {
  need(a, 1, 1, "title");
  Figure& f = model().figure();
  f.title = a[0].str16();
  rt::print("[figure " + std::to_string(f.id) + " title: " + a[0].utf8() + "]\n");
  model().figure_changed(f);
  return {};
}

PauseWait g_pause_wait;

// Without a page: a key on an interactive command window, else nothing; a deadline, either way.
void wait_here(Deadline until) {
  if (until) {
    wait_ready({}, until);
    return;
  }
  if (!interactive()) return;
  rt::print("[paused: press Enter to go on]\n");
  pollfd in{STDIN_FILENO, POLLIN, 0};
  wait_ready({&in, 1}, std::nullopt);
  std::string line;
  std::getline(std::cin, line);
}

// pause waits for the user; pause(n), n seconds (Inf: for the user).
Results pause(int, Args& a) {
  need(a, 0, 1, "pause");
  Deadline until;
  if (!a.empty()) {
    const double n = a[0].is_double() && a[0].is_scalar() && !a[0].is_complex() ? a[0].scalar() : -1;
    if (!(n >= 0)) rt::error("pause expects a number of seconds, 0 or more: pause(n).");
    if (n == 0) return {};
    // Capped at about thirty years, so that the deadline stays in the clock's range.
    using std::chrono::steady_clock;
    if (!std::isinf(n))
      until = steady_clock::now() +
              std::chrono::duration_cast<steady_clock::duration>(std::chrono::duration<double>(std::min(n, 1e9)));
  }
  if (g_pause_wait) g_pause_wait(until);
  else wait_here(until);
  return {};
}

// ---- Commands that drive the windows as a person would ------------------------------

Window& open_window_named(const Array& a, const char* fn) {
  std::string name = text_arg(a, fn);
  Window* w = model().find_open(name);
  if (!w) rt::error("No window '" + name + "' is open.");
  return *w;
}

Control& control_named(Window& w, const Array& a, const char* fn) { return control_named(w, text_arg(a, fn)); }

Results show(int, Args& a) {
  need(a, 0, 0, "show");
  rt::print(describe_windows());
  return {};
}

Results typein(int, Args& a) {
  need(a, 2, 3, "typein");
  Window& w = open_window_named(a[0], "typein");
  Control& c = control_named(w, a[1], "typein");
  type_into(c, a.size() > 2 ? a[2].str16() : std::u16string());
  return {};
}

Results press(int, Args& a) {
  need(a, 2, 2, "press");
  Window& w = open_window_named(a[0], "press");
  press_control(w, control_named(w, a[1], "press"));
  return {};
}

Results dismiss(int, Args& a) {
  need(a, 0, 1, "dismiss");
  if (a.empty()) {
    model().dismiss_all();
  } else if (!model().dismiss(static_cast<int>(handle_arg(a[0], "dismiss")))) {
    rt::error("There is no such dialog.");
  }
  return {};
}

}  // namespace

Control& control_named(Window& w, const std::string& tag) {
  for (Control& c : w.controls)
    if (c.tag == tag) return c;
  rt::error("Window '" + w.name + "' has no control '" + tag + "'.");
}

void type_into(Control& c, std::u16string text) {
  if (c.kind != "edit") rt::error("'" + c.tag + "' is not a text field.");
  c.string = std::move(text);
  model().control_changed(c);
}

void press_control(Window& w, Control& c) {
  if (c.callback.empty()) return;
  const std::string entry = w.name, callback = c.callback;
  const double ch = c.handle, wh = w.handle;
  const Array handles = w.data;
  with_current(wh, [&] { return rt::feval(entry, 0, {Array::text(callback), Array(ch), Array(), handles}); });
}

void set_pause_wait(PauseWait wait) { g_pause_wait = std::move(wait); }

bool wait_ready(std::span<pollfd> fds, Deadline until) {
  for (;;) {
    rt::check_interrupt();
    // In slices, so that an interrupt that comes just before the poll is seen soon.
    int ms = 100;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      ms = static_cast<int>(std::min<decltype(left)>(left, ms));
    }
    if (poll(fds.data(), fds.size(), ms) > 0) {
      rt::check_interrupt();  // Ctrl-C comes before the keys typed after it
      return true;
    }
  }
}

void install_host_services() {
  static bool done = false;
  if (done) return;
  done = true;
  rt::register_function("gui_mainfcn", gui_mainfcn);
  rt::register_function("guidata", guidata);
  rt::register_function("close", close);
  rt::register_function("warndlg", warndlg);
  rt::register_function("get", get);
  rt::register_function("set", set);
  rt::register_function("ispc", [](int, Args&) -> Results { return {logical(false)}; });
  rt::register_function("isstr", [](int, Args& a) -> Results {
    need(a, 1, 1, "isstr");
    return {logical(a[0].is_char())};
  });
  rt::register_function("str2func", str2func);
  rt::register_function("struct", make_struct);
  rt::register_function("plot", [](int, Args& a) { return draw("plot", a); });
  rt::register_function("semilogx", [](int, Args& a) { return draw("semilogx", a); });
  rt::register_function("title", title);
  rt::register_function("pause", pause);
  rt::register_function("show", show);
  rt::register_function("typein", typein);
  rt::register_function("press", press);
  rt::register_function("dismiss", dismiss);
}

}  // namespace shell
