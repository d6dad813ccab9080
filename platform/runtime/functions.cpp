// The host's element-wise numeric functions, makers, reductions and sorting.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>

#include "elementwise.hpp"
#include "ops.hpp"

namespace rt {

namespace {

template <class T>
constexpr bool is_real_v = std::is_same_v<T, double>;

// f on a real element, or on both parts of a complex one.
template <class T, class F>
T each_part(T x, F f) {
  if constexpr (is_real_v<T>) {
    return f(x);
  } else {
    return {f(x.real()), f(x.imag())};
  }
}

// fr where a complex element lies on the non-negative real axis, else fc:
// the complex path then gives the same numbers as the real one.
template <class T, class FR, class FC>
T on_real_axis(T x, FR fr, FC fc) {
  if constexpr (is_real_v<T>) {
    return fr(x);
  } else {
    if (x.imag() == 0 && x.real() >= 0) return fr(x.real());
    return fc(x);
  }
}

bool non_negative(double x) { return !(x < 0); }

// ---- Sizes --------------------------------------------------------------------------

size_t extent(double v) {
  if (std::isnan(v)) error("Size inputs must not be NaN.");
  if (v > static_cast<double>(max_elements())) {
    check_elements(v, sizeof(double));  // past the budget: the budget's error
    error("Out of memory: a dimension of " + number_text(v) + " is too large.");
  }
  return v <= 0 ? 0 : static_cast<size_t>(v);
}

ew::Shape shape(double rows, double cols) {
  const size_t r = extent(rows), c = extent(cols);
  checked_count(double(r), double(c), sizeof(double));
  return {r, c};
}

// ---- Segments: a row is one; otherwise each column is one -----------------------------

struct Segments {
  size_t len, count;
};

Segments segments(const Array& a) {
  if (a.rows() == 1 || (a.rows() == 0 && a.cols() == 0)) return {a.cols(), 1};
  return {a.rows(), a.cols()};
}

Array row_of(const std::vector<double>& v) {
  return ew::real_result(1, v.size(), [&](size_t k) { return v[k]; });
}

Array row_of(const std::vector<cplx>& v) {
  return ew::complex_result(1, v.size(), [&](size_t k) { return v[k]; });
}

// f folded over each segment from init, in element order.
template <class F>
Array fold(const char* name, const Array& a, double init, F f) {
  const ew::Num x(a, name);
  const Segments s = segments(a);
  auto run = [&](auto zero, auto get) {
    std::vector<decltype(zero)> out(s.count, zero);
    for (size_t c = 0; c < s.count; ++c)
      for (size_t i = 0; i < s.len; ++i) out[c] = f(out[c], get(c * s.len + i));
    return row_of(out);
  };
  if (x.im) return run(cplx(init), [&](size_t k) { return x.c(k); });
  return run(init, [&](size_t k) { return x.re[k]; });
}

// ---- Order: values, or complex values by modulus then angle; NaN apart -------------------

struct Key {
  double major, minor;
};
Key key(double x) { return {x, 0}; }
Key key(cplx x) { return {std::abs(x), std::arg(x)}; }
bool operator<(Key a, Key b) { return a.major < b.major || (a.major == b.major && a.minor < b.minor); }
bool is_nan(Key k) { return std::isnan(k.major) || std::isnan(k.minor); }

// Twice the bytes of real elements: they count while they live.
using Keys = std::vector<Key, Counted<Key>>;

Keys keys(const ew::Num& x) {
  Keys k(x.n);
  for (size_t i = 0; i < x.n; ++i) {
    check_interrupt_at(i + 1);
    k[i] = x.im ? key(x.c(i)) : key(x.re[i]);
  }
  return k;
}

// max and min compare complex values by modulus alone: of equal moduli the
// first wins, as with equal real values (the host's rule for max and min).
bool modulus_less(Key a, Key b) { return a.major < b.major; }

// The better of two elements for max (Max) or min; NaN loses; ties keep x.
template <bool Max>
struct Pick {
  template <class T>
  T operator()(T x, T y) const {
    const Key kx = key(x), ky = key(y);
    if (is_nan(ky)) return x;
    if (is_nan(kx)) return y;
    return (Max ? modulus_less(kx, ky) : modulus_less(ky, kx)) ? y : x;
  }
};

// The extreme of each segment and its first index in the segment (from 1);
// NaN only where every element is NaN.
template <bool Max>
std::pair<Array, Array> extreme(const char* name, const Array& a) {
  const ew::Num x(a, name);
  if (a.empty()) return {Array(), Array()};
  const Keys ck = x.im ? keys(x) : Keys();  // real values are their own keys
  const auto k = [&](size_t i) { return x.im ? ck[i] : key(x.re[i]); };
  const Segments s = segments(a);
  std::vector<cplx> values(s.count);
  Array index = Array::zeros(1, s.count);
  double* o = index.re_mut();
  for (size_t c = 0; c < s.count; ++c) {
    size_t b = c * s.len;
    for (size_t i = b + 1; i < (c + 1) * s.len; ++i)
      if (!is_nan(k(i)) && (is_nan(k(b)) || (Max ? modulus_less(k(b), k(i)) : modulus_less(k(i), k(b))))) b = i;
    values[c] = x.c(b);
    o[c] = double(b - c * s.len + 1);
  }
  return {row_of(values), index};
}

}  // namespace

// ---- Makers and sizes ---------------------------------------------------------------------

Array zeros(double rows, double cols) {
  const ew::Shape s = shape(rows, cols);
  return Array::zeros(s.rows, s.cols);
}

Array ones(double rows, double cols) {
  const ew::Shape s = shape(rows, cols);
  return Array::filled(s.rows, s.cols, 1.0);
}

Array eye(double n) { return eye(n, n); }

Array eye(double rows, double cols) {
  Array r = zeros(rows, cols);
  double* o = r.re_mut();
  for (size_t k = 0; k < std::min(r.rows(), r.cols()); ++k) o[k + k * r.rows()] = 1;
  return r;
}

Array size(const Array& a) { return Array::row({double(a.rows()), double(a.cols())}); }

double size(const Array& a, int dim) {
  if (dim < 1) error("Dimension argument must be a positive integer.");
  return dim == 1 ? double(a.rows()) : dim == 2 ? double(a.cols()) : 1.0;
}

double length(const Array& a) { return a.empty() ? 0 : double(std::max(a.rows(), a.cols())); }

double numel(const Array& a) { return double(a.numel()); }

double inf() { return std::numeric_limits<double>::infinity(); }
double nan() { return std::numeric_limits<double>::quiet_NaN(); }

// ---- Sorting and searching ------------------------------------------------------------------

// Ascending and stable, NaN last; each segment on its own. The order is the
// function's own, filled as it goes: an interrupted sort leaves nothing behind.
// It counts against the budget with the buffer std::stable_sort takes, half
// a segment.
std::pair<Array, Array> sort2(const Array& a) {
  const ew::Num x(a, "sort");
  const Segments s = segments(a);
  const size_t n = a.numel();
  const MemoryCharge scratch((n + (s.len + 1) / 2) * sizeof(size_t));
  const std::unique_ptr<size_t[]> order(new size_t[n]);  // not zeroed first: every element is set
  for (size_t i = 0; i < n; ++i) {
    check_interrupt_at(i + 1);
    order[i] = i;
  }
  WorkPoll poll;
  const auto sort_by = [&](auto less) {
    for (size_t c = 0; c < s.count && s.len; ++c)
      std::stable_sort(order.get() + c * s.len, order.get() + (c + 1) * s.len, [&](size_t i, size_t j) {
        poll.add(1);
        return less(i, j);
      });
  };
  if (x.im) {
    const Keys k = keys(x);
    sort_by([&](size_t i, size_t j) { return !is_nan(k[i]) && (is_nan(k[j]) || k[i] < k[j]); });
  } else {
    sort_by([re = x.re](size_t i, size_t j) { return !std::isnan(re[i]) && (std::isnan(re[j]) || re[i] < re[j]); });
  }
  Array index = Array::zeros(a.rows(), a.cols());
  double* o = index.re_mut();
  for (size_t i = 0; i < n; ++i) o[i] = double(order[i] % std::max<size_t>(s.len, 1) + 1);
  return {ew::rearrange(a, a.rows(), a.cols(), [&](size_t i) { return order[i]; }), index};
}

Array sort(const Array& a) { return sort2(a).first; }

// Counts first, then fills the result: no list of positions besides it.
Array find(const Array& a) {
  const ew::Num x(a, "find");
  const auto nonzero = [&](size_t k) { return x.re[k] != 0 || (x.im && x.im[k] != 0); };
  size_t count = 0;
  for (size_t k = 0; k < x.n; ++k) count += nonzero(k);
  if (a.rows() == 0 && a.cols() == 0) return Array();
  Array r = Array::unset(1, count);
  double* o = r.re_mut();
  for (size_t k = 0; k < x.n; ++k)
    if (nonzero(k)) *o++ = double(k + 1);
  if (a.rows() != 1) r.reshape(count, 1);
  return r;
}

Array fliplr(const Array& a) {
  const size_t r = a.rows(), c = a.cols();
  return ew::rearrange(a, r, c, [r, c](size_t k) { return (c - 1 - k / r) * r + k % r; });
}

// ---- Element-wise functions -------------------------------------------------------------------

Array fix(const Array& a) {
  return ew::unary("fix", a, [](auto x) { return each_part(x, [](double v) { return std::trunc(v); }); });
}
Array floor(const Array& a) {
  return ew::unary("floor", a, [](auto x) { return each_part(x, [](double v) { return std::floor(v); }); });
}
Array ceil(const Array& a) {
  return ew::unary("ceil", a, [](auto x) { return each_part(x, [](double v) { return std::ceil(v); }); });
}
// Halves away from zero.
Array round(const Array& a) {
  return ew::unary("round", a, [](auto x) { return each_part(x, [](double v) { return std::round(v); }); });
}

Array abs(const Array& a) {
  return ew::to_real("abs", a, [](auto x) { return std::abs(x); });
}
Array real(const Array& a) {
  return ew::to_real("real", a, [](auto x) { return ew::real_part(x); });
}
Array imag(const Array& a) {
  return ew::to_real("imag", a, [](auto x) {
    if constexpr (is_real_v<decltype(x)>) return 0.0; else return x.imag();
  });
}
Array conj(const Array& a) {
  return ew::unary("conj", a, [](auto x) {
    if constexpr (is_real_v<decltype(x)>) return x; else return std::conj(x);
  });
}

namespace {

// A function with a real branch on the non-negative half line and a complex
// principal value elsewhere.
template <class FR, class FC>
Array half_line(const char* name, const Array& a, FR fr, FC fc) {
  return ew::unary(name, a, [&](auto x) { return on_real_axis(x, fr, fc); }, non_negative);
}

}  // namespace

Array sqrt(const Array& a) {
  return half_line(
      "sqrt", a, [](double v) { return std::sqrt(v); },
      [](cplx z) { return z.imag() == 0 ? cplx(0, std::sqrt(-z.real())) : std::sqrt(z); });
}

Array log(const Array& a) {
  return half_line("log", a, [](double v) { return std::log(v); }, [](cplx z) { return std::log(z); });
}

Array log10(const Array& a) {
  return half_line("log10", a, [](double v) { return std::log10(v); }, [](cplx z) { return std::log10(z); });
}

Array exp(const Array& a) {
  return ew::unary_vector("exp", a, vec::exp, [](auto x) { return std::exp(x); });
}

Array sin(const Array& a) {
  return ew::unary_vector("sin", a, vec::sin, [](auto x) { return std::sin(x); });
}
Array cos(const Array& a) {
  return ew::unary_vector("cos", a, vec::cos, [](auto x) { return std::cos(x); });
}

// -1, 0 or 1; a complex element over its modulus.
Array sign(const Array& a) {
  return ew::unary("sign", a, [](auto x) {
    if constexpr (is_real_v<decltype(x)>) {
      return vec::sign(x);
    } else {
      return x == 0.0 ? cplx(0) : x / std::abs(x);
    }
  });
}

namespace {

template <class F>
Array real_binary(const char* name, const Array& a, const Array& b, F f) {
  if (a.is_complex() || b.is_complex()) error(std::string(name) + ": arguments must be real.");
  return ew::binary(name, a, b, [f](auto x, auto y) {
    if constexpr (is_real_v<decltype(x)>) return f(x, y); else return cplx(f(x.real(), y.real()));
  });
}

}  // namespace

// The remainder after floored division, with the sign of y; mod(x, 0) is x.
Array mod(const Array& a, const Array& b) {
  return real_binary("mod", a, b, [](double x, double y) {
    if (y == 0) return x;
    const double m = std::fmod(x, y);
    return m != 0 && (m < 0) != (y < 0) ? m + y : m;
  });
}

// The remainder after truncated division, with the sign of x; rem(x, 0) is NaN.
Array rem(const Array& a, const Array& b) {
  return real_binary("rem", a, b, [](double x, double y) { return std::fmod(x, y); });
}

Array isnan(const Array& a) {
  return ew::logical_unary("isnan", a, [](auto x) { return ew::is_nan(x); });
}
Array isinf(const Array& a) {
  return ew::logical_unary("isinf", a, [](auto x) {
    if constexpr (is_real_v<decltype(x)>) return std::isinf(x);
    else return std::isinf(x.real()) || std::isinf(x.imag());
  });
}

// ---- Reductions ------------------------------------------------------------------------------------

std::pair<Array, Array> max2(const Array& a) { return extreme<true>("max", a); }
std::pair<Array, Array> min2(const Array& a) { return extreme<false>("min", a); }
Array max(const Array& a) { return max2(a).first; }
Array min(const Array& a) { return min2(a).first; }
Array max(const Array& a, const Array& b) { return ew::binary("max", a, b, Pick<true>()); }
Array min(const Array& a, const Array& b) { return ew::binary("min", a, b, Pick<false>()); }

Array sum(const Array& a) {
  return fold("sum", a, 0.0, [](auto acc, auto x) { return acc + x; });
}
Array prod(const Array& a) {
  return fold("prod", a, 1.0, [](auto acc, auto x) { return acc * x; });
}

// ---- Texts ---------------------------------------------------------------------------------------------

namespace {

bool blank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// A text without its trailing columns of white space.
Array trim_right(const Array& t) {
  const size_t r = t.rows();
  const char16_t* s = t.chars();
  size_t keep = t.cols();
  while (keep > 0 && std::all_of(s + (keep - 1) * r, s + keep * r, blank)) --keep;
  return ew::rearrange(t, keep ? r : 0, keep, [](size_t k) { return k; });
}

}  // namespace

// Texts joined side by side; trailing white space of text arguments is dropped.
Array strcat(const std::vector<Array>& texts) {
  std::vector<Array> parts;
  for (const Array& t : texts) {
    if (!t.is_numeric()) error("strcat: arguments must be texts.");
    parts.push_back(t.is_char() ? trim_right(t) : t);
  }
  Array r = horzcat(parts);
  return r.empty() && !r.is_char() ? Array::empty_text() : r;
}

}  // namespace rt
