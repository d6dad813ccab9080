// Arithmetic, comparisons and logic on Arrays.
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "elementwise.hpp"
#include "ops.hpp"

namespace rt {

using ew::binary;
using ew::logical_binary;
using ew::real_part;

// ---- Element-wise arithmetic --------------------------------------------------

Array plus(const Array& a, const Array& b) {
  return binary("+", a, b, [](auto x, auto y) { return x + y; });
}

Array minus(const Array& a, const Array& b) {
  return binary("-", a, b, [](auto x, auto y) { return x - y; });
}

Array uminus(const Array& a) {
  return ew::unary("-", a, [](auto x) { return -x; });
}

Array times(const Array& a, const Array& b) {
  return binary(".*", a, b, [](auto x, auto y) { return x * y; });
}

Array rdivide(const Array& a, const Array& b) {
  return binary("./", a, b, [](auto x, auto y) { return x / y; });
}

Array ldivide(const Array& a, const Array& b) {
  return binary(".\\", a, b, [](auto x, auto y) { return y / x; });
}

namespace {

// z^n for a whole n by repeated squaring, so that (1i)^2 is exactly -1.
cplx whole_power(cplx z, double n) {
  unsigned long long m = static_cast<unsigned long long>(std::fabs(n));
  cplx r = 1.0;
  for (; m; m >>= 1) {
    if (m & 1) r *= z;
    z *= z;
  }
  return n < 0 ? 1.0 / r : r;
}

bool is_whole(double v) { return v == std::floor(v); }

// A negative base to a fractional power has a complex principal value.
bool real_power(double x, double y) { return !(x < 0 && !is_whole(y)); }

}  // namespace

Array power(const Array& a, const Array& b) {
  return binary(
      ".^", a, b,
      [](auto x, auto y) {
        if constexpr (std::is_same_v<decltype(x), double>) {
          return std::pow(x, y);
        } else {
          if (y.imag() == 0) {
            if (x.imag() == 0 && real_power(x.real(), y.real()))
              return cplx(std::pow(x.real(), y.real()));
            if (is_whole(y.real()) && std::fabs(y.real()) <= 1024) return whole_power(x, y.real());
          }
          return std::pow(x, y);
        }
      },
      real_power);
}

// ---- Matrix products and divisions ----------------------------------------------

namespace {

// C (r x c) = A (r x m) * B (m x c), column-major, each element summed in k order.
template <class T>
void product(const T* A, const T* B, T* C, size_t r, size_t m, size_t c) {
  for (size_t j = 0; j < c; ++j) {
    check_interrupt();
    T* col = C + j * r;
    for (size_t k = 0; k < m; ++k) {
      const T bkj = B[k + j * m];
      const T* ak = A + k * r;
      for (size_t i = 0; i < r; ++i) col[i] += ak[i] * bkj;
    }
  }
}

// Complex copies of a product's operands and its result count against the budget.
using Complexes = std::vector<cplx, Counted<cplx>>;

Complexes complex_elements(const ew::Num& x) {
  Complexes v(x.n);
  for (size_t k = 0; k < x.n; ++k) v[k] = x.c(k);
  return v;
}

}  // namespace

Array mtimes(const Array& a, const Array& b) {
  const ew::Num x(a, "*"), y(b, "*");
  if (x.n == 1 || y.n == 1) return times(a, b);
  if (x.cols != y.rows) error_dimensions("*", x.rows, x.cols, y.rows, y.cols);
  const size_t r = x.rows, m = x.cols, c = y.cols;
  if (!x.im && !y.im) {
    Array out = Array::zeros(r, c);
    product(x.re, y.re, out.re_mut(), r, m, c);
    return out;
  }
  const Complexes A = complex_elements(x), B = complex_elements(y);
  Complexes C(r * c);
  product(A.data(), B.data(), C.data(), r, m, c);
  return ew::complex_result(r, c, [&](size_t k) { return C[k]; });
}

Array mrdivide(const Array& a, const Array& b) {
  if (b.is_scalar()) return rdivide(a, b);
  if (a.cols() != b.cols()) error_dimensions("/", a.rows(), a.cols(), b.rows(), b.cols());
  return transpose(mldivide(transpose(b), transpose(a)));
}

// ---- Transposes -------------------------------------------------------------------

Array transpose(const Array& a) {
  const size_t r = a.rows(), c = a.cols();
  if (r <= 1 || c <= 1) {  // a vector keeps its element order
    Array t = a;
    t.reshape(c, r);
    return t;
  }
  return ew::rearrange(a, c, r, [r, c](size_t k) { return (k / c) + (k % c) * r; });
}

Array ctranspose(const Array& a) {
  Array t = transpose(a);
  return t.is_complex() ? conj(t) : t;
}

// ---- Comparisons and logic ----------------------------------------------------------

// Ordering comparisons of complex values take the real parts; equality takes both.
Array eq(const Array& a, const Array& b) {
  return logical_binary("==", a, b, [](auto x, auto y) { return x == y; });
}
Array ne(const Array& a, const Array& b) {
  return logical_binary("~=", a, b, [](auto x, auto y) { return x != y; });
}
Array lt(const Array& a, const Array& b) {
  return logical_binary("<", a, b, [](auto x, auto y) { return real_part(x) < real_part(y); });
}
Array le(const Array& a, const Array& b) {
  return logical_binary("<=", a, b, [](auto x, auto y) { return real_part(x) <= real_part(y); });
}
Array gt(const Array& a, const Array& b) {
  return logical_binary(">", a, b, [](auto x, auto y) { return real_part(x) > real_part(y); });
}
Array ge(const Array& a, const Array& b) {
  return logical_binary(">=", a, b, [](auto x, auto y) { return real_part(x) >= real_part(y); });
}

Array and_(const Array& a, const Array& b) {
  return logical_binary("&", a, b, [](auto x, auto y) { return ew::truth(x) && ew::truth(y); });
}
Array or_(const Array& a, const Array& b) {
  return logical_binary("|", a, b, [](auto x, auto y) { return ew::truth(x) || ew::truth(y); });
}
Array not_(const Array& a) {
  return ew::logical_unary("~", a, [](auto x) { return !ew::truth(x); });
}

bool is_true(const Array& a) {
  if (a.empty()) return false;
  const ew::Num x(a, "if");
  for (size_t k = 0; k < x.n; ++k)
    if (!(x.im ? ew::truth(x.c(k)) : ew::truth(x.re[k]))) return false;
  return true;
}

namespace {

// a and b agree in shape, class and elements, cells and fields aside.
bool equal_here(const Array& a, const Array& b) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
  if (a.is_numeric() && b.is_numeric()) {
    for (size_t k = 0; k < a.numel(); ++k) {
      check_interrupt_at(k + 1);
      if (a.at(k) != b.at(k)) return false;
    }
    return true;
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Cell: return true;
    case Kind::Struct:
      if (Payload::of(a).names().size() != Payload::of(b).names().size()) return false;
      for (const Name& f : Payload::of(a).names())
        if (!b.has_field(f)) return false;
      return true;
    case Kind::Func: return a.func().name == b.func().name;
    default: return false;
  }
}

// The cells or field values of a value, compared pairwise.
size_t parts(const Array& a) {
  return a.is_cell() ? a.numel() : a.is_struct() ? Payload::of(a).names().size() : 0;
}
std::pair<const Array*, const Array*> part(const Array& a, const Array& b, size_t k) {
  if (a.is_cell()) return {&a.cell_at(k), &b.cell_at(k)};
  const std::string_view f = Payload::of(a).names()[k];
  return {&a.field(f), &b.field(f)};
}

// Pairs of payloads, their nodes counted against the budget.
using Pair = std::pair<const void*, const void*>;
struct PairHash {
  size_t operator()(const Pair& p) const {
    return std::hash<const void*>()(p.first) * 0x9e3779b97f4a7c15 ^ std::hash<const void*>()(p.second);
  }
};
using PairSet = std::unordered_set<Pair, PairHash, std::equal_to<Pair>, Counted<Pair>>;

}  // namespace

