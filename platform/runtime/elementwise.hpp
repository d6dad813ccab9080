// Element-by-element machinery shared by the operators and the numeric
// functions: numeric views of operands, scalar expansion, maps that widen to
// complex only where a result needs it. For the runtime's own sources only.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "array.hpp"
#include "host.hpp"
#include "payload.hpp"
#include "vecmath.hpp"

namespace rt::ew {

inline const char* class_name(const Array& a) {
  switch (a.kind()) {
    case Kind::Double: return a.is_logical() ? "logical" : "double";
    case Kind::Char: return "char";
    case Kind::Cell: return "cell";
    case Kind::Struct: return "struct";
    case Kind::Func: return "function_handle";
  }
  return "unknown";
}

[[noreturn]] inline void error_operand(const char* op, const Array& a) {
  error(std::string("Undefined operator '") + op + "' for input arguments of type '" +
        class_name(a) + "'.");
}

// The elements of a double or character operand as doubles, without a copy
// for doubles.
class Num {
 public:
  Num(const Array& a, const char* op) {
    const Payload& p = Payload::of(a);
    rows = p.rows;
    cols = p.cols;
    n = rows * cols;
    if (p.kind == Kind::Double) {
      re = p.re.data();
      im = p.im.empty() ? nullptr : p.im.data();
    } else if (p.kind == Kind::Char) {
      codes_.assign(p.chars.begin(), p.chars.end());
      re = codes_.data();
    } else {
      error_operand(op, a);
    }
  }
  cplx c(size_t k) const { return {re[k], im ? im[k] : 0.0}; }

  const double* re = nullptr;
  const double* im = nullptr;
  size_t rows, cols, n;

