// The window framework as a model: windows made from layout files, their
// controls and properties, warning dialogs and figures. Front ends (the
// command window now) observe and drive it; none keeps state of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/array.hpp"

namespace shell {

struct Control {
  double handle = 0;
  std::string kind;      // "text", "edit" or "button"
  std::string tag;
  int x = 0, y = 0, w = 0, h = 0;
  std::u16string string;  // label or field text: the String property
  rt::Array background;   // BackgroundColor
  std::string callback;   // local function bound to the control ("" for none)
  std::string create;     // create function of a text field
};

struct Window {
  double handle = 0;
  std::string name;   // the window's entry, which is also its layout's name
  std::string title;
  int w = 0, h = 0;
  std::vector<Control> controls;
  rt::Array data;     // what guidata keeps
};

struct Dialog {
  int id = 0;
  std::u16string title, message;
  double window = 0;  // the window it stands over (0: none)
};

struct Figure {
  int id = 0;
  std::string kind;  // "plot" or "semilogx"
  std::u16string title;
  // One x-y pair as plotted: y's columns (or rows) against x.
  struct Pair {
    rt::Array x, y;        // x empty when only y was given
    bool by_rows = false;  // each row of y is a series (else each column)
    size_t first = 0;      // the figure's number of its first series
    size_t series = 0, points = 0;
  };
  std::vector<Pair> pairs;
  size_t series = 0, points = 0;  // series of every pair; points of the longest
  // Where series s lies in its pair's x and y (a vector x serves every series
  // of its pair; else x has y's shape): point k is element first + k * step, k < count.
  struct Run {
    size_t first = 0, step = 1, count = 0;
  };
  struct Series {
    const Pair* pair = nullptr;  // null when there is no series s
    Run x, y;
  };
  Series line(size_t s) const;
};

// Told of every change of the model after it is made; front ends other
// than the command window follow the model through it.
class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void opened(const Window&) {}
  virtual void closed(double handle) {}
  virtual void raised(double handle) {}
  virtual void field_changed(double window, const Control&) {}
  virtual void dialog_added(const Dialog&) {}
  virtual void dismissed(int id) {}
  virtual void figure_changed(const Figure&) {}
  virtual void figure_closed(int id) {}
};

struct Layout {
  std::string name, title;
  int w = 0, h = 0;
  std::vector<Control> controls;
};

// Reads layouts/<name>.layout; raises an error naming the file, line and fault.
Layout read_layout(const std::string& dir, const std::string& name);
std::string layout_dir();
void set_layout_dir(const std::string& dir);

class WindowModel {
 public:
  // Open windows, back to front.
  const std::vector<Window>& windows() const { return windows_; }
  const std::vector<Dialog>& dialogs() const { return dialogs_; }
  const std::vector<Figure>& figures() const { return figures_; }
  Window* find(double handle);           // a window, or the window of a control
  Window* find_open(const std::string& name);
  Control* control(double handle);
  Window& window(double handle);         // an open window; an error when none has this handle
  Window& open(const Layout& layout);    // a new window from its layout
  void raise(Window& w);
  void close(double window_handle);
  void close_all();
  int add_dialog(std::u16string title, std::u16string message);
  bool dismiss(int id);                  // false when no such dialog
  void dismiss_all();
  Figure& figure();                      // the current figure, made when there is none
  Figure& new_figure();                  // numbered with the lowest free number
  void close_figure(int id);             // nothing when no figure has this number
  // Tells the observer that a control's String or BackgroundColor changed.
  void control_changed(const Control& c);
  void figure_changed(const Figure& f);
  void set_observer(ModelObserver* o) { observer_ = o; }
  // The window whose control is being pressed, else the front window; 0 when none.
  double current() const;
  void reset();                          // closes everything

 private:
  friend class CurrentWindow;
  std::vector<Window> windows_;
  std::vector<Dialog> dialogs_;
  std::vector<Figure> figures_;
  double next_handle_ = 1;  // windows and controls draw from one count: no two share a handle
  int next_dialog_ = 1;
  double current_ = 0;
  ModelObserver* observer_ = nullptr;
  ModelObserver& observer();
};

WindowModel& model();

// Makes the window of a handle (the window's or one of its controls') the
// current window for the scope's lifetime; then the window current before
// is current again, or the front window when there was none or it closed.
class CurrentWindow {
 public:
  explicit CurrentWindow(double handle);
  ~CurrentWindow();
  CurrentWindow(const CurrentWindow&) = delete;
  CurrentWindow& operator=(const CurrentWindow&) = delete;

 private:
  double previous_;
};

// Whether pause waits for the user (an interactive command window).
void set_interactive(bool on);
bool interactive();

// Text of the window listing, as the command `show` prints it.
std::string describe_windows();

}  // namespace shell
