#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/shell/page_host.hpp"
#include "platform/shell/windows.hpp"
#include "tests/support/harness.hpp"

using shell::json;

namespace {

// A host with the page on a free port, its files from a folder of its own.
class Page : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_test::load({"pelmora", "virtane", "sorbelle", "brantil"});
    dir_ = std::filesystem::temp_directory_path() / ("page_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    for (const char* f : {"index.html", "app.js", "style.css"}) std::ofstream(dir_ / f) << "file " << f;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  void SetUp() override {
    shell::model().reset();
    host_ = std::make_unique<shell::PageHost>(interp_, dir_.string());
    host_->start(0);
    port_ = host_->server().port();
    token_ = host_->server().token();
  }
  void TearDown() override {
    host_.reset();
    shell::model().reset();
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }
  std::string with_token(const std::string& path) {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + token_;
  }
  json state() {
    auto r = client().Get(with_token("/api/state"));
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json();
  }
  httplib::Result post(const json& action) {
    return client().Post(with_token("/api/action"), action.dump(), "application/json");
  }
  // Queues the actions, then serves them on this thread until the last one, exit.
  void serve(std::vector<json> actions) {
    actions.push_back({{"op", "run"}, {"text", "exit"}});
    for (const json& a : actions) {
      auto r = post(a);
      ASSERT_TRUE(r && r->status == 200) << a;
    }
    host_->serve(false, false);
  }
  // Runs page on a thread of its own, as the page's side, then exit; the host
  // serves on this thread meanwhile.
  void as_page(const std::function<void()>& page) {
    std::thread t([&] {
      page();
      post({{"op", "run"}, {"text", "exit"}});
    });
    host_->serve(false, false);
    t.join();
  }
  // The handle of the newest window of that name, once the state shows one (0 after 5 s).
  double opened(const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
      json s = state();
      for (auto it = s["windows"].rbegin(); it != s["windows"].rend(); ++it)
        if ((*it)["name"] == name) return (*it)["handle"];
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
  }
  // The events after since, read from the stream until the last seq the state shows.
  std::vector<json> events(uint64_t since) {
    const uint64_t last = state()["seq"];
    std::vector<json> out;
    std::string buf;
    client().Get(with_token("/api/events?since=" + std::to_string(since)), [&](const char* d, size_t n) {
      buf.append(d, n);
      for (size_t end; (end = buf.find("\n\n")) != std::string::npos; buf.erase(0, end + 2)) {
        std::string block = buf.substr(0, end);
        size_t at = block.find("data: ");
        if (at == std::string::npos) continue;
        out.push_back(json::parse(block.substr(at + 6)));
        if (out.back()["type"] == "reset" || out.back()["seq"] >= last) return false;
      }
      return true;
    });
    return out;
  }
  static json window_named(const json& s, const std::string& name) {
    for (const json& w : s["windows"])
      if (w["name"] == name) return w;
    return nullptr;
  }
  static json control(const json& w, const std::string& tag) {
    for (const json& c : w["controls"])
      if (c["tag"] == tag) return c;
    return nullptr;
  }

  static inline std::filesystem::path dir_;
  shell::Interpreter interp_;
  std::unique_ptr<shell::PageHost> host_;
  int port_ = 0;
  std::string token_;
};

struct Request {
  const char* what;
  std::string path;  // TOKEN and PORT are filled in
  httplib::Headers headers;
  int status;
};

TEST_F(Page, RefusesRequestsWithoutTheTokenOrFromElsewhereAndSendsNoCorsHeaders) {
  const std::string p = std::to_string(port_);
  const Request cases[] = {
      {"no token", "/api/state", {}, 403},
      {"wrong token", "/api/state?token=0123456789abcdef0123456789abcdef", {}, 403},
      {"token", "/api/state?token=TOKEN", {}, 200},
      {"cookie", "/api/state", {{"Cookie", "a=b; fsuite_token=TOKEN"}}, 200},
      {"localhost", "/app.js?token=TOKEN", {{"Host", "localhost:" + p}}, 200},
      {"foreign host", "/api/state?token=TOKEN", {{"Host", "example.com:" + p}}, 403},
      {"other port", "/api/state?token=TOKEN", {{"Host", "127.0.0.1:1"}}, 403},
      {"own origin", "/api/state?token=TOKEN", {{"Origin", "http://127.0.0.1:" + p}}, 200},
      {"foreign origin", "/api/state?token=TOKEN", {{"Origin", "http://example.com"}}, 403},
      {"null origin", "/api/state?token=TOKEN", {{"Origin", "null"}}, 403},
      {"no such file", "/../CMakeLists.txt?token=TOKEN", {}, 404},
      {"page without token", "/", {}, 403},
  };
  for (const Request& c : cases) {
    std::string path = c.path;
    if (size_t at = path.find("TOKEN"); at != std::string::npos) path.replace(at, 5, token_);
    httplib::Headers h = c.headers;
    for (auto& [k, v] : h)
      if (size_t at = v.find("TOKEN"); at != std::string::npos) v.replace(at, 5, token_);
    auto r = client().Get(path, h);
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << c.what;
    for (auto& [k, v] : r->headers) EXPECT_NE(k.rfind("Access-Control", 0), 0u) << c.what << ": " << k;
  }
  auto page = client().Get(with_token("/"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "file index.html");
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Set-Cookie"), "fsuite_token=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
  auto refused = client().Post("/api/action", R"({"op":"run","text":"exit"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_TRUE(host_->events().state().find("\"seq\":0") != std::string::npos);  // nothing was queued
}

