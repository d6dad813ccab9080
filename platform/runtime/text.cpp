// Texts to numbers: str2double (one number, else NaN) and str2num (a matrix
// of numeric literals). One pass over the text; decimal conversion is exact.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops.hpp"
#include "payload.hpp"

namespace rt {
namespace {

bool is_space(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// The scratch of a conversion counts against the budget, as its result does.
using Numbers = std::vector<cplx, Counted<cplx>>;
using Lines = std::vector<Chars, Counted<Chars>>;

// A term: a real literal, or an imaginary one ending in i or j.
struct Term {
  double value;
  bool imaginary;
};

class Scanner {
 public:
  Scanner(std::u16string_view s, bool thousands) : s_(s), thousands_(thousands) {}

  // The whole text as one number: a real or imaginary term, or real ± imaginary.
  std::optional<cplx> number() {
    skip_space();
    const auto t1 = term(true);
    if (!t1) return std::nullopt;
    skip_space();
    if (done()) return t1->imaginary ? cplx(0, t1->value) : cplx(t1->value, 0);
    if (t1->imaginary || (peek() != u'+' && peek() != u'-')) return std::nullopt;
    const double sign = s_[i_++] == u'-' ? -1 : 1;
    skip_space();
    const auto t2 = term(false);
    if (!t2 || !t2->imaginary) return std::nullopt;
    skip_space();
    if (!done()) return std::nullopt;
    return cplx(t1->value, sign * t2->value);
  }

 private:
  bool done() const { return i_ >= s_.size(); }
  char16_t peek(size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : u'\0'; }
  void skip_space() {
    while (!done() && is_space(s_[i_])) ++i_;
  }
  bool take(char16_t c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  bool take_word(std::string_view w) {  // case-insensitive
    for (size_t k = 0; k < w.size(); ++k)
      if (lower(peek(k)) != char16_t(w[k])) return false;
    i_ += w.size();
    return true;
  }

  std::optional<Term> term(bool signed_) {
    double sign = 1;
    if (signed_ && (take(u'-') || take(u'+'))) sign = s_[i_ - 1] == u'-' ? -1 : 1;
    const auto m = magnitude();
    const bool imaginary = take(u'i') || take(u'j');
    if (!m && !imaginary) return std::nullopt;
    return Term{sign * (m ? *m : 1.0), imaginary};
  }

  void digits(std::string& out, size_t& count) {
    while (!done()) {
      const char16_t c = s_[i_];
      if (is_digit(c)) {
        out += char(c);
        ++count;
        ++i_;
      } else if (c == u',' && thousands_ && count > 0 && is_digit(peek(1))) {
        ++i_;
      } else {
        break;
      }
    }
  }

  // An unsigned real literal: Inf, NaN, or digits with an optional point,
  // fraction and exponent.
  std::optional<double> magnitude() {
    if (take_word("inf")) return HUGE_VAL;
    if (take_word("nan")) return std::nan("");
    std::string buf;
    size_t whole = 0, fraction = 0;
    digits(buf, whole);
    const bool thousands = thousands_;
    if (peek() == u'.' && (whole > 0 || is_digit(peek(1)))) {
      ++i_;
      buf += '.';
      thousands_ = false;
      digits(buf, fraction);
      thousands_ = thousands;
    }
    if (whole + fraction == 0) return std::nullopt;
    long long exponent = 0;
    if (lower(peek()) == u'e') {
      const size_t sign_len = peek(1) == u'+' || peek(1) == u'-' ? 1 : 0;
      if (is_digit(peek(1 + sign_len))) {
        buf += 'e';
        i_ += 1;
        if (sign_len) buf += char(s_[i_++]);
        const bool negative = buf.back() == '-';
        while (!done() && is_digit(s_[i_])) {
          exponent = std::min<long long>(exponent * 10 + (s_[i_] - u'0'), 1000000000);
          buf += char(s_[i_++]);
        }
        if (negative) exponent = -exponent;
      }
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (ec == std::errc::result_out_of_range) return overflows(buf, exponent) ? HUGE_VAL : 0.0;
    if (ec != std::errc() || end != buf.data() + buf.size()) return std::nullopt;
    return v;
  }

  // Whether an out-of-range literal is too large (else too small): the
  // decimal position of its first significant digit, shifted by the exponent.
  static bool overflows(const std::string& buf, long long exponent) {
    const size_t first = buf.find_first_of("123456789");
    const size_t point = std::min({buf.find('.'), buf.find('e'), buf.size()});
    const long long place = static_cast<long long>(point) - static_cast<long long>(first);
    return place + exponent > 0;
  }

  std::u16string_view s_;
  bool thousands_;
  size_t i_ = 0;
};

cplx parse_double(const Array& text) {
  if (!text.is_char() || text.rows() != 1 || text.empty()) return nan();
  const auto z = Scanner(std::u16string_view(text.chars(), text.numel()), true).number();
  return z ? *z : cplx(nan());
}

// A complex matrix from its elements, column-major, narrowed to real where it can.
Array make(size_t rows, size_t cols, const Numbers& v) {
  Array out = Array::complex_zeros(rows, cols);
  double* re = out.re_mut();
  double* im = out.im_mut();
  for (size_t k = 0; k < v.size(); ++k) {
    re[k] = v[k].real();
    im[k] = v[k].imag();
  }
  out.narrow();
  return out;
}

// The text's lines: its character rows, each split at ';' and line breaks.
Lines lines_of(const Array& text) {
  Lines lines;
  const char16_t* c = text.chars();
  for (size_t r = 0; r < text.rows(); ++r) {
    lines.emplace_back();
    for (size_t k = 0; k < text.cols(); ++k) {
      const char16_t ch = c[r + k * text.rows()];
      if (ch == u';' || ch == u'\n' || ch == u'\r')
        lines.emplace_back();
      else
        lines.back() += ch;
    }
  }
  return lines;
}

// The numbers of one line, separated by spaces or commas; none when a token is not a number.
std::optional<Numbers> numbers_of(std::u16string_view line) {
  Numbers out;
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i]) || line[i] == u',') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < line.size() && !is_space(line[j]) && line[j] != u',') ++j;
    const auto z = Scanner(line.substr(i, j - i), false).number();
    if (!z) return std::nullopt;
    out.push_back(*z);
    i = j;
  }
  return out;
}

