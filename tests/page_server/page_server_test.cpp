#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/page/bridge.hpp"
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
  // A connection of its own that has sent text (0: none could be made).
  int dial(std::string_view text) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
    timeval t{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
    for (size_t at = 0; at < text.size();) {
      ssize_t n = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;  // refused part way: the answer says why
      at += size_t(n);
    }
    return fd;
  }
  std::string request_head(const std::string& line, const std::string& headers = "") {
    return line + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" + headers + "\r\n";
  }
  // The answer to a request sent as it is, read until the server closes.
  std::string exchange(std::string_view text) {
    int fd = dial(text);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
    close(fd);
    return out;
  }
  // How long Stop and then the state take to answer, both answering.
  std::chrono::duration<double> stop_and_state() {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = post({{"op", "stop"}});
    EXPECT_TRUE(r && r->status == 200);
    EXPECT_TRUE(state().contains("seq"));
    return std::chrono::steady_clock::now() - t0;
  }
  // A state of about that many bytes: a figure with a long title.
  void long_state(size_t bytes) {
    shell::Figure f;
    f.id = 1;
    f.kind = "plot";
    f.title = std::u16string(bytes, u'a');
    host_->events().figure_changed(f);
    state();
  }
  // The answer to a request, with the time it took to come.
  std::pair<std::string, double> timed_exchange(const std::string& text) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string got = exchange(text);
    return {got, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
  }
  static size_t resident() {
    std::ifstream in("/proc/self/statm");
    size_t pages = 0, rss = 0;
    in >> pages >> rss;
    return rss * size_t(sysconf(_SC_PAGESIZE));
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
      {"cookie", "/api/state", {{"Cookie", "a=b; fsuite_token=TOKEN"}}, 403},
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
  EXPECT_FALSE(page->has_header("Set-Cookie"));
  EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");
  auto refused = client().Post("/api/action", R"({"op":"run","text":"exit"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_TRUE(host_->events().state().find("\"seq\":0") != std::string::npos);  // nothing was queued
}

TEST_F(Page, ThePageWithoutItsTokenSaysWhichAddressToOpen) {
  const std::string got = exchange(request_head("GET /", "Connection: close\r\n"));
  EXPECT_TRUE(got.starts_with("HTTP/1.1 403 Forbidden\r\n")) << got;
  EXPECT_TRUE(got.ends_with("\r\n\r\nForbidden: open the address the host printed when it started (the one with ?token=...).\n"))
      << got;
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
      {R"({"op":"close","figure":0})", "\"figure\" must be a figure's number"},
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
    const double pelmora = opened("pelmora");
    post({{"op", "press"}, {"window", pelmora}, {"tag", "pushbutton1"}});  // opens virtane, closes pelmora
    // A second click, text and close for the window just closed reach nothing.
    post({{"op", "press"}, {"window", pelmora}, {"tag", "pushbutton1"}});
    post({{"op", "type"}, {"window", pelmora}, {"tag", "edit1"}, {"text", "x"}});
    post({{"op", "close"}, {"window", pelmora}});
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
  const size_t error = console.find("Error: There is no open window with this handle.\n");
  EXPECT_EQ(console.find("Error:"), error) << console;  // only the control's handle gives one
  EXPECT_EQ(console.substr(error), "Error: There is no open window with this handle.\n>> exit\n");
  EXPECT_FALSE(s["busy"]);
}

TEST_F(Page, ASecondClickOnADialogsOkReachesNothing) {
  as_page([&] {
    post({{"op", "run"}, {"text", "warndlg('Once')"}});
    json id;
    for (int i = 0; i < 1000 && id.is_null(); ++i, std::this_thread::sleep_for(std::chrono::milliseconds(5)))
      if (json d = state()["dialogs"]; !d.empty()) id = d[0]["id"];
    post({{"op", "dismiss"}, {"id", id}});
    post({{"op", "dismiss"}, {"id", id}});
  });
  json s = state();
  EXPECT_EQ(s["dialogs"], json::array());
  EXPECT_EQ(s["console"].get<std::string>().find("Error"), std::string::npos) << s["console"];
}

