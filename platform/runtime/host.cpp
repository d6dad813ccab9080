/*
 * Holds the host's process-wide state in file-level pointers and in maps built on first use, and
 * serves output, calls by name and global variables from it. Output passes through print, which
 * picks the current sink or standard output. A handle's call goes to its gateway if it has one,
 * otherwise through feval to the registered function. Libraries reach globals through slots: a
 * slot must be registered with a name first, its first access binds it to that variable's map
 * entry, and later accesses follow the pointer without a lookup.
 */
#include "host.hpp"

#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

namespace rt {

// ---- Console ---------------------------------------------------------------

namespace {
ConsoleSink* g_console = nullptr;
}

void set_console(ConsoleSink* sink) { g_console = sink; }
ConsoleSink* current_console() { return g_console; }

void print(std::string_view utf8) {
  if (g_console) {
    g_console->write(utf8);
  } else {
    // A string_view need not end in a zero, so the length is passed explicitly.
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  }
}

void warning(std::string_view utf8) { print("Warning: " + std::string(utf8) + "\n"); }

// Captures nest as a stack: each one remembers the sink it replaced and its destructor puts that
// back, so they must end in the reverse order of their creation.
CaptureConsole::CaptureConsole() : previous_(g_console) { g_console = this; }
CaptureConsole::~CaptureConsole() { g_console = previous_; }

// ---- Calls by name ---------------------------------------------------------

namespace {
// Built on first use, so functions can be registered during static initialisation of other files.
// The transparent comparison lets a string_view be looked up without making a string.
std::map<std::string, HostFunction, std::less<>>& registry() {
  static std::map<std::string, HostFunction, std::less<>> r;
  return r;
}
}  // namespace

void register_function(const std::string& name, HostFunction f) { registry()[name] = std::move(f); }
void unregister_function(const std::string& name) { registry().erase(name); }
bool has_function(std::string_view name) { return registry().find(name) != registry().end(); }

std::vector<std::string> function_names() {
  std::vector<std::string> out;
  for (auto& [n, f] : registry()) out.push_back(n);
  return out;
}

std::vector<Array> feval(std::string_view name, int nargout, std::vector<Array> args) {
  auto it = registry().find(name);
  if (it == registry().end()) error("Undefined function '" + std::string(name) + "'.");
  HostFunction f = it->second;  // the call may change the registry
  return f(nargout, args);
}

std::vector<Array> call_gateway(Gateway g, int nargout, const std::vector<Array>& args) {
  // There is room for one result even when nargout is 0, because a gateway may still return its
  // first; its count n then sets the final size.
  std::vector<Array> out(static_cast<size_t>(nargout > 0 ? nargout : 1));
  int n = g(nargout, out.data(), static_cast<int>(args.size()), args.data());
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<Array> call_handle(const Array& handle, int nargout, std::vector<Array> args) {
  const FuncRef& f = handle.func();
  if (f.gateway) return call_gateway(f.gateway, nargout, args);
  return feval(f.name, nargout, std::move(args));
}

// ---- Global workspace ------------------------------------------------------

namespace {
struct GlobalVar {
  std::string name;
  std::optional<Array> value;
};
std::map<std::string, GlobalVar, std::less<>>& globals() {
  static std::map<std::string, GlobalVar, std::less<>> g;
  return g;
}
// Finds or creates the variable. Slots keep the address of this entry, which holds because
// std::map never moves its nodes and nothing here erases one.
GlobalVar& global_var(std::string_view name) {
  auto& g = globals();
  auto it = g.find(name);
  if (it == g.end()) it = g.emplace(std::string(name), GlobalVar{std::string(name), std::nullopt}).first;
  return it->second;
}
std::unordered_map<void**, std::string>& slot_names() {
  static std::unordered_map<void**, std::string> s;
  return s;
}
}  // namespace

bool global_exists(std::string_view name) { return globals().find(name) != globals().end(); }
bool global_has_value(std::string_view name) {
  auto it = globals().find(name);
  return it != globals().end() && it->second.value.has_value();
}
const Array& global_get(std::string_view name) {
  auto it = globals().find(name);
  if (it == globals().end() || !it->second.value) error_undefined(name);
  return *it->second.value;
}
void global_set(std::string_view name, Array v) { global_var(name).value = std::move(v); }
void global_declare(std::string_view name) { global_var(name); }
std::vector<std::string> global_names() {
  std::vector<std::string> out;
  for (auto& [n, v] : globals()) out.push_back(n);
  return out;
}
void global_clear_all() {
  // Slots stay bound to their variables; the values go.
  for (auto& [n, v] : globals()) v.value.reset();
}

void mclMexLibraryInit() {}

void mclRegisterGlobalSlot(void** slot, const char* name) { slot_names()[slot] = name; }

void mclInitGlobal(void** slot) {
  auto it = slot_names().find(slot);
  if (it == slot_names().end()) error("A global variable's slot that no library declared was bound.");
  *slot = &global_var(it->second);
}

const Array& mclVg(void** slot, const char* name) {
  if (!*slot) mclInitGlobal(slot);
  auto* v = static_cast<GlobalVar*>(*slot);
  if (!v->value) error_undefined(name);
  return *v->value;
}

void mclSetVg(void** slot, const char* name, Array value) {
  if (!*slot) mclInitGlobal(slot);
  static_cast<GlobalVar*>(*slot)->value = std::move(value);
}

Array& mclVgRef(void** slot) {
  if (!*slot) mclInitGlobal(slot);
  auto* v = static_cast<GlobalVar*>(*slot);
  // A declared variable without a value becomes an empty array, so that an indexed assignment has
  // something to grow.
  if (!v->value) v->value = Array();
  return *v->value;
}

// ---- Current local-function table ------------------------------------------

namespace {
const void* g_local_table = nullptr;
}
const void* current_local_table() { return g_local_table; }
void set_current_local_table(const void* table) { g_local_table = table; }

// ---- Interrupt ----------------------------------------------------------------

std::atomic<bool> interrupt_flag{false};

void raise_interrupt() {
  // The flag goes down before the throw; otherwise the first poll after the exception is caught
  // would raise it again.
  clear_interrupt();
  throw Interrupt();
}

}  // namespace rt