// Depth first with a stack of its own: values may nest to any depth. A part
// shared within a value is reached once per path to it, exponentially often
// in a value made by c = {c, c}; so a pair of payloads found equal, one of
// them shared, is remembered once its comparison cost kRemember units (a step
// or an element) and is equal again when met again. One payload on both sides
// proves nothing: NaN is not equal to itself.
bool is_equal(const Array& a, const Array& b) {
  constexpr size_t kRemember = 64;
  PairSet found_equal;
  struct Frame {
    const Array *a, *b;
    size_t next, start;  // start: the work done before it
  };
  std::vector<Frame> stack;
  size_t work = 0;
  const auto shared = [](const Array& x, const Array& y) {
    return !ArrayAccess::unshared(x) || !ArrayAccess::unshared(y);
  };
  // Compares x and y here and leaves their parts on the stack.
  const auto enter = [&](const Array& x, const Array& y) {
    if (!found_equal.empty() && shared(x, y) && found_equal.contains({x.storage_id(), y.storage_id()})) return true;
    if (!equal_here(x, y)) return false;
    if (parts(x) > 0) {
      stack.push_back({&x, &y, 0, work});
    } else {
      const size_t n = Payload::of(x).numel();
      work += n;
      if (n >= kRemember && shared(x, y)) found_equal.insert({x.storage_id(), y.storage_id()});
    }
    return true;
  };
  if (!enter(a, b)) return false;
  WorkPoll poll;
  while (!stack.empty()) {
    poll.add(1);
    ++work;
    Frame& f = stack.back();
    if (f.next == parts(*f.a)) {
      if (work - f.start >= kRemember && shared(*f.a, *f.b))
        found_equal.insert({f.a->storage_id(), f.b->storage_id()});
      stack.pop_back();
      continue;
    }
    const auto [x, y] = part(*f.a, *f.b, f.next++);
    if (!enter(*x, *y)) return false;
  }
  return true;
}

}  // namespace rt