TEST_F(Page, MalformedActionsAreRefusedWithTheirFault) {
  const std::pair<std::string, const char*> cases[] = {
      {"not json", "the body is not a JSON object"},
      {"[1]", "the body is not a JSON object"},
      {R"({"text":"1"})", "\"op\" must be a text"},
      {R"({"op":"fly"})", "unknown op \"fly\""},
      {R"({"op":"type","window":1,"text":"x"})", "\"tag\" must be a text"},
      {R"({"op":"press","window":"1","tag":"b"})", "\"window\" must be a number"},
      {R"({"op":"dismiss","id":0.5})", "\"id\" must be a dialog's number"},
      {R"({"op":"run","text":7})", "\"text\" must be a text"},
  };
  for (auto& [body, error] : cases) {
    auto r = client().Post(with_token("/api/action"), body, "application/json");
    ASSERT_TRUE(r) << body;
    EXPECT_EQ(r->status, 400) << body;
    EXPECT_EQ(json::parse(r->body), json({{"ok", false}, {"error", error}})) << body;
  }
  auto plain = client().Post(with_token("/api/action"), R"({"op":"stop"})", "text/plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 400);
}

TEST_F(Page, StateFollowsOpenTypeAndPress) {
  double brantil = 0;
  as_page([&] {
    post({{"op", "run"}, {"text", "pelmora"}});
    post({{"op", "press"}, {"window", opened("pelmora")}, {"tag", "pushbutton1"}});  // opens virtane, closes pelmora
    post({{"op", "press"}, {"window", opened("virtane")}, {"tag", "pushbutton1"}});  // opens brantil
    brantil = opened("brantil");
    post({{"op", "type"}, {"window", brantil}, {"tag", "edit2"}, {"text", "h"}});
    post({{"op", "press"}, {"window", brantil}, {"tag", "pushbutton1"}});  // a dialog for the sampling time
    post({{"op", "type"}, {"window", brantil + 1}, {"tag", "edit2"}, {"text", "x"}});  // a control's handle
  });
  json s = state();
  ASSERT_EQ(s["windows"].size(), 1u) << s;
  json w = s["windows"][0];
  EXPECT_EQ(w["name"], "brantil");
  EXPECT_EQ(s["front"], w["handle"]);
  EXPECT_EQ(control(w, "edit2")["string"], "h");
  EXPECT_EQ(control(w, "pushbutton1"),
            json({{"tag", "pushbutton1"}, {"kind", "button"}, {"x", 20}, {"y", 460}, {"w", 135}, {"h", 32},
                  {"string", "Run"}, {"background", {0.94, 0.94, 0.94}}}));
  ASSERT_EQ(s["dialogs"].size(), 1u);
  EXPECT_EQ(s["dialogs"][0], json({{"id", 1}, {"window", brantil}, {"title", "Error"},
                                   {"message", "Sampling time not correct"}}));
  const std::string console = s["console"];
  EXPECT_EQ(console.rfind(">> pelmora\n[open pelmora]\n[open virtane]\n[close pelmora]\n", 0), 0u) << console;
  EXPECT_NE(console.find("Error: There is no open window with this handle.\n>> exit\n"), std::string::npos);
  EXPECT_FALSE(s["busy"]);
}

TEST_F(Page, EventsCarryConsecutiveSeqsAndReplayFromAnySeq) {
  serve({{{"op", "run"}, {"text", "pelmora"}}, {{"op", "press"}, {"window", 1}, {"tag", "pushbutton1"}}});
  std::vector<json> all = events(0);
  ASSERT_GT(all.size(), 6u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]["seq"], i + 1);
  std::vector<std::string> types;
  for (const json& e : all) types.push_back(e["type"]);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"busy", "console", "console", "open"}));
  EXPECT_EQ(all[1]["text"], ">> pelmora\n");
  EXPECT_EQ(all[3]["window"]["name"], "pelmora");
  EXPECT_EQ(all.back()["type"], "idle");
  std::vector<json> tail = events(3);
  ASSERT_EQ(tail.size(), all.size() - 3);
  EXPECT_EQ(tail[0], all[3]);
  const uint64_t last = state()["seq"];
  EXPECT_EQ(events(last + 5).at(0)["type"], "reset");  // a seq this host never gave
}

