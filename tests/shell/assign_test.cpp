// Assignments through the command window's interpreter, nested ones
// included, either complete or leave the variable as it was; an interrupt
// that arrives while one is worked out is not taken for an ordinary error.
#include <gtest/gtest.h>

#include "platform/runtime/host.hpp"
#include "platform/shell/interp.hpp"

namespace {

using rt::Array;

class Assign : public ::testing::Test {
 protected:
  void SetUp() override {
    // stop(v): requests the interrupt and gives v back.
    rt::register_function("stop", [this](int, std::vector<Array>& args) {
      in_.interrupt();
      return std::vector<Array>{args.at(0)};
    });
  }
  void TearDown() override {
    rt::unregister_function("stop");
    rt::set_memory_budget(saved_);
  }
  std::string run(std::string_view text) {
    rt::CaptureConsole console;
    in_.run(text);
    return console.take();
  }

  shell::Interpreter in_;
  const size_t saved_ = rt::memory_budget();
};

// The interrupt requested while a cell's element is looked up for the
// assignment is not swallowed on the way: with a small index it is raised at
// the next statement, with one large enough to poll it at once.
TEST_F(Assign, InterruptInsideABraceTargetIsNotLost) {
  EXPECT_EQ(run("c = {0, 0}; c{stop(2)}(1) = 5; after = 1;"), "Error: Interrupted.\n");
  EXPECT_FALSE(in_.has_variable("after"));
  EXPECT_EQ(run("disp(isequal(c, {0, 5}))"), "     1\n");
  run("c = {0};");
  EXPECT_EQ(run("c{stop(ones(1, 70000))}(1) = 5;"), "Error: Interrupted.\n");
  EXPECT_EQ(run("disp(isequal(c, {0}))"), "     1\n");
}

// A failing statement leaves the variable as it was, whether an index or
// the memory budget (the bytes it leaves free) refuses it; the check prints 1
// when it is so, or when the statement completed whole.
TEST_F(Assign, FailedAssignmentsLeaveTheVariableAsItWas) {
  struct Case {
    const char* setup;
    const char* statement;
    size_t free;
    const char* error;
    const char* check;
  } cases[] = {
      {"x = [];", "x.a(0) = 1;", 0, "Error: Index 0 is not a positive integer.\n", "disp(isequal(x, []))"},
      {"x = [];", "x{0} = 1;", 0, "Error: Index 0 is not a positive integer.\n", "disp(isequal(x, []))"},
      {"x = [];", "x{2}.a(0) = 1;", 0, "Error: Index 0 is not a positive integer.\n", "disp(isequal(x, []))"},
      // 600 KB: not room for the 800 KB value grown by one.
      {"s.a = ones(1e5, 1);", "s.a(end+1) = 2;", 600000, "Error: Out of memory: ",
       "t = s.a; t(1) = 3; disp(isequal(size(s.a), [1e5 1]) && sum(s.a) == 1e5 && sum(t) == 1e5 + 2)"},
      {"c = {ones(1e5, 1)};", "c{1}(end+1, 1) = 2;", 500000, "Error: Out of memory: ",
       "t = c{1}; t(1) = 3; disp(isequal(size(c{1}), [1e5 1]) && sum(c{1}) == 1e5 && sum(t) == 1e5 + 2)"},
      {"A = ones(100, 1000);", "A(end+1, :) = 2;", 1200000, "",
       "B = A; B(1) = 3; disp(sum(B(:)) - sum(A(:)) == 2 && ((isequal(size(A), [100 1000]) && sum(A(:)) == 1e5) || "
       "(isequal(size(A), [101 1000]) && sum(A(:)) == 1e5 + 2000)))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    run("clear");
    EXPECT_EQ(run(c.setup), "");
    if (c.free) rt::set_memory_budget(rt::memory_in_use() + c.free);
    EXPECT_TRUE(run(c.statement).starts_with(c.error));
    rt::set_memory_budget(saved_);
    EXPECT_EQ(run(c.check), "     1\n");
  }
}

// With several targets, one that fails gives those before it back their
// earlier values, and takes away any it made.
TEST_F(Assign, AFailedTargetUndoesTheTargetsBeforeIt) {
  run("clear; a = 5;");
  EXPECT_EQ(run("[a, b(0)] = size(ones(2, 3));"), "Error: Index 0 is not a positive integer.\n");
  EXPECT_EQ(run("disp(a)"), "     5\n");
  EXPECT_EQ(run("[m, a, c{0}] = size(ones(2, 3));"), "Error: Index 0 is not a positive integer.\n");
  EXPECT_FALSE(in_.has_variable("m"));
  EXPECT_EQ(run("disp(a)"), "     5\n");
  EXPECT_EQ(run("[a, b] = size(ones(2, 3)); disp([a b])"), "     2     3\n");
}

}  // namespace
