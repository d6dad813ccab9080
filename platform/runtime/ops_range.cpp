// Ranges a:d:b with the host's element count, and concatenation.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "elementwise.hpp"
#include "ops.hpp"

namespace rt {

// ---- Ranges -------------------------------------------------------------------------

namespace {

bool whole(double v) { return v == std::floor(v); }

// The element count as an array's size; past the host's count, an error.
size_t elements(const RangeSteps& r) {
  if (r.n > static_cast<double>(max_elements())) {
    check_elements(r.n, sizeof(double));  // past the budget: the budget's error
    error("A range of " + number_text(r.n) + " elements is too large.");
  }
  return static_cast<size_t>(r.n);
}

}  // namespace

RangeSteps range_steps(double a, double d, double b) {
  if (std::isnan(a) || std::isnan(d) || std::isnan(b)) error("A range bound or step is NaN.");
  if (d == 0 || (d > 0 && b < a) || (d < 0 && b > a)) return {a, d, a, 0};
  if (std::isinf(a) || std::isinf(b))
    error("A range with an infinite bound has too many elements.");
  if (std::isinf(d)) return {a, d, a, 1};
  const double s = d > 0 ? 1 : -1;
  // Whole start and step: whole elements, the last one not past b.
  if (whole(a) && whole(d)) {
    double n;
    if (d == 1) {
      n = std::floor(b) - a;
    } else {
      const double q = std::floor(a / d), r = a - q * d;
      n = std::floor((b - r) / d) - q;
      if (s * (a + n * d - b) > 0) n -= 1;  // the quotient rounded up to a whole number
    }
    return {a, d, a + n * d, n + 1};
  }
  // Otherwise an end within the tolerance of b is b itself.
  const double tol = 2 * DBL_EPSILON * std::max(std::fabs(a), std::fabs(b));
  double n = std::round((b - a) / d);
  if (s * (a + n * d - b) > tol) n -= 1;
  const double c = a + n * d;
  return {a, d, s * (c - b) > -tol ? b : c, n + 1};
}

size_t range_count(double a, double d, double b) { return elements(range_steps(a, d, b)); }

Array range(const RangeSteps& r) {
  const size_t n = elements(r);
  Array out = Array::unset(1, n);
  if (n == 0) return out;
  double* v = out.re_mut();
  for (size_t k = 0; k < n; ++k) {
    check_interrupt_at(k);
    v[k] = r.at(double(k));
  }
  return r.text ? Array::text(out.str16()) : out;
}

Array range(double a, double b) { return range(a, 1.0, b); }
Array range(double a, double d, double b) { return range(range_steps(a, d, b)); }

namespace {

RangeSteps range_of(std::initializer_list<const Array*> ops, double a, double d, double b) {
  for (const Array* x : ops)
    if (x->empty()) return {};
  RangeSteps r = range_steps(a, d, b);
  r.text = std::all_of(ops.begin(), ops.end(), [](const Array* x) { return x->is_char(); });
  return r;
}

double first(const Array& x) { return x.empty() ? 0 : x.re_at(0); }

}  // namespace

RangeSteps range_steps(const Array& a, const Array& b) { return range_of({&a, &b}, first(a), 1.0, first(b)); }

RangeSteps range_steps(const Array& a, const Array& d, const Array& b) {
  return range_of({&a, &d, &b}, first(a), first(d), first(b));
}

Array range(const Array& a, const Array& b) { return range(range_steps(a, b)); }
Array range(const Array& a, const Array& d, const Array& b) { return range(range_steps(a, d, b)); }

// ---- Concatenation ---------------------------------------------------------------------

namespace {

// Joins the non-empty parts side by side or one above the other. Text wins
// over numbers; a cell among the parts makes every other part a cell element.
Array concat(const std::vector<Array>& parts, bool side_by_side) {
  const char* what = side_by_side ? "horizontal concatenation" : "vertical concatenation";
  bool any_cell = false, any_char = false, any_complex = false, all_logical = true;
  for (const Array& p : parts) any_cell |= p.is_cell();
  std::vector<Array> used;
  for (const Array& p : parts) {
    if (p.empty()) continue;
    used.push_back(any_cell && !p.is_cell() ? Array::cell_row({p}) : p);
    any_char |= p.is_char();
    any_complex |= p.is_complex();
    all_logical &= p.is_logical();
  }
  if (used.empty()) return parts.empty() ? Array() : parts.front();
  if (used.size() == 1) return used[0];

  const Array& head = used[0];
  size_t R = head.rows(), C = head.cols();
  for (size_t i = 0; i < used.size(); ++i) {
    const Array& p = used[i];
    if (!p.is_numeric() && !p.is_cell())
      error(std::string("Cannot concatenate a value of class ") + ew::class_name(p) + ".");
    if (i == 0) continue;
    if (side_by_side ? p.rows() != R : p.cols() != C)
      error_dimensions(what, head.rows(), head.cols(), p.rows(), p.cols());
    (side_by_side ? C : R) += side_by_side ? p.cols() : p.rows();
  }
  const Kind kind = any_cell ? Kind::Cell : any_char ? Kind::Char : Kind::Double;

  // Calls put(part, source index, destination index) for every element.
  auto place = [&](auto put) {
    size_t r0 = 0, c0 = 0;
    for (const Array& p : used) {
      for (size_t j = 0; j < p.cols(); ++j)
        for (size_t i = 0; i < p.rows(); ++i) {
          check_interrupt_at(i + j * p.rows());
          put(p, i + j * p.rows(), (r0 + i) + (c0 + j) * R);
        }
      (side_by_side ? c0 : r0) += side_by_side ? p.cols() : p.rows();
    }
  };
  if (kind == Kind::Cell) {
    Array out = Array::cell(R, C);
    place([&](const Array& p, size_t s, size_t d) { out.cell_mut(d) = p.cell_at(s); });
    return out;
  }
  if (kind == Kind::Char) {
    auto out = Payload::make_text(R, C);
    char16_t* s = out->chars.data();
    place([&](const Array& p, size_t k, size_t d) { s[d] = static_cast<char16_t>(p.re_at(k)); });
    return Payload::wrap(std::move(out));
  }
  Array out = any_complex ? Array::complex_zeros(R, C) : Array::unset(R, C);  // a real part leaves zeros
  double* oi = any_complex ? out.im_mut() : nullptr;
  double* o = out.re_mut();
  // Numbers: each column of a part is one run of storage.
  size_t r0 = 0, c0 = 0;
  for (const Array& p : used) {
    const size_t pr = p.rows(), pc = p.cols();
    const double *re = p.re(), *im = p.im();
    for (size_t j = 0; j < pc; ++j) {
      check_interrupt_at(j);
      const size_t s = j * pr, d = r0 + (c0 + j) * R;
      for (size_t i = 0; i < pr; ++i) o[d + i] = re[s + i];
      if (oi && im)
        for (size_t i = 0; i < pr; ++i) oi[d + i] = im[s + i];
    }
    (side_by_side ? c0 : r0) += side_by_side ? pc : pr;
  }
  out.set_logical(all_logical);
  return out;
}

}  // namespace

Array horzcat(const std::vector<Array>& parts) { return concat(parts, true); }
Array vertcat(const std::vector<Array>& parts) { return concat(parts, false); }

}  // namespace rt
