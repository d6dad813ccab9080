// The host's value type: a two-dimensional, column-major array of doubles
// (real or complex), 16-bit characters, cells, a record with ordered fields,
// or a function handle. Copies share storage; a write copies first.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#define RT_API __attribute__((visibility("default")))

namespace rt {

using cplx = std::complex<double>;

// A raised error's text (UTF-8) on its way to the host.
class RT_API Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// The interrupt (Ctrl-C, a front end's Stop) on its way to the host: catch
// sites for ordinary errors let it through.
class RT_API Interrupt : public Error {
 public:
  Interrupt() : Error("Interrupted.") {}
};

[[noreturn]] RT_API void error(std::string_view utf8);
// The runtime's own errors, with fixed texts.
[[noreturn]] RT_API void error_index(double index, size_t count);
[[noreturn]] RT_API void error_undefined(std::string_view name);
[[noreturn]] RT_API void error_unassigned(std::string_view output, std::string_view function);
[[noreturn]] RT_API void error_dimensions(const char* op, size_t r1, size_t c1, size_t r2, size_t c2);

enum class Kind : uint8_t { Double, Char, Cell, Struct, Func };

class Array;

// Function handles: a name, and where known the gateway that runs it.
using Gateway = int (*)(int nlhs, Array* plhs, int nrhs, const Array* prhs);  // returns the results placed
struct FuncRef {
  std::string name;
  Gateway gateway = nullptr;  // null: resolved by name when called
};

struct Payload;

class RT_API Array {
 public:
  Array();  // the empty 0-by-0 double matrix
  Array(double v);
  Array(int v) : Array(static_cast<double>(v)) {}
  Array(size_t v) : Array(static_cast<double>(v)) {}
  Array(cplx v);

  // Makers.
  static Array zeros(size_t rows, size_t cols);
  static Array complex_zeros(size_t rows, size_t cols);
  // Real or complex, with the elements left unset: for results the caller writes whole.
  static Array unset(size_t rows, size_t cols);
  static Array complex_unset(size_t rows, size_t cols);
  static Array filled(size_t rows, size_t cols, double v);
  static Array row(std::initializer_list<double> v);
  static Array row(const std::vector<double>& v);
  static Array column(std::initializer_list<double> v);
  static Array column(const std::vector<double>& v);
  // Elements given row by row, as they are typed: matrix(2, 2, {1, 2, 3, 4}) is [1 2; 3 4].
  static Array matrix(size_t rows, size_t cols, std::initializer_list<double> by_rows);
  static Array complex_row(std::initializer_list<cplx> v);
  static Array logical(size_t rows, size_t cols);  // all false
  static Array text(std::u16string_view s);
  static Array text(std::string_view utf8);
  static Array text(const char* utf8) { return text(std::string_view(utf8)); }
  static Array empty_text();  // 0-by-0 character array
  static Array cell(size_t rows, size_t cols);
  static Array cell_row(std::vector<Array> items);
  static Array record();  // a 1-by-1 record with no fields
  static Array handle(FuncRef f);
  static Array colon_all();  // the ':' that stands for a whole dimension

  // Class and shape.
  Kind kind() const;
  bool is_double() const { return kind() == Kind::Double; }
  bool is_char() const { return kind() == Kind::Char; }
  bool is_cell() const { return kind() == Kind::Cell; }
  bool is_struct() const { return kind() == Kind::Struct; }
  bool is_func() const { return kind() == Kind::Func; }
  bool is_numeric() const { return is_double() || is_char(); }
  bool is_complex() const;
  bool is_logical() const;
  bool is_colon() const;
  size_t rows() const;
  size_t cols() const;
  size_t numel() const { return rows() * cols(); }
  bool empty() const { return numel() == 0; }
  bool is_scalar() const { return numel() == 1; }
  bool is_vector() const { return rows() == 1 || cols() == 1; }

