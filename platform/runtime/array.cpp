#include "array.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RT_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RT_POISON(p, n) ((void)(p), (void)(n))
#define RT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "payload.hpp"

namespace rt {

std::string number_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// ---- Errors -----------------------------------------------------------------

void error(std::string_view utf8) { throw Error(std::string(utf8)); }

void error_index(double index, size_t count) {
  throw Error("Index exceeds array bounds: index " + number_text(index) + ", but the array has " +
              std::to_string(count) + (count == 1 ? " element." : " elements."));
}

void error_undefined(std::string_view name) {
  throw Error("Undefined value: '" + std::string(name) + "' has no value.");
}

void error_unassigned(std::string_view output, std::string_view function) {
  throw Error("Output '" + std::string(output) + "' of '" + std::string(function) +
              "' was not assigned.");
}

void error_dimensions(const char* op, size_t r1, size_t c1, size_t r2, size_t c2) {
  throw Error(std::string("Matrix dimensions do not agree for ") + op + ": " + std::to_string(r1) +
              "x" + std::to_string(c1) + " and " + std::to_string(r2) + "x" + std::to_string(c2) +
              ".");
}

size_t kMaxElements = size_t(1) << 29;
size_t max_elements() { return kMaxElements; }
void set_max_elements(size_t n) { kMaxElements = n; }

void error_too_large(double rows, double cols, size_t element_bytes) {
  check_elements(rows * cols, element_bytes);
  error("Out of memory: an array of " + number_text(rows) + "x" + number_text(cols) + " elements is too large.");
}

void error_too_many(size_t count, size_t element_bytes) {
  check_elements(double(count), element_bytes);
  error("Out of memory: an array of " + std::to_string(count) + " elements is too large.");
}

// ---- Payload blocks ------------------------------------------------------------

namespace {

// Freed payload blocks (a payload with its shared count) kept per thread for
// reuse, so that making and dropping small arrays seldom reaches the heap.
// Blocks are plain heap blocks: any thread may free a block another made.
constexpr size_t kBlockBytes = (sizeof(Payload) + 32 + 63) / 64 * 64;
constexpr unsigned kPoolMax = 256;

struct FreeBlock {
  FreeBlock* next;
};
struct Pool {
  FreeBlock* head;
  unsigned count;
  bool armed;   // the closer is registered
  bool closed;  // the thread is ending: blocks go straight back to the heap
};
[[gnu::tls_model("initial-exec")]] constinit thread_local Pool pool{};

void drain() {
  while (FreeBlock* b = pool.head) {
    RT_UNPOISON(b, kBlockBytes);
    pool.head = b->next;
    ::operator delete(b);
  }
  pool.count = 0;
}

struct PoolCloser {
  ~PoolCloser() {
    drain();
    pool.closed = true;
  }
};

void* take_block(size_t bytes) {
  if (bytes > kBlockBytes) return ::operator new(bytes);
  if (FreeBlock* b = pool.head) {
    RT_UNPOISON(b, kBlockBytes);
    pool.head = b->next;
    --pool.count;
    return b;
  }
  return ::operator new(kBlockBytes);
}

void give_block(void* p, size_t bytes) {
  if (bytes > kBlockBytes || pool.closed || pool.count >= kPoolMax) {
    ::operator delete(p);
    return;
  }
  if (!pool.armed) {
    pool.armed = true;
    static thread_local PoolCloser closer;
    (void)closer;
  }
  FreeBlock* b = static_cast<FreeBlock*>(p);
  b->next = pool.head;
  pool.head = b;
  ++pool.count;
  RT_POISON(b, kBlockBytes);
}

template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) {}
  // A block counts as kBlockBytes, the budget's estimate of a small value.
  static size_t charged(size_t n) { return std::max(n * sizeof(T), kBlockBytes); }
  T* allocate(size_t n) {
    charge_memory(charged(n));
    return static_cast<T*>(take_block(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    give_block(p, n * sizeof(T));
    release_memory(charged(n));
  }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const { return true; }
};

}  // namespace

std::shared_ptr<Payload> Payload::make() { return std::allocate_shared<Payload>(PoolAllocator<Payload>()); }
std::shared_ptr<Payload> Payload::make(const Payload& from) {
  return std::allocate_shared<Payload>(PoolAllocator<Payload>(), from);
}

namespace {
// The cells and fields of payloads freed on this thread and not yet freed
// themselves, while a free below works through them.
struct Freeing {
  Payload::Rare* head;
  bool active;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local Freeing freeing{};
}  // namespace

// The parts go on the thread's list. The outermost free takes them off one
// by one: freeing one drops its elements and fields, and a payload whose last
// reference goes that way puts its own parts on the list in turn, so that any
// depth and any sharing take one frame of native stack.
void Payload::free_nested() noexcept {
  Rare* r = rare_.release();
  r->next = freeing.head;
  freeing.head = r;
  if (freeing.active) return;
  freeing.active = true;
  while ((r = freeing.head)) {
    freeing.head = r->next;
    delete r;
  }
  freeing.active = false;
}

std::shared_ptr<Payload> Payload::make_text(size_t rows, size_t cols) {
  auto p = make();
  p->kind = Kind::Char;
  resize_guarded(p->chars, checked_count(double(rows), double(cols), sizeof(char16_t)));
  p->rows = rows;
  p->cols = cols;
  return p;
}

const Payload& Payload::empty() {
  static const Payload p;
  return p;
}

const Payload::Rare& Payload::rare() const {
  static const Rare none;
  return rare_ ? *rare_ : none;
}

void Payload::clear_storage() {
  re.clear();
  im.clear();
  chars.clear();
  if (rare_) rare_->cells.clear();
}

void Payload::resize_storage(size_t n) {
  switch (kind) {
    case Kind::Double:
      if (!im.empty()) {
        const size_t old = re.size();
        resize_guarded(re, n);
        try {
          resize_guarded(im, n);
        } catch (...) {
          re.resize(old);
          throw;
        }
      } else {
        resize_guarded(re, n);
      }
      break;
    case Kind::Char:
      resize_guarded(chars, n);
      break;
    case Kind::Cell:
      resize_guarded(cells(), n);
      break;
    default:
      break;
  }
}

Payload& Array::mut() {
  if (!p_) {
    p_ = Payload::make();
  } else if (p_.use_count() > 1) {
    p_ = Payload::make(*p_);
  }
  return *p_;
}

// ---- Makers -----------------------------------------------------------------

Array::Array() = default;

Array::Array(double v) {
  auto p = Payload::make();
  p->rows = p->cols = 1;
  p->re.assign(1, v);
  p_ = std::move(p);
}

Array::Array(cplx v) : Array(v.real()) {
  if (v.imag() != 0) p_->im.assign(1, v.imag());
}

namespace {

// Zeros in a fresh array, which nobody else holds: the interrupt is polled between chunks.
void zero_fill(double* p, size_t n) {
  for (size_t b = 0; b < n; b += kPollChunk) {
    if (b) check_interrupt();
    std::fill(p + b, p + std::min(n, b + kPollChunk), 0.0);
  }
}

template <Fill F>
std::shared_ptr<Payload> doubles(size_t rows, size_t cols, bool complex) {
  auto p = Payload::make();
  size_t n = checked_count(double(rows), double(cols), Payload::element_bytes(Kind::Double, complex));
  resize_guarded<Fill::Unset>(p->re, n);
  if (complex && n) resize_guarded<Fill::Unset>(p->im, n);
  if constexpr (F == Fill::Zeroed) {
    zero_fill(p->re.data(), n);
    if (complex) zero_fill(p->im.data(), p->im.size());
  }
  p->rows = rows;
  p->cols = cols;
  return p;
}

}  // namespace

Array Array::zeros(size_t rows, size_t cols) { return Array(doubles<Fill::Zeroed>(rows, cols, false)); }
Array Array::complex_zeros(size_t rows, size_t cols) { return Array(doubles<Fill::Zeroed>(rows, cols, true)); }
Array Array::unset(size_t rows, size_t cols) { return Array(doubles<Fill::Unset>(rows, cols, false)); }
Array Array::complex_unset(size_t rows, size_t cols) { return Array(doubles<Fill::Unset>(rows, cols, true)); }

Array Array::filled(size_t rows, size_t cols, double v) {
  Array a = zeros(rows, cols);
  std::fill(a.p_->re.begin(), a.p_->re.end(), v);
  return a;
}

Array Array::row(std::initializer_list<double> v) { return row(std::vector<double>(v)); }
Array Array::row(const std::vector<double>& v) {
  Array a = zeros(v.empty() ? 0 : 1, v.size());
  std::copy(v.begin(), v.end(), a.p_->re.begin());
  if (v.empty()) a = Array::zeros(1, 0);
  return a;
}
Array Array::column(std::initializer_list<double> v) { return column(std::vector<double>(v)); }
Array Array::column(const std::vector<double>& v) {
  Array a = row(v);
  a.reshape(v.size(), v.empty() ? 0 : 1);
  return a;
}

Array Array::matrix(size_t rows, size_t cols, std::initializer_list<double> by_rows) {
  if (by_rows.size() != rows * cols) error("Array::matrix: wrong number of elements.");
  Array a = zeros(rows, cols);
  size_t k = 0;
  for (double v : by_rows) {
    a.p_->re[(k % cols) * rows + k / cols] = v;
    ++k;
  }
  return a;
}

Array Array::complex_row(std::initializer_list<cplx> v) {
  Array a = complex_zeros(1, v.size());
  size_t k = 0;
  for (cplx c : v) {
    a.p_->re[k] = c.real();
    a.p_->im[k] = c.imag();
    ++k;
  }
  a.narrow();
  return a;
}

Array Array::logical(size_t rows, size_t cols) {
  Array a = zeros(rows, cols);
  a.p_->logical = true;
  return a;
}

Array Array::text(std::u16string_view s) {
  auto p = Payload::make_text(s.empty() ? 0 : 1, s.size());
  std::copy(s.begin(), s.end(), p->chars.begin());
  return Array(std::move(p));
}

Array Array::text(std::string_view utf8) { return text(utf8_to_utf16(utf8)); }

Array Array::empty_text() { return text(std::u16string_view()); }

Array Array::cell(size_t rows, size_t cols) {
  auto p = Payload::make();
  p->kind = Kind::Cell;
  resize_guarded(p->cells(), checked_count(double(rows), double(cols), sizeof(Array)));
  p->rows = rows;
  p->cols = cols;
  return Array(std::move(p));
}

Array Array::cell_row(std::vector<Array> items) {
  auto p = Payload::make();
  p->kind = Kind::Cell;
  p->rows = 1;
  p->cols = items.size();
  p->cells().assign(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return Array(std::move(p));
}

Array Array::record() {
  auto p = Payload::make();
  p->kind = Kind::Struct;
  p->rows = p->cols = 1;
  return Array(std::move(p));
}

Array Array::handle(FuncRef f) {
  auto p = Payload::make();
  p->kind = Kind::Func;
  p->rows = p->cols = 1;
  p->fn() = std::move(f);
  return Array(std::move(p));
}

Array Array::colon_all() {
  Array a = text(u":");
  a.p_->colon = true;
  return a;
}

// ---- Class and shape ------------------------------------------------------------

Kind Array::kind() const { return Payload::of(*this).kind; }
bool Array::is_complex() const { return !Payload::of(*this).im.empty(); }
bool Array::is_logical() const { return Payload::of(*this).logical; }
bool Array::is_colon() const {
  const Payload& p = Payload::of(*this);
  return p.kind == Kind::Char && p.chars.size() == 1 && p.chars[0] == u':';
}
size_t Array::rows() const { return Payload::of(*this).rows; }
size_t Array::cols() const { return Payload::of(*this).cols; }

const double* Array::re() const {
  const Payload& p = Payload::of(*this);
  return p.kind == Kind::Double ? p.re.data() : nullptr;
}
const double* Array::im() const {
  const Payload& p = Payload::of(*this);
  return p.im.empty() ? nullptr : p.im.data();
}
double* Array::re_mut() {
  if (kind() != Kind::Double) error("Numeric storage of a value that is not numeric.");
  return mut().re.data();
}
double* Array::im_mut() {
  if (kind() != Kind::Double) error("Numeric storage of a value that is not numeric.");
  Payload& p = mut();
  if (p.im.empty()) resize_guarded(p.im, p.numel());
  return p.im.data();
}

double Array::re_at(size_t k) const {
  const Payload& p = Payload::of(*this);
  if (k >= p.numel()) error_index(double(k + 1), p.numel());
  if (p.kind == Kind::Double) return p.re[k];
  if (p.kind == Kind::Char) return p.chars[k];
  error("A value of this class has no numeric elements.");
}

cplx Array::at(size_t k) const {
  const Payload& p = Payload::of(*this);
  double r = re_at(k);
  return {r, p.im.empty() ? 0.0 : p.im[k]};
}

double Array::scalar() const {
  if (empty()) error_index(1, 0);
  return re_at(0);
}

void Array::reshape(size_t rows, size_t cols) {
  if (rows * cols != numel()) error("Reshape: the number of elements must not change.");
  if (rows == this->rows() && cols == this->cols()) return;
  Payload& p = mut();
  p.rows = rows;
  p.cols = cols;
}

void Array::reserve(size_t elements) {
  if (elements > max_elements()) {
    check_elements(double(elements), Payload::of(*this).element_bytes());
    error("Out of memory: reserve of " + std::to_string(elements) + " elements.");
  }
  Payload& p = mut();
  if (p.kind == Kind::Double) {
    p.re.reserve(elements);
    if (!p.im.empty()) p.im.reserve(elements);
  } else if (p.kind == Kind::Char) {
    p.chars.reserve(elements);
  } else if (p.kind == Kind::Cell) {
    p.cells().reserve(elements);
  }
}

void Array::set_logical(bool on) {
  if (is_logical() == on) return;
  mut().logical = on;
}

// ---- Texts ------------------------------------------------------------------------

std::u16string Array::str16() const {
  const Payload& p = Payload::of(*this);
  if (p.kind == Kind::Char) return std::u16string(p.chars.begin(), p.chars.end());
  std::u16string s;
  if (p.kind == Kind::Double)
    for (double v : p.re) s.push_back(static_cast<char16_t>(v));
  return s;
}

std::string Array::utf8() const { return utf16_to_utf8(str16()); }

const char16_t* Array::chars() const {
  const Payload& p = Payload::of(*this);
  return p.kind == Kind::Char ? p.chars.data() : nullptr;
}

// ---- Cells and records --------------------------------------------------------------

const Array& Array::cell_at(size_t k) const {
  const Payload& p = Payload::of(*this);
  if (p.kind != Kind::Cell) error("Brace indexing of a value that is not a cell.");
  if (k >= p.cells().size()) error_index(double(k + 1), p.cells().size());
  return p.cells()[k];
}

Array& Array::cell_mut(size_t k) {
  if (kind() != Kind::Cell) error("Brace indexing of a value that is not a cell.");
  Payload& p = mut();
  if (k >= p.cells().size()) error_index(double(k + 1), p.cells().size());
  return p.cells()[k];
}

bool Array::has_field(std::string_view name) const {
  const Payload& p = Payload::of(*this);
  return p.kind == Kind::Struct &&
         std::find(p.names().begin(), p.names().end(), name) != p.names().end();
}

const Array& Array::field(std::string_view name) const {
  const Payload& p = Payload::of(*this);
  if (p.kind != Kind::Struct) error("Field reference of a value that is not a record.");
  auto it = std::find(p.names().begin(), p.names().end(), name);
  if (it == p.names().end()) error("Reference to a field that does not exist: '" + std::string(name) + "'.");
  return p.values()[it - p.names().begin()];
}

void Array::set_field(std::string_view name, Array value) {
  if (empty() && kind() == Kind::Double) *this = record();
  if (kind() != Kind::Struct) error("Field assignment to a value that is not a record.");
  Payload& p = mut();
  auto& names = p.names();
  auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) {
    p.values().push_back(std::move(value));
    try {
      names.emplace_back(name);
    } catch (...) {
      p.values().pop_back();  // the pair is added whole or not at all
      throw;
    }
  } else {
    p.values()[it - names.begin()] = std::move(value);
  }
}

std::vector<std::string> Array::field_names() const {
  const auto& names = Payload::of(*this).names();
  return {names.begin(), names.end()};
}

const FuncRef& Array::func() const {
  const Payload& p = Payload::of(*this);
  if (p.kind != Kind::Func) error("The value is not a function handle.");
  return p.fn();
}

void Array::narrow() {
  const Payload& c = Payload::of(*this);
  if (c.im.empty()) return;
  if (std::all_of(c.im.begin(), c.im.end(), [](double v) { return v == 0; })) mut().im.clear();
}

// ---- UTF conversions ----------------------------------------------------------------

// Well-formed UTF-8 only: an overlong form, a surrogate, a value past
// U+10FFFF, a stray or a cut-short sequence each give one U+FFFD for their
// longest start that could have begun a character, and decoding goes on at
// the byte that broke it.
std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i++];
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    int extra;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xbf;  // the second byte's range
    if (c >= 0xc2 && c <= 0xdf) {
      extra = 1, cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      extra = 2, cp = c & 0x0f;
      if (c == 0xe0) lo = 0xa0;  // below: overlong
      if (c == 0xed) hi = 0x9f;  // above: surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3, cp = c & 0x07;
      if (c == 0xf0) lo = 0x90;  // below: overlong
      if (c == 0xf4) hi = 0x8f;  // above: past U+10FFFF
    } else {
      out.push_back(0xfffd);  // a continuation byte, or a lead that is never valid
      continue;
    }
    for (; extra > 0 && i < s.size(); --extra, ++i) {
      const unsigned char b = s[i];
      if (b < lo || b > hi) break;
      cp = cp << 6 | (b & 0x3f);
      lo = 0x80, hi = 0xbf;
    }
    if (extra > 0) {
      out.push_back(0xfffd);
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000) {
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[i + 1] - 0xdc00);
      ++i;
    } else if (cp >= 0xd800 && cp < 0xe000) {
      cp = 0xfffd;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
      out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
  }
  return out;
}

}  // namespace rt
