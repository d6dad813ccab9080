#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include "host/record.hpp"
#include "platform/shell/loader.hpp"

#include "tests/windows/fixture.hpp"

using rt::Array;
using suite_test::call;
using suite_test::console_of;
using suite_test::error_of;
using suite_test::T;

namespace {

class Windows : public WindowTest {
 protected:
  static std::string press(const char* win, const char* tag) {
    return console_of([&] { call("press", 0, {T(win), T(tag)}); });
  }
  static std::vector<std::string> open_names() {
    std::vector<std::string> v;
    for (auto& w : shell::model().windows()) v.push_back(w.name);
    return v;
  }
};

using Names = std::vector<std::string>;

TEST_F(Windows, EntryOpensOnceAndReturnsTheSameWindow) {
  std::string out = console_of([] { call("virtane", 0, {}); });
  EXPECT_EQ(out, "[open virtane]\n");  // nothing else is shown
  Array a = suite_test::call1("virtane", {});
  Array b = suite_test::call1("virtane", {Array(5.0)});  // a number first sets no callback
  EXPECT_EQ(a.scalar(), b.scalar());
  EXPECT_EQ(open_names(), Names{"virtane"});
  const shell::Window& w = shell::model().windows()[0];
  EXPECT_EQ(w.data.field("output").scalar(), a.scalar());
  EXPECT_EQ(w.data.field("pushbutton1").scalar(), w.controls[1].handle);
}

struct Flow {
  const char* start;
  const char* button;
  const char* transcript;
  Names open_after;
};

class MenuFlows : public Windows, public ::testing::WithParamInterface<Flow> {};

TEST_P(MenuFlows, ButtonOpensTheNextWindowBeforeClosingItsOwn) {
  const Flow& f = GetParam();
  console_of([&] { call(f.start, 0, {}); });
  EXPECT_EQ(press(f.start, f.button), f.transcript);
  EXPECT_EQ(open_names(), f.open_after);
}

INSTANTIATE_TEST_SUITE_P(
    All, MenuFlows,
    ::testing::Values(Flow{"pelmora", "pushbutton1", "[open virtane]\n[close pelmora]\n", {"virtane"}},
                      Flow{"pelmora", "pushbutton2", "[open sorbelle]\n[close pelmora]\n", {"sorbelle"}},
                      Flow{"pelmora", "pushbutton3", "[close pelmora]\n", {}},
                      Flow{"virtane", "pushbutton1", "[open brantil]\n[close virtane]\n", {"brantil"}},
                      Flow{"virtane", "pushbutton2", "[close virtane]\n", {}},
                      Flow{"virtane", "pushbutton4", "[close virtane]\n", {}},
                      Flow{"virtane", "pushbutton5", "[close virtane]\n", {}},
                      Flow{"virtane", "pushbutton6", "[close virtane]\n", {}},
                      Flow{"virtane", "pushbutton7", "[open pelmora]\n[close virtane]\n", {"pelmora"}},
                      Flow{"sorbelle", "pushbutton2", "[close sorbelle]\n", {}},
                      Flow{"sorbelle", "pushbutton3", "[close sorbelle]\n", {}},
                      Flow{"sorbelle", "pushbutton4", "[close sorbelle]\n", {}},
                      Flow{"sorbelle", "pushbutton5", "[open pelmora]\n[close sorbelle]\n", {"pelmora"}},
                      Flow{"sorbelle", "pushbutton6", "", {"sorbelle"}}));

TEST_F(Windows, ForceClosesEveryOpenWindow) {
  console_of([] {
    call("brantil", 0, {});
    call("sorbelle", 0, {});
    call("virtane", 0, {});
  });
  EXPECT_EQ(press("virtane", "pushbutton5"), "[close virtane]\n[close sorbelle]\n[close brantil]\n");
  EXPECT_TRUE(open_names().empty());
}

TEST_F(Windows, OpeningAnOpenWindowBringsItForward) {
  console_of([] {
    call("brantil", 0, {});
    call("virtane", 0, {});
  });
  EXPECT_EQ(press("virtane", "pushbutton1"), "[front brantil]\n[close virtane]\n");
  EXPECT_EQ(open_names(), Names{"brantil"});
  EXPECT_EQ(press("brantil", "pushbutton4"), "[open virtane]\n[close brantil]\n");
}

TEST_F(Windows, CloseWithNoArgumentClosesTheFrontWindow) {
  // After a callback that closed its own window, and after windows opened by name.
  console_of([] { call("pelmora", 0, {}); });
  press("pelmora", "pushbutton1");
  EXPECT_EQ(console_of([] { call("close", 0, {}); }), "[close virtane]\n");
  console_of([] {
    call("brantil", 0, {});
    call("virtane", 0, {});
  });
  EXPECT_EQ(console_of([] { call("close", 0, {}); }), "[close virtane]\n");
  EXPECT_EQ(open_names(), Names{"brantil"});
}

TEST_F(Windows, WindowAndControlHandlesNeverMeet) {
  const shell::Layout lay{"w", "W", 10, 10, {shell::Control{}, shell::Control{}}};
  shell::WindowModel& m = shell::model();
  console_of([&] {
    m.open(lay);
    for (int i = 0; i < 1500; ++i) {
      const double h = m.open(lay).handle;
      ASSERT_EQ(m.find(h), &m.windows().back());
      ASSERT_EQ(m.control(h), nullptr);
      m.close(h);
    }
  });
}

TEST_F(Windows, MissingTargetWindowLeavesTheMenuOpen) {
  console_of([] { call("virtane", 0, {}); });
  std::string e = error_of([] { call("press", 0, {T("virtane"), T("pushbutton3")}); });
  EXPECT_NE(e.find("'cordane'"), std::string::npos) << e;
  EXPECT_EQ(open_names(), Names{"virtane"});
  console_of([] { call("sorbelle", 0, {}); });
  e = error_of([] { call("press", 0, {T("sorbelle"), T("pushbutton1")}); });
  EXPECT_NE(e.find("'fenwold'"), std::string::npos) << e;
  EXPECT_EQ(open_names(), (Names{"virtane", "sorbelle"}));
}

TEST_F(Windows, CallbacksRejectResultsAndExtraArguments) {
  Array h = suite_test::call1("virtane", {});
  Array handles = shell::model().windows()[0].data;
  EXPECT_EQ(error_of([&] { call("virtane", 1, {T("pushbutton1_Callback"), h, Array(), handles}); }),
            "Run-time Error: File: virtane/pushbutton1_Callback Line: 77 Column: 1 The function "
            "\"virtane/pushbutton1_Callback\" was called with more than the declared number of outputs (0).");
  EXPECT_EQ(error_of([&] { call("sorbelle", 0, {T("pushbutton6_Callback"), h, Array(), handles, Array()}); }),
            "Run-time Error: File: sorbelle/pushbutton6_Callback Line: 53 Column: 1 The function "
            "\"sorbelle/pushbutton6_Callback\" was called with more than the declared number of inputs (3).");
  EXPECT_EQ(error_of([&] { call("pelmora", 1, {T("Pelmora_OpeningFcn"), h, Array(), handles}); }),
            "Run-time Error: File: pelmora/Pelmora_OpeningFcn Line: 48 Column: 1 The function "
            "\"pelmora/Pelmora_OpeningFcn\" was called with more than the declared number of outputs (0).");
}

TEST_F(Windows, TextFieldsTakeTheDefaultBackground) {
  console_of([] { call("brantil", 0, {}); });
  Array c = suite_test::call1("get", {Array(0.0), T("defaultUicontrolBackgroundColor")});
  for (const shell::Control& ctl : shell::model().windows()[0].controls)
    if (ctl.kind == "edit") {
      EXPECT_TRUE(rt::is_equal(ctl.background, c)) << ctl.tag;
    }
}

TEST_F(Windows, BadLayoutFilesGiveClearErrors) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "suite_layouts_test";
  fs::create_directories(dir);
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"window pelmora \"t\" 10 10\nslider s 1 2 3 4 \"x\"\n", "line 2: unknown control kind 'slider'"},
      {"window pelmora \"t\" 10\n", "line 1: expected: window pelmora"},
      {"button b 1 2 3 4 \"x\"\n", "line 1: the window line must come first"},
      {"window pelmora \"t 10 10\n", "line 1: unclosed quote"},
  };
  const std::string saved = shell::layout_dir();
  shell::set_layout_dir(dir.string());
  for (const Case& c : cases) {
    std::ofstream(dir / "pelmora.layout") << c.text;
    std::string e = error_of([] { call("pelmora", 0, {}); });
    EXPECT_NE(e.find("pelmora.layout"), std::string::npos) << e;
    EXPECT_NE(e.find(c.expect), std::string::npos) << e;
  }
  fs::remove(dir / "pelmora.layout");
  EXPECT_NE(error_of([] { call("pelmora", 0, {}); }).find("Cannot read the layout file"), std::string::npos);
  shell::set_layout_dir(saved);
  EXPECT_TRUE(open_names().empty());
  console_of([] { call("pelmora", 0, {}); });  // the host goes on
  EXPECT_EQ(open_names(), Names{"pelmora"});
}

}  // namespace

