// Whole adaptive runs: from the window on its initial texts, and of the run
// driver called by name.
#include <gtest/gtest.h>

#include "platform/shell/windows.hpp"
#include "tests/support/harness.hpp"

using rt::Array;
using suite_test::call;
using suite_test::console_of;
using suite_test::error_of;
using suite_test::T;

namespace {

// A period of 0.5 rad per time unit in whole closed-loop steps of 0.02.
constexpr double kPeriod = 628 * 0.02;

class FenwoldRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite_test::load({"sorbelle", "testfenwold"}); }
  void SetUp() override { shell::model().reset(); }
  void TearDown() override { shell::model().reset(); }

  static std::string run_window(std::vector<std::pair<const char*, const char*>> typed = {}) {
    console_of([] { call("fenwold", 0, {}); });
    for (auto& [tag, text] : typed) call("typein", 0, {T("fenwold"), T(tag), T(text)});
    return console_of([] { call("press", 0, {T("fenwold"), T("pushbutton1")}); });
  }
  static bool open() { return shell::model().find_open("fenwold") != nullptr; }

  // The driver's inputs for the layout's initial texts, rows highest power first.
  static std::vector<Array> initial_inputs() {
    return {Array::row({2, 3, 1}), Array::row({1, 2}), Array::row({1}), Array(2.0), Array(1.0),
            Array::row({3, 0.2, 0.7, 0}), Array(0.01), Array::row({0.5, 1.5}), Array::row({1, 1}), Array(10.0),
            Array(3.0), Array(0.02), Array(8.0), Array(2.0), Array(0.1), Array(1.0), Array(0.0),
            rt::zeros(2, 1), Array(0.0)};
  }
};

// The stages' headings and shown values, each after the one before.
std::vector<std::string> stage_marks() {
  return {"Идентификация объекта\n", "Результаты идентификации:\n", "\nvd =\n", "\nvk =\n",
          "Проектирование регулятора\n", "\ng =\n", "\nr =\n", "\nrhos =\n", "Новая идентификация объекта\n",
          "\nvd =\n", "\nvk =\n", "Новый регулятор\n", "\ng =\n", "\nr =\n", "Новый анализ системы\n",
          "\nym =\n", "\num =\n"};
}

TEST_F(FenwoldRun, InitialTextsRunTheWholeRequestAndTheWindowOpensAgain) {
  std::string out = run_window();
  const std::string head = "[close fenwold]\nВыполнение fenwold...\n", tail = "[open fenwold]\n";
  ASSERT_EQ(out.substr(0, head.size()), head) << out;
  ASSERT_EQ(out.substr(out.size() - tail.size()), tail) << out;
  EXPECT_TRUE(open());
  EXPECT_TRUE(shell::model().dialogs().empty());

  // The window hands the driver its fields in the driver's order.
  std::vector<Array> r;
  const std::string direct = console_of([&] { r = call("df313", 6, initial_inputs()); });
  EXPECT_EQ(out.substr(head.size(), out.size() - head.size() - tail.size()), direct);

  size_t at = 0;
  for (const std::string& mark : stage_marks()) {
    size_t next = direct.find(mark, at);
    ASSERT_NE(next, std::string::npos) << mark << " after " << at << "\n" << direct;
    at = next + mark.size();
  }

  // The second controller is returned and shown last; the closed loop keeps
  // the control error below its bound.
  const Array &g = r[1], &rr = r[0], &ym = r[2], &um = r[3], &Tend = r[4], &x = r[5];
  const size_t redesign = direct.find("Новый регулятор\n");
  EXPECT_NE(direct.find(rt::format_display("g", g) + rt::format_display("r", rr), redesign), std::string::npos);
  EXPECT_EQ(direct.substr(direct.size() - rt::format_display("um", um).size()), rt::format_display("um", um));
  EXPECT_EQ(g.numel(), 2u);
  EXPECT_GT(ym.scalar(), 0);
  EXPECT_LT(ym.scalar(), 0.1);
  EXPECT_GT(um.scalar(), 0);
  EXPECT_EQ(x.rows(), 3u);  // the plant and the first-order controller
  // The closed-loop experiment starts at 0, the analysis where it ended.
  EXPECT_NEAR(Tend.scalar(), (8 + 10) * kPeriod, 1e-9);
}

TEST_F(FenwoldRun, FirstDesignWeighsTheOpenLoopModelByTheBounds) {
  std::vector<Array> in = initial_inputs();
  in[14] = Array(0.05);  // yb
  in[15] = Array(2.0);   // fb
  const std::string out = console_of([&] { call("df313", 6, in); });
  std::vector<Array> model;
  console_of([&] {
    model = call("df113", 4, {in[0], in[1], in[2], in[3], in[4], in[5], in[6], call("omm", 1, {in[7], in[6]})[0],
                              in[8], in[9], in[10], in[16], in[17], in[18]});
  });
  const std::vector<Array> design = call("akor9c3d", 2, {model[1], model[0], Array(2.0 / 0.05)});
  const std::string shown = "Проектирование регулятора\n" + rt::format_display("g", design[0]) +
                            rt::format_display("r", design[1]);
  EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
}

TEST_F(FenwoldRun, TimeRestartsForTheClosedLoopAndRunsOnIntoTheAnalysis) {
  std::vector<Array> in = initial_inputs();
  in[9] = Array(6.0);    // Ptau: open loop and analysis
  in[12] = Array(12.0);  // Ptaus: closed loop
  in[16] = Array(100.0); // Tbegin: the open loop only
  std::vector<Array> r;
  console_of([&] { r = call("df313", 6, in); });
  EXPECT_NEAR(r[4].scalar(), (12 + 6) * kPeriod, 1e-9);
}

TEST_F(FenwoldRun, AnErrorInTheRunLeavesTheWindowClosed) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;
    const char* error;
    const char* last_heading;  // the stage that raised it
  } cases[] = {
      {"a first-order plant", {{"edit11", "Y(1)+Y=U+F"}}, "Структурная ошибка 1 в Cauchy.",
       "Новый анализ системы\n"},
      {"the closed loop's model unstable",
       {{"edit3", "0.1;0.1"}, {"edit8", "3"}, {"edit15", "1"}},
       "Объект не устойчив. Требуется увеличение времени идентификации",
       "Новая идентификация объекта\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console_of([] { call("fenwold", 0, {}); });
    for (auto& [tag, text] : c.typed) call("typein", 0, {T("fenwold"), T(tag), T(text)});
    rt::CaptureConsole console;  // what the run printed before its error
    EXPECT_EQ(error_of([] { call("press", 0, {T("fenwold"), T("pushbutton1")}); }), c.error);
    const std::string out = console.take();
    std::string last;
    for (const std::string& mark : stage_marks())
      if (mark.back() == '\n' && mark.front() != '\n' && out.find(mark) != std::string::npos) last = mark;
    EXPECT_EQ(last, c.last_heading) << out;
    EXPECT_FALSE(open());
    EXPECT_TRUE(shell::model().windows().empty());
  }
}

}  // namespace
