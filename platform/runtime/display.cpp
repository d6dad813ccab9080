// The console look of values: "name =", a blank line, the value, a blank line.
// Numbers use the short format: four decimals, a common scale factor when
// every magnitude fits one, the exponent form when they are too far apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host.hpp"

namespace rt {
namespace {

constexpr size_t kLineWidth = 80;

enum class Mode { Integer, Fixed, Scaled, Exponent };

struct NumFormat {
  Mode mode = Mode::Fixed;
  int exp10 = 0;          // the common factor of Scaled
  bool plain_zero = true; // an exact zero shows as "0"
};

std::string printf1(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string number(double v, const NumFormat& f) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  if (v == 0) {
    if (f.plain_zero || f.mode == Mode::Integer) return "0";
    v = 0;  // no "-0.0000"
  }
  switch (f.mode) {
    case Mode::Integer: return printf1("%.0f", v);
    case Mode::Fixed: return printf1("%.4f", v);
    case Mode::Scaled: return printf1("%.4f", v / std::pow(10.0, f.exp10));
    case Mode::Exponent: break;
  }
  return printf1("%.4e", v);
}

// One format for all the elements of a numeric array, from its finite magnitudes.
NumFormat choose(const Array& a) {
  const size_t n = a.numel();
  double maxa = 0, mina = std::numeric_limits<double>::infinity();
  bool all_int = !a.is_complex();
  auto scan = [&](const double* p) {
    for (size_t k = 0; k < n; ++k) {
      const double v = p[k];
      if (!std::isfinite(v)) continue;
      if (v != std::floor(v)) all_int = false;
      const double m = std::fabs(v);
      if (m > 0) maxa = std::max(maxa, m), mina = std::min(mina, m);
    }
  };
  scan(a.re());
  if (a.is_complex()) scan(a.im());
  NumFormat f;
  f.plain_zero = !a.is_complex();
  if (all_int && maxa < 1e9) f.mode = Mode::Integer;
  else if (maxa == 0 || (maxa >= 1e-3 && maxa < 1e3 && maxa / mina < 1e5)) f.mode = Mode::Fixed;
  else {
    const int e = static_cast<int>(std::floor(std::log10(maxa)));
    const bool scalable = n > 1 && maxa / mina < 1e5 && std::abs(e) < 300;
    f.mode = scalable ? Mode::Scaled : Mode::Exponent;
    f.exp10 = e;
  }
  return f;
}

std::string pad_left(const std::string& s, size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string pad_right(const std::string& s, size_t w) {
  return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

size_t longest(const std::vector<std::string>& v) {
  size_t w = 0;
  for (const auto& s : v) w = std::max(w, s.size());
  return w;
}

// The elements' texts, column-major, and the field width they share.
struct Fields {
  std::vector<std::string> text;
  size_t width = 0;
};

Fields number_fields(const Array& a, const NumFormat& f) {
  const size_t n = a.numel();
  Fields out;
  out.text.reserve(n);
  const double* re = a.re();
  if (!a.is_complex()) {
    for (size_t k = 0; k < n; ++k) {
      check_interrupt_at(k);
      out.text.push_back(number(re[k], f));
    }
    const size_t min_width = f.mode == Mode::Integer ? 6 : f.mode == Mode::Exponent ? 13 : 10;
    const size_t gap = f.mode == Mode::Integer ? 3 : f.mode == Mode::Exponent ? 2 : 1;
    out.width = std::max(min_width, longest(out.text) + gap);
    return out;
  }
  // Complex: "re + imi", both parts aligned across the array.
  const double* im = a.im();
  std::vector<std::string> rs, is;
  for (size_t k = 0; k < n; ++k) {
    check_interrupt_at(k);
    rs.push_back(number(re[k], f));
    is.push_back(number(std::fabs(im[k]), f));
  }
  const size_t wr = longest(rs), wi = longest(is);
  for (size_t k = 0; k < n; ++k) {
    const char* sign = im[k] < 0 ? " - " : " + ";
    out.text.push_back(pad_left(rs[k], wr) + sign + pad_left(is[k], wi) + "i");
  }
  out.width = std::max<size_t>(19, longest(out.text) + 2);
  return out;
}

// Rows of right-aligned fields, split into column chunks that fit the line.
std::string grid(const Fields& f, size_t rows, size_t cols) {
  const size_t per = std::max<size_t>(1, kLineWidth / f.width);
  std::string out;
  for (size_t c0 = 0; c0 < cols; c0 += per) {
    const size_t c1 = std::min(cols, c0 + per);
    if (cols > per) {
      if (c0 > 0) out += "\n";
      out += c1 - c0 == 1 ? "  Column " + std::to_string(c1)
                          : "  Columns " + std::to_string(c0 + 1) + " through " + std::to_string(c1);
      out += "\n\n";
    }
    for (size_t r = 0; r < rows; ++r) {
      check_interrupt_at(r * (c1 - c0) + c0);
      for (size_t c = c0; c < c1; ++c) out += pad_left(f.text[r + c * rows], f.width);
      out += "\n";
    }
  }
  return out;
}

std::string numeric_body(const Array& a) {
  const NumFormat f = choose(a);
  std::string out;
  if (f.mode == Mode::Scaled) out = "   1.0e" + printf1("%+03.0f", f.exp10) + " *\n\n";
  return out + grid(number_fields(a, f), a.rows(), a.cols());
}

std::string size_text(const Array& a, const char* sep) {
  return std::to_string(a.rows()) + sep + std::to_string(a.cols());
}

std::string text_row(const Array& a, size_t r) {
  if (a.rows() == 1) return a.utf8();
  std::u16string s;
  for (size_t c = 0; c < a.cols(); ++c) s += a.chars()[r + c * a.rows()];
  return Array::text(std::u16string_view(s)).utf8();
}

std::string handle_text(const Array& a) {
  const std::string& name = a.func().name;
  return name.starts_with('@') ? name : "@" + name;
}

// A value in one short phrase, for cell elements and record fields;
// a number alone shows bare in records and in brackets in cells.
std::string summary(const Array& v, bool bracket_numbers) {
  const std::string dims = size_text(v, "x");
  if (v.is_colon()) return "':'";
  switch (v.kind()) {
    case Kind::Char:
      return v.rows() <= 1 || v.empty() ? "'" + (v.empty() ? std::string() : v.utf8()) + "'"
                                        : "[" + dims + " char]";
    case Kind::Cell: return "{" + dims + " cell}";
    case Kind::Struct: return "[" + dims + " struct]";
    case Kind::Func: return handle_text(v);
    case Kind::Double: break;
  }
  if (v.rows() == 0 && v.cols() == 0) return "[]";
  if (!v.is_scalar()) return "[" + dims + (v.is_logical() ? " logical]" : " double]");
  const std::string s = number_fields(v, choose(v)).text[0];
  return bracket_numbers ? "[" + s + "]" : s;
}

std::string cell_body(const Array& a) {
  const size_t rows = a.rows(), cols = a.cols();
  std::vector<std::string> s(a.numel());
  std::vector<size_t> width(cols, 0);
  for (size_t k = 0; k < s.size(); ++k) {
    s[k] = summary(a.cell_at(k), true);
    width[k / rows] = std::max(width[k / rows], s[k].size());
  }
  std::string out;
  for (size_t r = 0; r < rows; ++r) {
    std::string line;
    for (size_t c = 0; c < cols; ++c) line += "    " + pad_right(s[r + c * rows], width[c]);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
  }
  return out;
}

std::string record_body(const Array& a) {
  if (a.numel() != 1) return "  " + size_text(a, "x") + " struct array\n";
  const auto& names = a.field_names();
  if (names.empty()) return "  struct with no fields.\n";
  const size_t w = longest(names);
  std::string out;
  for (const auto& n : names) out += "    " + pad_left(n, w) + ": " + summary(a.field(n), false) + "\n";
  return out;
}

std::string empty_body(const Array& a) {
  const bool square_zero = a.rows() == 0 && a.cols() == 0;
  switch (a.kind()) {
    case Kind::Char: return "     ''\n";
    case Kind::Cell: return square_zero ? "     {}\n" : "  Empty cell array: " + size_text(a, "-by-") + "\n";
    case Kind::Struct: return "  Empty struct array: " + size_text(a, "-by-") + "\n";
    default: return square_zero ? "     []\n" : "  Empty matrix: " + size_text(a, "-by-") + "\n";
  }
}

bool g_budgeted = false;
size_t g_budget = 0;  // elements the displays may still show, when budgeted

// The value's lines, each ending in a newline, without the name.
std::string body(const Array& a) {
  if (g_budgeted) {
    const size_t n = std::max<size_t>(a.numel(), 1);
    if (n > g_budget) error("The value is too large to display.");
    g_budget -= n;
  }
  if (a.is_colon()) return "    :\n";
  if (a.empty() && !a.is_func()) return empty_body(a);
  switch (a.kind()) {
    case Kind::Char: {
      std::string out;
      for (size_t r = 0; r < a.rows(); ++r) out += text_row(a, r) + "\n";
      return out;
    }
    case Kind::Cell: return cell_body(a);
    case Kind::Struct: return record_body(a);
    case Kind::Func: return "    " + handle_text(a) + "\n";
    case Kind::Double: break;
  }
  return numeric_body(a);
}

}  // namespace

void set_display_budget(size_t elements) {
  g_budgeted = elements > 0;
  g_budget = elements;
}

std::string format_display(std::string_view name, const Array& a) {
  return "\n" + std::string(name) + " =\n\n" + body(a) + "\n";
}

std::string format_disp(const Array& a) {
  return a.empty() && !a.is_func() ? std::string() : body(a);
}

}  // namespace rt
