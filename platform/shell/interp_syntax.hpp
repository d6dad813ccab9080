// Tokens, syntax tree and parser of the command window's statements.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/array.hpp"

namespace shell::syntax {

enum class Tok : uint8_t { Eof, Newline, Semi, Comma, Num, Str, Ident, Op, LParen, RParen, LBrack, RBrack, LBrace, RBrace };

enum class Op : uint8_t {
  None, Add, Sub, Mul, Div, LDiv, EMul, EDiv, ELDiv, Pow, EPow, CTrans, Trans, Plus, Neg,
  Lt, Le, Gt, Ge, Eq, Ne, And, Or, AndAnd, OrOr, Not, Colon, Assign, Dot, At
};

struct Token {
  Tok type = Tok::Eof;
  Op op = Op::None;
  bool space_before = false;
  bool imag = false;  // a number written with i or j
  double num = 0;
  std::string text;  // identifier or text contents
  size_t pos = 0, end = 0;
};

// The text ends inside an unfinished statement: an open block or a continuation.
class Incomplete : public rt::Error {
 public:
  using rt::Error::Error;
};

bool is_keyword(std::string_view word);
// The operator spelled at s[p] (longest match) and its length; 0 when none.
size_t match_op(std::string_view s, size_t p, Op& op);

class Lexer {
 public:
  explicit Lexer(std::string_view src) : src_(src) {}
  const Token& peek(size_t k = 0);
  Token next();
  // Restarts lexing at a statement boundary.
  void seek(size_t pos);
  std::string_view source() const { return src_; }

 private:
  Token lex();
  void number(Token& t);
  void quoted(Token& t, char quote);
  bool in_matrix() const { return !brackets_.empty() && brackets_.back() != '('; }

  std::string_view src_;
  size_t pos_ = 0;
  std::vector<char> brackets_;
  bool value_end_ = false;  // the previous token ends a value: a quote after it transposes
  std::deque<Token> ahead_;
};

// ---- Syntax tree -----------------------------------------------------------

enum class EK : uint8_t { Const, Ident, Colon, End, Tilde, Binary, Unary, Range, Matrix, Cell, Index, Brace, Field, Handle };

struct Expr;
using ExprP = std::unique_ptr<Expr>;

struct Expr {
  explicit Expr(EK k) : kind(k) {}
  EK kind;
  Op op = Op::None;
  int depth = 1;
  rt::Array value;           // Const
  std::string name;          // Ident, Field, Handle
  std::vector<ExprP> kids;   // operands; Index and Brace: the indexed value, then the indices
  std::vector<Op> ops;       // Binary: the operator before each operand after the first
  std::vector<std::vector<ExprP>> rows;  // Matrix, Cell
};

struct Access {
  enum Kind : uint8_t { Paren, Brace, Field } kind;
  std::vector<ExprP> args;
  std::string field;
};

// The target of an assignment: a variable and the accesses into it; skip for '~'.
struct Target {
  std::string name;
  std::vector<Access> chain;
  bool skip = false;
};

enum class SK : uint8_t { Expr, Assign, Command, If, For, While, Break, Continue };

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;

struct Clause {
  ExprP cond;  // null for else
  Block body;
};

struct Stmt {
  explicit Stmt(SK k) : kind(k) {}
  SK kind;
  bool print = true;                // not ended by ';'
  ExprP expr;                       // Expr; Assign: the value; For: the range; While: the condition
  std::vector<Target> targets;      // Assign; For: the loop variable
  std::string name;                 // Command
  std::vector<std::string> words;   // Command
  std::vector<Clause> clauses;      // If
  Block body;                       // For, While
};

// Reads one statement at a time, so that the command syntax can be decided
// against the variables as they are when the statement runs.
class Parser {
 public:
  Parser(std::string_view src, std::function<bool(std::string_view)> is_variable)
      : lex_(src), is_variable_(std::move(is_variable)) {}
  StmtP statement();  // null at the end of the text

 private:
  friend struct Nest;
  StmtP statement_here();
  StmtP keyword_statement(const Token& t);
  StmtP command(const Token& t);
  StmtP simple();
  Block block(std::initializer_list<std::string_view> ends);
  void end_statement(Stmt& s);
  void skip_separators();
  bool command_syntax(const Token& t) const;

  ExprP expression();
  ExprP binary_level(int level);
  ExprP range();
  ExprP unary();
  ExprP power();
  ExprP power_operand();
  ExprP postfix();
  ExprP primary();
  ExprP matrix(EK kind, Tok close);
  void arguments(Expr& e, Tok close);
  bool matrix_break(const Token& t);
  bool in_matrix() const { return !ctx_.empty() && ctx_.back() == '['; }

  [[noreturn]] void unexpected(const Token& t) const;
  void expect(Tok type);

  Lexer lex_;
  std::function<bool(std::string_view)> is_variable_;
  std::vector<char> ctx_;  // '(' parentheses, '[' brackets and braces
  int index_depth_ = 0;    // inside an index, where 'end' stands for the last position
  int loop_depth_ = 0;
  int nest_ = 0;
};

}  // namespace shell::syntax
