// The command window's interpreter: statements as a user types them, checked
// by the values they leave and the transcript they print.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/runtime/host.hpp"
#include "platform/runtime/ops.hpp"
#include "platform/shell/interp.hpp"
#include "platform/shell/repl.hpp"

namespace {

using rt::Array;

// probe: as many results as asked for (at least one), each the number asked for.
// nin: the number of its arguments. words: records its texts. none: gives nothing.
std::vector<std::string> g_words;

void register_toys() {
  rt::register_function("probe", [](int nargout, std::vector<Array>&) {
    return std::vector<Array>(std::max(nargout, 1), Array(nargout));
  });
  rt::register_function("nin", [](int, std::vector<Array>& a) { return std::vector<Array>{Array(a.size())}; });
  rt::register_function("words", [](int, std::vector<Array>& a) {
    for (const Array& w : a) g_words.push_back(w.utf8());
    return std::vector<Array>{};
  });
  rt::register_function("none", [](int, std::vector<Array>&) { return std::vector<Array>{}; });
  if (!rt::has_function("i"))
    rt::register_function("i", [](int, std::vector<Array>&) { return std::vector<Array>{Array(rt::cplx(0, 1))}; });
}

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    register_toys();
    g_words.clear();
    rt::global_clear_all();
  }
  // Runs text and returns what it printed.
  std::string run(std::string_view text) {
    rt::CaptureConsole console;
    ok_ = in_.run(text);
    return console.take();
  }
  Array var(std::string_view name) { return in_.variable(name); }

  shell::Interpreter in_;
  bool ok_ = true;
};

::testing::AssertionResult same(const Array& actual, const Array& expected) {
  if (actual.kind() == expected.kind() && actual.rows() == expected.rows() && actual.cols() == expected.cols() &&
      rt::is_equal(actual, expected))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << rt::format_display("actual", actual)
                                       << rt::format_display("expected", expected);
}

struct Case {
  const char* text;  // statements that leave the value in v
  Array expected;
};

void check_cases(shell::Interpreter& in, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rt::CaptureConsole console;
    EXPECT_TRUE(in.run(c.text)) << console.text();
    ASSERT_TRUE(in.has_variable("v"));
    EXPECT_TRUE(same(in.variable("v"), c.expected));
    in.run("clear");
  }
}

Array row(std::initializer_list<double> v) { return Array::row(v); }
Array col(std::initializer_list<double> v) { return Array::column(v); }
Array text(const char* s) { return Array::text(s); }

TEST_F(Shell, LiteralsAndMatrices) {
  check_cases(in_, {
      {"v = 1e-3;", Array(1e-3)},
      {"v = .5;", Array(0.5)},
      {"v = -2.5;", Array(-2.5)},
      {"v = 2i;", Array(rt::cplx(0, 2))},
      {"v = 1 + 3.5j;", Array(rt::cplx(1, 3.5))},
      {"v = [1 2; 3 4];", Array::matrix(2, 2, {1, 2, 3, 4})},
      {"v = [1 -2];", row({1, -2})},
      {"v = [1 - 2];", Array(-1.0)},
      {"v = [1 -  2];", Array(-1.0)},
      {"v = [-1 +2];", row({-1, 2})},
      {"a = 1; b = 2; v = [a -b];", row({1, -2})},
      {"a = 1; b = 2; v = [a - b];", Array(-1.0)},
      {"a = 1; b = 2; v = [a-b];", Array(-1.0)},
      {"v = [(1 -2) 3];", row({-1, 3})},
      {"x = [1 2]; y = [3 4]; v = [x' y'];", Array::matrix(2, 2, {1, 3, 2, 4})},
      {"v = [1 2\n3 4];", Array::matrix(2, 2, {1, 2, 3, 4})},
      {"v = [1 2;\n 3 4\n];", Array::matrix(2, 2, {1, 2, 3, 4})},
      {"v = [1, 2 ...\n 3];", row({1, 2, 3})},
      {"v = [];", Array()},
      {"v = [[] 1 []];", Array(1.0)},
      {"v = ['ab' 'cd'];", text("abcd")},
      {"v = 'It''s';", text("It's")},
      {"v = \"say \"\"hi\"\"\";", text("say \"hi\"")},
      {"v = 'a%b'; % a comment", text("a%b")},
      {"v = 'Привет, мир';", text("Привет, мир")},
  });
}

