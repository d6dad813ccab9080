// Inside of an Array: for the runtime's own sources only.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "array.hpp"
#include "host.hpp"

namespace rt {

// Element storage of every array comes from here and goes back here, so that
// the whole host's use can be counted and large blocks reused.
void* storage_alloc(size_t bytes);  // std::bad_alloc when it cannot
void storage_free(void* p, size_t bytes) noexcept;

// An allocator from that storage: texts, cells and field names are counted
// by capacity, as doubles are.
template <class T>
struct Counted {
  using value_type = T;
  Counted() = default;
  template <class U>
  Counted(const Counted<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(storage_alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { storage_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Counted<U>&) const { return true; }
};
using Chars = std::basic_string<char16_t, std::char_traits<char16_t>, Counted<char16_t>>;
using Cells = std::vector<Array, Counted<Array>>;
using Name = std::basic_string<char, std::char_traits<char>, Counted<char>>;

// A growable run of doubles that keeps up to N of them inside itself, so that
// small arrays need no allocation beyond their payload's.
template <size_t N>
class Doubles {
 public:
  Doubles() {}  // the local elements stay unset until used
  Doubles(const Doubles& o) { assign_from(o.data_, o.size_); }
  Doubles& operator=(const Doubles& o) {
    if (this != &o) {
      size_ = 0;
      assign_from(o.data_, o.size_);
    }
    return *this;
  }
  ~Doubles() { release(); }

  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  bool empty() const { return size_ == 0; }
  double* data() { return data_; }
  const double* data() const { return data_; }
  double* begin() { return data_; }
  double* end() { return data_ + size_; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + size_; }
  double& operator[](size_t k) { return data_[k]; }
  const double& operator[](size_t k) const { return data_[k]; }

  void clear() { size_ = 0; }
  void reserve(size_t n) {
    if (n > cap_) reallocate(n);
  }
  // New elements are zero; growth is geometric, so repeated growth is amortised.
  // Either it completes or nothing changes; shrinking cannot fail.
  void resize(size_t n) {
    if (n > cap_) reallocate(grown(n));
    if (n > size_) std::fill(data_ + size_, data_ + n, 0.0);
    size_ = n;
  }
  // As resize, with new elements left unset: for storage that is written whole.
  void resize_unset(size_t n) {
    if (n > cap_) reallocate(grown(n));
    size_ = n;
  }
  void assign(size_t n, double v) {
    size_ = 0;
    resize(n);
    std::fill(data_, data_ + n, v);
  }
  void push_back(double v) {
    if (size_ == cap_) reallocate(grown(size_ + 1));
    data_[size_++] = v;
  }

 private:
  // Room for n, doubled for amortised growth, or just n when the budget has
  // no room for the doubling.
  size_t grown(size_t n) const {
    const size_t want = std::max(n, 2 * cap_);
    if (want == n) return n;
    const size_t budget = memory_budget(), in_use = memory_in_use();
    return want * sizeof(double) > budget - std::min(budget, in_use) ? n : want;
  }
  void assign_from(const double* p, size_t n) {
    reserve(n);
    std::copy(p, p + n, data_);
    size_ = n;
  }
  void reallocate(size_t cap) {
    double* p = static_cast<double*>(storage_alloc(cap * sizeof(double)));
    std::copy(data_, data_ + size_, p);
    release();
    data_ = p;
    cap_ = cap;
  }
  void release() {
    if (data_ != local_) storage_free(data_, cap_ * sizeof(double));
  }

  double* data_ = local_;
  size_t size_ = 0, cap_ = N;
  double local_[N];
};

struct Payload {
  // The members of cells, records and function handles, made on first use.
  struct Rare {
    static void* operator new(size_t bytes) { return storage_alloc(bytes); }
    static void operator delete(void* p, size_t bytes) noexcept { storage_free(p, bytes); }
    Cells cells;
    std::vector<Name, Counted<Name>> names;  // record fields, in order
    Cells values;
    FuncRef fn;
    Rare* next = nullptr;  // on the list of parts being freed
  };

  Payload() {}  // user-provided: a new payload is not zero-filled first
  Payload(const Payload& o)
      : kind(o.kind), logical(o.logical), colon(o.colon), rows(o.rows), cols(o.cols), re(o.re), im(o.im),
        chars(o.chars), rare_(o.rare_ ? std::make_unique<Rare>(*o.rare_) : nullptr) {}
  Payload& operator=(const Payload&) = delete;
  // Nested cells and records of any depth are freed without recursion; a
  // payload with no cells or fields pays one test, inline.
  [[gnu::always_inline]] ~Payload() {
    if (rare_) free_nested();
  }

  Kind kind = Kind::Double;
  bool logical = false;
  bool colon = false;
  size_t rows = 0, cols = 0;
  Doubles<16> re;  // doubles, column-major
  Doubles<2> im;   // empty when real
  Chars chars;

  const Cells& cells() const { return rare().cells; }
  Cells& cells() { return rare().cells; }
  const std::vector<Name, Counted<Name>>& names() const { return rare().names; }
  std::vector<Name, Counted<Name>>& names() { return rare().names; }
  const Cells& values() const { return rare().values; }
  Cells& values() { return rare().values; }
  const FuncRef& fn() const { return rare().fn; }
  FuncRef& fn() { return rare().fn; }

  static const Payload& of(const Array& a) { return a.p_ ? *a.p_ : empty(); }
  // A fresh payload, or a copy of one, from the runtime's pool of payload
  // blocks; each block counts against the budget while it holds a payload.
  static std::shared_ptr<Payload> make();
  static std::shared_ptr<Payload> make(const Payload& from);
  // A rows-by-cols text of zero characters, counted before the caller writes it.
  static std::shared_ptr<Payload> make_text(size_t rows, size_t cols);
  static Array wrap(std::shared_ptr<Payload> p) { return Array(std::move(p)); }

  size_t numel() const { return rows * cols; }
  static size_t element_bytes(Kind kind, bool complex) {
    if (kind == Kind::Double) return sizeof(double) * (complex ? 2 : 1);
    return kind == Kind::Char ? sizeof(char16_t) : sizeof(Array);
  }
  size_t element_bytes() const { return element_bytes(kind, !im.empty()); }
  void resize_storage(size_t n);
  void clear_storage();  // no elements of any class

 private:
  static const Payload& empty();
  const Rare& rare() const;
  Rare& rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
  }
  [[gnu::cold]] void free_nested() noexcept;
  std::unique_ptr<Rare> rare_;
};

// The runtime's own access to an array's payload.
class ArrayAccess {
 public:
  static Payload& mut(Array& a) { return a.mut(); }  // unshared first
  static bool unshared(const Array& a) { return a.p_.use_count() == 1; }
};

// Guards against sizes the machine cannot hold: an error, never a crash.
// A request past the budget gets the budget's error; one within it but past
// the guard, "... is too large.".
extern size_t kMaxElements;  // 2^29 (4 GiB of doubles) unless set_max_elements lowers it
void check_elements(double count, size_t element_bytes);  // the budget's error when they would not fit
[[noreturn]] void error_too_large(double rows, double cols, size_t element_bytes);
[[noreturn]] void error_too_many(size_t count, size_t element_bytes);
inline size_t checked_count(double rows, double cols, size_t element_bytes) {
  if (!(rows >= 0) || !(cols >= 0)) return 0;
  const double n = rows * cols;
  if (n > static_cast<double>(kMaxElements)) error_too_large(rows, cols, element_bytes);
  return static_cast<size_t>(n);
}
// Zeroed: new elements are zero; Unset: left for the caller to write.
enum class Fill { Zeroed, Unset };
template <Fill F, class V>
void resize_filled(V& v, size_t n) {
  if constexpr (F == Fill::Zeroed)
    v.resize(n);
  else
    v.resize_unset(n);
}
template <Fill F = Fill::Zeroed, class V>
[[gnu::noinline]] void resize_allocating(V& v, size_t n) {
  constexpr size_t bytes = sizeof(*v.data());
  if (n > kMaxElements) error_too_many(n, bytes);
  check_memory(n * bytes);  // the request itself, before any room for growth
  try {
    resize_filled<F>(v, n);
  } catch (const std::bad_alloc&) {
    error("Out of memory: an array of " + std::to_string(n) + " elements could not be allocated.");
  }
}
template <Fill F = Fill::Zeroed, class V>
void resize_guarded(V& v, size_t n) {
  if (n <= v.capacity())
    resize_filled<F>(v, n);  // no allocation
  else
    resize_allocating<F>(v, n);
}

// A count or index in messages: "%.15g".
std::string number_text(double v);

std::u16string utf8_to_utf16(std::string_view s);
std::string utf16_to_utf8(std::u16string_view s);

}  // namespace rt