TEST_F(Page, AnOldSeqGetsResetOnceTheRingHasMovedOn) {
  for (size_t i = 0; i < shell::PageEvents::kept + 10; ++i) host_->events().console("x");
  std::vector<json> e = events(0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0], json({{"seq", shell::PageEvents::kept + 10}, {"type", "reset"}}));
  EXPECT_EQ(events(11).size(), shell::PageEvents::kept - 1);  // 12 is the oldest kept
  const std::string long_text(1 << 20, 'y');  // long events are kept up to a byte budget
  for (size_t i = 0; i < 80; ++i) host_->events().console(long_text);
  const uint64_t last = state()["seq"];
  EXPECT_EQ(events(last - 80).at(0)["type"], "reset");
  EXPECT_EQ(events(last - 40).size(), 40u);
}

TEST_F(Page, ActionsRunInArrivalOrderOnTheHostThread) {
  std::vector<std::pair<int, std::thread::id>> seen;
  rt::register_function("note", [&](int, std::vector<rt::Array>& a) -> std::vector<rt::Array> {
    seen.emplace_back(int(a.at(0).scalar()), std::this_thread::get_id());
    return {};
  });
  std::vector<std::thread> senders;
  std::vector<json> first;
  for (int k = 1; k <= 50; ++k) first.push_back({{"op", "run"}, {"text", "note(" + std::to_string(k) + ")"}});
  for (const json& a : first) ASSERT_EQ(post(a)->status, 200);
  serve({{{"op", "run"}, {"text", "note(51)"}}});
  rt::unregister_function("note");
  ASSERT_EQ(seen.size(), 51u);
  for (int k = 0; k < 51; ++k) {
    EXPECT_EQ(seen[k].first, k + 1);
    EXPECT_EQ(seen[k].second, std::this_thread::get_id());
  }
}

