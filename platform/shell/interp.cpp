// The command window's evaluator: statements against a workspace, values
// through the runtime's operations, calls through its registry.
#include "interp.hpp"

#include <map>
#include <new>
#include <optional>
#include <set>

#include "interp_syntax.hpp"
#include "platform/runtime/host.hpp"
#include "platform/runtime/ops.hpp"

namespace shell {

using rt::Array;
using namespace syntax;

namespace {

using BinaryFn = Array (*)(const Array&, const Array&);
using UnaryFn = Array (*)(const Array&);
using Indices = std::vector<Array>;

BinaryFn binary_fn(Op op) {
  switch (op) {
    case Op::Add: return rt::plus;
    case Op::Sub: return rt::minus;
    case Op::Mul: return rt::mtimes;
    case Op::Div: return rt::mrdivide;
    case Op::LDiv: return rt::mldivide;
    case Op::EMul: return rt::times;
    case Op::EDiv: return rt::rdivide;
    case Op::ELDiv: return rt::ldivide;
    case Op::Pow: return rt::mpower;
    case Op::EPow: return rt::power;
    case Op::Lt: return rt::lt;
    case Op::Le: return rt::le;
    case Op::Gt: return rt::gt;
    case Op::Ge: return rt::ge;
    case Op::Eq: return rt::eq;
    case Op::Ne: return rt::ne;
    case Op::And: return rt::and_;
    case Op::Or: return rt::or_;
    default: throw rt::Error("Unknown binary operator.");
  }
}

Array unary_plus(const Array& a) { return a; }

UnaryFn unary_fn(Op op) {
  switch (op) {
    case Op::Neg: return rt::uminus;
    case Op::Plus: return unary_plus;
    case Op::Not: return rt::not_;
    case Op::CTrans: return rt::ctranspose;
    case Op::Trans: return rt::transpose;
    default: throw rt::Error("Unknown unary operator.");
  }
}

Array logical_scalar(bool b) {
  Array r(b ? 1.0 : 0.0);
  r.set_logical(true);
  return r;
}

bool valid_name(std::string_view s) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (s.empty() || !alpha(s[0])) return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

Array select(const Array& base, const Indices& idx) {
  switch (idx.size()) {
    case 0: return base;
    case 1: return base.get(idx[0]);
    case 2: return base.get(idx[0], idx[1]);
    default: rt::error("Only one or two indices are supported.");
  }
}

// Assigns v at the indices, or deletes those elements when v is null.
void store(Array& target, const Indices& idx, const Array* v) {
  if (idx.size() == 1) return v ? target.set(idx[0], *v) : target.erase(idx[0]);
  if (idx.size() == 2) return v ? target.set(idx[0], idx[1], *v) : target.erase(idx[0], idx[1]);
  rt::error("An indexed assignment needs one or two indices.");
}

// The value held by one element of a cell, or an empty value when there is none yet.
Array cell_content(const Array& c, const Indices& idx) {
  if (!c.is_cell()) return Array();
  try {
    const Array sel = select(c, idx);
    if (sel.numel() == 1) return sel.cell_at(0);
  } catch (const rt::Interrupt&) {
    throw;
  } catch (const rt::Error&) {
    // Past the end: the assignment grows the cell.
  }
  return Array();
}

Array first(std::vector<Array> out, std::string_view name) {
  if (out.empty()) rt::error("'" + std::string(name) + "' gives no value.");
  return std::move(out[0]);
}

void report(std::string_view message) { rt::print("Error: " + std::string(message) + "\n"); }

template <class F>
bool guarded(F&& f) {
  try {
    f();
    return true;
  } catch (const rt::Error& e) {
    report(e.message());
  } catch (const std::bad_alloc&) {
    report("Out of memory.");
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("An unknown failure ended the statement.");
  }
  return false;
}

enum class Flow { Next, Break, Continue, Exit };

// What 'end' stands for while an index of value is evaluated: position k of n.
struct EndFrame {
  const Array* value;
  size_t k, n;
};

}  // namespace

class Interpreter::Impl {
 public:
  bool has(std::string_view name) const { return globals_.count(name) || locals_.count(name); }
  const Array& get(std::string_view name) const;
  void set(std::string_view name, Array v);
  std::vector<std::string> names() const;