TEST_F(Shell, CyrillicTextsAreSixteenBitCharacters) {
  run("v = 'Объект';");
  EXPECT_EQ(var("v").numel(), 6u);
  EXPECT_EQ(var("v").utf8(), "Объект");
}

TEST_F(Shell, Precedence) {
  check_cases(in_, {
      {"v = -2^2;", Array(-4.0)},
      {"v = 2^-1;", Array(0.5)},
      {"v = 2^3^2;", Array(64.0)},
      {"v = 1 + 2*3;", Array(7.0)},
      {"v = (1 + 2)*3;", Array(9.0)},
      {"v = 3 - 2 - 1;", Array(0.0)},
      {"v = 8/4/2;", Array(1.0)},
      {"v = 2\\4;", Array(2.0)},
      {"v = 1:3 + 1;", row({1, 2, 3, 4})},
      {"v = [1 2 3]*[1; 1; 1];", Array(6.0)},
      {"v = [2 4].^2;", row({4, 16})},
      {"v = -[1 2]';", col({-1, -2})},
      {"v = [1 2i].';", Array::complex_row({1, rt::cplx(0, 2)}).get(Array::colon_all())},
      {"v = ~0 + 1;", Array(2.0)},
      {"v = (1 | 0 & 0) + 0;", Array(1.0)},
      {"v = (1 < 2 == 1) + 0;", Array(1.0)},
      {"v = (3 ~= 3) + (3 != 4);", Array(1.0)},
      {"v = (0 && undefined_name) + 0;", Array(0.0)},
      {"v = (1 || undefined_name) + 0;", Array(1.0)},
  });
}

TEST_F(Shell, Ranges) {
  check_cases(in_, {
      {"v = 1:3;", row({1, 2, 3})},
      {"v = 5:-2:1;", row({5, 3, 1})},
      {"v = numel(0:0.1:0.3);", Array(4.0)},
      {"v = size(3:1);", row({1, 0})},
  });
}

TEST_F(Shell, IndexingAndAssignment) {
  check_cases(in_, {
      {"x = [5 6 7]; v = x(2);", Array(6.0)},
      {"x = [1 2; 3 4]; v = x(2, 1);", Array(3.0)},
      {"x = [1 2; 3 4]; v = x(:, 1);", col({1, 3})},
      {"x = [1 2; 3 4]; v = x(:);", col({1, 3, 2, 4})},
      {"x = [1 2; 3 4]; v = x(end, end);", Array(4.0)},
      {"x = [5 6 7]; v = x(end);", Array(7.0)},
      {"x = [5 6 7]; v = x(end-1:end);", row({6, 7})},
      {"x = [5 6 7]; v = x([1 3]);", row({5, 7})},
      {"x = [5 6 7]; v = x(x > 5);", row({6, 7})},
      {"x = [5 6 7]; v = x(min(end, 9));", Array(7.0)},
      {"v(3) = 5;", row({0, 0, 5})},
      {"v = 1; v(2, 3) = 5;", Array::matrix(2, 3, {1, 0, 0, 0, 0, 5})},
      {"v = [1 2]; v(end+1) = 3;", row({1, 2, 3})},
      {"v = [1 2; 3 4]; v(2, :) = [];", row({1, 2})},
      {"v = 1:5; v([2 4]) = [];", row({1, 3, 5})},
      {"v = [1 2 3]; v(v(1)) = 9;", row({9, 2, 3})},
      {"s.a = 1; s.b.c = 2; v = s.b.c;", Array(2.0)},
      {"s.a = [1 2]; s.a(end+1) = 3; v = s.a;", row({1, 2, 3})},
      {"c = {1, 'a'}; v = c{2};", text("a")},
      {"c = {}; c{3} = 4; v = [numel(c) c{3}];", row({3, 4})},
      {"c = {1, 2}; c{2}(3) = 7; v = c{2};", row({2, 0, 7})},
      {"c = {1, 2}; [p, q] = c{:}; v = [p q];", row({1, 2})},
      {"c = {1, [2 3]}; v = [c{:}];", row({1, 2, 3})},
      {"v = 1; v = v';", Array(1.0)},
  });
}

