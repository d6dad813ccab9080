#include "page_server.hpp"

#include <httplib.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace shell {

// ---- The queue ---------------------------------------------------------------------

ActionQueue::ActionQueue() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) rt::error("Cannot make the host's action queue.");
}

ActionQueue::~ActionQueue() { close(fd_); }

size_t ActionQueue::push(PageAction a) {
  size_t n;
  {
    std::lock_guard lock(mu_);
    if (q_.size() >= limit) return 0;
    q_.push_back(std::move(a));
    n = q_.size();
  }
  wake();
  return n;
}

std::optional<PageAction> ActionQueue::pop() {
  std::lock_guard lock(mu_);
  if (q_.empty()) return std::nullopt;
  PageAction a = std::move(q_.front());
  q_.pop_front();
  return a;
}

bool ActionQueue::empty() {
  std::lock_guard lock(mu_);
  return q_.empty();
}

void ActionQueue::resume() {
  resume_ = true;
  wake();
}

bool ActionQueue::take_resume() { return resume_.exchange(false); }

void ActionQueue::wake() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

void ActionQueue::clear_wake() {
  uint64_t v;
  [[maybe_unused]] ssize_t n = ::read(fd_, &v, sizeof v);
}

// ---- Actions -------------------------------------------------------------------------

std::optional<PageAction> parse_action(const std::string& body, std::string& error) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = "the body is not a JSON object";
    return std::nullopt;
  }
  PageAction a;
  auto text = [&](const char* key, std::string& to) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) {
      error = std::string("\"") + key + "\" must be a text";
      return false;
    }
    to = it->get<std::string>();
    return true;
  };
  auto number = [&](const char* key, double& to) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number()) {
      error = std::string("\"") + key + "\" must be a number";
      return false;
    }
    to = it->get<double>();
    return true;
  };
  auto whole = [&](const char* key, int& to, const char* what) {  // from 1 to 10^9
    double v;
    if (!number(key, v)) return false;
    if (!(v >= 1 && v <= 1e9 && v == std::floor(v))) {
      error = std::string("\"") + key + "\" must be " + what;
      return false;
    }
    to = static_cast<int>(v);
    return true;
  };
  if (!text("op", a.op)) return std::nullopt;
  bool ok;
  if (a.op == "type") {
    ok = number("window", a.window) && text("tag", a.tag) && text("text", a.text);
  } else if (a.op == "press") {
    ok = number("window", a.window) && text("tag", a.tag);
  } else if (a.op == "close") {
    ok = j.contains("figure") ? whole("figure", a.figure, "a figure's number") : number("window", a.window);
  } else if (a.op == "dismiss") {
    ok = whole("id", a.id, "a dialog's number");
  } else if (a.op == "run") {
    ok = text("text", a.text);
  } else if (a.op == "continue" || a.op == "stop") {
    ok = true;
  } else {
    error = "unknown op \"" + a.op + "\"";
    ok = false;
  }
  if (!ok) return std::nullopt;
  return a;
}

// ---- The server ------------------------------------------------------------------------

namespace {

std::string random_token() {
  unsigned char b[16];
  size_t got = 0;
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n <= 0) rt::error("Cannot read the system's random source.");
    got += static_cast<size_t>(n);
  }
  std::string t;
  char hex[3];
  for (unsigned char c : b) {
    std::snprintf(hex, sizeof hex, "%02x", c);
    t += hex;
  }
  return t;
}

bool same(std::string_view a, std::string_view b) {  // in time independent of where they differ
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::string cookie_token(const httplib::Request& req) {
  std::string c = req.get_header_value("Cookie");
  const std::string key = "fsuite_token=";
  for (size_t at = 0; at < c.size();) {
    size_t end = c.find(';', at);
    if (end == std::string::npos) end = c.size();
    std::string_view part(c.data() + at, end - at);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.substr(0, key.size()) == key) return std::string(part.substr(key.size()));
    at = end + 1;
  }
  return "";
}