TEST_F(Page, EventsCarryConsecutiveSeqsAndReplayFromAnySeq) {
  serve({{{"op", "run"}, {"text", "pelmora"}}, {{"op", "run"}, {"text", "virtane"}}});
  std::vector<json> all = events(0);
  ASSERT_GT(all.size(), 6u);
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]["seq"], i + 1);
  // The three actions queued, then each taken as it starts.
  std::vector<json> work;
  std::vector<size_t> waiting;
  for (const json& e : all)
    if (e["type"] == "waiting") waiting.push_back(e["count"]);
    else work.push_back(e);
  EXPECT_EQ(waiting, (std::vector<size_t>{1, 2, 3, 2, 1, 0}));
  std::vector<std::string> types;
  for (const json& e : work) types.push_back(e["type"]);
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"busy", "console", "console", "open"}));
  EXPECT_EQ(work[1]["text"], ">> pelmora\n");
  EXPECT_EQ(work[3]["window"]["name"], "pelmora");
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
    post({{"op", "run"}, {"text", "pause(0.2); disp('timed')"}});  // work, not waiting for the user
    post({{"op", "run"}, {"text", "pause"}});
    wait_paused(true);
    post({{"op", "stop"}});
    wait_paused(false);
    post({{"op", "run"}, {"text", "while 1, end"}});
    auto ends_with = [&](const char* s) { return std::string(state()["console"]).ends_with(s); };
    for (int i = 0; i < 500 && !ends_with(">> while 1, end\n"); ++i)  // a stop before it starts drops it
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    post({{"op", "stop"}});  // once is enough once it runs
    for (int i = 0; i < 500 && !ends_with("end\nError: Interrupted.\n"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  const std::string console = state()["console"];
  EXPECT_EQ(console,
            ">> pause; disp('went on')\n[paused: press Continue to go on]\nwent on\n"
            ">> pause(0.2); disp('timed')\ntimed\n>> pause\n[paused: press Continue to go on]\nError: Interrupted.\n"
            ">> while 1, end\nError: Interrupted.\n>> exit\n");
  std::vector<std::string> types;
  for (const json& e : events(0))
    if (e["type"] == "pause" || e["type"] == "resume") types.push_back(e["type"]);
  EXPECT_EQ(types, (std::vector<std::string>{"pause", "resume", "pause", "resume"}));
}

// An action's text ends at its first error, and a Stop ends the whole text.
TEST_F(Page, AnErrorOrAStopEndsTheRestOfTheAction) {
  as_page([&] {
    post({{"op", "run"}, {"text", "a = 1; error('boom'); disp('after')"}});
    post({{"op", "run"}, {"text", "k = 0; while 1; k = k + 1; end; disp('second')"}});
    auto interrupted = [&] { return std::string(state()["console"]).ends_with("Error: Interrupted.\n"); };
    auto looping = [&] { return std::string(state()["console"]).ends_with("disp('second')\n"); };
    for (int i = 0; i < 500 && !looping(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    post({{"op", "stop"}});  // the loop runs: once is enough
    for (int i = 0; i < 500 && !interrupted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  EXPECT_EQ(std::string(state()["console"]),
            ">> a = 1; error('boom'); disp('after')\nError: boom\n"
            ">> k = 0; while 1; k = k + 1; end; disp('second')\nError: Interrupted.\n>> exit\n");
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

TEST_F(Page, StopDropsTheActionsQueuedBehindTheWorkItStops) {
  as_page([&] {
    post({{"op", "run"}, {"text", "while 1, end"}});
    auto console = [&] { return std::string(state()["console"]); };
    while (console().find(">> while 1, end\n") == std::string::npos)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int k = 0; k < 3; ++k) post({{"op", "run"}, {"text", "disp('went on')"}});
    for (int i = 0; i < 500 && console().find("Interrupted") == std::string::npos; ++i) {
      post({{"op", "stop"}});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(std::string(state()["console"]),
            ">> while 1, end\nError: Interrupted.\nStop: 3 queued actions dropped.\n>> exit\n");
}

TEST(ActionQueue, BoundsTheBytesWaitingAndOneAction) {
  shell::ActionQueue q;
  const std::string mb(1 << 20, 'x');
  size_t taken = 0;
  while (q.push({"run", 0, "", mb, 0})) ++taken;
  EXPECT_EQ(taken, shell::ActionQueue::limit_bytes / (1 << 20) - 1);
  ASSERT_TRUE(q.pop());
  EXPECT_EQ(q.push({"run", 0, "", mb, 0}), taken);  // room again
  q.drop();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.take_dropped(), taken);
  EXPECT_EQ(q.take_dropped(), 0u);
  EXPECT_EQ(q.push({"run", 0, "", mb + "x", 0}), 0u);  // one action too long, even with nothing waiting
}

// ---- Load: no client holds what others need -------------------------------------------

// With no descriptor left for a new connection the server waits for one
// instead of spinning, and the connection is answered once one is free.
TEST_F(Page, OutOfDescriptorsTheServerWaitsWithoutSpinning) {
  int highest = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(e.path().filename().string()));
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = rlim_t(highest) + 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fill;
  for (int f; (f = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fill.push_back(f);
  close(fill.back());  // one for the client
  fill.pop_back();
  const int fd = dial(request_head("GET " + with_token("/api/state"), "Connection: close\r\n"));
  const auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  };
  const double before = cpu();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double spent = cpu() - before;
  for (int f : fill) close(f);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_GE(fd, 0);
  EXPECT_LT(spent, 0.2);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, size_t(n));
  close(fd);
  EXPECT_TRUE(out.starts_with("HTTP/1.1 200")) << out.substr(0, 200);
}

TEST_F(Page, AThousandEventStreamsLeaveStopAndTheStateAnsweringAndOnlyTheNewestStayOpen) {
  std::vector<int> fds;
  const std::string get = request_head("GET " + with_token("/api/events?since=0"));
  for (int k = 0; k < 1000; ++k) fds.push_back(dial(get));
  EXPECT_LT(stop_and_state().count(), 1.0);
  // The server closes all but the newest streams: those read their end.
  size_t open = fds.size();
  for (int i = 0; i < 500 && open > shell::PageServer::max_streams; ++i) {
    open = 0;
    for (int& fd : fds) {
      if (fd < 0) continue;
      char buf[4096];
      ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        close(fd);
        fd = -1;
      } else {
        ++open;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(open, shell::PageServer::max_streams);
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

TEST_F(Page, FiveHundredStalledRequestsLeaveStopAndTheStateAnswering) {
  std::vector<int> fds;
  const std::string half = request_head("GET " + with_token("/api/state")).substr(0, 40);
  for (int k = 0; k < 500; ++k) fds.push_back(dial(half));
  EXPECT_LT(stop_and_state().count(), 1.0);
  for (int fd : fds) close(fd);
}

TEST_F(Page, BodiesBeingReadTogetherAreBoundedAndTheRestRefused) {
  const std::string head = request_head("POST " + with_token("/api/action"),
                                        "Content-Type: application/json\r\nContent-Length: 1048576\r\n");
  const std::string most = head + std::string((1 << 20) - 1, ' ');  // all but the last byte
  std::vector<pollfd> fds;
  for (int k = 0; k < 100; ++k) fds.push_back({dial(most), POLLIN, 0});
  EXPECT_LT(stop_and_state().count(), 1.0);
  size_t refused = 0;
  while (poll(fds.data(), fds.size(), 500) > 0) {  // the answers that come
    for (pollfd& p : fds) {
      if (!p.revents) continue;
      char buf[64] = {};
      if (recv(p.fd, buf, sizeof buf - 1, 0) > 0 && std::string(buf).starts_with("HTTP/1.1 503")) ++refused;
      p.fd = -p.fd - 1;  // done with it
    }
  }
  for (pollfd& p : fds) close(p.fd < 0 ? -p.fd - 1 : p.fd);
  EXPECT_GE(refused, 100u - 64);
  EXPECT_LE(refused, 100u - 60);
}

TEST_F(Page, EveryBodyIsHeldToOneLimitAndTheMediaTypeIsExact) {
  auto chunked = [](const std::string& body, size_t piece) {
    std::string out;
    char size[32];
    for (size_t at = 0; at < body.size(); at += piece) {
      const std::string part = body.substr(at, piece);
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  const std::string big = json({{"op", "run"}, {"text", std::string(2 << 20, 'x')}}).dump();
  const std::string go = R"({"op":"continue"})";
  const std::string post_head = "POST " + with_token("/api/action");
  struct Case {
    const char* what;
    std::string headers, body;
    int status;
  } cases[] = {
      {"chunked, too long", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", chunked(big, 65536),
       413},
      {"by length, too long", "Content-Type: application/json\r\nContent-Length: " + std::to_string(big.size()) + "\r\n",
       big, 413},
      {"one huge chunk", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", "ffffffffffffffffff\r\n",
       413},
      {"chunked", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", chunked(go, 5), 200},
      {"bad chunk", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", "zz\r\n" + go + "\r\n0\r\n\r\n",
       400},
      {"charset", "Content-Type: application/json; charset=utf-8\r\nContent-Length: 17\r\n", go, 200},
      {"case", "Content-Type: Application/JSON\r\nContent-Length: 17\r\n", go, 200},
      {"jsonx", "Content-Type: application/jsonx\r\nContent-Length: 17\r\n", go, 400},
      {"none", "Content-Length: 17\r\n", go, 400},
  };
  for (const Case& c : cases) {
    const std::string got = exchange(request_head(post_head, c.headers + "Connection: close\r\n") + c.body);
    EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.what << ": " << got.substr(0, 200);
  }
  EXPECT_TRUE(host_->events().state().find("\"seq\":0") != std::string::npos);  // nothing was queued
}

TEST_F(Page, StreamsShareTheEventsKeptWhichCountAgainstAnEighthOfTheBudget) {
  const size_t budget = rt::memory_budget(), used = rt::memory_in_use();
  rt::set_memory_budget(256 << 20);
  const std::string long_text(16 << 20, 'a');
  host_->events().console(long_text);
  EXPECT_GE(rt::memory_in_use() - used, long_text.size());
  const size_t before = resident();
  std::vector<int> fds;
  for (int k = 0; k < 40; ++k) fds.push_back(dial(request_head("GET " + with_token("/api/events?since=0"))));
  state();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(resident(), before + (64 << 20));  // not a copy for each stream
  for (int fd : fds) close(fd);
  host_->events().console(std::string(33 << 20, 'b'));  // more than the share: not kept
  EXPECT_EQ(events(1).at(0)["type"], "reset");
  EXPECT_LT(rt::memory_in_use() - used, size_t(1) << 20);
  rt::set_memory_budget(budget);
}

TEST_F(Page, AStreamThatFallsBehindIsToldToReset) {
  int fd = dial(request_head("GET " + with_token("/api/events?since=0")));
  std::string buf;
  char chunk[1 << 16];
  while (buf.find("\r\n\r\n") == std::string::npos) {  // the stream is open
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    buf.append(chunk, size_t(n));
  }
  buf.erase(0, buf.find("\r\n\r\n") + 4);
  const std::string mb(1 << 20, 'y');
  for (int k = 0; k < 80; ++k) host_->events().console(mb);  // more than the ring keeps, unread meanwhile
  const uint64_t last = state()["seq"];
  std::vector<json> got;
  while (got.empty() || got.back()["seq"] != last) {
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    ASSERT_GT(n, 0);
    buf.append(chunk, size_t(n));
    for (size_t end; (end = buf.find("\n\n")) != std::string::npos; buf.erase(0, end + 2))
      if (size_t at = buf.find("data: "); at < end) got.push_back(json::parse(buf.substr(at + 6, end - at - 6)));
  }
  close(fd);
  size_t reset = 0;
  while (reset < got.size() && got[reset]["type"] != "reset") ++reset;
  ASSERT_LT(reset, got.size());
  EXPECT_LT(reset, 20u);  // what the socket took before the stream fell behind
  for (size_t i = 1; i < got.size(); ++i)
    if (i != reset) {
      EXPECT_EQ(got[i]["seq"], got[i - 1]["seq"].get<uint64_t>() + 1) << i;
    }
}

// Framing that could be read two ways is refused at once, and what it hides does not run.
TEST_F(Page, AmbiguousFramingIsRefusedAtOnce) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const std::string action = "POST " + with_token("/api/action") + " HTTP/1.1\r\n" + host;
  const std::string state = "GET " + with_token("/api/state") + " HTTP/1.1\r\n" + host;
  const std::string hidden_body = json({{"op", "run"}, {"text", "disp('INNER-RAN')"}}).dump();
  const std::string hidden = action + "Content-Type: application/json\r\nContent-Length: " +
                             std::to_string(hidden_body.size()) + "\r\n\r\n" + hidden_body;
  auto with_body = [&](const std::string& body) {
    return action + "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string run = json({{"op", "run"}, {"text", "disp(1)"}}).dump();
  const std::pair<const char*, std::string> cases[] = {
      {"two lengths", action + "Content-Type: application/json\r\nContent-Length: 0\r\nContent-Length: " +
                          std::to_string(hidden.size()) + "\r\n\r\n" + hidden},
      {"two hosts", state + "Host: evil.com\r\n\r\n"},
      {"two origins", state + "Origin: http://127.0.0.1:" + std::to_string(port_) + "\r\nOrigin: http://evil.com\r\n\r\n"},
      {"space before the colon", state + "Host : evil\r\n\r\n"},
      {"a NUL after the body", with_body(run + std::string(1, '\0'))},
      {"garbage after the body", with_body(run + "x")},
      {"bare line feeds", "GET " + with_token("/api/state") + " HTTP/1.1\nHost: 127.0.0.1:" + std::to_string(port_) + "\n\n"},
  };
  for (const auto& [what, text] : cases) {
    auto [got, seconds] = timed_exchange(text);
    EXPECT_EQ(got.substr(0, 10), "HTTP/1.1 4") << what << ": " << got.substr(0, 200);
    EXPECT_LT(seconds, 2.0) << what;
  }
  EXPECT_TRUE(host_->events().state().find("\"seq\":0") != std::string::npos);  // nothing was queued
}

// One connection at a time is served a step: a client pipelining without
// the token leaves Stop answering.
TEST_F(Page, APipeliningClientLeavesStopAnswering) {
  std::atomic<bool> done{false};
  std::thread hog([&] {
    std::string batch;
    for (int k = 0; k < 200; ++k) batch += "GET / HTTP/1.1\r\n\r\n";
    int fd = dial("");
    std::thread reader([&] {
      char buf[1 << 16];
      while (!done && recv(fd, buf, sizeof buf, 0) > 0) {
      }
    });
    while (!done && send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) > 0) {
    }
    shutdown(fd, SHUT_RDWR);
    reader.join();
    close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = post({{"op", "stop"}});
    EXPECT_TRUE(r && r->status == 200) << k;
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0) << k;
  }
  done = true;
  hog.join();
}

// The state is made once and shared by every reader, however slow.
TEST_F(Page, UnreadReadersOfALongStateShareOneAnswer) {
  long_state(17 << 20);
  const size_t before = resident();
  std::vector<int> fds;
  for (int k = 0; k < 40; ++k) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string get = request_head("GET " + with_token("/api/state"));
    ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(resident(), before + (120 << 20));
  EXPECT_TRUE(state().contains("seq"));
  for (int fd : fds) close(fd);
}

// A client that shuts its side after its request gets the whole answer.
TEST_F(Page, AHalfClosingClientGetsTheWholeAnswer) {
  long_state(9 << 20);
  int fd = dial(request_head("GET " + with_token("/api/state")));
  shutdown(fd, SHUT_WR);
  std::string got;
  char buf[1 << 16];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
  close(fd);
  const size_t end = got.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  const std::string length = "Content-Length: ";
  const size_t at = got.find(length);
  ASSERT_LT(at, end);
  EXPECT_EQ(got.size() - end - 4, std::stoul(got.substr(at + length.size())));
  EXPECT_GT(got.size(), size_t(9 << 20));
}

// A Stop drops an action queued before it even when the host thread has taken it.
TEST(ActionQueue, AStopDropsAnActionTakenBeforeIt) {
  shell::ActionQueue q;
  q.push({"run", 0, "", "disp(1)", 0});
  std::optional<shell::PageAction> a = q.pop();
  ASSERT_TRUE(a);
  q.stop();
  rt::clear_interrupt();  // as the work's start does
  EXPECT_FALSE(q.start(*a));
  EXPECT_EQ(q.take_dropped(), 1u);
  q.push({"run", 0, "", "disp(2)", 0});
  EXPECT_TRUE(q.start(*q.pop()));
}

// Connections leave the host descriptors for its own files: at a limit of 20
// with 60 connections waiting, the launcher's layout is read.
TEST(PageHostFiles, ALowDescriptorLimitLeavesTheHostItsFiles) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    rlimit low{20, 20};
    setrlimit(RLIMIT_NOFILE, &low);
    execl(SUITE_HOST_PROGRAM, "fsuite", "--page", "--port", "0", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string text;
  auto read_until = [&](const std::string& what) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (text.find(what) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
  };
  read_until("\n");
  const size_t at = text.find("127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << text;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(std::stoi(text.substr(at + 10))));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> fds;
  for (int k = 0; k < 60; ++k) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);  // queued, or taken and held open
    fds.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past a sweep of the server's
  const std::string line = "pelmora\nexit\n";
  ASSERT_EQ(write(in[1], line.data(), line.size()), ssize_t(line.size()));
  read_until("[open pelmora]");
  for (int fd : fds) close(fd);
  close(in[1]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(out[0]);
  EXPECT_NE(text.find("[open pelmora]"), std::string::npos) << text;
  EXPECT_EQ(text.find("Cannot read"), std::string::npos) << text;
}

// ---- Figures -------------------------------------------------------------------------

shell::Figure figure(const char* kind, std::vector<double> x, std::vector<double> y) {
  shell::Figure f;
  f.kind = kind;
  f.series = 1;
  f.points = y.size();
  f.pairs = {{rt::Array::row(x), rt::Array::row(y), false, 0, 1, y.size()}};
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

TEST(FigureLines, ShortLinesLoseOnlyPointsThatCannotBeDrawnAndGapWhereTheyWere) {
  const double inf = INFINITY, nan = NAN;
  struct Case {
    const char* kind;
    std::vector<double> x, y, want_x, want_y;
    std::vector<size_t> want_gaps;
  } cases[] = {
      {"plot", {-1, 0, 1, 2}, {1, nan, 3, inf}, {-1, 1}, {1, 3}, {1}},
      {"plot", {1, 2, nan, nan, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, nan, 8}, {1, 2, 5, 6, 8}, {1, 2, 5, 6, 8}, {2, 4}},
      {"semilogx", {-1, 0, 1, 10}, {1, 2, 3, 4}, {1, 10}, {3, 4}, {}},
      {"plot", {}, {4, 5}, {1, 2}, {4, 5}, {}},  // y alone: x counts from 1
  };
  for (const Case& c : cases) {
    shell::Figure f = figure(c.kind, c.x, c.y);
    if (c.x.empty()) f.pairs[0].x = rt::Array();
    shell::Line l = shell::reduce_line(f, 0, 4000);
    EXPECT_EQ(l.x, c.want_x) << c.kind;
    EXPECT_EQ(l.y, c.want_y) << c.kind;
    EXPECT_EQ(l.gaps, c.want_gaps) << c.kind;
  }
}

TEST(FigureLines, ALongLineGapsWhereItsPointsCannotBeDrawn) {
  std::vector<double> x(100000), y(100000);
  for (size_t k = 0; k < x.size(); ++k) {
    x[k] = double(k);
    y[k] = k >= 50000 && k < 50100 ? NAN : std::sin(k * 1e-3);
  }
  shell::Line l = shell::reduce_line(figure("plot", x, y), 0, 4000);
  ASSERT_EQ(l.gaps.size(), 1u);
  EXPECT_LT(l.x[l.gaps[0] - 1], 50000);
  EXPECT_GE(l.x[l.gaps[0]], 50100);
}

TEST(FigureLines, AFigureKeepsItsFirstLinesWithinItsPointsAndCountsTheRest) {
  struct Case {
    size_t rows, cols, lines, omitted;
  } cases[] = {{2, 1000000, 1000, 999000}, {100000, 30, 30, 0}, {3, 5, 5, 0}};
  for (const Case& c : cases) {
    shell::Figure f;
    f.kind = "plot";
    f.series = c.cols;
    f.points = c.rows;
    rt::Array ys = rt::Array::zeros(c.rows, c.cols);
    double* y = ys.re_mut();
    for (size_t k = 0; k < c.rows * c.cols; ++k) y[k] = double(k % 7);
    f.pairs = {{rt::Array(), ys, false, 0, c.cols, c.rows}};
    json j = shell::figure_json(f);
    ASSERT_EQ(j["lines"].size(), c.lines) << c.cols;
    EXPECT_EQ(j["omitted"], c.omitted) << c.cols;
    size_t points = 0;
    for (const json& l : j["lines"]) points += l["y"].size();
    EXPECT_LE(points, shell::figure_points) << c.cols;
    const size_t cap = std::min<size_t>(c.rows, shell::figure_points / c.lines);  // each line's share
    EXPECT_GE(j["lines"].back()["y"].size() + 1, cap) << c.cols;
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
