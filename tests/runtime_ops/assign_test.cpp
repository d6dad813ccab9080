// Indexed assignment and growth are all or nothing: refused by the memory
// budget they leave the array as it was, and a pending interrupt does not
// stop them halfway (it waits for the next safe point).
#include <functional>

#include "platform/runtime/host.hpp"
#include "values.hpp"

namespace ops_test {
namespace {

constexpr size_t kN = 100000;  // 800 KB of doubles: every growth below allocates

Array counting(size_t rows, size_t cols) {
  Array a = Array::unset(rows, cols);
  for (size_t k = 0; k < rows * cols; ++k) a.re_mut()[k] = double(k + 1);
  return a;
}

struct Case {
  const char* what;
  std::function<Array()> make;
  std::function<void(Array&)> change;
  bool allocates = true;
};

const Array colon = Array::colon_all();

const Case kCases[] = {
    {"x(end+1) = v on a column", [] { return counting(kN, 1); }, [](Array& x) { x.set(Array(kN + 1.0), 7); }},
    {"x(end+1) = v on a row", [] { return counting(1, kN); }, [](Array& x) { x.set(kN + 1.0, 7); }},
    {"x(i) = v past the end", [] { return counting(1, kN); }, [](Array& x) { x.set(Array(kN + 50.0), 7); }},
    {"A(end+1, :) = v", [] { return counting(1000, 100); }, [](Array& x) { x.set(Array(1001.0), colon, 7); }},
    {"A(:, end+1) = v", [] { return counting(1000, 100); }, [](Array& x) { x.set(colon, Array(101.0), 7); }},
    {"A(end+1, end+1) = v", [] { return counting(1000, 100); },
     [](Array& x) { x.set(Array(1001.0), Array(101.0), 7); }},
    {"a complex element into a real array", [] { return counting(1, kN); },
     [](Array& x) { x.set(Array(3.0), Array(cplx(0, 1))); }},
    {"A(:) = v", [] { return counting(1000, 100); }, [](Array& x) { x.set(colon, 7); }, false},
    {"rows appended", [] { return counting(1000, 100); }, [](Array& x) { x.append_rows(rt::ones(2, 100)); }},
    {"columns appended", [] { return counting(1000, 100); }, [](Array& x) { x.append_cols(rt::ones(1000, 2)); }},
    {"text appended to numbers", [] { return counting(1, kN); }, [](Array& x) { x.append_cols(T("ab")); }},
    {"a text grows", [] { return Array::text(std::u16string(4 * kN, u'a')); },
     [](Array& x) { x.set(Array(4 * kN + 1.0), T("b")); }},
    {"a cell grows", [] { return Array::cell(1, kN); },
     [](Array& x) { x.set(Array(kN + 1.0), Array::cell_row({Array(1.0)})); }},
};

size_t element_bytes(const Array& x) {
  if (x.is_cell()) return sizeof(Array);
  return x.is_char() ? sizeof(char16_t) : x.is_complex() ? 2 * sizeof(double) : sizeof(double);
}

class Assign : public ::testing::Test {
 protected:
  void TearDown() override {
    rt::set_memory_budget(saved_);
    rt::clear_interrupt();
  }
  const size_t saved_ = rt::memory_budget();
};

// Under every budget from none to well past the need, the assignment either
// completes or is refused with the array, and the storage in use, as they were.
TEST_F(Assign, RefusedByTheBudgetLeavesTheArrayAsItWas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Array before = c.make();
    Array after = c.make();
    c.change(after);
    bool refused = false, completed = false;
    for (size_t share = 0; share <= 12; ++share) {  // 0 to 3 times the value's own storage
      Array x = c.make();
      const size_t in_use = rt::memory_in_use();
      // A quarter of the value's storage per share, and room for small temporaries.
      rt::set_memory_budget(in_use + 4096 + share * x.numel() * element_bytes(x) / 4);
      const std::string error = error_of([&] { c.change(x); });
      rt::set_memory_budget(saved_);
      if (error == "(no error)") {
        completed = true;
        EXPECT_TRUE(same(x, after)) << share;
      } else {
        refused = true;
        EXPECT_TRUE(error.starts_with("Out of memory: ")) << error;
        EXPECT_TRUE(same(x, before)) << share;
        EXPECT_EQ(rt::memory_in_use(), in_use) << share;
        Array copy = x;  // a copy of the storage holds every element the shape claims
        copy.set_logical(!x.is_logical());
        copy.set_logical(x.is_logical());
        EXPECT_TRUE(same(copy, before)) << share;
      }
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(refused, c.allocates);
  }
}

// An interrupt requested before the assignment neither stops it halfway nor
// is lost: the assignment completes and the interrupt is still pending.
// Where doubling the storage would pass the budget, growth takes just what it
// needs: a row by one element, a column by one row.
TEST_F(Assign, GrowthFitsWhereDoublingWouldNot) {
  const std::pair<const char*, std::function<void(Array&)>> cases[] = {
      {"row", [](Array& x) { x.set(kN + 1.0, 7); }},
      {"column", [](Array& x) { x.set(Array(kN + 1.0), 7); }},
  };
  for (const auto& [what, grow] : cases) {
    SCOPED_TRACE(what);
    Array x = what[0] == 'r' ? counting(1, kN) : counting(kN, 1);
    rt::set_memory_budget(rt::memory_in_use() + 4096 + kN * sizeof(double) * 3 / 2);
    EXPECT_EQ(error_of([&] { grow(x); }), "(no error)");
    rt::set_memory_budget(saved_);
    EXPECT_EQ(x.numel(), kN + 1);
    EXPECT_EQ(x.re()[kN], 7);
  }
}

TEST_F(Assign, PendingInterruptLeavesTheAssignmentWhole) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Array after = c.make();
    c.change(after);
    Array x = c.make();
    rt::request_interrupt();
    EXPECT_EQ(error_of([&] { c.change(x); }), "(no error)");
    EXPECT_TRUE(rt::interrupt_pending());
    rt::clear_interrupt();
    EXPECT_TRUE(same(x, after));
  }
}

// Work that fills a fresh result answers a pending interrupt with rt::Interrupt.
TEST_F(Assign, FreshResultsAnswerThePendingInterrupt) {
  const Array big = counting(1, 4 * kN), big2 = counting(1, 4 * kN), falling = rt::uminus(big);
  const Array coeffs = rt::ones(1, 1000), points = counting(1, 1000), dividend = rt::ones(1, 3000);
  const std::pair<const char*, std::function<void()>> work[] = {
      {"zeros", [] { rt::zeros(1, 4 * kN); }},
      {"a range", [] { rt::range(1.0, 4.0 * kN); }},
      {"a sum of arrays", [&] { rt::plus(big, big); }},
      {"a selection", [&] { big.get(colon); }},
      {"conv", [&] { rt::conv(coeffs, coeffs); }},
      {"deconv", [&] { rt::deconv(dividend, coeffs); }},
      {"polyval", [&] { rt::polyval(coeffs, points); }},
      {"poly", [&] { rt::poly(coeffs); }},
      {"sort", [&] { rt::sort(falling); }},
      {"isequal", [&] { rt::is_equal(big, big2); }},
  };
  for (const auto& [what, f] : work) {
    rt::clear_interrupt();
    bool interrupted = false;
    rt::request_interrupt();
    try {
      f();
    } catch (const rt::Interrupt& e) {
      interrupted = e.message() == "Interrupted.";
    }
    EXPECT_TRUE(interrupted) << what;
    EXPECT_FALSE(rt::interrupt_pending()) << what;
  }
}

}  // namespace
}  // namespace ops_test