namespace {

const suite::LibraryRecord* record_of(const char* lib) {
  std::string path = shell::default_library_dir() + "/" + lib + ".so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto entry = h ? reinterpret_cast<suite::LibraryEntry>(dlsym(h, "_mexLibrary")) : nullptr;
  return entry ? entry() : nullptr;
}

struct RecordCase {
  const char* lib;
  int functions, globals, locals;
  std::vector<std::string> first_functions;
  std::vector<std::string> global_names;
};

class Records : public WindowTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Records, TablesAreInTheirOrder) {
  const RecordCase& c = GetParam();
  const suite::LibraryRecord* r = record_of(c.lib);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r, record_of(c.lib));
  EXPECT_EQ(r->version, 1);
  EXPECT_EQ(r->functionCount, c.functions);
  EXPECT_EQ(r->moduleCount, c.functions);
  EXPECT_EQ(r->globalCount, c.globals);
  EXPECT_EQ(r->globalTable == nullptr, c.globals == 0);
  for (size_t i = 0; i < c.first_functions.size(); ++i) EXPECT_EQ(r->functionTable[i].name, c.first_functions[i]);
  for (size_t i = 0; i < c.global_names.size(); ++i) EXPECT_EQ(r->globalTable[i].name, c.global_names[i]);
  const suite::FunctionEntry& entry = r->functionTable[0];
  EXPECT_EQ(entry.inputCount, -1);
  EXPECT_EQ(entry.outputCount, -1);
  EXPECT_EQ(entry.localFunctions->count, c.locals);
  for (int i = 1; i < r->functionCount; ++i) EXPECT_EQ(r->functionTable[i].localFunctions->count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    All, Records,
    ::testing::Values(
        RecordCase{"pelmora", 1, 0, 5, {"pelmora"}, {}}, RecordCase{"virtane", 1, 0, 9, {"virtane"}, {}},
        RecordCase{"sorbelle", 1, 0, 8, {"sorbelle"}, {}},
        RecordCase{"brantil",
                   16,
                   15,
                   31,
                   {"brantil", "lagranj", "vektor", "perevorot", "df113", "cauchy1", "cauchy", "omm2", "dist",
                    "analysis3a", "analysis1", "foursu1", "frid", "fmn", "polinv2", "decren3"},
                   {"Tbegin", "d", "flag", "gamp", "h", "k", "m", "np", "om", "pad", "par", "rho", "vd", "vk", "x"}}));

