// The parser of the command window's statements: recursive descent with the
// host's precedence, bounded in depth so that no input can exhaust the stack.
#include <algorithm>
#include <cstring>

#include "interp_syntax.hpp"

namespace shell::syntax {

namespace {

constexpr int kMaxNest = 200;   // parser recursion: parentheses, brackets, prefixes, blocks
constexpr int kMaxDepth = 500;  // height of an expression tree (the evaluator recurses over it)

bool is_op(const Token& t, Op op) { return t.type == Tok::Op && t.op == op; }

// e holds an operand of height h.
void deepen(Expr& e, int h) {
  if (h >= kMaxDepth) throw rt::Error("The expression is nested too deeply.");
  e.depth = std::max(e.depth, h + 1);
}

ExprP finish(ExprP e) {
  for (const auto& k : e->kids) deepen(*e, k->depth);
  for (const auto& row : e->rows)
    for (const auto& k : row) deepen(*e, k->depth);
  return e;
}

ExprP node(EK kind, Op op = Op::None, ExprP a = nullptr) {
  auto e = std::make_unique<Expr>(kind);
  e->op = op;
  if (a) e->kids.push_back(std::move(a));
  return finish(std::move(e));
}

// e op r, left-associative: one Binary node holds the whole chain a op b op c ...,
// so that its height does not grow with its length. open: e is that node.
void chain(ExprP& e, bool& open, Op op, ExprP r) {
  if (!open) e = node(EK::Binary, Op::None, std::move(e));
  open = true;
  deepen(*e, r->depth);
  e->ops.push_back(op);
  e->kids.push_back(std::move(r));
}

// The prefix operator that t spells, or Op::None.
Op prefix_op(const Token& t) {
  if (t.type != Tok::Op) return Op::None;
  switch (t.op) {
    case Op::Add: return Op::Plus;
    case Op::Sub: return Op::Neg;
    case Op::Not: return Op::Not;
    default: return Op::None;
  }
}

// Binary operators from the lowest precedence up; comparison operands are ranges.
const std::vector<Op> kLevels[] = {
    {Op::OrOr}, {Op::AndAnd}, {Op::Or}, {Op::And},
    {Op::Lt, Op::Le, Op::Gt, Op::Ge, Op::Eq, Op::Ne},
    {Op::Add, Op::Sub},
    {Op::Mul, Op::Div, Op::LDiv, Op::EMul, Op::EDiv, Op::ELDiv},
};
constexpr int kCompare = 4, kAdd = 5, kMul = 6;

Target to_target(ExprP e) {
  Target t;
  std::vector<Access> reversed;
  for (Expr* cur = e.get();;) {
    switch (cur->kind) {
      case EK::Ident:
        t.name = cur->name;
        t.chain.assign(std::make_move_iterator(reversed.rbegin()), std::make_move_iterator(reversed.rend()));
        return t;
      case EK::Tilde:
        if (!reversed.empty()) break;
        t.skip = true;
        return t;
      case EK::Index:
      case EK::Brace: {
        Access a{cur->kind == EK::Index ? Access::Paren : Access::Brace, {}, {}};
        a.args.assign(std::make_move_iterator(cur->kids.begin() + 1), std::make_move_iterator(cur->kids.end()));
        reversed.push_back(std::move(a));
        cur = cur->kids[0].get();
        continue;
      }
      case EK::Field:
        reversed.push_back(Access{Access::Field, {}, cur->name});
        cur = cur->kids[0].get();
        continue;
      default: break;
    }
    throw rt::Error("Invalid target of an assignment.");
  }
}

}  // namespace

// One level of the parser's recursion, optionally inside brackets or an index.
struct Nest {
  Nest(Parser& p, char ctx = 0, bool index = false) : p_(p), ctx_(ctx), index_(index) {
    if (p_.nest_ >= kMaxNest) throw rt::Error("The statement is nested too deeply.");
    ++p_.nest_;
    if (ctx_) p_.ctx_.push_back(ctx_);
    if (index_) ++p_.index_depth_;
  }
  ~Nest() {
    --p_.nest_;
    if (ctx_) p_.ctx_.pop_back();
    if (index_) --p_.index_depth_;
  }
  Parser& p_;
  char ctx_;
  bool index_;
};

// ---- Statements ------------------------------------------------------------

StmtP Parser::statement() {
  skip_separators();
  if (lex_.peek().type == Tok::Eof) return nullptr;
  return statement_here();
}

void Parser::skip_separators() {
  for (;;) {
    const Tok t = lex_.peek().type;
    if (t != Tok::Newline && t != Tok::Semi && t != Tok::Comma) return;
    lex_.next();
  }
}

StmtP Parser::statement_here() {
  Nest level(*this);
  const Token t = lex_.peek();
  StmtP s;
  if (t.type == Tok::Ident && is_keyword(t.text))
    s = keyword_statement(t);
  else if (command_syntax(t))
    s = command(t);
  else
    s = simple();
  end_statement(*s);
  return s;
}

void Parser::end_statement(Stmt& s) {
  const Token& t = lex_.peek();
  switch (t.type) {
    case Tok::Semi:
      s.print = false;
      [[fallthrough]];
    case Tok::Newline:
    case Tok::Comma: lex_.next(); return;
    case Tok::Eof: return;
    case Tok::Ident:
      if (t.text == "end" || t.text == "else" || t.text == "elseif") return;
      break;
    default: break;
  }
  unexpected(t);
}

Block Parser::block(std::initializer_list<std::string_view> ends) {
  Block b;
  for (;;) {
    skip_separators();
    const Token& t = lex_.peek();
    if (t.type == Tok::Eof) throw Incomplete("The text ends inside a block: its 'end' is missing.");
    if (t.type == Tok::Ident && std::find(ends.begin(), ends.end(), t.text) != ends.end()) return b;
    b.push_back(statement_here());
  }
}

StmtP Parser::keyword_statement(const Token& t) {
  const std::string& w = t.text;
  if (w == "if") {
    lex_.next();
    auto s = std::make_unique<Stmt>(SK::If);
    for (;;) {
      Clause c;
      c.cond = expression();
      c.body = block({"elseif", "else", "end"});
      s->clauses.push_back(std::move(c));
      const Token k = lex_.next();
      if (k.text == "elseif") continue;
      if (k.text == "else") {
        Clause e;
        e.body = block({"end"});
        s->clauses.push_back(std::move(e));
        lex_.next();
      }
      return s;
    }
  }
  if (w == "for" || w == "while") {
    lex_.next();
    auto s = std::make_unique<Stmt>(w == "for" ? SK::For : SK::While);
    if (s->kind == SK::For) {
      const Token v = lex_.next();
      if (v.type != Tok::Ident || is_keyword(v.text)) unexpected(v);
      const Token eq = lex_.next();
      if (!is_op(eq, Op::Assign)) unexpected(eq);
      s->targets.emplace_back().name = v.text;
    }
    s->expr = expression();
    ++loop_depth_;
    s->body = block({"end"});
    --loop_depth_;
    lex_.next();
    return s;
  }
  if (w == "break" || w == "continue") {
    if (loop_depth_ == 0) throw rt::Error("'" + w + "' is only valid inside a loop.");
    lex_.next();
    return std::make_unique<Stmt>(w == "break" ? SK::Break : SK::Continue);
  }
  if (w == "end" || w == "else" || w == "elseif") throw rt::Error("'" + w + "' does not close any open block.");
  throw rt::Error("'" + w + "' is not supported in the command window.");
}

// "name word ...": a statement that starts with a name that is not a variable,
// then blanks, then anything but '(' , '=' or a binary operator followed by a blank.
bool Parser::command_syntax(const Token& t) const {
  if (t.type != Tok::Ident || is_variable_(t.text)) return false;
  const std::string_view s = lex_.source();
  const size_t n = s.size();
  size_t p = t.end;
  if (p >= n || (s[p] != ' ' && s[p] != '\t')) return false;
  while (p < n && (s[p] == ' ' || s[p] == '\t')) ++p;
  if (p >= n || std::strchr("\r\n;,%(", s[p]) != nullptr || s.substr(p, 3) == "...") return false;
  Op op = Op::None;
  const size_t len = match_op(s, p, op);
  if (len == 0 || op == Op::Not || op == Op::At || op == Op::Dot) return true;
  if (op == Op::Assign) return false;
  return p + len < n && std::strchr(" \t\r\n", s[p + len]) == nullptr;
}

StmtP Parser::command(const Token& t) {
  auto st = std::make_unique<Stmt>(SK::Command);
  st->name = t.text;
  const std::string_view s = lex_.source();
  const size_t n = s.size();
  auto ends_word = [&](size_t p) { return p >= n || std::strchr(" \t\r\n;,%", s[p]) != nullptr; };
  size_t p = t.end;
  for (;;) {
    while (p < n && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
    if (ends_word(p)) break;
    std::string word;
    while (!ends_word(p)) {
      if (s[p] != '\'') {
        word += s[p++];
        continue;
      }
      for (++p;; ++p) {
        if (p >= n || s[p] == '\n') throw rt::Error("A text is not terminated: its closing quote is missing.");
        if (s[p] == '\'') {
          if (p + 1 < n && s[p + 1] == '\'') {
            ++p;
          } else {
            ++p;
            break;
          }
        }
        word += s[p];
      }
    }
    st->words.push_back(std::move(word));
  }
  lex_.seek(p);
  return st;
}

StmtP Parser::simple() {
  ExprP e = expression();
  if (!is_op(lex_.peek(), Op::Assign)) {
    auto s = std::make_unique<Stmt>(SK::Expr);
    s->expr = std::move(e);
    return s;
  }
  auto s = std::make_unique<Stmt>(SK::Assign);
  if (e->kind == EK::Matrix) {
    if (e->rows.size() != 1) throw rt::Error("Invalid target of an assignment.");
    for (auto& el : e->rows[0]) s->targets.push_back(to_target(std::move(el)));
  } else {
    s->targets.push_back(to_target(std::move(e)));
  }
  lex_.next();
  s->expr = expression();
  return s;
}

// ---- Expressions -----------------------------------------------------------

ExprP Parser::expression() {
  Nest level(*this);
  return binary_level(0);
}

// In brackets, "a -b" is two elements and "a - b" one.
bool Parser::matrix_break(const Token& t) {
  return in_matrix() && t.space_before && (t.op == Op::Add || t.op == Op::Sub) && !lex_.peek(1).space_before;
}

ExprP Parser::binary_level(int level) {
  auto operand = [&] { return level == kCompare ? range() : level == kMul ? unary() : binary_level(level + 1); };
  ExprP l = operand();
  for (bool open = false;;) {
    const Token& t = lex_.peek();
    const auto& ops = kLevels[level];
    if (t.type != Tok::Op || std::find(ops.begin(), ops.end(), t.op) == ops.end() || matrix_break(t)) return l;
    const Op op = t.op;
    lex_.next();
    chain(l, open, op, operand());
  }
}

ExprP Parser::range() {
  ExprP a = binary_level(kAdd);
  if (!is_op(lex_.peek(), Op::Colon)) return a;
  lex_.next();
  auto r = std::make_unique<Expr>(EK::Range);
  r->kids.push_back(std::move(a));
  r->kids.push_back(binary_level(kAdd));
  if (is_op(lex_.peek(), Op::Colon)) {
    lex_.next();
    r->kids.push_back(binary_level(kAdd));
  }
  return finish(std::move(r));
}

ExprP Parser::unary() {
  const Token& t = lex_.peek();
  const Op op = prefix_op(t);
  if (op == Op::None) return power();
  if (op == Op::Not && in_matrix()) {  // "[~, b] = f(x)"
    const Tok after = lex_.peek(1).type;
    if (after == Tok::Comma || after == Tok::RBrack) {
      lex_.next();
      return node(EK::Tilde);
    }
  }
  Nest level(*this);
  lex_.next();
  return node(EK::Unary, op, unary());
}

// Postfix operators bind tighter than prefix ones: -2^2 is -4; an exponent may carry a sign: 2^-1.
ExprP Parser::power() {
  ExprP e = postfix();
  for (bool open = false;;) {
    const Token& t = lex_.peek();
    if (t.type != Tok::Op) return e;
    const Op op = t.op;
    if (op == Op::Pow || op == Op::EPow) {
      lex_.next();
      chain(e, open, op, power_operand());
    } else if (op == Op::CTrans || op == Op::Trans) {
      lex_.next();
      e = node(EK::Unary, op, std::move(e));
      open = false;
    } else {
      return e;
    }
  }
}

ExprP Parser::power_operand() {
  const Op op = prefix_op(lex_.peek());
  if (op == Op::None) return postfix();
  Nest level(*this);
  lex_.next();
  return node(EK::Unary, op, power_operand());
}

ExprP Parser::postfix() {
  ExprP e = primary();
  for (;;) {
    const Token& t = lex_.peek();
    const bool indexable =
        e->kind == EK::Ident || e->kind == EK::Index || e->kind == EK::Brace || e->kind == EK::Field;
    if (!indexable) return e;
    if ((t.type == Tok::LParen || t.type == Tok::LBrace) && !(in_matrix() && t.space_before)) {
      const bool brace = t.type == Tok::LBrace;
      lex_.next();
      auto ix = std::make_unique<Expr>(brace ? EK::Brace : EK::Index);
      ix->kids.push_back(std::move(e));
      arguments(*ix, brace ? Tok::RBrace : Tok::RParen);
      e = finish(std::move(ix));
    } else if (is_op(t, Op::Dot)) {
      lex_.next();
      const Token f = lex_.next();
      if (f.type != Tok::Ident) unexpected(f);
      auto fe = std::make_unique<Expr>(EK::Field);
      fe->name = f.text;
      fe->kids.push_back(std::move(e));
      e = finish(std::move(fe));
    } else {
      return e;
    }
  }
}

void Parser::arguments(Expr& e, Tok close) {
  Nest level(*this, '(', true);
  if (lex_.peek().type == close) {
    lex_.next();
    return;
  }
  for (;;) {
    const Token& t = lex_.peek();
    const Tok after = is_op(t, Op::Colon) ? lex_.peek(1).type : Tok::Eof;
    if (after == Tok::Comma || after == close) {
      lex_.next();
      e.kids.push_back(node(EK::Colon));
    } else {
      e.kids.push_back(expression());
    }
    const Token sep = lex_.next();
    if (sep.type == close) return;
    if (sep.type != Tok::Comma) unexpected(sep);
  }
}

ExprP Parser::primary() {
  const Token t = lex_.next();
  switch (t.type) {
    case Tok::Num: {
      auto e = node(EK::Const);
      e->value = t.imag ? rt::Array(rt::cplx(0, t.num)) : rt::Array(t.num);
      return e;
    }
    case Tok::Str: {
      auto e = node(EK::Const);
      e->value = rt::Array::text(std::string_view(t.text));
      return e;
    }
    case Tok::Ident: {
      if (t.text == "end" && index_depth_ > 0) return node(EK::End);
      if (is_keyword(t.text)) break;
      auto e = node(EK::Ident);
      e->name = t.text;
      return e;
    }
    case Tok::LParen: {
      Nest level(*this, '(');
      ExprP e = expression();
      expect(Tok::RParen);
      return e;
    }
    case Tok::LBrack: return matrix(EK::Matrix, Tok::RBrack);
    case Tok::LBrace: return matrix(EK::Cell, Tok::RBrace);
    case Tok::Op:
      if (t.op == Op::At) {
        const Token f = lex_.next();
        if (f.type == Tok::LParen) throw rt::Error("Anonymous functions are not supported.");
        if (f.type != Tok::Ident || is_keyword(f.text)) unexpected(f);
        auto e = node(EK::Handle);
        e->name = f.text;
        return e;
      }
      break;
    default: break;
  }
  unexpected(t);
}

// Rows are separated by ';' or line ends, elements by ',' or blanks.
ExprP Parser::matrix(EK kind, Tok close) {
  Nest level(*this, '[');
  auto e = std::make_unique<Expr>(kind);
  std::vector<ExprP> row;
  bool after_element = false;
  for (;;) {
    const Token& t = lex_.peek();
    if (t.type == close) {
      lex_.next();
      break;
    }
    switch (t.type) {
      case Tok::Semi:
      case Tok::Newline:
        lex_.next();
        if (!row.empty()) e->rows.push_back(std::move(row));
        row.clear();
        after_element = false;
        continue;
      case Tok::Comma:
        lex_.next();
        after_element = false;
        continue;
      case Tok::Eof:
      case Tok::RParen:
      case Tok::RBrack:
      case Tok::RBrace: unexpected(t);
      default: break;
    }
    if (after_element && !t.space_before) unexpected(t);
    row.push_back(expression());
    after_element = true;
  }
  if (!row.empty()) e->rows.push_back(std::move(row));
  return finish(std::move(e));
}

void Parser::expect(Tok type) {
  const Token t = lex_.next();
  if (t.type != type) unexpected(t);
}

void Parser::unexpected(const Token& t) const {
  switch (t.type) {
    case Tok::RParen:
    case Tok::RBrack:
    case Tok::RBrace: throw rt::Error("Unbalanced or unexpected parenthesis or bracket.");
    case Tok::Eof:
    case Tok::Newline:
    case Tok::Semi:
      if (!ctx_.empty()) throw rt::Error("A parenthesis or bracket is not closed.");
      [[fallthrough]];
    case Tok::Comma: throw rt::Error("The statement is incomplete: an expression is missing.");
    default: break;
  }
  const std::string_view s = lex_.source().substr(t.pos, std::min<size_t>(t.end - t.pos, 40));
  throw rt::Error("Invalid syntax at '" + std::string(s) + "'.");
}

}  // namespace shell::syntax