TEST_F(Shell, SeveralResultsAndNargout) {
  check_cases(in_, {
      {"v = probe;", Array(1.0)},
      {"v = probe + 1;", Array(2.0)},
      {"[a, v, c] = probe();", Array(3.0)},
      {"[~, v] = probe;", Array(2.0)},
      {"v = nin(1, 'a', [1 2]);", Array(3.0)},
      {"v = nin();", Array(0.0)},
      {"c = {1, 2, 3}; v = nin(c{:}, 4);", Array(4.0)},
      {"f = @nin; v = f(1, 2);", Array(2.0)},
  });
  run("[~, b] = probe;");
  EXPECT_FALSE(in_.has_variable("a"));
  run("probe");
  EXPECT_TRUE(same(var("ans"), Array(0.0)));
  EXPECT_NE(run("[a, b] = none"), "");
  EXPECT_FALSE(ok_);
}

// A name followed by a blank and a word, not a variable: a call with the words as texts.
TEST_F(Shell, CommandSyntax) {
  check_cases(in_, {
      {"nin a b c\nv = ans;", Array(3.0)},
      {"nin -1\nv = ans;", Array(1.0)},
      {"nin 'a b' c\nv = ans;", Array(2.0)},
      {"nin - 1\nv = ans;", Array(-1.0)},
      {"nin (1, 2)\nv = ans;", Array(2.0)},
      {"nin = 3; v = nin;", Array(3.0)},
      {"x = 3; x -1\nv = ans;", Array(2.0)},
  });
  run("words press brantil pushbutton1; words 'it''s' Привет, words a%b");
  EXPECT_EQ(g_words, (std::vector<std::string>{"press", "brantil", "pushbutton1", "it's", "Привет", "a"}));
}

TEST_F(Shell, DisplayTranscript) {
  run("x = [1 2];");
  EXPECT_EQ(run("x = 5"), rt::format_display("x", Array(5.0)));
  EXPECT_EQ(run("x = 5;"), "");
  EXPECT_EQ(run("x"), rt::format_display("x", Array(5.0)));
  EXPECT_EQ(run("3 + 4"), rt::format_display("ans", Array(7.0)));
  EXPECT_EQ(run("x(2) = 1"), rt::format_display("x", row({5, 1})));
  EXPECT_EQ(run("[a, b] = probe"), rt::format_display("a", Array(2.0)) + rt::format_display("b", Array(2.0)));
  EXPECT_EQ(run("[~, b] = probe"), rt::format_display("b", Array(2.0)));
  EXPECT_EQ(run("probe"), rt::format_display("ans", Array(0.0)));
  EXPECT_EQ(run("words a"), "");
  EXPECT_EQ(run("disp(3)"), rt::format_disp(Array(3.0)));
  const std::string shown = run("s.a = 1; s.b = 'x'");
  EXPECT_EQ(shown, rt::format_display("s", var("s")));
  EXPECT_EQ(run("undefined_name"), "Error: Undefined function or variable 'undefined_name'.\n");
}

TEST_F(Shell, ConstantsResolveAsFunctionsUnlessShadowed) {
  run("v = 2*i; w = pi;");
  EXPECT_TRUE(same(var("v"), Array(rt::cplx(0, 2))));
  EXPECT_TRUE(same(var("w"), Array(3.141592653589793)));
  run("i = 5; v = i; pi = 1; w = pi + 1;");
  EXPECT_TRUE(same(var("v"), Array(5.0)));
  EXPECT_TRUE(same(var("w"), Array(2.0)));
  run("v = isinf(Inf) + isnan(NaN);");
  EXPECT_TRUE(same(var("v"), Array(2.0)));
}

TEST_F(Shell, GlobalClearWho) {
  run("global g h");
  EXPECT_TRUE(in_.has_variable("g"));
  EXPECT_TRUE(var("h").empty());
  run("g = 5; h(2) = 1;");
  EXPECT_TRUE(same(rt::global_get("g"), Array(5.0)));
  EXPECT_TRUE(same(rt::global_get("h"), row({0, 1})));
  {
    shell::Interpreter other;
    EXPECT_FALSE(other.has_variable("g"));
    rt::CaptureConsole console;
    other.run("global g; v = g + 1;");
    EXPECT_TRUE(same(other.variable("v"), Array(6.0)));
  }
  run("x = 1; y = 2;");
  EXPECT_EQ(run("who"), "Your variables are:\n\ng  h  x  y  \n\n");
  run("clear x g");
  EXPECT_EQ(in_.variable_names(), (std::vector<std::string>{"h", "y"}));
  EXPECT_TRUE(rt::global_has_value("g"));
  run("clear");
  EXPECT_TRUE(in_.variable_names().empty());
  EXPECT_EQ(run("who"), "");
  run("global g; x = 1; clear global");
  EXPECT_FALSE(rt::global_has_value("g"));
  EXPECT_EQ(in_.variable_names(), (std::vector<std::string>{"x"}));
  run("clear('x')");
  EXPECT_FALSE(in_.has_variable("x"));
  run("global 1x");
  EXPECT_FALSE(ok_);
}