void answer(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

struct StaticFile {
  const char* path;
  const char* file;
  const char* type;
};
constexpr StaticFile files[] = {{"/", "index.html", "text/html; charset=utf-8"},
                                {"/app.js", "app.js", "text/javascript; charset=utf-8"},
                                {"/style.css", "style.css", "text/css; charset=utf-8"}};

}  // namespace

std::string default_page_dir() { return SUITE_DEFAULT_PAGE_DIR; }

PageServer::PageServer(PageEvents& events, ActionQueue& queue, std::string files_dir)
    : events_(events), queue_(queue), dir_(std::move(files_dir)), token_(random_token()) {}

PageServer::~PageServer() { stop(); }

std::string PageServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void PageServer::start(int port) {
  http_ = std::make_unique<httplib::Server>();
  httplib::Server& s = *http_;
  s.new_task_queue = [] { return new httplib::ThreadPool(64); };  // event streams hold one each
  s.set_keep_alive_timeout(2);
  s.set_payload_max_length(1 << 20);
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string p = std::to_string(port_);
    const std::string host = req.get_header_value("Host");
    bool ok = host == "127.0.0.1:" + p || host == "localhost:" + p;
    if (ok && req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      ok = origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
    }
    ok = ok && (same(req.get_param_value("token"), token_) || same(cookie_token(req), token_));
    res.set_header("Cache-Control", "no-store");
    if (ok) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  for (const StaticFile& f : files) {
    s.Get(f.path, [this, f](const httplib::Request& req, httplib::Response& res) {
      std::ifstream in(dir_ + "/" + f.file, std::ios::binary);
      if (!in) {
        res.status = 404;
        res.set_content("Not found\n", "text/plain");
        return;
      }
      std::ostringstream text;
      text << in.rdbuf();
      res.set_content(text.str(), f.type);
      if (req.has_param("token"))
        res.set_header("Set-Cookie", "fsuite_token=" + token_ + "; HttpOnly; SameSite=Strict; Path=/");
    });
  }
  s.Get("/api/state", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(events_.state(), "application/json");
  });
  s.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    uint64_t since = 0;
    try {
      if (req.has_param("since")) since = std::stoull(req.get_param_value("since"));
    } catch (...) {
      answer(res, 400, {{"ok", false}, {"error", "\"since\" must be a sequence number"}});
      return;
    }
    res.set_chunked_content_provider("text/event-stream", [this, since](size_t, httplib::DataSink& sink) mutable {
      PageEvents::Batch b = events_.after(since, std::chrono::seconds(15));
      if (events_.is_shut() && b.events.empty()) return false;  // the last events still go out
      std::string out;
      if (b.reset) {
        out = "id: " + std::to_string(b.last) + "\ndata: {\"seq\":" + std::to_string(b.last) +
              ",\"type\":\"reset\"}\n\n";
        since = b.last;
      } else if (b.events.empty()) {
        out = ": keep-alive\n\n";
      }
      for (auto& [seq, data] : b.events) {
        out += "id: " + std::to_string(seq) + "\ndata: " + data + "\n\n";
        since = seq;
      }
      return sink.write(out.data(), out.size());
    });
  });
  s.Post("/api/action", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      answer(res, 400, {{"ok", false}, {"error", "the body must be application/json"}});
      return;
    }
    std::string error;
    std::optional<PageAction> a = parse_action(req.body, error);
    if (!a) {
      answer(res, 400, {{"ok", false}, {"error", error}});
      return;
    }
    size_t n = 0;
    if (a->op == "continue") {
      queue_.resume();
    } else if (a->op == "stop") {
      rt::request_interrupt();
      queue_.wake();
    } else if ((n = queue_.push(std::move(*a))) == 0) {
      answer(res, 503, {{"ok", false}, {"error", "too many actions are waiting"}});
      return;
    }
    answer(res, 200, {{"ok", true}, {"queued", n}});
  });
  port_ = port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) {
    http_.reset();
    port_ = 0;
    rt::error("Cannot serve the page on 127.0.0.1:" + std::to_string(port) + ".");
  }
  thread_ = std::thread([&s] { s.listen_after_bind(); });
}

void PageServer::stop() {
  if (!http_) return;
  events_.shut();
  http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
}

}  // namespace shell