// Strips one pair of enclosing brackets from the whole text.
void strip_brackets(Lines& lines) {
  const auto trimmed_front = [](Chars& s) -> char16_t* {
    for (char16_t& ch : s)
      if (!is_space(ch)) return &ch;
    return nullptr;
  };
  char16_t* open = nullptr;
  for (auto& l : lines)
    if ((open = trimmed_front(l))) break;
  char16_t* close = nullptr;
  for (auto l = lines.rbegin(); l != lines.rend() && !close; ++l)
    for (auto ch = l->rbegin(); ch != l->rend(); ++ch)
      if (!is_space(*ch)) {
        close = &*ch;
        break;
      }
  if (open && close && open != close && *open == u'[' && *close == u']') *open = *close = u' ';
}

}  // namespace

Array str2double(const Array& text) {
  if (!text.is_cell()) return make(1, 1, {parse_double(text)});
  Numbers v(text.numel());
  for (size_t k = 0; k < v.size(); ++k) v[k] = parse_double(text.cell_at(k));
  return make(text.rows(), text.cols(), v);
}

Array str2num(const Array& text) {
  if (!text.is_char()) error("str2num: the argument must be a text.");
  Lines lines = lines_of(text);
  strip_brackets(lines);
  std::vector<Numbers, Counted<Numbers>> rows;
  for (const auto& l : lines) {
    auto nums = numbers_of(l);
    if (!nums) return Array();
    if (nums->empty()) continue;
    if (!rows.empty() && nums->size() != rows.front().size()) return Array();
    rows.push_back(std::move(*nums));
  }
  if (rows.empty()) return Array();
  const size_t nr = rows.size(), nc = rows.front().size();
  Numbers v(nr * nc);
  for (size_t r = 0; r < nr; ++r)
    for (size_t c = 0; c < nc; ++c) v[r + c * nr] = rows[r][c];
  return make(nr, nc, v);
}

}  // namespace rt