TEST_F(Shell, ControlFlow) {
  check_cases(in_, {
      {"v = 0; for k = 1:4, v = v + k; end", Array(10.0)},
      {"v = []; for k = [1 2; 3 4], v = [v; k']; end", Array::matrix(2, 2, {1, 3, 2, 4})},
      {"v = 0; for k = [], v = 1; end", Array(0.0)},
      {"v = 0; while v < 5, v = v + 1; if v == 3, break; end, end", Array(3.0)},
      {"v = 0; for k = 1:5\n  if mod(k, 2)\n    continue\n  end\n  v = v + k;\nend", Array(6.0)},
      {"x = 2; if x == 1, v = 10; elseif x == 2, v = 20; else, v = 30; end", Array(20.0)},
      {"x = 5; if x == 1, v = 10; elseif x == 2, v = 20; else v = 30; end", Array(30.0)},
      {"v = 0; for a = 1:3, for b = 1:3, if b > a, break, end, v = v + 1; end, end", Array(6.0)},
  });
}

// A range written as a loop's value gives the elements the range holds, one at
// a time: under a budget far below the range's array, past the count an array
// may hold, and stopped by break or Ctrl-C.
TEST_F(Shell, RangeLoopsHoldNoArray) {
  const char* ranges[] = {"1:5",     "5:-2:1",          "1:5.5",   "-2.5:0", "0:0.1:0.3", "0:0.1:1", "1:0",
                          "1:Inf:5", "1:5+2e-15",       "-1:-2:-5-2e-15",   "[2 9]:4",   "'a':'c'", "[]:3"};
  for (const char* r : ranges) {
    SCOPED_TRACE(r);
    run(std::string("v = zeros(1, 0); for k = ") + r + ", v = [v, k]; end; w = " + r + ";");
    ASSERT_TRUE(ok_);
    EXPECT_TRUE(same(var("v"), var("w")));
  }

  const size_t saved = rt::memory_budget();
  rt::set_memory_budget(rt::memory_in_use() + (size_t(1) << 20));
  int calls = 0;
  rt::register_function("stop", [&](int, std::vector<Array>& args) {
    if (++calls == 3) in_.interrupt();
    return std::vector<Array>{args.empty() ? Array(3.0) : args[0]};
  });
  const std::pair<const char*, double> loops[] = {
      {"for k = 1:2e5, end", 2e5},
      {"for k = 0:0.5:1e5, end", 1e5},
      {"k = 7; for k = 1:0, end", 7},
      {"for k = 1:1e12, if k == 4, break, end, end", 4},
      {"for k = 0:1e-300:1, if k > 2e-300, break, end, end", 3e-300},
      {"for k = 1:stop(), end", 3},  // the bounds are evaluated once
      {"for k = 1:1e12, stop(k); end", 3},
  };
  for (const auto& [text, last] : loops) {
    SCOPED_TRACE(text);
    calls = 0;
    const std::string out = run(text);
    EXPECT_EQ(out, calls == 3 ? "Error: Interrupted.\n" : "");
    EXPECT_TRUE(same(var("k"), Array(last)));
  }
  rt::unregister_function("stop");
  rt::set_memory_budget(saved);
}

TEST_F(Shell, ExitStopsTheText) {
  run("x = 1; exit; y = 2");
  EXPECT_TRUE(in_.exit_requested());
  EXPECT_FALSE(in_.has_variable("y"));
}

TEST_F(Shell, LoopsCanBeStopped) {
  in_.set_loop_limit(100);
  EXPECT_EQ(run("while 1, end"), "Error: The loop iteration limit is reached.\n");
  in_.set_loop_limit(0);
  rt::register_function("stop", [this](int, std::vector<Array>&) {
    in_.interrupt();
    return std::vector<Array>{};
  });
  EXPECT_EQ(run("k = 0; while 1, k = k + 1; stop; end"), "Error: Interrupted.\n");
  EXPECT_TRUE(same(var("k"), Array(1.0)));
}