  // Raw storage, column-major, 0-based. Characters read as their codes.
  const double* re() const;   // null for non-numeric
  const double* im() const;   // null when real
  double* re_mut();           // unshares first; doubles only
  double* im_mut();           // makes the array complex first
  double re_at(size_t k) const;  // element k (0-based) as a double; characters give their codes
  cplx at(size_t k) const;
  // The first element's real part; the index error for an empty array.
  double scalar() const;
  // Reshape in place (same element count); reserve capacity for growth by columns.
  void reshape(size_t rows, size_t cols);
  void reserve(size_t elements);
  void set_logical(bool on);

  // Texts.
  std::u16string str16() const;
  std::string utf8() const;
  const char16_t* chars() const;

  // Cells (0-based raw access).
  const Array& cell_at(size_t k) const;
  Array& cell_mut(size_t k);

  // Records: ordered fields of a 1-by-1 record.
  bool has_field(std::string_view name) const;
  const Array& field(std::string_view name) const;  // error when missing
  void set_field(std::string_view name, Array value);  // adds at the end when new
  std::vector<std::string> field_names() const;

  // Function handles.
  const FuncRef& func() const;

  // Indexing, 1-based, as the host does it.
  Array get(double i) const;
  Array get(double i, double j) const;
  Array get(const Array& i) const;
  Array get(const Array& i, const Array& j) const;
  double num(double i) const;            // the real value of element i
  double num(double i, double j) const;
  // Assignment; past the end grows with zeros (an empty value at element i becomes a 1-by-i row).
  void set(double i, const Array& v);
  void set(double i, double j, const Array& v);
  void set(const Array& i, const Array& v);
  void set(const Array& i, const Array& j, const Array& v);
  // Deletion: a(i) = [], a(i, :) = [], a(:, j) = [].
  void erase(const Array& i);
  void erase(const Array& i, const Array& j);
  // a = [a, v] and a = [a; v] in amortised constant time per element.
  void append_cols(const Array& v);
  void append_rows(const Array& v);

  // A complex array whose imaginary parts are all zero becomes real.
  void narrow();

  // Identity of storage (for tests of sharing).
  const void* storage_id() const { return p_.get(); }

 private:
  explicit Array(std::shared_ptr<Payload> p) : p_(std::move(p)) {}
  Payload& mut();
  std::shared_ptr<Payload> p_;
  friend struct Payload;
  friend class ArrayAccess;
};

// Memory guard: an allocation of more elements than this raises an error.
RT_API size_t max_elements();
// Lowers (or raises) the guard: for fuzzing within a memory limit.
RT_API void set_max_elements(size_t n);

// Memory budget: the bytes that all live arrays may hold together: numbers,
// characters, cell slots, field names, and a fixed estimate per value. An
// allocation past it raises "Out of memory: ... asked, ... left of the ...
// budget.". The default is half the physical memory.
RT_API size_t default_memory_budget();
RT_API size_t memory_budget();
RT_API void set_memory_budget(size_t bytes);
RT_API size_t memory_in_use();
// The error above when bytes more would pass the budget.
RT_API void check_memory(size_t bytes);
// Bytes held outside arrays (a worker's copies), counted against the same
// budget: charge raises the budget error and counts nothing when they would
// not fit; release gives back.
RT_API void charge_memory(size_t bytes);
RT_API void release_memory(size_t bytes) noexcept;
// A charge held for as long as the object lives.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  explicit MemoryCharge(size_t bytes) : bytes_(bytes) { charge_memory(bytes); }
  ~MemoryCharge() { release_memory(bytes_); }
  MemoryCharge(MemoryCharge&& o) noexcept : bytes_(o.bytes_) { o.bytes_ = 0; }
  MemoryCharge& operator=(MemoryCharge&& o) noexcept {
    if (this != &o) {
      release_memory(bytes_);
      bytes_ = o.bytes_;
      o.bytes_ = 0;
    }
    return *this;
  }
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_ = 0;
};
// "4.0 GB"; trim drops a ".0" ("12 GB").
RT_API std::string memory_amount(size_t bytes, bool trim);
// "2G", "500M", "64K", "1.5G", a byte count; false for anything else.
RT_API bool parse_memory_size(std::string_view text, size_t& bytes);

}  // namespace rt
