// The host program on a terminal with the page beside it: what the page
// makes the host print comes between the prompts, and the half-typed line
// is there again after it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <regex>
#include <string>

namespace {

class Terminal {
 public:
  Terminal() {
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      execl(SUITE_HOST_PROGRAM, "fsuite", "--page", "-i", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fd_);
  }
  // Reads until text appears after what the last call found (or 5 s pass);
  // returns everything read so far.
  const std::string& until(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t at;
    while ((at = out_.find(text, seen_)) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      out_.append(buf, size_t(n));
    }
    if (at != std::string::npos) seen_ = at + text.size();
    return out_;
  }
  void type(const std::string& keys) { ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size())); }
  int wait() {
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string out_;
  size_t seen_ = 0;
};

// The lines a terminal shows for output: a carriage return goes back to the
// line's start, ESC [K clears to its end, other escapes change nothing seen.
std::string screen(const std::string& s) {
  std::string done, line;
  size_t col = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      done += line + "\n";
      line.clear();
      col = 0;
    } else if (c == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && !std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      if (j < s.size() && s[j] == 'K') line.resize(col);
      i = j;
    } else {
      if (col < line.size()) line[col] = c;
      else line.push_back(c);
      ++col;
    }
  }
  return done + line;
}

// The page of the host on that terminal: post(op, text) sends it an action.
class PageOf {
 public:
  explicit PageOf(Terminal& t) {
    std::smatch m;
    const std::string first = t.until("\n");
    EXPECT_TRUE(std::regex_search(first, m, std::regex("page: http://127.0.0.1:(\\d+)/\\?token=([0-9a-f]{32})")))
        << first;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", m.empty() ? 0 : std::stoi(m[1]));
    action_ = "/api/action?token=" + (m.empty() ? std::string() : m[2].str());
  }
  void post(const std::string& op, const std::string& text = "") {
    auto r = client_->Post(action_, "{\"op\":\"" + op + "\",\"text\":\"" + text + "\"}", "application/json");
    ASSERT_TRUE(r && r->status == 200);
  }

 private:
  std::unique_ptr<httplib::Client> client_;
  std::string action_;
};

TEST(PageTerminal, PageOutputComesBetweenPromptsAndTheTypedLineStays) {
  Terminal t;
  PageOf page(t);
  auto run = [&](const char* text) { page.post("run", text); };
  t.until(">> ");
  t.type("x = 4");
  t.until("x = 4");
  run("disp(31)");
  t.until("31\r\n");
  t.until(">> x = 4");  // drawn again
  t.type("0\r");  // the line typed before the page's statement, finished
  t.until("40");
  t.until(">> ");
  t.type("pause\r");
  t.until("[paused: press Enter to go on]");
  t.type("\r");
  t.until(">> pause");
  run("exit");
  EXPECT_EQ(t.wait(), 0);
  const std::string out = screen(t.until("never"));
  EXPECT_NE(out.find("\n>> disp(31)\n    31\n>> x = 40\n"), std::string::npos) << out;  // over the cleared prompt
  EXPECT_NE(out.find("x =\n\n    40\n"), std::string::npos) << out;
  EXPECT_NE(out.find(">> pause\n[paused: press Enter to go on]\n\n>> exit\n"), std::string::npos) << out;
}

// At the idle prompt a Stop from the page is dropped and Ctrl-C drops what is
// typed, a block not yet ended included: the lines after them run as typed.
TEST(PageTerminal, StopAndCtrlCAtTheIdlePromptLeaveTheNextLinesAlone) {
  Terminal t;
  PageOf page(t);
  t.until(">> ");
  page.post("stop");
  t.type("for k=1:3\rdisp(k)\rend\r");
  t.until("end");
  const std::string& ran = t.until(">> ");
  EXPECT_NE(screen(ran).find("end\n     1\n     2\n     3\n"), std::string::npos) << screen(ran);
  t.type("for k=1:2\r");
  t.until("for k=1:2");
  t.type("\x03");
  t.until(">> ");
  t.type("disp(77\x03");
  t.until(">> ");
  t.type("disp(5)\r");
  const std::string& out = t.until("5\r\n");
  EXPECT_EQ(screen(out).find(" 77\n"), std::string::npos) << screen(out);  // not in the page's address
  EXPECT_NE(screen(out).find(">> disp(5)\n     5\n"), std::string::npos) << screen(out);
  page.post("run", "exit");
  EXPECT_EQ(t.wait(), 0);
}

}  // namespace