// An interrupt asked for after the front end began a piece of work, before
// the text runs, ends the text; a new line of piped input starts afresh.
TEST_F(Shell, AnInterruptBeforeTheTextIsKept) {
  rt::request_interrupt();
  EXPECT_EQ(run("x = 1"), "Error: Interrupted.\n");
  EXPECT_FALSE(in_.has_variable("x"));
  rt::request_interrupt();
  std::istringstream piped("y = 2;\n");
  rt::CaptureConsole console;
  shell::run_stream(in_, piped);
  EXPECT_EQ(console.text(), "");
  EXPECT_TRUE(same(var("y"), Array(2.0)));
}

// A statement refused by the memory budget or interrupted mid-expression
// leaves the storage in use as it was.
TEST_F(Shell, FailuresLeaveNoStorageInUse) {
  const size_t saved = rt::memory_budget();
  rt::set_memory_budget(rt::memory_in_use() + (size_t(64) << 20));
  rt::register_function("stop", [this](int, std::vector<Array>& args) {
    in_.interrupt();
    return std::vector<Array>{args.at(0)};
  });
  run("a = zeros(1, 1e6);");
  const size_t kept = rt::memory_in_use();
  const std::pair<const char*, const char*> cases[] = {
      {"b = [a a a a a a a a a a];", "Error: Out of memory: 76.3 MB asked, "},
      {"b = [a + 1, stop(a)];", "Error: Interrupted.\n"},
  };
  for (const auto& [text, error] : cases) {
    EXPECT_TRUE(run(text).starts_with(error)) << text;
    EXPECT_FALSE(in_.has_variable("b"));
    EXPECT_EQ(rt::memory_in_use(), kept) << text;
  }
  rt::unregister_function("stop");
  rt::set_memory_budget(saved);
}

// An error or an interrupt ends the rest of its text (a typed line, a piped
// line, a script): the statements after it do not run.
TEST_F(Shell, ErrorsEndTheText) {
  rt::register_function("stop", [this](int, std::vector<Array>&) {
    in_.interrupt();
    return std::vector<Array>{};
  });
  const std::pair<const char*, const char*> cases[] = {
      {"a = 1; error('boom'); b = 2", "Error: boom\n"},
      {"a = 1; undefined_fn(2), b = 2", "Error: Undefined function or variable 'undefined_fn'.\n"},
      {"a = 1; b = (1; b = 2", "Error: A parenthesis or bracket is not closed.\n"},
      {"a = 1; k = 0; while 1; k = k + 1; stop; end; b = 2", "Error: Interrupted.\n"},
      {"a = 1;\nfor k = 1:2\n  error('in a block');\nend; b = 2\nb = 3", "Error: in a block\n"},
      {"a = 1;\nb = undefined_fn(2);\nb = 3;\n", "Error: Undefined function or variable 'undefined_fn'.\n"},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    run("clear");
    EXPECT_EQ(run(text), error);
    EXPECT_FALSE(ok_);
    EXPECT_TRUE(same(var("a"), Array(1.0)));
    EXPECT_FALSE(in_.has_variable("b"));
  }
  rt::unregister_function("stop");
}

TEST_F(Shell, StreamsAndScripts) {
  // Piped input goes on with the line after an error.
  std::istringstream piped("s = 0;\nfor k = 1:3\n  s = s + k;\nend\nbad(\nt = s * 2; undefined_fn; u = 1\nv = t;\n");
  {
    rt::CaptureConsole console;
    EXPECT_EQ(shell::run_stream(in_, piped), 0);
    EXPECT_EQ(console.text().rfind("Error: ", 0), 0u) << console.text();
  }
  EXPECT_TRUE(same(var("t"), Array(12.0)));
  EXPECT_FALSE(in_.has_variable("u"));
  EXPECT_TRUE(same(var("v"), Array(12.0)));

  const std::string path = ::testing::TempDir() + "shell_script.txt";
  std::ofstream(path) << "a = 1;\nb = a + ...\n  1;\nnone + 1;\nc = 3;\n";
  rt::CaptureConsole console;
  EXPECT_NE(shell::run_script(in_, path), 0);
  EXPECT_TRUE(same(var("b"), Array(2.0)));
  EXPECT_FALSE(in_.has_variable("c"));
  EXPECT_NE(shell::run_script(in_, path + ".missing"), 0);
  std::remove(path.c_str());
}

