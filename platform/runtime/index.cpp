// Indexing, indexed assignment, deletion and growth, as the host does them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "array.hpp"
#include "host.hpp"
#include "payload.hpp"

namespace rt {

namespace {

// Sorts out why to_index refused v. The negated comparison also catches NaN, and infinity needs
// its own test because it equals its floor. What is left is a whole number past the element limit.
[[noreturn]] void error_bad_index(double v) {
  if (!(v >= 1) || v != std::floor(v) || std::isinf(v)) {
    if (std::isnan(v)) error("Index is NaN: indices must be positive integers.");
    error("Index " + number_text(v) + " is not a positive integer.");
  }
  error("Index " + number_text(v) + " is too large.");
}

// Turns a 1-based index into a 0-based position. The range is tested before the cast, since
// converting a NaN or an out-of-range double to an integer is undefined. The cast back exposes
// fractions: 3.0 gives 2, while 2.5 truncates to 2, differs from 2.0 and is refused.
size_t to_index(double v) {
  if (v >= 1 && v <= static_cast<double>(kMaxElements)) {
    const size_t k = static_cast<size_t>(v);
    if (static_cast<double>(k) == v) return k - 1;
  }
  error_bad_index(v);
}

// Resolved 0-based positions of one index, with the index's shape; the list
// counts against the budget like the values it addresses.
using PositionList = std::vector<size_t, Counted<size_t>>;
struct Positions {
  PositionList k;
  size_t rows = 0, cols = 0;
  bool colon = false;
  bool run = false;  // k[i] == k[0] + i: copies go by blocks
  // The extent needed to hold every position, or 0 for an empty list: positions {4, 1} need 5.
  size_t max_plus1() const {
    size_t m = 0;
    for (size_t v : k) m = std::max(m, v + 1);
    return m;
  }
};

// Empty and one-element lists count as runs, so code that reads k[0] of a run must first know that
// the list is not empty.
bool is_run(const PositionList& k) {
  for (size_t i = 1; i < k.size(); ++i)
    if (k[i] != k[0] + i) return false;
  return true;
}

// The list is not checked against extent, because an assignment may reach past the end and grow
// the array; reads and deletions call check_bounds afterwards.
Positions resolve_positions(const Array& idx, size_t extent) {
  Positions p;
  if (idx.is_colon()) {
    p.colon = true;
    p.k.resize(extent);
    for (size_t i = 0; i < extent; ++i) p.k[i] = i;
    p.rows = extent;
    p.cols = 1;
    return p;
  }
  const Payload& q = Payload::of(idx);
  const size_t n = q.numel();
  // A mask turns into the positions of its true elements: the row [1 0 1] gives {0, 2} with shape
  // 1 x 2. A mask that is not a row gives a column. Its length is free, as only true elements
  // become positions.
  if (q.logical) {
    for (size_t i = 0; i < n; ++i)
      if (q.re[i] != 0) p.k.push_back(i);
    if (q.rows == 1) {
      p.rows = 1;
      p.cols = p.k.size();
    } else {
      p.rows = p.k.size();
      p.cols = 1;
    }
    return p;
  }
  if (q.kind != Kind::Double && q.kind != Kind::Char) error("Indices must be numbers.");
  p.k.resize(n);
  if (q.kind == Kind::Double) {
    for (size_t i = 0; i < n; ++i) p.k[i] = to_index(q.re[i]);
  } else {
    // A character indexes by its code: 'a' is 97 and so gives position 96.
    for (size_t i = 0; i < n; ++i) p.k[i] = to_index(q.chars[i]);
  }
  p.rows = q.rows;
  p.cols = q.cols;
  return p;
}

Positions resolve(const Array& idx, size_t extent) {
  Positions p = resolve_positions(idx, extent);
  p.run = is_run(p.k);
  return p;
}

// Positions are 0-based, so the error adds 1 to name the index as the user wrote it.
void check_bounds(const Positions& p, size_t extent) {
  for (size_t v : p.k)
    if (v >= extent) error_index(double(v + 1), extent);
}

// A new payload of src's class with n elements.
std::shared_ptr<Payload> like(const Payload& src, size_t rows, size_t cols) {
  // Only class, flags and size are taken from src. A payload is complex exactly when im is not
  // empty, so im is sized only for a complex source.
  auto p = Payload::make();
  p->kind = src.kind;
  p->logical = src.logical;
  p->rows = rows;
  p->cols = cols;
  size_t n = rows * cols;
  if (src.kind == Kind::Double) {
    resize_guarded<Fill::Unset>(p->re, n);  // every caller writes all n
    if (!src.im.empty()) resize_guarded<Fill::Unset>(p->im, n);
  } else {
    p->resize_storage(n);
  }
  return p;
}

// Copies one element with the conversions that classes allow: text is stored in a numeric array as
// its codes, and a number in a text as a character. A complex dst takes 0 as the imaginary part of
// a real src.
void copy_element(Payload& dst, size_t d, const Payload& src, size_t s) {
  switch (dst.kind) {
    case Kind::Double:
      dst.re[d] = src.kind == Kind::Char ? src.chars[s] : src.re[s];
      if (!dst.im.empty()) dst.im[d] = src.im.empty() ? 0.0 : src.im[s];
      break;
    case Kind::Char:
      dst.chars[d] = src.kind == Kind::Char ? src.chars[s] : static_cast<char16_t>(src.re[s]);
      break;
    case Kind::Cell:
      dst.cells()[d] = src.cells()[s];
      break;
    default:
      break;
  }
}

// n elements: dst[d(k)] = src[s(k)], with the class decided once.
struct Offset {  // position base + k
  size_t base;
  size_t operator()(size_t k) const { return base + k; }
};
// No interrupt is polled here: dst may be a live value.
template <class T, class U, class D, class S>
void copy_raw(T* to, const U* from, size_t n, D d, S s) {
  for (size_t k = 0; k < n; ++k) to[d(k)] = static_cast<T>(from[s(k)]);
}
// Chosen over the general template when both sides are plain offsets. Equal types then go through
// std::copy, which can move whole blocks.
template <class T, class U>
void copy_raw(T* to, const U* from, size_t n, Offset d, Offset s) {
  const U *first = from + s.base, *last = from + s.base + n;
  if constexpr (std::is_same_v<T, U>)
    std::copy(first, last, to + d.base);
  else
    std::transform(first, last, to + d.base, [](const U& x) { return static_cast<T>(x); });
}
// dst's class decides the conversion, and dst must already be complex if src's imaginary parts are
// to be kept: a real dst takes the real parts only. Assignments see to that through target_class
// and prepare.
template <class D, class S>
void copy_elements(Payload& dst, const Payload& src, size_t n, D d, S s) {
  switch (dst.kind) {
    case Kind::Double:
      if (src.kind == Kind::Char)
        copy_raw(dst.re.data(), src.chars.data(), n, d, s);
      else
        copy_raw(dst.re.data(), src.re.data(), n, d, s);
      // A real source must still write zeros here, or overwritten elements would keep their old
      // imaginary parts.
      if (!dst.im.empty()) {
        if (src.im.empty()) {
          double* to = dst.im.data();
          for (size_t k = 0; k < n; ++k) to[d(k)] = 0.0;
        } else {
          copy_raw(dst.im.data(), src.im.data(), n, d, s);
        }
      }
      break;
    case Kind::Char:
      if (src.kind == Kind::Char)
        copy_raw(dst.chars.data(), src.chars.data(), n, d, s);
      else
        copy_raw(dst.chars.data(), src.re.data(), n, d, s);
      break;
    case Kind::Cell:
      copy_raw(dst.cells().data(), src.cells().data(), n, d, s);
      break;
    default:
      break;
  }
}

// n elements from src[s0 + k] to dst[d0 + k]: a block copy.
void copy_run(Payload& dst, size_t d0, const Payload& src, size_t s0, size_t n) {
  copy_elements(dst, src, n, Offset{d0}, Offset{s0});
}

// dst[d0 + k] = src[s0 + pos.k[k]] for every position. dst is a fresh
// result, so the interrupt is polled as the work goes.
void gather(Payload& dst, size_t d0, const Payload& src, size_t s0, const Positions& pos, WorkPoll& poll) {
  // The work goes in chunks so that one long copy still polls: 150000 positions are copied as
  // 65536, 65536 and 18928. The caller passes the same poll for every column, so many short
  // columns add up to a poll as well.
  for (size_t b = 0, n = pos.k.size(); b < n; b += kPollChunk) {
    const size_t m = std::min(kPollChunk, n - b);
    poll.add(m);
    if (pos.run)
      copy_run(dst, d0 + b, src, s0 + pos.k[0] + b, m);
    else
      copy_elements(dst, src, m, Offset{d0 + b}, [&](size_t k) { return s0 + pos.k[b + k]; });
  }
}

// dst[d0 + pos.k[k]] = src[s0 + k], or src[s0] for every position when one_value.
void scatter(Payload& dst, size_t d0, const Positions& pos, const Payload& src, size_t s0, bool one_value) {
  // Positions are written in list order, so when one occurs twice the last value stays.
  if (one_value)
    return copy_elements(dst, src, pos.k.size(), [&](size_t k) { return d0 + pos.k[k]; },
                         [s0](size_t) { return s0; });
  // Reads k[0], so the list must not be empty; both callers return early in that case.
  if (pos.run) return copy_run(dst, d0 + pos.k[0], src, s0, pos.k.size());
  copy_elements(dst, src, pos.k.size(), [&](size_t k) { return d0 + pos.k[k]; }, Offset{s0});
}

}  // namespace

// ---- Reading ------------------------------------------------------------------

Array Array::get(double i) const {
  const Payload& p = Payload::of(*this);
  size_t k = to_index(i);
  if (k >= p.numel()) error_index(i, p.numel());
  // A record or function handle is indexed as a whole, so a valid index gives back the value
  // itself.
  if (p.kind == Kind::Struct || p.kind == Kind::Func) return *this;
  auto r = like(p, 1, 1);
  copy_element(*r, 0, p, k);
  return Array(std::move(r));
}

Array Array::get(double i, double j) const {
  const Payload& p = Payload::of(*this);
  size_t r = to_index(i), c = to_index(j);
  if (r >= p.rows) error_index(i, p.rows);
  if (c >= p.cols) error_index(j, p.cols);
  if (p.kind == Kind::Struct || p.kind == Kind::Func) return *this;
  auto out = like(p, 1, 1);
  // Elements are stored column by column: in a 3 x 4 array, (2, 3) becomes r = 1, c = 2 and
  // position 2 * 3 + 1 = 7.
  copy_element(*out, 0, p, c * p.rows + r);
  return Array(std::move(out));
}

// Reads one real part directly, with the same index checks as get but without building a result
// array.
double Array::num(double i) const {
  const Payload& p = Payload::of(*this);
  size_t k = to_index(i);
  if (k >= p.numel()) error_index(i, p.numel());
  return re_at(k);
}

double Array::num(double i, double j) const {
  const Payload& p = Payload::of(*this);
  size_t r = to_index(i), c = to_index(j);
  if (r >= p.rows) error_index(i, p.rows);
  if (c >= p.cols) error_index(j, p.cols);
  return re_at(c * p.rows + r);
}

Array Array::get(const Array& i) const {
  const Payload& p = Payload::of(*this);
  Positions pos = resolve(i, p.numel());
  check_bounds(pos, p.numel());
  size_t n = pos.k.size();
  size_t rows, cols;
  // The result's shape: a colon gives a column; a vector index into a row or column keeps that
  // orientation, so a 1 x 5 row read with a 3 x 1 index gives 1 x 3. Otherwise the index's shape
  // is used, also for a scalar source: x(ones(2, 2)) is 2 x 2. In every case rows * cols equals n,
  // which like needs because its elements start unset.
  bool idx_vector = pos.rows == 1 || pos.cols == 1;
  if (pos.colon) {
    rows = n;
    cols = 1;
  } else if (idx_vector && p.rows == 1 && p.cols != 1) {
    rows = 1;
    cols = n;
  } else if (idx_vector && p.cols == 1 && p.rows != 1) {
    rows = n;
    cols = 1;
  } else {
    rows = pos.rows;
    cols = pos.cols;
  }
  if (p.kind == Kind::Struct || p.kind == Kind::Func) {
    if (n == 1) return *this;
    error("Indexing a record or function handle with more than one index.");
  }
  auto r = like(p, rows, cols);
  WorkPoll poll;
  gather(*r, 0, p, 0, pos, poll);
  Array out(std::move(r));
  out.narrow();
  return out;
}

Array Array::get(const Array& i, const Array& j) const {
  const Payload& p = Payload::of(*this);
  Positions pi = resolve(i, p.rows), pj = resolve(j, p.cols);
  check_bounds(pi, p.rows);
  check_bounds(pj, p.cols);
  if (p.kind == Kind::Struct || p.kind == Kind::Func) {
    if (pi.k.size() == 1 && pj.k.size() == 1) return *this;
    error("Indexing a record or function handle with more than one index.");
  }
  auto r = like(p, pi.k.size(), pj.k.size());
  const size_t nr = pi.k.size();
  WorkPoll poll;
  // Each wanted column is gathered from its own start in p, pj.k[j] * p.rows. The loop's j hides
  // the index parameter, which was already resolved into pj. Repeated indices simply repeat rows
  // or columns.
  for (size_t j = 0; j < pj.k.size(); ++j) gather(*r, j * nr, p, pj.k[j] * p.rows, pi, poll);
  Array out(std::move(r));
  out.narrow();
  return out;
}

// ---- Assignment -----------------------------------------------------------------

namespace {

// What an assigned array becomes: class, flags and shape.
struct Target {
  Kind kind;
  bool logical, complex;
  size_t rows, cols;
};

// The class that dst takes to hold v's elements, at dst's shape; the class
// errors before anything changes.
Target target_class(const Payload& dst, const Payload& v) {
  // An empty numeric array with no rows has no class of its own yet, so it may become text, a cell
  // or logical. A 3 x 0 array does not qualify.
  const bool untyped = dst.kind == Kind::Double && dst.numel() == 0 && dst.rows == 0;
  Target t{dst.kind, dst.logical, !dst.im.empty(), dst.rows, dst.cols};
  // Numbers and text may mix: dst keeps its class and copy_elements converts the values. A cell
  // accepts only cells.
  if (dst.kind != v.kind) {
    if (untyped && (v.kind == Kind::Char || v.kind == Kind::Cell)) {
      t.kind = v.kind;
      t.complex = false;
    } else if (dst.kind == Kind::Cell || v.kind == Kind::Cell) {
      error("Assignment between a cell and a value that is not a cell.");
    } else if (dst.kind == Kind::Struct || dst.kind == Kind::Func || v.kind == Kind::Struct ||
               v.kind == Kind::Func) {
      error("Indexed assignment of a record or function handle is not supported.");
    }
  }
  if (t.kind == Kind::Double && !v.im.empty()) t.complex = true;
  // One value that is not logical makes the whole array numeric.
  if (dst.logical && !v.logical) t.logical = false;
  if (untyped && v.logical) t.logical = true;
  return t;
}

// Gives self the target's class and shape, every element kept at its row and
// column and new ones zero; returns the payload to write. Storage grows in
// place where the old elements keep their places (columns appended, a column
// lengthened) and the payload is not shared; otherwise the new payload is
// filled aside and swapped in. Either it completes or self is as it was.
Payload& prepare(Array& self, const Target& t) {
  const Payload& c = Payload::of(self);
  const bool same_shape = t.rows == c.rows && t.cols == c.cols;
  // An unchanged shape needs no new size check. Otherwise checked_count tests the product before
  // any storage is touched.
  const size_t n = same_shape ? c.numel()
                              : checked_count(double(t.rows), double(t.cols), Payload::element_bytes(t.kind, t.complex));
  const bool same_layout = t.kind == c.kind && c.numel() > 0 && (t.rows == c.rows || (c.cols == 1 && t.cols == 1));
  // A shared payload takes this path only if neither shape nor complexity changes, where a plain
  // copy is all that is needed. For growth it would be copied and then resized, so the new payload
  // is built directly below.
  if (same_layout && (ArrayAccess::unshared(self) || (same_shape && t.complex == !c.im.empty()))) {
    Payload& p = ArrayAccess::mut(self);  // a copy when shared; self as it was if that fails
    const size_t old = p.numel();
    try {
      p.resize_storage(n);
      if (t.complex && p.im.empty()) resize_guarded(p.im, n);
    } catch (...) {
      // Growing im can fail after re has grown; going back to the old size makes the storage match
      // rows and cols again, which are not yet changed.
      p.resize_storage(old);  // shrinking cannot fail
      throw;
    }
    p.rows = t.rows;
    p.cols = t.cols;
    p.logical = t.logical;
    return p;
  }
  auto p = Payload::make();
  p->kind = t.kind;
  p->logical = t.logical;
  if (t.kind == Kind::Double) {
    resize_guarded(p->re, n);
    if (t.complex) resize_guarded(p->im, n);
  } else {
    p->resize_storage(n);
  }
  p->rows = t.rows;
  p->cols = t.cols;
  // With more than one column and a new row count, each column starts elsewhere: from 2 to 3 rows,
  // the second column moves from position 2 to 3.
  if (t.rows == c.rows || c.cols <= 1)
    copy_run(*p, 0, c, 0, c.numel());  // the old elements keep their places: one run
  else
    for (size_t j = 0; j < c.cols; ++j) copy_run(*p, j * t.rows, c, j * c.rows, c.rows);
  // self now owns the payload, so the returned reference outlives the local pointer. The old
  // payload may be freed here, so c must not be read after this.
  self = Payload::wrap(p);
  return *p;
}

// A single element on the right fills any number of places, even none; any other count must match
// exactly.
void check_count(size_t want, size_t have) {
  if (have != 1 && have != want)
    error("Assignment: " + std::to_string(have) + " elements on the right for " + std::to_string(want) +
          " places on the left.");
}

}  // namespace

void Array::set(double i, const Array& v) {
  const Payload& c = Payload::of(*this);
  size_t k = to_index(i);
  const Payload& pv = Payload::of(v);
  if (pv.numel() != 1) check_count(1, pv.numel());
  // Overwrites in place when class, logical flag and complexity already agree, so no target has to
  // be worked out.
  if (c.kind == Kind::Double && pv.kind == Kind::Double && k < c.numel() && pv.im.empty() == c.im.empty() &&
      c.logical == pv.logical) {
    Payload& p = mut();
    p.re[k] = pv.re[0];
    if (!p.im.empty()) p.im[k] = pv.im[0];
    return;
  }
  // a(end+1) = v on a real row: amortised constant time.
  if (c.kind == Kind::Double && pv.kind == Kind::Double && k == c.numel() && c.rows <= 1 && c.im.empty() &&
      pv.im.empty() && c.logical == pv.logical && (c.rows == 1 || c.cols == 0)) {
    // On a 1 x 3 row, index 4 gives k = 3, equal to the element count, and the value is appended.
    // A 0 x 0 array becomes 1 x 1 in the same way. A larger index leaves a gap and takes the
    // general path.
    Payload& p = mut();
    if (k >= kMaxElements) error_too_many(k + 1, sizeof(double));
    p.re.push_back(pv.re[0]);
    p.rows = 1;
    p.cols = k + 1;
    return;
  }
  set(Array(i), v);
}

void Array::set(double i, double j, const Array& v) { set(Array(i), Array(j), v); }

void Array::set(const Array& i, const Array& v) {
  const Payload& pv = Payload::of(v);
  if (i.is_colon() && pv.numel() == 1) {  // a(:) = v: every element, with no list of positions
    if (empty()) return;
    Array keep = v;  // v may share storage with *this
    const Payload& src = Payload::of(keep);
    Payload& p = prepare(*this, target_class(Payload::of(*this), src));
    copy_elements(p, src, p.numel(), Offset{0}, [](size_t) { return size_t{0}; });
    return narrow();
  }
  Positions pos = resolve(i, numel());
  // Count errors come before the early return, so a([]) = 5 does nothing while a([]) = [1 2] is an
  // error.
  check_count(pos.k.size(), pv.numel());
  if (pos.k.empty()) return;
  Array keep = v;  // v may share storage with *this
  const Payload& src = Payload::of(keep);
  const Payload& c = Payload::of(*this);
  Target t = target_class(c, src);
  const size_t need = pos.max_plus1();
  // Growth by one index: a(6) = 9 on a 1 x 3 row gives 1 x 6 with zeros at 4 and 5. The row test
  // comes before the column test, so a scalar grows into a row.
  if (need > c.numel()) {
    if (c.numel() == 0 && c.rows == 0 && c.cols == 0) {
      t.rows = 1;
      t.cols = need;
    } else if (c.rows == 1 || c.numel() == 0) {
      t.rows = c.rows == 0 ? 1 : c.rows;
      t.cols = need;
    } else if (c.cols == 1) {
      t.rows = need;
    } else {
      error("An element beyond the end of a matrix cannot be assigned by one index: the matrix would grow along no single dimension.");
    }
  }
  // c may be stale or freed once prepare returns; only p and src are used from here.
  Payload& p = prepare(*this, t);
  scatter(p, 0, pos, src, 0, src.numel() == 1);
  narrow();
}

void Array::set(const Array& i, const Array& j, const Array& v) {
  const Payload& pv = Payload::of(v);
  const Payload& c = Payload::of(*this);
  // A colon over an empty dimension takes its extent from the value.
  size_t ext_r = c.rows, ext_c = c.cols;
  // On a 0 x 0 array, a(:, 1) = v with a 3 x 1 v resolves the colon to three rows and gives a 3 x
  // 1 result. A single value counts as extent 1.
  if (i.is_colon() && c.rows == 0) ext_r = pv.numel() == 1 ? 1 : pv.rows;
  if (j.is_colon() && c.cols == 0) ext_c = pv.numel() == 1 ? 1 : pv.cols;
  Positions pi = resolve(i, ext_r), pj = resolve(j, ext_c);
  // Only counts are compared, not shapes: a 1 x 6 value fills a 2 x 3 block in column order.
  check_count(pi.k.size() * pj.k.size(), pv.numel());
  if (pi.k.empty() || pj.k.empty()) return;
  // Keeps the value's payload alive and marks it as shared, so for a value that is this array
  // itself prepare cannot change the elements still to be read.
  Array keep = v;
  const Payload& src = Payload::of(keep);
  Target t = target_class(c, src);
  // Taking the maximum means an assignment never shrinks the array; both dimensions may grow at
  // once.
  t.rows = std::max(c.rows, pi.max_plus1());
  t.cols = std::max(c.cols, pj.max_plus1());
  Payload& p = prepare(*this, t);
  const bool scalar = src.numel() == 1;
  const size_t nr = pi.k.size();
  // p.rows is the row count after growth, so column starts are those of the new layout. The value
  // advances by nr elements per column, or stays at its only element.
  for (size_t j = 0; j < pj.k.size(); ++j) scatter(p, pj.k[j] * p.rows, pi, src, scalar ? 0 : j * nr, scalar);
  narrow();
}

// ---- Deletion -------------------------------------------------------------------

namespace {

// One mark per element of the dimension; they count against the budget.
using Marks = std::vector<char, Counted<char>>;

// The bounds check must come first, as the marks are written by position. Repeated indices mark
// the same place, so deleting [2 2] from four elements removes one.
Marks marks(const Positions& pos, size_t extent) {
  check_bounds(pos, extent);
  Marks m(extent, false);
  for (size_t k : pos.k) m[k] = true;
  return m;
}

// Copies src[s0 + k] for the unmarked k, in runs, to dst from d on; returns the next d.
size_t copy_kept(Payload& dst, size_t d, const Payload& src, size_t s0, const Marks& gone) {
  // For marks 0 0 1 0 the runs are {0, 1} and {3}: three elements are copied and d + 3 is
  // returned.
  for (size_t k = 0, n = gone.size(); k < n;) {
    if (gone[k]) {
      ++k;
      continue;
    }
    size_t e = k + 1;
    while (e < n && !gone[e]) ++e;
    copy_run(dst, d, src, s0 + k, e - k);
    d += e - k;
    k = e;
  }
  return d;
}

}  // namespace

void Array::erase(const Array& i) {
  const Payload& c = Payload::of(*this);
  Positions pos = resolve(i, c.numel());
  Marks gone = marks(pos, c.numel());
  // Returns before the rebuild below, so a matrix with nothing to delete keeps its shape instead
  // of becoming a row.
  if (pos.k.empty()) return;
  size_t keep_n = std::count(gone.begin(), gone.end(), false);
  // A column stays a column; whatever else is left, a matrix included, becomes a row.
  bool column = c.cols == 1 && c.rows != 1;
  auto r = like(c, column ? keep_n : 1, column ? 1 : keep_n);
  if (pos.colon) {
    // Deleting with a colon leaves 0 x 0 rather than 1 x 0.
    r->rows = r->cols = 0;
  }
  copy_kept(*r, 0, c, 0, gone);
  // The result replaces the payload only once it is complete, so an error on the way leaves the
  // array as it was.
  p_ = std::move(r);
}

void Array::erase(const Array& i, const Array& j) {
  const Payload& c = Payload::of(*this);
  Positions pi = resolve(i, c.rows), pj = resolve(j, c.cols);
  Marks gr = marks(pi, c.rows), gc = marks(pj, c.cols);
  const bool all_rows = std::all_of(gr.begin(), gr.end(), [](bool b) { return b; });
  const bool all_cols = std::all_of(gc.begin(), gc.end(), [](bool b) { return b; });
  // The index that covers its dimension only says that whole columns or rows go, so its marks are
  // cleared and the other index decides. For a(:, 2) the row marks are cleared and column 2 is
  // left out. If both cover everything, the rows stay: 2 x 3 becomes 2 x 0.
  if (all_rows) {
    std::fill(gr.begin(), gr.end(), false);
  } else if (all_cols) {
    std::fill(gc.begin(), gc.end(), false);
  } else if (!pi.k.empty() && !pj.k.empty()) {
    error("A deletion needs one index that covers its whole dimension.");
  } else {
    // One index is empty and the other covers no whole dimension, so there is nothing to delete.
    return;
  }
  size_t nr = std::count(gr.begin(), gr.end(), false), nc = std::count(gc.begin(), gc.end(), false);
  auto r = like(c, nr, nc);
  size_t d = 0;
  // d runs on from column to column, which packs the kept elements tightly into the nr x nc
  // result.
  for (size_t cc = 0; cc < c.cols; ++cc)
    if (!gc[cc]) d = copy_kept(*r, d, c, cc * c.rows, gr);
  p_ = std::move(r);
}

// ---- Growth by concatenation --------------------------------------------------------

void Array::append_cols(const Array& v) {
  const Payload& pv = Payload::of(v);
  // Empty values are skipped before the row and class checks, so they join with anything.
  if (pv.numel() == 0) return;
  const Payload& c = Payload::of(*this);
  if (c.numel() == 0) {
    *this = v;
    return;
  }
  if (pv.rows != c.rows) error_dimensions("horizontal concatenation", c.rows, c.cols, pv.rows, pv.cols);
  if (pv.kind != c.kind && !(c.kind == Kind::Double && pv.kind == Kind::Char) ) {
    if (!(c.kind == Kind::Char && pv.kind == Kind::Double))
      error("Concatenation of values of different classes.");
  }
  Array keep = v;
  const Payload& src = Payload::of(keep);
  // Must be read before prepare: growth in place changes this same payload, and its count would
  // then include the new columns.
  const size_t old = c.numel();
  // Text wins: numbers joined with text become characters.
  const Kind kind = c.kind == Kind::Double && src.kind == Kind::Char ? Kind::Char : c.kind;
  // The result is logical only if both sides are. When numbers turn into text the class differs,
  // so prepare builds a new payload and converts the old elements as it copies them.
  Payload& p = prepare(*this, {kind, c.logical && src.logical, kind == Kind::Double && (!c.im.empty() || !src.im.empty()),
                               c.rows, c.cols + src.cols});
  copy_run(p, old, src, 0, src.numel());
}

void Array::append_rows(const Array& v) {
  const Payload& pv = Payload::of(v);
  if (pv.numel() == 0) return;
  const Payload& c = Payload::of(*this);
  if (c.numel() == 0) {
    *this = v;
    return;
  }
  if (pv.cols != c.cols) error_dimensions("vertical concatenation", c.rows, c.cols, pv.rows, pv.cols);
  // Stricter than append_cols: text and numbers do not mix when rows are stacked.
  if (c.kind != pv.kind) error("Concatenation of values of different classes.");
  Array keep = v;
  const Payload& src = Payload::of(keep);
  // Saved before prepare, because a column that grows in place would already report its new row
  // count.
  const size_t old_rows = c.rows;
  Payload& p = prepare(*this, {c.kind, c.logical, !c.im.empty() || !src.im.empty(), c.rows + src.rows, c.cols});
  // New rows go below the old ones in each column: adding a 1 x 2 row to a 2 x 2 array gives
  // p.rows = 3, and the new elements land at positions 2 and 5.
  for (size_t cc = 0; cc < p.cols; ++cc) copy_run(p, cc * p.rows + old_rows, src, cc * src.rows, src.rows);
}

}  // namespace rt