 private:
  std::vector<double, Counted<double>> codes_;  // a text's codes count while they live
};

inline double real_part(double x) { return x; }
inline double real_part(cplx x) { return x.real(); }
inline bool nonzero(double x) { return x != 0; }
inline bool nonzero(cplx x) { return x != 0.0; }
inline bool is_nan(double x) { return std::isnan(x); }
inline bool is_nan(cplx x) { return std::isnan(x.real()) || std::isnan(x.imag()); }
// The truth of an element in a logical operation; NaN has none.
template <class T>
bool truth(T x) {
  if (is_nan(x)) error("NaN cannot be converted to a logical value.");
  return nonzero(x);
}

struct Shape {
  size_t rows, cols;
};

// Scalar expansion; the dimension error for any other mismatch.
inline Shape expand(const char* op, const Num& a, const Num& b) {
  if (a.n == 1) return {b.rows, b.cols};
  if (b.n == 1 || (a.rows == b.rows && a.cols == b.cols)) return {a.rows, a.cols};
  error_dimensions(op, a.rows, a.cols, b.rows, b.cols);
}

struct AlwaysReal {
  bool operator()(double, double) const { return true; }
  bool operator()(double) const { return true; }
};

// A real result whose element k is value(k).
template <class G>
Array real_result(size_t rows, size_t cols, G value) {
  Array r = Array::unset(rows, cols);
  double* o = r.re_mut();
  for (size_t b = 0, n = rows * cols; b < n; b += kPollChunk) {
    check_interrupt();
    for (size_t k = b, e = std::min(n, b + kPollChunk); k < e; ++k) o[k] = value(k);
  }
  return r;
}

// A complex result whose element k is value(k), narrowed to real when it can be.
template <class G>
Array complex_result(size_t rows, size_t cols, G value) {
  Array r = Array::complex_unset(rows, cols);
  double* oi = r.im_mut();
  double* o = r.re_mut();
  for (size_t b = 0, n = rows * cols; b < n; b += kPollChunk) {
    check_interrupt();
    for (size_t k = b, e = std::min(n, b + kPollChunk); k < e; ++k) {
      const cplx v = value(k);
      o[k] = v.real();
      oi[k] = v.imag();
    }
  }
  r.narrow();
  return r;
}

// Runs f(x, y) over the expanded operand pairs; f takes doubles or cplx.
// The result is real when both operands are and real_ok holds for every pair,
// else complex and then narrowed.
template <class F, class RealOk = AlwaysReal>
Array binary(const char* op, const Array& a, const Array& b, F f, RealOk real_ok = {}) {
  const Num x(a, op), y(b, op);
  const Shape s = expand(op, x, y);
  const size_t n = s.rows * s.cols, sx = x.n == 1 ? 0 : 1, sy = y.n == 1 ? 0 : 1;
  bool real = !x.im && !y.im;
  for (size_t k = 0; real && k < n; ++k) real = real_ok(x.re[k * sx], y.re[k * sy]);
  if (real) {  // unit strides, so that the loops vectorise
    const double *xr = x.re, *yr = y.re;
    if (sx && sy) return real_result(s.rows, s.cols, [&](size_t k) { return f(xr[k], yr[k]); });
    if (sy) return real_result(s.rows, s.cols, [&, c = xr[0]](size_t k) { return f(c, yr[k]); });
    if (sx) return real_result(s.rows, s.cols, [&, c = yr[0]](size_t k) { return f(xr[k], c); });
    return real_result(s.rows, s.cols, [&](size_t) { return f(xr[0], yr[0]); });
  }
  return complex_result(s.rows, s.cols, [&](size_t k) { return f(x.c(k * sx), y.c(k * sy)); });
}

// f(x) over the elements; real when the operand is and real_ok holds for
// every element, else complex and then narrowed.
template <class F, class RealOk = AlwaysReal>
Array unary(const char* name, const Array& a, F f, RealOk real_ok = {}) {
  const Num x(a, name);
  bool real = !x.im;
  for (size_t k = 0; real && k < x.n; ++k) real = real_ok(x.re[k]);
  if (real) return real_result(x.rows, x.cols, [&](size_t k) { return f(x.re[k]); });
  return complex_result(x.rows, x.cols, [&](size_t k) { return f(x.c(k)); });
}

// f(x) over the elements, with a large real operand through kernel(x, y, n)
// (in chunks, the interrupt polled before each).
template <class F>
Array unary_vector(const char* name, const Array& a, void (*kernel)(const double*, double*, size_t), F f) {
  if (a.is_double() && !a.is_complex() && a.numel() >= vec::kVectorFrom) {
    Array r = Array::unset(a.rows(), a.cols());
    const double* x = a.re();
    double* o = r.re_mut();
    for (size_t b = 0, n = a.numel(); b < n; b += kPollChunk) {
      check_interrupt();
      kernel(x + b, o + b, std::min(kPollChunk, n - b));
    }
    return r;
  }
  return unary(name, a, f);
}

// f(x) -> double over the elements, real or complex (abs, real, imag).
template <class F>
Array to_real(const char* name, const Array& a, F f) {
  const Num x(a, name);
  if (x.im) return real_result(x.rows, x.cols, [&](size_t k) { return f(x.c(k)); });
  return real_result(x.rows, x.cols, [&](size_t k) { return f(x.re[k]); });
}

// A logical result of f(x, y) over expanded pairs; f takes doubles or cplx.
template <class F>
Array logical_binary(const char* op, const Array& a, const Array& b, F f) {
  const Num x(a, op), y(b, op);
  const Shape s = expand(op, x, y);
  const size_t sx = x.n == 1 ? 0 : 1, sy = y.n == 1 ? 0 : 1;
  Array r = !x.im && !y.im
                ? real_result(s.rows, s.cols, [&](size_t k) { return f(x.re[k * sx], y.re[k * sy]) ? 1.0 : 0.0; })
                : real_result(s.rows, s.cols, [&](size_t k) { return f(x.c(k * sx), y.c(k * sy)) ? 1.0 : 0.0; });
  r.set_logical(true);
  return r;
}

template <class F>
Array logical_unary(const char* name, const Array& a, F f) {
  Array r = to_real(name, a, [&](auto x) { return f(x) ? 1.0 : 0.0; });
  r.set_logical(true);
  return r;
}

// A value of a's class and the given shape whose element k is a's element
// src(k): the transposes, flips and permutations of any class.
template <class Src>
Array rearrange(const Array& a, size_t rows, size_t cols, Src src) {
  const Payload& p = Payload::of(a);
  const size_t n = rows * cols;
  switch (p.kind) {
    case Kind::Double: {
      Array r = p.im.empty() ? Array::unset(rows, cols) : Array::complex_unset(rows, cols);
      double* o = r.re_mut();
      for (size_t k = 0; k < n; ++k) {
        check_interrupt_at(k + 1);
        o[k] = p.re[src(k)];
      }
      if (!p.im.empty()) {
        double* oi = r.im_mut();
        for (size_t k = 0; k < n; ++k) oi[k] = p.im[src(k)];
      }
      r.set_logical(p.logical);
      return r;
    }
    case Kind::Char: {
      auto r = Payload::make_text(rows, cols);
      for (size_t k = 0; k < n; ++k) r->chars[k] = p.chars[src(k)];
      return Payload::wrap(std::move(r));
    }
    case Kind::Cell: {
      Array r = Array::cell(rows, cols);
      for (size_t k = 0; k < n; ++k) r.cell_mut(k) = p.cells()[src(k)];
      return r;
    }
    default:
      if (n != 1) error(std::string("Cannot rearrange a value of class ") + class_name(a) + ".");
      return a;
  }
}

}  // namespace rt::ew
