#include <cmath>
#include <random>

#include "tests/support/demo_window.hpp"

using rt::Array;
using suite_test::call;
using suite_test::console_of;
using suite_test::error_of;
using suite_test::T;

namespace {

constexpr char kBrantil[] = "brantil";

class Brantil : public DemoWindowTest<kBrantil> {
 protected:
  static void SetUpTestSuite() { suite_test::load({"pelmora", "virtane", "sorbelle", "brantil"}); }
  static std::string run() { return press("pushbutton1"); }
  static double max_rel_error(const Array& got, std::vector<double> want) {
    if (got.numel() != want.size()) return INFINITY;
    double e = 0;
    for (size_t i = 0; i < want.size(); ++i) e = std::max(e, std::abs(got.re_at(i) - want[i]) / std::abs(want[i]));
    return e;
  }
};

TEST_F(Brantil, InitialTextsIdentifyThePlantAndTheWindowOpensAgain) {
  type("edit2", "0.5");  // typed texts do not survive the run
  type("edit2", "0.001");
  std::string out = run();
  const Array vd = rt::global_get("vd"), vk = rt::global_get("vk");
  EXPECT_EQ(out, "[close brantil]\n"
                 "Выполнение brantil:...\n"
                 "Результаты идентификации:\n"
                 "Левая часть дифференциального уравнения\n" +
                     rt::format_display("vd", vd) + "Правая часть дифференциального уравнения\n" +
                     rt::format_display("vk", vk) + "[open brantil]\n");
  EXPECT_LT(max_rel_error(vd, {2, 3, 1}), 0.02);
  EXPECT_LT(max_rel_error(vk, {1, 2}), 0.02);
  EXPECT_TRUE(rt::is_equal(rt::global_get("par"), Array::row({3, 0.2, 0.7, 0})));
  EXPECT_EQ(rt::global_get("x").rows(), 2u);
  EXPECT_EQ(rt::global_get("np").scalar(), 2);
  EXPECT_TRUE(open());
  EXPECT_TRUE(shell::model().dialogs().empty());
}

TEST_F(Brantil, AParLeftInTheGlobalWorkspaceIsReplaced) {
  rt::global_set("par", rt::ones(3, 4));
  const std::string out = run();
  EXPECT_EQ(out.find("Ошибка"), std::string::npos) << out;
  EXPECT_TRUE(rt::is_equal(rt::global_get("par"), Array::row({3, 0.2, 0.7, 0})));
  EXPECT_TRUE(open());
}

TEST_F(Brantil, ModelOrdersComeFromTheirFieldsNotTheEquation) {
  type("edit11", "1");  // the equation's orders are 2 and 1
  type("edit12", "0");
  run();
  EXPECT_EQ(rt::global_get("vd").numel(), 2u);
  EXPECT_EQ(rt::global_get("vk").numel(), 1u);
  EXPECT_EQ(rt::global_get("np").scalar(), 1);
  EXPECT_EQ(rt::global_get("gamp").scalar(), 0);

  // NaN is no bad field: it reaches the experiment unchecked.
  type("edit11", "NaN");
  error_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); });
  EXPECT_EQ(dialogs(), "");
  EXPECT_TRUE(std::isnan(rt::global_get("np").scalar()));
}

struct BadFields {
  const char* what;
  std::vector<std::pair<const char*, const char*>> typed;
  const char* dialogs;
};

class BrantilBadFields : public Brantil, public ::testing::WithParamInterface<BadFields> {};

TEST_P(BrantilBadFields, EachBadFieldWarnsInOrderAndNothingRuns) {
  for (auto& [tag, text] : GetParam().typed) type(tag, text);
  std::string out = run();
  EXPECT_EQ(dialogs(), GetParam().dialogs);
  EXPECT_EQ(out.find("Выполнение"), std::string::npos) << out;
  EXPECT_TRUE(open());
}

INSTANTIATE_TEST_SUITE_P(
    All, BrantilBadFields,
    ::testing::Values(
        BadFields{"times", {{"edit2", "h"}, {"edit5", "twenty"}},
                  "Error: Sampling time not correct\nError: Identification time not correct\n"},
        BadFields{"equation", {{"edit1", "2Y(2)+Y=U*2"}, {"edit7", "1 2"}},
                  "Error: Ur-ie not correct\nError: Amplitude not correct\n"},
        BadFields{"lists", {{"edit3", "0.5;1.5 "}, {"edit4", "1;"}},
                  "Error: Test frequencies not correct\n"},
        BadFields{"every number",
                  {{"edit7", "a"}, {"edit8", "b"}, {"edit9", "c"}, {"edit2", "d"}, {"edit3", "1. "},
                   {"edit4", " "}, {"edit5", "e"}, {"edit6", "f"}},
                  "Error: Amplitude not correct\nError: Frequencie not correct\nError: Phaze not correct\n"
                  "Error: Sampling time not correct\nError: Test frequencies not correct\n"
                  "Error: Amplitudes of the test frequencies not correct\nError: Identification time not correct\n"
                  "Error: Start time of filtration not correct\n"}));

TEST_F(Brantil, BadValuesAreStoredAsConverted) {
  type("edit2", "x");
  type("edit1", "Y(2)+Y=U+");  // rejected; the rows are still reversed and stored
  type("edit3", "0.5;1.5 ");
  run();
  EXPECT_TRUE(std::isnan(rt::global_get("h").scalar()));
  EXPECT_TRUE(rt::is_equal(rt::global_get("d"), Array::row({1, 0, 1})));
  EXPECT_TRUE(rt::is_equal(rt::global_get("om"), Array::row({0.5, 1.5})));
}

