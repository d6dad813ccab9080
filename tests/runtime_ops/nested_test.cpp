// Cells and records nested a million deep, alone or with each level holding
// the one below twice: freed and compared without recursion, a shared part
// left whole to its other owner, each shared pair of parts compared once.
#include <utility>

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

// c = {c, c} and t.a = s; t.b = s; s = t, depth times.
Array shared_cells(size_t depth, double leaf) {
  Array c = leaf;
  for (size_t k = 0; k < depth; ++k) c = Array::cell_row({c, c});
  return c;
}

Array shared_records(size_t depth, double leaf) {
  Array s = leaf;
  for (size_t k = 0; k < depth; ++k) {
    Array t = Array::record();
    t.set_field("a", s);
    t.set_field("b", std::move(s));
    s = std::move(t);
  }
  return s;
}

const Array& inner(const Array& v) { return v.is_cell() ? v.cell_at(0) : v.field("a"); }

TEST(Nested, MillionDeepValuesAreFreedAndCompared) {
  for (auto make : {cells, records, shared_cells, shared_records}) {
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

// The last reference dropped from inside a container, after a copy detached from it.
TEST(Nested, SharedMillionDeepValueIsFreedByItsContainer) {
  for (auto make : {shared_cells, shared_records}) {
    Array holder = Array::cell_row({make(kDepth, 1), Array(2.0)});
    Array copy = holder;
    holder.cell_mut(0) = Array();
    copy.erase(Array(1.0));
    EXPECT_TRUE(rt::is_equal(copy, Array::cell_row({Array(2.0)})));
  }
}

// Each comparison walks 2^40 paths through its first part unless pairs found
// equal are remembered; what follows must still count.
TEST(Nested, SharedPartsAreComparedOnceAndNaNStaysUnequal) {
  const Array deep = shared_cells(40, 1), nan = Array::cell_row({Array(NaN)});
  const Array big = Array::zeros(1, 1000);
  const Array d = Array::cell_row({big, big}), e = Array::cell_row({big, Array::cell_row({big})});
  EXPECT_TRUE(rt::is_equal(Array::cell_row({deep, d}), Array::cell_row({shared_cells(40, 1), d})));
  EXPECT_FALSE(rt::is_equal(Array::cell_row({deep, nan}), Array::cell_row({deep, nan})));
  EXPECT_FALSE(rt::is_equal(Array::cell_row({deep, d, d}), Array::cell_row({deep, d, e})));
  EXPECT_FALSE(rt::is_equal(shared_records(40, NaN), shared_records(40, NaN)));
}

}  // namespace
}  // namespace ops_test
