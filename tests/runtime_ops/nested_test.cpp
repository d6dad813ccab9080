// Cells and records nested a million deep: freed and compared without
// recursion, a shared part left whole to its other owner.
#include "values.hpp"

namespace ops_test {
namespace {

constexpr size_t kDepth = 1000000;

Array cells(size_t depth, double leaf) {
  Array c = leaf;
  for (size_t k = 0; k < depth; ++k) c = Array::cell_row({std::move(c)});
  return c;
}

Array records(size_t depth, double leaf) {
  Array s = leaf;
  for (size_t k = 0; k < depth; ++k) {
    Array t = Array::record();
    t.set_field("a", std::move(s));
    s = std::move(t);
  }
  return s;
}

const Array& inner(const Array& v) { return v.is_cell() ? v.cell_at(0) : v.field("a"); }

TEST(Nested, MillionDeepValuesAreFreedAndCompared) {
  for (auto make : {cells, records}) {
    Array a = make(kDepth, 1);
    EXPECT_TRUE(rt::is_equal(a, a));  // true only once the walk reaches the bottom
    EXPECT_FALSE(rt::is_equal(make(3, 1), make(3, 2)));
    EXPECT_FALSE(rt::is_equal(make(3, 1), make(2, 1)));

    // Freeing the outer half leaves the shared inner half as it was.
    Array half = a;
    for (size_t k = 0; k < kDepth / 2; ++k) half = inner(half);
    a = Array();
    EXPECT_TRUE(rt::is_equal(half, make(kDepth / 2, 1)));
  }
}

}  // namespace
}  // namespace ops_test