TEST_F(Shell, NeedsMoreInput) {
  const std::pair<const char*, bool> cases[] = {
      {"for k = 1:3", true},
      {"for k = 1:3\n  x = k;", true},
      {"if 1, x = 2, end", false},
      {"for k = 1:3\nend", false},
      {"x = 1 + ...", true},
      {"x = [1 2", false},
      {"x = (", false},
  };
  for (const auto& [text, more] : cases) EXPECT_EQ(in_.needs_more_input(text), more) << text;
}

// A chain of one precedence level's operators however long is taken from the
// left, ((a op b) op c) ...; nesting keeps its bound (BadInputs).
TEST_F(Shell, LongChainsAreNotNesting) {
  auto chain = [](std::string text, const char* link, int terms) {
    for (int k = 1; k < terms; ++k) text += link;
    return text;
  };
  const std::string texts[] = {
      chain("v = 1", "+1", 10000),
      chain("v = 1", "+1", 200000),
      chain("v = 1e16", "+1", 10000),  // each 1 is lost in turn
      chain("v = 1", "-2+1", 5000),
      chain("v = 1", "*2", 1000),
      chain("v = 1", "^1", 1000),
      chain("v = 1", " && 1", 1000) + " && 0 && undefined_fn",
      chain("v = 0", " || 0", 1000) + " || 1 || undefined_fn",
      "v = 3 > 2 > 1",
      "v = 2^3^2",
  };
  const Array expected[] = {Array(10000.0), Array(200000.0), Array(1e16),       Array(-4998.0),
                            Array(std::ldexp(1.0, 999)),    Array(1.0),        rt::eq(1, 2),
                            rt::eq(1, 1),   rt::eq(1, 2),   Array(64.0)};
  std::vector<Case> cases;
  for (size_t k = 0; k < std::size(texts); ++k) cases.push_back({texts[k].c_str(), expected[k]});
  check_cases(in_, cases);
}

// Bad inputs give an error and the interpreter goes on.
TEST_F(Shell, BadInputs) {
  const std::string deep_parens = std::string(100000, '(') + "1" + std::string(100000, ')');
  const std::string deep_brackets = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_transposes = "x = 1" + std::string(100000, '\'');
  std::string nested_ifs;
  for (int k = 0; k < 5000; ++k) nested_ifs += "if 1\n";
  const std::string inputs[] = {
      "x = [1 2",   "x = (1 + 2", ")",          "]",         "x = 1 +",        "x = 'abc",  "x = 1 2",
      "[1 2; 3]",   "$",          "x = @(t) t", "end",       "else",           "break",     "if 1",
      "x = {1, 2",  "x.",         "1x = 2",     "[a, 1] = probe",             "x = 3; x{2} = 1",
      "zeros(1e10, 1e10)",        "x(1e12) = 1", "v = [1 2 3]; v(0)",         "v = [1 2 3]; v(4)",
      "s = 1; s.a = 2",           "c = {1}; c{1:2}", "x = end",               "switch 1",
      std::string("\x01\x02\xff\xfe", 4), std::string("a\0b", 3),   "x\xf6\n\r\r...",         std::string(1000000, '\x80'),
      deep_parens,  deep_brackets, std::string(100000, '-') + "1",          deep_transposes,   nested_ifs,
  };
  for (const std::string& bad : inputs) {
    SCOPED_TRACE(bad.substr(0, 40));
    const std::string out = run(bad);
    EXPECT_FALSE(ok_);
    EXPECT_EQ(out.rfind("Error: ", 0), 0u) << out.substr(0, 200);
    EXPECT_LT(out.size(), 2000u);
    run("clear; v = 1;");
    EXPECT_TRUE(ok_);
    EXPECT_TRUE(same(var("v"), Array(1.0)));
  }
}

TEST_F(Shell, VeryLongLineRuns) {
  std::string line = "x = [";
  for (int k = 0; k < 250000; ++k) line += "1 -1 ";
  line += "];";
  ASSERT_GT(line.size(), 1000000u);
  EXPECT_EQ(run(line), "");
  EXPECT_EQ(var("x").numel(), 500000u);
  EXPECT_EQ(var("x").num(2), -1.0);
}

}  // namespace
