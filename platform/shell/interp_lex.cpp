// Tokens of the command window's statements.
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp_syntax.hpp"

namespace shell::syntax {

namespace {

bool in_set(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

constexpr struct {
  const char* spelling;
  Op op;
} kOps[] = {
    {"==", Op::Eq},    {"~=", Op::Ne},     {"!=", Op::Ne},     {"<=", Op::Le},    {">=", Op::Ge},
    {"&&", Op::AndAnd}, {"||", Op::OrOr},  {".*", Op::EMul},   {"./", Op::EDiv},  {".\\", Op::ELDiv},
    {".^", Op::EPow},  {".'", Op::Trans},  {"+", Op::Add},     {"-", Op::Sub},    {"*", Op::Mul},
    {"/", Op::Div},    {"\\", Op::LDiv},   {"^", Op::Pow},     {"<", Op::Lt},     {">", Op::Gt},
    {"&", Op::And},    {"|", Op::Or},      {"~", Op::Not},     {"!", Op::Not},    {":", Op::Colon},
    {"=", Op::Assign}, {".", Op::Dot},     {"@", Op::At},
};

// Numbers are read the same way whatever locale the program runs in.
double parse_number(std::string_view s) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return strtod_l(std::string(s).c_str(), nullptr, c_locale);
}

}  // namespace

bool is_keyword(std::string_view w) {
  static constexpr std::string_view words[] = {"if",     "elseif", "else",   "end",       "for",
                                               "while",  "break",  "continue", "return",  "function",
                                               "switch", "case",   "otherwise", "try",    "catch"};
  for (auto k : words)
    if (k == w) return true;
  return false;
}

size_t match_op(std::string_view s, size_t p, Op& op) {
  for (const auto& o : kOps) {
    const std::string_view sp = o.spelling;
    if (s.substr(p, sp.size()) == sp) {
      op = o.op;
      return sp.size();
    }
  }
  return 0;
}

const Token& Lexer::peek(size_t k) {
  while (ahead_.size() <= k) ahead_.push_back(lex());
  return ahead_[k];
}

Token Lexer::next() {
  peek();
  Token t = std::move(ahead_.front());
  ahead_.pop_front();
  return t;
}

void Lexer::seek(size_t pos) {
  pos_ = std::min(pos, src_.size());
  ahead_.clear();
  brackets_.clear();
  value_end_ = false;
}

Token Lexer::lex() {
  const size_t n = src_.size();
  bool space = false;
  for (;;) {
    while (pos_ < n && in_set(src_[pos_], " \t\r\f\v")) {
      ++pos_;
      space = true;
    }
    if (pos_ < n && src_[pos_] == '%') {
      while (pos_ < n && src_[pos_] != '\n') ++pos_;
    } else if (src_.substr(pos_, 3) == "...") {
      const size_t nl = src_.find('\n', pos_);
      if (nl == std::string_view::npos) throw Incomplete("The statement continues past the end of the text.");
      pos_ = nl + 1;
      space = true;
    } else {
      break;
    }
  }
  Token t;
  t.pos = pos_;
  t.space_before = space;
  if (pos_ >= n) {
    t.end = n;
    value_end_ = false;
    return t;
  }
  const char c = src_[pos_];
  const char after = pos_ + 1 < n ? src_[pos_ + 1] : '\0';
  auto single = [&](Tok type) {
    t.type = type;
    ++pos_;
  };
  switch (c) {
    case '\n': single(Tok::Newline); break;
    case ';': single(Tok::Semi); break;
    case ',': single(Tok::Comma); break;
    case '(': single(Tok::LParen); brackets_.push_back(c); break;
    case '[': single(Tok::LBrack); brackets_.push_back(c); break;
    case '{': single(Tok::LBrace); brackets_.push_back(c); break;
    case ')': single(Tok::RParen); if (!brackets_.empty()) brackets_.pop_back(); break;
    case ']': single(Tok::RBrack); if (!brackets_.empty()) brackets_.pop_back(); break;
    case '}': single(Tok::RBrace); if (!brackets_.empty()) brackets_.pop_back(); break;
    case '"': quoted(t, c); break;
    case '\'':
      if (value_end_ && (!space || !in_matrix())) {
        t.type = Tok::Op;
        t.op = Op::CTrans;
        ++pos_;
      } else {
        quoted(t, c);
      }
      break;
    default:
      if (is_digit(c) || (c == '.' && is_digit(after))) {
        number(t);
      } else if (is_alpha(c)) {
        while (pos_ < n && is_word_char(src_[pos_])) ++pos_;
        t.type = Tok::Ident;
        t.text = std::string(src_.substr(t.pos, pos_ - t.pos));
      } else if (size_t len = match_op(src_, pos_, t.op)) {
        t.type = Tok::Op;
        pos_ += len;
      } else {
        char buf[64];
        if (c > ' ' && c < 127)
          std::snprintf(buf, sizeof buf, "Invalid character '%c'.", c);
        else
          std::snprintf(buf, sizeof buf, "Invalid character (byte 0x%02X).", static_cast<unsigned char>(c));
        throw rt::Error(buf);
      }
  }
  t.end = pos_;
  switch (t.type) {
    case Tok::Num: case Tok::Str: case Tok::RParen: case Tok::RBrack: case Tok::RBrace:
      value_end_ = true;
      break;
    case Tok::Ident: value_end_ = t.text == "end" || !is_keyword(t.text); break;
    case Tok::Op: value_end_ = t.op == Op::CTrans || t.op == Op::Trans; break;
    default: value_end_ = false;
  }
  return t;
}

void Lexer::number(Token& t) {
  const size_t n = src_.size();
  auto digits = [&] {
    while (pos_ < n && is_digit(src_[pos_])) ++pos_;
  };
  digits();
  // "1.*x" is 1 .* x, "1..." a continuation.
  if (pos_ < n && src_[pos_] == '.' && src_.substr(pos_, 3) != "..." &&
      !(pos_ + 1 < n && in_set(src_[pos_ + 1], "*/\\^'"))) {
    ++pos_;
    digits();
  }
  if (pos_ < n && in_set(src_[pos_], "eE")) {
    size_t q = pos_ + 1;
    if (q < n && in_set(src_[q], "+-")) ++q;
    if (q < n && is_digit(src_[q])) {
      pos_ = q;
      digits();
    }
  }
  t.type = Tok::Num;
  t.num = parse_number(src_.substr(t.pos, pos_ - t.pos));
  if (pos_ < n && in_set(src_[pos_], "ijIJ") && !(pos_ + 1 < n && is_word_char(src_[pos_ + 1]))) {
    t.imag = true;
    ++pos_;
  }
  if (pos_ < n && is_word_char(src_[pos_])) {
    size_t e = pos_;
    while (e < n && is_word_char(src_[e]) && e - t.pos < 40) ++e;
    throw rt::Error("Invalid number '" + std::string(src_.substr(t.pos, e - t.pos)) + "'.");
  }
}

void Lexer::quoted(Token& t, char quote) {
  const size_t n = src_.size();
  t.type = Tok::Str;
  ++pos_;
  for (;;) {
    if (pos_ >= n || src_[pos_] == '\n') throw rt::Error("A text is not terminated: its closing quote is missing.");
    const char ch = src_[pos_++];
    if (ch != quote) {
      t.text += ch;
    } else if (pos_ < n && src_[pos_] == quote) {
      t.text += quote;
      ++pos_;
    } else {
      return;
    }
  }
}

}  // namespace shell::syntax