struct Local {
  std::string name;
  int in, out, line;
};
struct LocalTable {
  const char* lib;
  std::vector<Local> rows;
};

class LocalTables : public WindowTest, public ::testing::WithParamInterface<LocalTable> {};

// Every row's name, declared counts, and the line its argument-count messages name.
TEST_P(LocalTables, RowsHaveTheirCountsAndLines) {
  const LocalTable& c = GetParam();
  const suite::LocalFunctionTable* t = record_of(c.lib)->functionTable[0].localFunctions;
  ASSERT_EQ(t->count, int(c.rows.size()));
  for (size_t i = 0; i < c.rows.size(); ++i) {
    const Local& want = c.rows[i];
    const suite::LocalFunctionEntry& e = t->entries[i];
    EXPECT_EQ(e.name, want.name);
    EXPECT_EQ(e.inputCount, want.in) << want.name;
    EXPECT_EQ(e.outputCount, want.out) << want.name;
    // A result asked of each; a function with any number of outputs is given too many inputs instead.
    const std::string msg = want.out < 0 ? error_of([&] { rt::call_gateway(e.gateway, 0, std::vector<Array>(4)); })
                                         : error_of([&] { rt::call_gateway(e.gateway, 1, {}); });
    EXPECT_NE(msg.find(std::string("File: ") + c.lib + "/" + want.name + " Line: " + std::to_string(want.line) +
                       " Column: 1"),
              std::string::npos)
        << msg;
  }
}