TEST_F(Brantil, EmptyFieldsEndTheRequestWithTheIndexError) {
  type("edit2", "bad");
  type("edit3", "");
  std::string e = error_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); });
  EXPECT_NE(e.find("Index exceeds"), std::string::npos) << e;
  EXPECT_EQ(dialogs(), "Error: Sampling time not correct\n");  // the fields before it were tested
  EXPECT_TRUE(open());

  shell::model().dismiss_all();
  type("edit1", "");
  e = error_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); });
  EXPECT_NE(e.find("Index exceeds"), std::string::npos) << e;
  EXPECT_EQ(dialogs(), "");
  EXPECT_TRUE(open());
}

TEST_F(Brantil, ClearEmptiesEveryFieldAndRunThenFailsCleanly) {
  rt::global_set("h", Array(0.25));
  console_of([] { call("press", 0, {T("brantil"), T("pushbutton3")}); });
  for (auto& c : shell::model().find_open("brantil")->controls)
    if (c.kind == "edit") {
      EXPECT_TRUE(c.string.empty()) << c.tag;
    }
  EXPECT_EQ(rt::global_get("h").scalar(), 0.25);
  EXPECT_NE(error_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); }).find("Index exceeds"),
            std::string::npos);
  EXPECT_TRUE(open());
}

TEST_F(Brantil, UnstableModelIsPrintedThenReportedAndTheWindowStaysClosed) {
  type("edit7", "20");
  type("edit5", "3");
  type("edit6", "1");
  std::string out;
  std::string e = error_of([&] { out = console_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); }); });
  EXPECT_EQ(e, "Объект не устойчив. Требуется увеличение времени идентификации");
  EXPECT_FALSE(open());
  EXPECT_TRUE(shell::model().windows().empty());
  console_of([] { call("pelmora", 0, {}); });
  EXPECT_NE(shell::model().find_open("pelmora"), nullptr);  // the launcher still works
}

// A run past the memory budget ends with its error and leaves no storage in
// use: with its globals cleared, the window opened again holds what it held.
TEST_F(Brantil, RunPastTheBudgetFreesWhatItTook) {
  rt::global_clear_all();
  const size_t saved = rt::memory_budget(), base = rt::memory_in_use();
  rt::set_memory_budget(base + (size_t(64) << 20));
  type("edit5", "400");  // 5 million samples: 38 MB a row
  const std::string e = error_of([] { console_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); }); });
  rt::set_memory_budget(saved);
  EXPECT_TRUE(e.starts_with("Out of memory: ")) << e;
  EXPECT_FALSE(open());
  rt::global_clear_all();  // what the run set before it failed
  console_of([] { call("brantil", 0, {}); });
  EXPECT_EQ(rt::memory_in_use(), base);
}

TEST_F(Brantil, CloseAndBackButtons) {
  EXPECT_EQ(console_of([] { call("press", 0, {T("brantil"), T("pushbutton2")}); }), "[close brantil]\n");
  console_of([] {
    call("virtane", 0, {});
    call("brantil", 0, {});
  });
  EXPECT_EQ(console_of([] { call("press", 0, {T("brantil"), T("pushbutton4")}); }),
            "[front virtane]\n[close brantil]\n");
}

// Whatever is typed into the twelve fields, a run ends with dialogs, a result
// or an error, and the host goes on.
TEST_F(Brantil, RandomFieldTextsNeverCrashTheHost) {
  std::mt19937 rng(12345);
  auto pick = [&](std::vector<std::string> v) { return v[rng() % v.size()]; };
  const std::vector<std::string> junk = {"", " ", "-", "+", ".", ";", "NaN", "Inf", "-Inf", "1e308", "1e-308",
                                         "abc", "()", "((", "1;;2", "\xd0\xa4", "0", "-1", "2.5e", "1,5"};
  for (int run_no = 0; run_no < 150; ++run_no) {
    shell::model().reset();
    console_of([] { call("brantil", 0, {}); });
    auto maybe = [&](std::vector<std::string> good) { return rng() % 4 == 0 ? pick(junk) : pick(good); };
    type("edit1", maybe({"2Y(2)+3Y(1)+Y=U(1)+2U+F", "Y(1)+Y=U", "Y(3)+3Y(2)+3Y(1)+Y=U+F", "Y=U", "Y(2)+Y=U(3)"}));
    type("edit2", maybe({"0.01", "0.02", "0.05", "0.1", "1", "-0.01"}));
    type("edit3", maybe({"0.5;1.5", "1", "1;2;3", "2;1", "0.5;0.5", "7;0.1"}));
    type("edit4", maybe({"1;1", "1", "0;1", "1;2;3", "-1"}));
    type("edit5", maybe({"20", "5", "2", "1", "0"}));
    type("edit6", maybe({"5", "1", "0", "3", "-2"}));
    type("edit7", maybe({"0", "0.2", "5"}));
    type("edit8", maybe({"0.7", "0", "-1"}));
    type("edit9", maybe({"0", "1.5"}));
    type("edit10", pick(junk));
    type("edit11", maybe({"2", "1", "3", "0", "1.5"}));
    type("edit12", maybe({"1", "0", "2", "-1"}));
    try {
      console_of([] { call("press", 0, {T("brantil"), T("pushbutton1")}); });
    } catch (const rt::Error&) {
      // reported by the host; the request ends
    }
  }
  shell::model().reset();
  console_of([] { call("pelmora", 0, {}); });
  EXPECT_NE(shell::model().find_open("pelmora"), nullptr);
}

}  // namespace