  Flow exec(const Stmt& s);

  bool exit = false;
  size_t loop_limit = 0, loops = 0;

 private:
  using Builtin = void (Impl::*)(const std::vector<std::string>&);

  Flow exec_block(const Block& b);
  Flow for_loop(const Stmt& s);
  template <class Element>
  Flow loop(const Stmt& s, double n, Element element);
  void step();
  void iteration();
  void expression_statement(const Expr& e, bool print);
  void assignment(const Stmt& s);
  void show_ans(std::vector<Array> out, bool print);

  Array value(const Expr& e);
  void values(const Expr& e, std::vector<Array>& out);
  bool try_call(const Expr& e, int nargout, std::vector<Array>& out);
  std::vector<Array> call(const std::string& name, int nargout, std::vector<Array> args);
  Array binary(const Expr& e);
  rt::RangeSteps range_steps(const Expr& e);
  Array matrix(const Expr& e);
  Array field(const Expr& e);
  Array end_value() const;
  Indices index_args(const Array& base, const std::vector<ExprP>& args, size_t from);

  void assign(const Target& t, Array v);
  void assign_all(const std::vector<Target>& targets, std::vector<Array>& out);
  std::vector<Indices> resolve(const Target& t);
  void apply(Array& target, const std::vector<Access>& chain, size_t k, const std::vector<Indices>& idx,
             const Array& rhs);

  static Builtin builtin(std::string_view name);
  void clear(const std::vector<std::string>& names);
  void global(const std::vector<std::string>& names);
  void who(const std::vector<std::string>& names);
  void quit(const std::vector<std::string>& names);

