#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

#include "host/record.hpp"
#include "platform/shell/windows.hpp"
#include "tests/support/demo_window.hpp"

using rt::Array;
using suite_test::call;
using suite_test::console_of;
using suite_test::error_of;
using suite_test::T;

namespace {

constexpr char kCordane[] = "cordane";

class Cordane : public DemoWindowTest<kCordane> {
 protected:
  static void SetUpTestSuite() { suite_test::load({"virtane", "testcordane"}); }
  static const suite::LibraryRecord* record() {
    void* h = dlopen(CORDANE_LIB, RTLD_NOW | RTLD_NOLOAD);
    auto entry = h ? reinterpret_cast<suite::LibraryEntry>(dlsym(h, "_mexLibrary")) : nullptr;
    return entry ? entry() : nullptr;
  }
};

TEST_F(Cordane, RecordListsFunctionsGlobalsAndLocalFunctions) {
  const suite::LibraryRecord* r = record();
  ASSERT_NE(r, nullptr);
  struct Fn {
    const char* name;
    int in, out;
  } fns[] = {{"cordane", -1, -1}, {"lagranj", 1, 7},   {"vektor", 1, 3},    {"perevorot", 1, 1},
             {"df113sad2", 18, 5}, {"cauchy1", 3, 4},  {"cauchy", 3, 4},    {"testom2", 4, 1},
             {"omm", 2, 1},        {"tunamp4", 15, 3}, {"dist", 3, 1},      {"analysis3a", 9, 2},
             {"analysis1", 8, 2},  {"tunfour4", 16, 6}, {"frid", 4, 2},     {"fmn", 4, 1},
             {"polinv2", 2, 2},    {"decren3", 2, 1}};
  ASSERT_EQ(r->functionCount, 18);
  EXPECT_EQ(r->moduleCount, 18);
  for (int i = 0; i < 18; ++i) {
    EXPECT_STREQ(r->functionTable[i].name, fns[i].name);
    EXPECT_EQ(r->functionTable[i].inputCount, fns[i].in) << fns[i].name;
    EXPECT_EQ(r->functionTable[i].outputCount, fns[i].out) << fns[i].name;
    if (i > 0) {
      EXPECT_EQ(r->functionTable[i].localFunctions->count, 0);
    }
  }
  const char* globals[] = {"Tbegin", "d", "flag", "h", "k", "m", "np", "om",
                           "omL", "omu", "pa", "par", "u_", "x", "y_"};
  ASSERT_EQ(r->globalCount, 15);
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(r->globalTable[i].name, globals[i]);

  struct Local {
    const char* name;
    int line;
  } locals[] = {{"cordane_OpeningFcn", 18}, {"cordane_OutputFcn", 21}, {"initerror", 26},
                {"pushbutton1_Callback", 29}, {"pushbutton2_Callback", 143}, {"edit1_CreateFcn", 145},
                {"edit1_Callback", 151},     {"edit2_CreateFcn", 152},      {"edit2_Callback", 159},
                {"edit3_CreateFcn", 160},    {"edit3_Callback", 166},       {"edit4_CreateFcn", 167},
                {"edit4_Callback", 173},     {"edit5_CreateFcn", 174},      {"edit5_Callback", 180},
                {"edit6_CreateFcn", 181},    {"edit6_Callback", 188},       {"edit7_CreateFcn", 189},
                {"edit7_Callback", 196},     {"pushbutton3_Callback", 198}, {"edit8_CreateFcn", 216},
                {"edit8_Callback", 223},     {"edit9_CreateFcn", 224},      {"edit9_Callback", 231},
                {"pushbutton4_Callback", 233}, {"edit10_CreateFcn", 236},   {"edit10_Callback", 245},
                {"edit11_CreateFcn", 255},   {"edit11_Callback", 270},      {"edit12_CreateFcn", 280},
                {"edit12_Callback", 295},    {"edit13_CreateFcn", 305},     {"edit13_Callback", 320},
                {"edit14_CreateFcn", 330},   {"edit14_Callback", 345},      {"edit15_CreateFcn", 355},
                {"edit15_Callback", 370},    {"edit16_CreateFcn", 380},     {"edit16_Callback", 395}};
  const suite::LocalFunctionTable* t = r->functionTable[0].localFunctions;
  ASSERT_EQ(t->count, 39);
  for (int i = 0; i < 39; ++i) {
    const suite::LocalFunctionEntry& e = t->entries[i];
    EXPECT_STREQ(e.name, locals[i].name);
    const int in = i == 0 ? -4 : i == 2 ? 2 : 3;
    EXPECT_EQ(e.inputCount, in) << e.name;
    EXPECT_EQ(e.outputCount, i == 1 ? -1 : 0) << e.name;
    // One result asked of each; the output function is given too many inputs instead.
    const std::vector<Array> four(4);
    std::string msg = error_of([&] { rt::call_gateway(e.gateway, i == 1 ? 0 : 1, i == 1 ? four : std::vector<Array>{}); });
    EXPECT_NE(msg.find(std::string("File: cordane/") + e.name + " Line: " + std::to_string(locals[i].line) +
                       " Column: 1"),
              std::string::npos)
        << msg;
  }
}

TEST_F(Cordane, ExperimentDeclaresEighteenInputsAtLineOne) {
  std::vector<Array> args(19, Array(1.0));
  std::string e = error_of([&] { call("df113sad2", 1, args); });
  EXPECT_NE(e.find("File: df113sad2 Line: 1 Column: 1"), std::string::npos) << e;
  EXPECT_NE(e.find("(18)"), std::string::npos) << e;
  e = error_of([&] { call("df113sad2", 6, std::vector<Array>(18, Array(1.0))); });
  EXPECT_NE(e.find("(5)"), std::string::npos) << e;
}

struct BadFields {
  const char* what;
  std::vector<std::pair<const char*, const char*>> typed;
  const char* dialogs;
};

class CordaneBadFields : public Cordane, public ::testing::WithParamInterface<BadFields> {};

TEST_P(CordaneBadFields, EachBadFieldWarnsInReadingOrderAndNothingRuns) {
  for (auto& [tag, text] : GetParam().typed) type(tag, text);
  std::string out = press("pushbutton1");
  EXPECT_EQ(dialogs(), GetParam().dialogs);
  EXPECT_EQ(out.find("Выполнение"), std::string::npos) << out;
  EXPECT_TRUE(open());
}

INSTANTIATE_TEST_SUITE_P(
    All, CordaneBadFields,
    ::testing::Values(
        BadFields{"equation and disturbance",
                  {{"edit7", "x"}, {"edit1", "2Y(2)+Y=U*2"}, {"edit6", ""}},
                  "Error: Ur-ie not correct\nError: Frequencie not correct\nError: Phaze not correct\n"},
        BadFields{"every number",
                  {{"edit13", "m"}, {"edit12", "l"}, {"edit11", "k"}, {"edit10", "w"}, {"edit4", "z"},
                   {"edit3", "g"}, {"edit9", "f"}, {"edit8", "e"}, {"edit2", "d"}, {"edit5", "a"}},
                  "Error: Amplitude not correct\nError: Sampling time not correct\n"
                  "Error: The boundary of plant output not correct\nError: The boundary of plant intput not correct\n"
                  "Error: The lower boundary of the natural frequencies not correct\n"
                  "Error: the interval of the natural frequencies of plant not correct\n"
                  "Error: epsa not correct\nError: epsb not correct\n"
                  "Error: the interval of the natural frequencies of plant not correct\n"
                  "Error: the interval of the natural frequencies of plant not correct\n"},
        BadFields{"orders are not tested", {{"edit14", "q"}, {"edit15", "r"}, {"edit4", " "}},
                  "Error: the interval of the natural frequencies of plant not correct\n"}));

TEST_F(Cordane, BadRequestStoresWhatItReadAndResetsFlagAndTime) {
  rt::global_set("par", Array::row({9, 9, 9, 9, 9}));
  rt::global_set("flag", Array(5.0));
  rt::global_set("Tbegin", Array(7.0));
  rt::global_set("x", Array(9.0));
  type("edit1", "Y(2)+Y=U+");  // rejected; the rows are still reversed and stored
  type("edit2", "x");
  press("pushbutton1");
  EXPECT_EQ(dialogs(), "Error: Ur-ie not correct\nError: Sampling time not correct\n");
  EXPECT_TRUE(rt::is_equal(rt::global_get("d"), Array::row({1, 0, 1})));
  EXPECT_TRUE(rt::is_equal(rt::global_get("par"), Array::row({3, 0.1, 0.7, 0})));
  EXPECT_TRUE(std::isnan(rt::global_get("h").scalar()));
  struct {
    const char* name;
    double value;
  } stored[] = {{"y_", 5}, {"u_", 1}, {"omL", 0.25}, {"np", 2}, {"flag", 0}, {"Tbegin", 0}, {"x", 9}};
  for (auto [name, value] : stored) EXPECT_EQ(rt::global_get(name).scalar(), value) << name;
}

// Values of the layout, one field each.
struct Orders {
  double np = 2, gamp = 1, Ptau = 2, Pmax = 10, epsa = 0.01;
};

// The experiment on the layout's values, called by name as the window calls it.
std::vector<Array> experiment(std::string* out, const Orders& o = {}) {
  std::vector<Array> r;
  *out = console_of([&] {
    r = call("df113sad2", 5,
             {Array::row({2, 3, 1}), Array::row({1, 2}), Array(1.0), Array(o.np), Array(o.gamp),
              Array::row({3, 0.1, 0.7, 0}), Array(5.0), Array(1.0), Array(0.01), Array(0.25), Array(4.0),
              Array(o.epsa), Array(0.005), Array(o.Ptau), Array(o.Pmax), Array(0.0), rt::zeros(2, 1), Array(0.0)});
  });
  return r;
}

double max_rel_error(const Array& got, const std::vector<double>& want) {
  double e = got.numel() == want.size() ? 0 : INFINITY;
  for (size_t i = 0; i < want.size() && std::isfinite(e); ++i) e = std::max(e, std::abs(got.re_at(i) / want[i] - 1));
  return e;
}

TEST_F(Cordane, InitialTextsIdentifyThePlantAndTheWindowOpensAgain) {
  type("edit9", "7");  // typed texts do not survive the run
  type("edit9", "1");
  const std::string out = press("pushbutton1");
  std::string direct;
  const std::vector<Array> r = experiment(&direct);
  EXPECT_EQ(out, "[close cordane]\nВыполнение cordane:\nПодождите...\n" + direct + "[open cordane]\n");
  EXPECT_TRUE(rt::is_equal(rt::global_get("x"), r[4]));
  EXPECT_EQ(rt::global_get("Tbegin").scalar(), 0);
  EXPECT_TRUE(open());
  EXPECT_TRUE(shell::model().dialogs().empty());

  // Two frequencies, each tuned in amplitude and then in filter length.
  const Array band = suite_test::call1("testom2", {Array(2.0), Array(0.25), Array(0.25 * 4.0), Array(0.01)});
  EXPECT_EQ(direct.rfind(rt::format_display("om", band), 0), 0u) << direct;
  std::string lines;
  for (size_t at = 0; (at = direct.find("Самонастройка", at)) != std::string::npos; at += 1)
    lines += direct.substr(at, direct.find('\n', at) - at) + "|";
  EXPECT_EQ(lines, "Самонастройка амплитуд для |Самонастройка времени фильтрации|"
                   "Самонастройка амплитуд для |Самонастройка времени фильтрации|");
  for (size_t i = 0; i < 2; ++i) {
    const std::string omega = rt::format_display("omega", Array(r[2].re_at(i)));
    EXPECT_NE(direct.find("Самонастройка амплитуд для \nчастоты\n" + omega), std::string::npos) << i;
    EXPECT_NE(direct.find("Самонастройка времени фильтрации\nчастоты\n" + omega + "и амплитуды\n\nrho ="),
              std::string::npos)
        << i << direct;
  }
  EXPECT_NE(direct.find("Результаты идентификации::\nЛевая часть дифференциального уравнения\n" +
                        rt::format_display("vd", r[1]) + "Правая часть дифференциального уравнения\n" +
                        rt::format_display("vk", r[0])),
            std::string::npos)
      << direct;
  EXPECT_LT(max_rel_error(r[1], {2, 3, 1}), 0.02) << direct;
  EXPECT_LT(max_rel_error(r[0], {1, 2}), 0.02) << direct;
  EXPECT_EQ(r[2].numel(), 2u);
  EXPECT_GT(r[3].scalar(), 0);
}

// At omL 0.3 and M 5 the rounded frequencies make a run's sample count land a
// few ulps above a whole number; its peak is still taken over whole indices.
TEST_F(Cordane, ExperimentWithARunLengthAboveAWholeNumberIdentifiesThePlant) {
  std::vector<Array> r;
  const std::string out = console_of([&] {
    r = call("df113sad2", 5,
             {Array::row({2, 3, 1}), Array::row({1, 2}), Array(1.0), Array(2.0), Array(1.0),
              Array::row({3, 0.2, 5, 0}), Array(1.0), Array(0.5), Array(0.001), Array(0.3), Array(5.0), Array(0.02),
              Array(0.02), Array(10.0), Array(8.0), Array(0.0), rt::zeros(2, 1), Array(0.0)});
  });
  EXPECT_LT(max_rel_error(r[1], {2, 3, 1}), 0.01) << out;
  EXPECT_LT(max_rel_error(r[0], {1, 2}), 0.01) << out;
}

TEST_F(Cordane, PtauPmaxNpAndGampEachComeFromTheirOwnField) {
  // A share bound of 0 makes the filter run to Pmax.
  const Orders o{2, 0, 1, 3, 0};
  type("edit10", "0");
  type("edit12", "1");
  type("edit13", "3");
  type("edit14", "2");
  type("edit15", "0");
  const std::string out = press("pushbutton1");
  std::string direct;
  const std::vector<Array> r = experiment(&direct, o);
  EXPECT_EQ(out, "[close cordane]\nВыполнение cordane:\nПодождите...\n" + direct + "[open cordane]\n");
  EXPECT_EQ(r[2].numel(), 2u);  // np test frequencies
  EXPECT_EQ(r[0].numel(), 1u);  // a numerator of degree gamp
  size_t passes = 0;
  for (size_t at = 0; (at = direct.find("\nKa =", at)) != std::string::npos; ++at) ++passes;
  EXPECT_EQ(passes, 2u * 3u);  // Pmax passes at each of the np frequencies
}

// A first-order model of a second-order plant, fitted where its phase is
// below -90 degrees, has a root in the right half-plane.
TEST_F(Cordane, UnstableModelIsPrintedThenReportedAndTheWindowStaysClosed) {
  type("edit1", "2Y(2)+3Y(1)+Y=U+F");
  type("edit3", "2");
  type("edit14", "1");
  type("edit15", "0");
  std::string e;
  const std::string out =
      console_of([&] { e = error_of([] { call("press", 0, {T("cordane"), T("pushbutton1")}); }); });
  EXPECT_EQ(e, "Объект не устойчив. Требуется увеличение времени идентификации");
  EXPECT_NE(out.find("Правая часть дифференциального уравнения"), std::string::npos) << out;
  EXPECT_FALSE(open());
  EXPECT_TRUE(shell::model().windows().empty());
}

TEST_F(Cordane, ClearEmptiesEveryFieldAndRunThenEndsCleanly) {
  press("pushbutton3");
  for (auto& c : shell::model().find_open("cordane")->controls)
    if (c.kind == "edit") {
      EXPECT_TRUE(c.string.empty()) << c.tag;
    }
  try {
    press("pushbutton1");
  } catch (const rt::Error&) {
    // reported by the host; the request ends
  }
  EXPECT_TRUE(open());
}

TEST_F(Cordane, CloseAndBackButtons) {
  EXPECT_EQ(press("pushbutton2"), "[close cordane]\n");
  console_of([] { call("cordane", 0, {}); });
  EXPECT_EQ(press("pushbutton4"), "[open virtane]\n[close cordane]\n");
  EXPECT_NE(shell::model().find_open("virtane"), nullptr);
}

}  // namespace