TEST_F(Page, ContinueEndsAPauseAndStopInterruptsItOrALoop) {
  as_page([&] {
    auto wait_paused = [&](bool want) {
      for (int i = 0; i < 2000 && state()["paused"] != want; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    post({{"op", "run"}, {"text", "pause; disp('went on')"}});
    wait_paused(true);
    post({{"op", "continue"}});
    wait_paused(false);
    post({{"op", "run"}, {"text", "pause"}});
    wait_paused(true);
    post({{"op", "stop"}});
    wait_paused(false);
    post({{"op", "run"}, {"text", "while 1, end"}});
    auto interrupted = [&] { return std::string(state()["console"]).ends_with("end\nError: Interrupted.\n"); };
    for (int i = 0; i < 500 && !interrupted(); ++i) {  // a stop before the loop starts is lost: stop again
      post({{"op", "stop"}});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const std::string console = state()["console"];
  EXPECT_EQ(console,
            ">> pause; disp('went on')\nwent on\n>> pause\nError: Interrupted.\n"
            ">> while 1, end\nError: Interrupted.\n>> exit\n");
  std::vector<std::string> types;
  for (const json& e : events(0))
    if (e["type"] == "pause" || e["type"] == "resume") types.push_back(e["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"pause", "resume", "pause", "resume"}));
}

TEST_F(Page, AThousandRapidActionsLeaveTheStateAsTheModelIs) {
  as_page([&] {
    post({{"op", "run"}, {"text", "brantil"}});
    double live = opened("brantil");
    for (int k = 0; k < 1000; ++k) {
      if (k % 25 == 0)
        if (json w = window_named(state(), "brantil"); !w.is_null()) live = w["handle"];
      const double w = k % 3 ? live : live + 1;  // now and then a control's handle
      switch (k % 5) {
        case 0: post({{"op", "press"}, {"window", w}, {"tag", "pushbutton1"}}); break;
        case 1: {
          const std::string tag = "edit" + std::to_string(2 + k % 11);
          post({{"op", "type"}, {"window", w}, {"tag", tag}, {"text", "1e-3"}});
          break;
        }
        case 2: post({{"op", "type"}, {"window", w}, {"tag", "edit2"}, {"text", k % 4 ? "h" : "0.002"}}); break;
        case 3: post({{"op", "dismiss"}, {"id", 1 + k % 3}}); break;
        case 4:
          post(k % 45 == 4 ? json{{"op", "close"}, {"window", w}} : json{{"op", "run"}, {"text", "brantil"}});
          break;
      }
    }
  });
  json s = state();
  json windows = json::array(), dialogs = json::array();
  for (const shell::Window& w : shell::model().windows()) windows.push_back(shell::window_json(w));
  for (const shell::Dialog& d : shell::model().dialogs()) dialogs.push_back(d.id);
  EXPECT_EQ(s["windows"], windows);
  json shown = json::array();
  for (const json& d : s["dialogs"]) shown.push_back(d["id"]);
  EXPECT_EQ(shown, dialogs);
  EXPECT_FALSE(s["busy"]);
}

// ---- Figures -------------------------------------------------------------------------

shell::Figure figure(const char* kind, std::vector<double> x, std::vector<double> y) {
  shell::Figure f;
  f.kind = kind;
  f.series = 1;
  f.points = y.size();
  f.x = rt::Array::row(x);
  f.y = rt::Array::row(y);
  return f;
}

TEST(FigureLines, ALongLineKeepsEveryBucketsExtremesInOrderWithinTheCap) {
  const size_t n = 1000000;
  std::vector<double> x(n), y(n);
  for (size_t k = 0; k < n; ++k) {
    x[k] = double(k);
    y[k] = std::sin(k * 1e-3);
  }
  y[123457] = 5;    // spikes a pixel wide
  y[876543] = -7;
  shell::Line l = shell::reduce_line(figure("plot", x, y), 0, 4000);
  ASSERT_LE(l.x.size(), 4000u);
  EXPECT_GE(l.x.size(), 3990u);
  EXPECT_TRUE(std::is_sorted(l.x.begin(), l.x.end()));
  EXPECT_EQ(*std::max_element(l.y.begin(), l.y.end()), 5);
  EXPECT_EQ(*std::min_element(l.y.begin(), l.y.end()), -7);
  for (size_t b = 0; b < 2000; ++b) {  // each bucket of 500 samples: its own minimum and maximum
    const size_t lo = b * 500;
    auto [mn, mx] = std::minmax_element(y.begin() + lo, y.begin() + lo + 500);
    EXPECT_TRUE(std::find(l.y.begin(), l.y.end(), *mn) != l.y.end() &&
                std::find(l.y.begin(), l.y.end(), *mx) != l.y.end()) << b;
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(FigureLines, ALongLineWithFewDrawablePointsKeepsThemAll) {
  std::vector<double> x(10000), y(10000);
  for (size_t k = 0; k < x.size(); ++k) {
    x[k] = k % 100 == 0 ? double(k + 1) : -1.0;  // semilogx draws one point in a hundred
    y[k] = double(k);
  }
  shell::Line l = shell::reduce_line(figure("semilogx", x, y), 0, 400);
  ASSERT_EQ(l.y.size(), 100u);
  for (size_t i = 0; i < l.y.size(); ++i) EXPECT_EQ(l.y[i], double(100 * i));
}

TEST(FigureLines, ShortLinesLoseOnlyPointsThatCannotBeDrawn) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    const char* kind;
    std::vector<double> x, y, want_x, want_y;
  } cases[] = {
      {"plot", {-1, 0, 1, 2}, {1, nan, 3, inf}, {-1, 1}, {1, 3}},
      {"semilogx", {-1, 0, 1, 10}, {1, 2, 3, 4}, {1, 10}, {3, 4}},
      {"plot", {}, {4, 5}, {1, 2}, {4, 5}},  // y alone: x counts from 1
  };
  for (const Case& c : cases) {
    shell::Figure f = figure(c.kind, c.x, c.y);
    if (c.x.empty()) f.x = rt::Array();
    shell::Line l = shell::reduce_line(f, 0, 4000);
    EXPECT_EQ(l.x, c.want_x) << c.kind;
    EXPECT_EQ(l.y, c.want_y) << c.kind;
  }
}

TEST_F(Page, FiguresCarryTheirRowsAndTitle) {
  serve({{{"op", "run"}, {"text", "plot(1:5, [1:5; 6:10]); title('Ответ')"}}});
  json s = state();
  ASSERT_EQ(s["figures"].size(), 1u);
  EXPECT_EQ(s["figures"][0], json({{"id", 1},
                                   {"kind", "plot"},
                                   {"title", "Ответ"},
                                   {"lines",
                                    {{{"x", {1, 2, 3, 4, 5}}, {"y", {1, 2, 3, 4, 5}}},
                                     {{"x", {1, 2, 3, 4, 5}}, {"y", {6, 7, 8, 9, 10}}}}},
                                   {"omitted", 0}}));
}

}  // namespace