  std::map<std::string, Array, std::less<>> locals_;
  std::set<std::string, std::less<>> globals_;  // names that stand for the host's globals
  std::vector<EndFrame> ends_;
};

// ---- Workspace -------------------------------------------------------------

const Array& Interpreter::Impl::get(std::string_view name) const {
  if (globals_.count(name)) {
    static const Array none;
    return rt::global_has_value(name) ? rt::global_get(name) : none;
  }
  auto it = locals_.find(name);
  if (it == locals_.end()) rt::error_undefined(name);
  return it->second;
}

void Interpreter::Impl::set(std::string_view name, Array v) {
  if (globals_.count(name))
    rt::global_set(name, std::move(v));
  else
    locals_.insert_or_assign(std::string(name), std::move(v));
}

std::vector<std::string> Interpreter::Impl::names() const {
  std::set<std::string> all(globals_.begin(), globals_.end());
  for (const auto& [n, v] : locals_) all.insert(n);
  return {all.begin(), all.end()};
}

// ---- Statements ------------------------------------------------------------

void Interpreter::Impl::step() {
  rt::check_interrupt();
}

void Interpreter::Impl::iteration() {
  step();
  if (loop_limit && ++loops > loop_limit) rt::error("The loop iteration limit is reached.");
}

Flow Interpreter::Impl::exec(const Stmt& s) {
  step();
  switch (s.kind) {
    case SK::Expr: expression_statement(*s.expr, s.print); break;
    case SK::Assign: assignment(s); break;
    case SK::Command: {
      std::vector<Array> args;
      for (const auto& w : s.words) args.push_back(Array::text(std::string_view(w)));
      show_ans(call(s.name, 0, std::move(args)), s.print);
      break;
    }
    case SK::If:
      for (const Clause& c : s.clauses)
        if (!c.cond || rt::is_true(value(*c.cond))) return exec_block(c.body);
      break;
    case SK::For: return for_loop(s);
    case SK::While:
      while (rt::is_true(value(*s.expr))) {
        iteration();
        const Flow f = exec_block(s.body);
        if (f == Flow::Break) break;
        if (f == Flow::Exit) return f;
      }
      break;
    case SK::Break: return Flow::Break;
    case SK::Continue: return Flow::Continue;
  }
  return exit ? Flow::Exit : Flow::Next;
}

Flow Interpreter::Impl::exec_block(const Block& b) {
  for (const auto& s : b) {
    const Flow f = exec(*s);
    if (f != Flow::Next) return f;
  }
  return Flow::Next;
}

// The loop variable takes each column of the value in turn; a range written
// as the loop's value gives its elements one at a time, with no array.
Flow Interpreter::Impl::for_loop(const Stmt& s) {
  Array range;
  if (s.expr->kind == EK::Range) {
    const rt::RangeSteps r = range_steps(*s.expr);
    if (!r.text) return loop(s, r.n, [&r](double k) { return Array(r.at(k)); });
    range = rt::range(r);
  } else {
    range = value(*s.expr);
  }
  return loop(s, range.empty() ? 0 : range.cols(), [&range](double k) {
    const Array col(k + 1);
    return range.rows() == 1 ? range.get(col) : range.get(Array::colon_all(), col);
  });
}

// Runs the body n times, the loop variable set to element(k) for k = 0, 1, ...
template <class Element>
Flow Interpreter::Impl::loop(const Stmt& s, double n, Element element) {
  for (double k = 0; k < n; ++k) {
    iteration();
    set(s.targets[0].name, element(k));
    const Flow f = exec_block(s.body);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  }
  return exit ? Flow::Exit : Flow::Next;
}

void Interpreter::Impl::show_ans(std::vector<Array> out, bool print) {
  if (out.empty()) return;
  set("ans", std::move(out[0]));
  if (print) rt::display("ans", get("ans"));
}

// A call statement is made with no results wanted; a variable shows under its own name.
void Interpreter::Impl::expression_statement(const Expr& e, bool print) {
  std::vector<Array> out;
  if (try_call(e, 0, out)) return show_ans(std::move(out), print);
  if (e.kind == EK::Ident) {
    if (print) rt::display(e.name, get(e.name));
    return;
  }
  out.push_back(value(e));
  show_ans(std::move(out), print);
}

void Interpreter::Impl::assignment(const Stmt& s) {
  const auto& targets = s.targets;
  if (targets.size() == 1 && !targets[0].skip) {
    assign(targets[0], value(*s.expr));
  } else {
    std::vector<Array> out;
    if (!try_call(*s.expr, static_cast<int>(targets.size()), out)) values(*s.expr, out);
    if (out.size() < targets.size())
      rt::error("Too many output arguments: " + std::to_string(targets.size()) + " wanted, " +
                std::to_string(out.size()) + " given.");
    assign_all(targets, out);
  }
  if (s.print)
    for (const auto& t : targets)
      if (!t.skip) rt::display(t.name, get(t.name));
}

// ---- Values ----------------------------------------------------------------

Array Interpreter::Impl::value(const Expr& e) {
  switch (e.kind) {
    case EK::Const: return e.value;
    case EK::Ident: return has(e.name) ? get(e.name) : first(call(e.name, 1, {}), e.name);
    case EK::Colon: return Array::colon_all();
    case EK::End: return end_value();
    case EK::Tilde: rt::error("'~' stands only for an unwanted result of a call.");
    case EK::Binary: return binary(e);
    case EK::Unary: return unary_fn(e.op)(value(*e.kids[0]));
    case EK::Range: return rt::range(range_steps(e));
    case EK::Matrix:
    case EK::Cell: return matrix(e);
    case EK::Field: return field(e);
    case EK::Handle: return Array::handle(rt::FuncRef{e.name});
    case EK::Index: {
      std::vector<Array> out;
      if (try_call(e, 1, out)) return first(std::move(out), e.kids[0]->name);
      const Array base = value(*e.kids[0]);
      return select(base, index_args(base, e.kids, 1));
    }
    case EK::Brace: {
      std::vector<Array> out;
      values(e, out);
      if (out.size() != 1)
        rt::error("A brace index gives " + std::to_string(out.size()) + " values where one is wanted.");
      return std::move(out[0]);
    }
  }
  rt::error("Unknown expression.");
}

// Values of an expression where a list may stand (arguments, brackets): c{:} gives each element.
void Interpreter::Impl::values(const Expr& e, std::vector<Array>& out) {
  if (e.kind != EK::Brace) return out.push_back(value(e));
  const Array base = value(*e.kids[0]);
  if (!base.is_cell()) rt::error("Brace indexing applies only to cells.");
  const Array sel = select(base, index_args(base, e.kids, 1));
  for (size_t k = 0; k < sel.numel(); ++k) out.push_back(sel.cell_at(k));
}

// name or name(args) where name is not a variable, or h(args) for a function handle h.
bool Interpreter::Impl::try_call(const Expr& e, int nargout, std::vector<Array>& out) {
  const bool indexed = e.kind == EK::Index && e.kids[0]->kind == EK::Ident;
  if (e.kind != EK::Ident && !indexed) return false;
  const std::string& name = indexed ? e.kids[0]->name : e.name;
  Array handle;
  if (has(name)) {
    if (!indexed || !get(name).is_func()) return false;
    handle = get(name);
  }
  std::vector<Array> args;
  if (indexed)
    for (size_t k = 1; k < e.kids.size(); ++k) values(*e.kids[k], args);
  out = handle.is_func() ? rt::call_handle(handle, nargout, std::move(args)) : call(name, nargout, std::move(args));
  return true;
}

std::vector<Array> Interpreter::Impl::call(const std::string& name, int nargout, std::vector<Array> args) {
  if (Builtin b = builtin(name)) {
    std::vector<std::string> words;
    for (const Array& a : args) {
      if (!a.is_char()) rt::error("'" + name + "' takes names given as texts.");
      words.push_back(a.utf8());
    }
    (this->*b)(words);
    return {};
  }
  if (!rt::has_function(name)) rt::error("Undefined function or variable '" + name + "'.");
  return rt::feval(name, nargout, std::move(args));
}

// A chain a op b op c ... from the left, ((a op b) op c) ...; && and || leave
// out an operand that cannot change the result.
Array Interpreter::Impl::binary(const Expr& e) {
  Array l = value(*e.kids[0]);
  for (size_t k = 1; k < e.kids.size(); ++k) {
    const Op op = e.ops[k - 1];
    if (op == Op::AndAnd || op == Op::OrOr) {
      const bool left = rt::is_true(l);
      l = logical_scalar(left == (op == Op::OrOr) ? left : rt::is_true(value(*e.kids[k])));
    } else {
      l = binary_fn(op)(l, value(*e.kids[k]));
    }
  }
  return l;
}

rt::RangeSteps Interpreter::Impl::range_steps(const Expr& e) {
  const Array a = value(*e.kids[0]);
  const Array b = value(*e.kids[1]);
  return e.kids.size() == 2 ? rt::range_steps(a, b) : rt::range_steps(a, b, value(*e.kids[2]));
}

Array Interpreter::Impl::matrix(const Expr& e) {
  const bool cell = e.kind == EK::Cell;
  std::vector<Array> rows;
  for (const auto& row : e.rows) {
    std::vector<Array> items;
    for (const auto& el : row) values(*el, items);
    if (cell)
      rows.push_back(Array::cell_row(std::move(items)));
    else
      rows.push_back(items.size() == 1 ? std::move(items[0]) : rt::horzcat(items));
  }
  if (rows.empty()) return cell ? Array::cell(0, 0) : Array();
  return rows.size() == 1 ? std::move(rows[0]) : rt::vertcat(rows);
}

Array Interpreter::Impl::field(const Expr& e) {
  const Array base = value(*e.kids[0]);
  if (!base.is_struct()) rt::error("Field '" + e.name + "' of a value that is not a record.");
  return base.field(e.name);
}

Array Interpreter::Impl::end_value() const {
  if (ends_.empty()) rt::error("'end' stands for a position only inside an index of a variable.");
  const EndFrame& f = ends_.back();
  if (f.n == 1) return Array(static_cast<double>(f.value->numel()));
  return Array(static_cast<double>(f.k == 0 ? f.value->rows() : f.k == 1 ? f.value->cols() : 1));
}

Indices Interpreter::Impl::index_args(const Array& base, const std::vector<ExprP>& args, size_t from) {
  Indices idx;
  const size_t n = args.size() - from;
  for (size_t k = 0; k < n; ++k) {
    const Expr& a = *args[from + k];
    if (a.kind == EK::Colon) {
      idx.push_back(Array::colon_all());
      continue;
    }
    ends_.push_back({&base, k, n});
    struct Pop {
      std::vector<EndFrame>& v;
      ~Pop() { v.pop_back(); }
    } pop{ends_};
    idx.push_back(value(a));
  }
  return idx;
}

// ---- Assignment ------------------------------------------------------------

// The indices are evaluated first, against the values as they are ('end', the
// variable itself in an index); then the variable is changed in place.
void Interpreter::Impl::assign(const Target& t, Array v) {
  if (t.chain.empty()) return set(t.name, std::move(v));
  const std::vector<Indices> idx = resolve(t);
  if (globals_.count(t.name)) {
    Array base = get(t.name);
    apply(base, t.chain, 0, idx, v);
    return rt::global_set(t.name, std::move(base));
  }
  auto [it, fresh] = locals_.try_emplace(t.name);
  try {
    apply(it->second, t.chain, 0, idx, v);
  } catch (...) {
    if (fresh) locals_.erase(it);
    throw;
  }
}

// Several targets are assigned in order; when one fails, those before it get
// their earlier values back, so the statement changes nothing.
void Interpreter::Impl::assign_all(const std::vector<Target>& targets, std::vector<Array>& out) {
  struct Earlier {
    const std::string* name;
    std::optional<Array> value;  // none: the variable did not exist
  };
  std::vector<Earlier> undo;
  size_t last = targets.size();
  while (last > 0 && targets[last - 1].skip) --last;
  try {
    for (size_t k = 0; k < last; ++k) {
      if (targets[k].skip) continue;
      const std::string& name = targets[k].name;
      if (k + 1 < last) undo.push_back({&name, has(name) ? std::optional(get(name)) : std::nullopt});
      assign(targets[k], std::move(out[k]));
    }
  } catch (...) {
    for (auto e = undo.rbegin(); e != undo.rend(); ++e) {
      if (e->value)
        set(*e->name, std::move(*e->value));
      else if (!globals_.count(*e->name))
        locals_.erase(*e->name);
    }
    throw;
  }
}

std::vector<Indices> Interpreter::Impl::resolve(const Target& t) {
  std::vector<Indices> idx;
  Array cur = has(t.name) ? get(t.name) : Array();
  for (const Access& a : t.chain) {
    if (a.kind == Access::Field) {
      idx.emplace_back();
      cur = cur.is_struct() && cur.has_field(a.field) ? cur.field(a.field) : Array();
    } else {
      idx.push_back(index_args(cur, a.args, 0));
      cur = a.kind == Access::Brace ? cell_content(cur, idx.back()) : Array();
    }
  }
  return idx;
}

void Interpreter::Impl::apply(Array& target, const std::vector<Access>& chain, size_t k,
                              const std::vector<Indices>& idx, const Array& rhs) {
  const Access& a = chain[k];
  const bool last = k + 1 == chain.size();
  if (a.kind != Access::Paren && target.is_double() && target.empty()) {
    // An empty value becomes a record or a cell, and is as it was again when the rest fails.
    const Array was = std::move(target);
    target = a.kind == Access::Field ? Array::record() : Array::cell(0, 0);
    try {
      apply(target, chain, k, idx, rhs);
    } catch (...) {
      target = was;
      throw;
    }
    return;
  }
  switch (a.kind) {
    case Access::Field: {
      if (!target.is_struct()) rt::error("Field assignment to a value that is not a record.");
      if (last) return target.set_field(a.field, rhs);
      // The field is taken out while it changes, so that it is not copied.
      const bool had = target.has_field(a.field);
      Array sub = had ? target.field(a.field) : Array();
      if (had) target.set_field(a.field, Array());
      try {
        apply(sub, chain, k + 1, idx, rhs);
      } catch (...) {
        if (had) target.set_field(a.field, std::move(sub));
        throw;
      }
      return target.set_field(a.field, std::move(sub));
    }
    case Access::Paren: {
      if (!last) rt::error("Only the last index of an assignment target may be in parentheses.");
      const bool deletes = rhs.is_double() && rhs.rows() == 0 && rhs.cols() == 0;
      return store(target, idx[k], deletes ? nullptr : &rhs);
    }
    case Access::Brace: {
      if (!target.is_cell()) rt::error("Brace assignment to a value that is not a cell.");
      Array sub = last ? rhs : cell_content(target, idx[k]);
      if (!last) apply(sub, chain, k + 1, idx, rhs);
      const Array wrapped = Array::cell_row({std::move(sub)});
      return store(target, idx[k], &wrapped);
    }
  }
}

// ---- Statements of the workspace -------------------------------------------

Interpreter::Impl::Builtin Interpreter::Impl::builtin(std::string_view name) {
  static const std::map<std::string_view, Builtin> table = {
      {"clear", &Impl::clear}, {"global", &Impl::global}, {"who", &Impl::who},
      {"exit", &Impl::quit},   {"quit", &Impl::quit},
  };
  auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

// clear: every variable; clear a b: those; clear global: the globals too; clear all: everything.
void Interpreter::Impl::clear(const std::vector<std::string>& names) {
  const bool all = names.size() == 1 && names[0] == "all";
  const bool globals = names.size() == 1 && names[0] == "global";
  if (names.empty() || all) locals_.clear();
  if (names.empty() || all || globals) globals_.clear();
  if (all || globals) return rt::global_clear_all();
  for (const auto& n : names) {
    locals_.erase(n);
    globals_.erase(n);
  }
}

void Interpreter::Impl::global(const std::vector<std::string>& names) {
  if (names.empty()) rt::error("'global' needs the names of the variables.");
  for (const auto& n : names)
    if (!valid_name(n)) rt::error("Invalid variable name '" + n + "'.");
  for (const auto& n : names) {
    rt::global_declare(n);
    if (!rt::global_has_value(n)) rt::global_set(n, Array());
    locals_.erase(n);
    globals_.insert(n);
  }
}

void Interpreter::Impl::who(const std::vector<std::string>&) {
  const auto all = names();
  if (all.empty()) return;
  std::string s = "Your variables are:\n\n";
  for (const auto& n : all) s += n + "  ";
  rt::print(s + "\n\n");
}

void Interpreter::Impl::quit(const std::vector<std::string>&) { exit = true; }

// ---- Interpreter -----------------------------------------------------------

Interpreter::Interpreter() : impl_(std::make_unique<Impl>()) {}
Interpreter::~Interpreter() = default;

bool Interpreter::run(std::string_view text) {
  Impl& m = *impl_;
  m.loops = 0;
  Parser parser(text, [&m](std::string_view n) { return m.has(n); });
  while (!m.exit) {
    StmtP s;
    if (!guarded([&] { s = parser.statement(); })) return false;
    if (!s) break;
    if (!guarded([&] { m.exec(*s); })) return false;
  }
  return true;
}

bool Interpreter::call(const std::function<void()>& f) {
  return guarded(f);
}

bool Interpreter::needs_more_input(std::string_view text) const {
  Parser parser(text, [this](std::string_view n) { return impl_->has(n); });
  try {
    while (parser.statement()) {
    }
  } catch (const Incomplete&) {
    return true;
  } catch (...) {
  }
  return false;
}

bool Interpreter::exit_requested() const { return impl_->exit; }
bool Interpreter::has_variable(std::string_view name) const { return impl_->has(name); }
const Array& Interpreter::variable(std::string_view name) const { return impl_->get(name); }
void Interpreter::set_variable(std::string_view name, Array value) { impl_->set(name, std::move(value)); }
std::vector<std::string> Interpreter::variable_names() const { return impl_->names(); }
void Interpreter::interrupt() { rt::request_interrupt(); }
void Interpreter::set_loop_limit(size_t iterations) { impl_->loop_limit = iterations; }

}  // namespace shell