std::vector<Local> menu_rows(const char* opening, const char* output, std::vector<int> lines) {
  std::vector<Local> rows{{opening, -4, 0, lines[0]}, {output, 3, -1, lines[1]}};
  static const char* const buttons[] = {"pushbutton1_Callback", "pushbutton2_Callback", "pushbutton3_Callback",
                                        "pushbutton4_Callback", "pushbutton5_Callback", "pushbutton6_Callback",
                                        "pushbutton7_Callback"};
  for (size_t i = 2; i < lines.size(); ++i) rows.push_back({buttons[i - 2], 3, 0, lines[i]});
  return rows;
}

std::vector<Local> brantil_rows() {
  std::vector<Local> rows{{"brantil_OpeningFcn", -4, 0, 18}, {"brantil_OutputFcn", 3, -1, 21},
                          {"initerror", 2, 0, 26},           {"pushbutton1_Callback", 3, 0, 29},
                          {"pushbutton2_Callback", 3, 0, 119}};
  // edit1 to edit9, then the Clear and Back buttons, then edit10 to edit12.
  const int fields[][2] = {{122, 129}, {131, 139}, {140, 150}, {151, 160}, {161, 168}, {169, 175},
                           {176, 183}, {184, 190}, {191, 197}, {217, 223}, {224, 230}, {231, 237}};
  for (int f = 0; f < 12; ++f) {
    if (f == 9) rows.insert(rows.end(), {{"pushbutton3_Callback", 3, 0, 199}, {"pushbutton4_Callback", 3, 0, 213}});
    const std::string edit = "edit" + std::to_string(f + 1);
    rows.push_back({edit + "_CreateFcn", 3, 0, fields[f][0]});
    rows.push_back({edit + "_Callback", 3, 0, fields[f][1]});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(
    All, LocalTables,
    ::testing::Values(
        LocalTable{"pelmora", menu_rows("Pelmora_OpeningFcn", "Pelmora_OutputFcn", {48, 66, 77, 85, 93})},
        LocalTable{"virtane",
                   menu_rows("Virtane_OpeningFcn", "Virtane_OutputFcn", {48, 66, 77, 85, 91, 98, 105, 113, 121})},
        LocalTable{"sorbelle",
                   menu_rows("sorbelle_OpeningFcn", "sorbelle_OutputFcn", {18, 21, 23, 26, 28, 35, 44, 53})},
        LocalTable{"brantil", brantil_rows()}),
    [](const auto& info) { return std::string(info.param.lib); });

}  // namespace
