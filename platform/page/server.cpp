#include "server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace shell {

// ---- The queue ---------------------------------------------------------------------

ActionQueue::ActionQueue() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) rt::error("Cannot make the host's action queue.");
}

ActionQueue::~ActionQueue() { close(fd_); }

namespace {
size_t bytes_of(const PageAction& a) { return sizeof a + a.op.size() + a.tag.size() + a.text.size(); }
}  // namespace

void ActionQueue::on_count(std::function<void(size_t)> f) {
  std::lock_guard lock(mu_);
  count_ = std::move(f);
}

void ActionQueue::counted() {
  if (count_) count_(q_.size());
}

size_t ActionQueue::push(PageAction a) {
  const size_t b = bytes_of(a);
  size_t n;
  {
    std::lock_guard lock(mu_);
    if (q_.size() >= limit || a.text.size() + a.tag.size() > action_bytes || bytes_ + b > limit_bytes) return 0;
    q_.push_back(std::move(a));
    bytes_ += b;
    n = q_.size();
    counted();
  }
  wake();
  return n;
}

std::optional<PageAction> ActionQueue::pop() {
  std::lock_guard lock(mu_);
  if (q_.empty()) return std::nullopt;
  PageAction a = std::move(q_.front());
  q_.pop_front();
  bytes_ -= bytes_of(a);
  counted();
  return a;
}

void ActionQueue::drop() {
  std::deque<PageAction> gone;
  {
    std::lock_guard lock(mu_);
    dropped_ += q_.size();
    bytes_ = 0;
    gone.swap(q_);
    counted();
  }
}

size_t ActionQueue::take_dropped() {
  std::lock_guard lock(mu_);
  return std::exchange(dropped_, 0);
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

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t header_limit = 16 << 10;
constexpr size_t held_limit = 64 << 20;  // of requests read, not yet answered, in all connections
constexpr auto request_time = 10s;   // for a request to arrive whole
constexpr auto answer_time = 30s;    // for an answer to be taken
constexpr auto stream_quiet = 15s;   // a stream's keep-alive comment after this long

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

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_word(std::string_view a, std::string_view b) {  // ASCII, ignoring case
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string percent_decoded(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned v = 0;
    if (s[i] == '%' && i + 2 < s.size() && std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16).ptr == s.data() + i + 3) {
      out += char(v);
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

struct Request {
  std::string method, path, query, body;
  std::vector<std::pair<std::string_view, std::string_view>> headers;  // into the connection's bytes
  bool http10 = false;

  std::string_view header(std::string_view name) const {
    for (auto& [k, v] : headers)
      if (same_word(k, name)) return v;
    return {};
  }
  bool has_header(std::string_view name) const {
    for (auto& [k, v] : headers)
      if (same_word(k, name)) return true;
    return false;
  }
  std::optional<std::string> param(std::string_view name) const {
    std::string_view q = query;
    while (!q.empty()) {
      size_t amp = q.find('&');
      std::string_view part = q.substr(0, amp);
      q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
      size_t eq = part.find('=');
      if (percent_decoded(part.substr(0, eq)) == name)
        return eq == std::string_view::npos ? std::string() : percent_decoded(part.substr(eq + 1));
    }
    return std::nullopt;
  }
};

std::string cookie_token(const Request& req) {
  std::string_view c = req.header("Cookie");
  const std::string_view key = "fsuite_token=";
  for (size_t at = 0; at < c.size();) {
    size_t end = c.find(';', at);
    if (end == std::string_view::npos) end = c.size();
    std::string_view part = trim(c.substr(at, end - at));
    if (part.substr(0, key.size()) == key) return std::string(part.substr(key.size()));
    at = end + 1;
  }
  return "";
}

struct Response {
  int status = 200;
  std::string type = "application/json", body, cookie;
};

Response answer(int status, const json& body) { return {status, "application/json", body.dump(), ""}; }
Response text(int status, const char* body) { return {status, "text/plain", body, ""}; }

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
  }
  return "Error";
}

std::string head(int status, std::string_view type, std::string_view extra) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\nContent-Type: " + std::string(type) +
         "\r\nCache-Control: no-store\r\n" + std::string(extra);
}

bool is_json(std::string_view content_type) {  // the media type, with any parameters
  return same_word(trim(content_type.substr(0, content_type.find(';'))), "application/json");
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

// One connection: a request read into in, its answer written from out; an
// event stream then writes the shared events one after another.
struct Connection {
  int fd = -1;
  std::string in, out;
  size_t out_at = 0;
  uint32_t watching = 0;        // the epoll events asked for
  bool close_after = false;     // once out is written
  bool draining = false;        // answered and shut for writing: what comes is read and dropped
  bool continued = false;       // "100 Continue" sent for this request
  Clock::time_point deadline;   // for the request, or the answer, under way
  // Reading a body: where its next bytes start in in, and a chunked body so far.
  size_t body_at = 0;
  std::string chunks;
  size_t held = 0;  // in and chunks, as last counted
  // An event stream.
  bool stream = false;
  uint64_t seq = 0;  // the last event sent, or being sent
  std::shared_ptr<const std::string> frame;
  size_t frame_at = 0;
  Clock::time_point sent;
};

struct PageServer::Loop {
  PageServer& server;
  int listen_fd = -1, epoll_fd = -1, wake_fd = -1;
  std::atomic<bool> stopping{false};
  bool listening = true;  // false while no descriptor is to be had for a new connection
  size_t max_connections = 1000;
  size_t held = 0;
  std::unordered_map<int, std::unique_ptr<Connection>> conns;
  std::deque<int> streams;  // oldest first

  explicit Loop(PageServer& s) : server(s) {}
  ~Loop() {
    for (auto& [fd, c] : conns) ::close(fd);
    for (int fd : {listen_fd, epoll_fd, wake_fd})
      if (fd >= 0) ::close(fd);
  }

  void run();
  void accept_all();
  void listen_for(bool on);
  void watch(Connection& c, uint32_t events);
  void drop(int fd);
  void readable(Connection& c);
  void count_held(Connection& c);
  bool serve_requests(Connection& c);  // false when c was closed
  bool flush(Connection& c);           // false when c was closed
  void reply(Connection& c, const Response& r);
  bool refuse(Connection& c, int status, const char* why);  // and close; false when c was closed
  Response route(Connection& c, const Request& req);
  void sweep();
};

void PageServer::Loop::watch(Connection& c, uint32_t events) {
  if (c.watching == events) return;
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = c.fd;
  epoll_ctl(epoll_fd, c.watching ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &ev);
  c.watching = events;
}

void PageServer::Loop::drop(int fd) {
  auto it = conns.find(fd);
  if (it == conns.end()) return;
  if (it->second->stream) std::erase(streams, fd);
  held -= it->second->held;
  epoll_ctl(epoll_fd, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  conns.erase(it);
}

void PageServer::Loop::accept_all() {
  for (;;) {
    int fd = accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the waiting connection stays queued until the
      // next sweep, instead of waking the loop again at once.
      if (errno == EMFILE || errno == ENFILE) listen_for(false);
      return;
    }
    if (conns.size() >= max_connections) {  // the connection waiting longest for its request goes
      Connection* oldest = nullptr;
      for (auto& [k, c] : conns)
        if (!c->stream && c->out.empty() && (!oldest || c->deadline < oldest->deadline)) oldest = c.get();
      if (!oldest) {
        ::close(fd);
        continue;
      }
      drop(oldest->fd);
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->deadline = Clock::now() + request_time;
    watch(*c, EPOLLIN | EPOLLRDHUP);
    conns.emplace(fd, std::move(c));
  }
}

void PageServer::Loop::listen_for(bool on) {
  if (on == listening) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_fd;
  epoll_ctl(epoll_fd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, listen_fd, &ev);
  listening = on;
}

// Writes what c has to send; a stream goes on with the events after it.
bool PageServer::Loop::flush(Connection& c) {
  for (;;) {
    std::string_view pending;
    if (c.out_at < c.out.size()) {
      pending = std::string_view(c.out).substr(c.out_at);
    } else if (c.frame) {
      pending = std::string_view(*c.frame).substr(c.frame_at);
    } else if (c.stream) {
      c.out.clear();
      c.out_at = 0;
      PageEvents::Next n = server.events_.next(c.seq);
      if (n.reset || n.frame) c.seq = n.seq;
      if (n.reset) {
        const std::string s = std::to_string(n.seq);
        c.out = "id: " + s + "\ndata: {\"seq\":" + s + ",\"type\":\"reset\"}\n\n";
      } else if (n.frame) {
        c.frame = std::move(n.frame);
        c.frame_at = 0;
      } else {
        watch(c, EPOLLIN | EPOLLRDHUP);
        return true;
      }
      c.sent = Clock::now();
      continue;
    } else {
      c.out.clear();
      c.out_at = 0;
      if (c.close_after) {  // read what the client still sends, so that it gets the answer
        ::shutdown(c.fd, SHUT_WR);
        c.draining = true;
        c.in.clear();
        c.deadline = Clock::now() + 2s;
        watch(c, EPOLLIN | EPOLLRDHUP);
        return true;
      }
      c.deadline = Clock::now() + request_time;
      c.continued = false;
      watch(c, EPOLLIN | EPOLLRDHUP);
      if (!serve_requests(c)) return false;  // one that came behind
      count_held(c);
      return true;
    }
    ssize_t n = ::send(c.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      watch(c, (c.stream ? uint32_t(EPOLLIN) : 0u) | EPOLLOUT | EPOLLRDHUP);
      return true;
    }
    if (n <= 0) {
      drop(c.fd);
      return false;
    }
    if (c.out_at < c.out.size()) {
      c.out_at += size_t(n);
    } else if ((c.frame_at += size_t(n)) == c.frame->size()) {
      c.frame.reset();
    }
  }
}

void PageServer::Loop::reply(Connection& c, const Response& r) {
  std::string extra = "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (!r.cookie.empty()) extra += "Set-Cookie: " + r.cookie + "\r\n";
  extra += c.close_after ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  c.out += head(r.status, r.type, extra);
  c.out += r.body;
  c.deadline = Clock::now() + answer_time;
}

bool PageServer::Loop::refuse(Connection& c, int status, const char* why) {
  c.close_after = true;
  c.in.clear();
  c.chunks.clear();
  count_held(c);
  reply(c, answer(status, {{"ok", false}, {"error", why}}));
  return flush(c);
}

void PageServer::Loop::readable(Connection& c) {
  char buf[16 << 10];
  for (;;) {
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      drop(c.fd);
      return;
    }
    if (c.stream || c.draining) continue;  // nothing more is read
    if (c.in.empty()) c.deadline = Clock::now() + request_time;
    if (c.in.size() + size_t(n) > header_limit && held + size_t(n) > held_limit) {  // a body too many
      refuse(c, 503, "too many requests are being read");
      return;
    }
    c.in.append(buf, size_t(n));
    const bool open = serve_requests(c);
    if (open) count_held(c);
    if (!open || !c.out.empty()) return;  // read on once it is answered
  }
}

void PageServer::Loop::count_held(Connection& c) {
  const size_t now = c.in.size() + c.chunks.size();
  held = held - c.held + now;
  c.held = now;
}

// The body of the request whose headers end before start: by its length, or
// in chunks decoded as they come, never longer than the limit. 0: all here
// (in req.body, with c.body_at past it); -1: not yet; else the status that
// refuses it, and why.
int read_body(Connection& c, Request& req, size_t start, const char*& why) {
  const size_t limit = ActionQueue::action_bytes;
  if (c.body_at == 0) c.body_at = start;
  if (!req.has_header("Transfer-Encoding")) {
    size_t length = 0;
    if (req.has_header("Content-Length")) {
      std::string_view cl = req.header("Content-Length");
      auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
      if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > limit))
        return why = "the body is too long", 413;
      if (ec != std::errc() || p != cl.data() + cl.size() || cl.empty())
        return why = "the body's length is malformed", 400;
    }
    if (c.in.size() < c.body_at + length) return -1;
    req.body = c.in.substr(c.body_at, length);
    c.body_at += length;
    return 0;
  }
  if (!same_word(req.header("Transfer-Encoding"), "chunked") || req.has_header("Content-Length"))
    return why = "the body's encoding is not supported", 400;
  const char* malformed = "the body's chunks are malformed";
  int got = -1;
  while (got < 0) {
    const size_t eol = c.in.find("\r\n", c.body_at);
    if (eol == std::string::npos) {
      if (c.in.size() - c.body_at > 1024) return why = malformed, 400;
      break;
    }
    std::string_view line = trim(std::string_view(c.in).substr(c.body_at, eol - c.body_at));
    line = trim(line.substr(0, line.find(';')));
    size_t size = 0;
    auto [p, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && size > limit - c.chunks.size()))
      return why = "the body is too long", 413;
    if (ec != std::errc() || p != line.data() + line.size() || line.empty()) return why = malformed, 400;
    if (size == 0) {  // trailers, then the end
      const size_t fin = c.in.find("\r\n\r\n", eol);
      if (fin == std::string::npos) {
        if (c.in.size() - eol > 1024) return why = malformed, 400;
        break;
      }
      req.body = std::move(c.chunks);
      c.body_at = fin + 4;
      got = 0;
    } else {
      if (c.in.size() < eol + 2 + size + 2) break;
      if (c.in.compare(eol + 2 + size, 2, "\r\n") != 0) return why = malformed, 400;
      c.chunks.append(c.in, eol + 2, size);
      c.body_at = eol + 2 + size + 2;
    }
  }
  c.in.erase(start, c.body_at - start);  // the chunks decoded
  c.body_at = start;
  return got;
}

// Serves the requests whole in c.in, one at a time while nothing is being
// written; a body is checked against the limit as it comes.
bool PageServer::Loop::serve_requests(Connection& c) {
  while (c.out.empty() && !c.stream && !c.draining && !c.in.empty()) {
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos || end > header_limit) {
      if (c.in.size() > header_limit) return refuse(c, 431, "the request's headers are too long");
      return true;
    }
    Request req;
    std::string_view lines(c.in.data(), end), first = lines.substr(0, lines.find("\r\n"));
    {
      size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
      if (sp1 == std::string_view::npos || sp2 == sp1) return refuse(c, 400, "the request line is malformed");
      std::string_view version = first.substr(sp2 + 1), target = first.substr(sp1 + 1, sp2 - sp1 - 1);
      if ((version != "HTTP/1.1" && version != "HTTP/1.0") || target.empty() || target[0] != '/')
        return refuse(c, 400, "the request line is malformed");
      req.http10 = version == "HTTP/1.0";
      req.method = first.substr(0, sp1);
      size_t q = target.find('?');
      req.path = percent_decoded(target.substr(0, q));
      if (q != std::string_view::npos) req.query = target.substr(q + 1);
    }
    for (size_t at = first.size() + 2; at < end + 2 && at <= lines.size();) {
      size_t eol = lines.find("\r\n", at);
      if (eol == std::string_view::npos) eol = lines.size();
      std::string_view line = lines.substr(at, eol - at);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0 || line[0] == ' ' || line[0] == '\t')
        return refuse(c, 400, "a header is malformed");
      req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
      at = eol + 2;
    }
    const char* why = "";
    const int got = read_body(c, req, end + 4, why);
    if (got > 0) return refuse(c, got, why);
    if (got < 0) {  // not all here yet
      if (!c.continued && same_word(req.header("Expect"), "100-continue")) {
        c.continued = true;
        const char go[] = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] ssize_t n = ::send(c.fd, go, sizeof go - 1, MSG_NOSIGNAL);
      }
      return true;
    }
    std::string_view conn = req.header("Connection");
    c.close_after = same_word(conn, "close") || (req.http10 && !same_word(conn, "keep-alive"));
    Response r = route(c, req);
    const size_t used = c.body_at;
    c.body_at = 0;
    c.chunks.clear();
    if (c.stream) {
      c.in.clear();
      c.out = head(200, "text/event-stream", "Connection: close\r\n\r\n");
      c.sent = Clock::now();
      return flush(c);
    }
    c.in.erase(0, used);
    reply(c, r);
    if (!flush(c)) return false;
  }
  return true;
}

Response PageServer::Loop::route(Connection& c, const Request& req) {
  PageServer& s = server;
  const std::string p = std::to_string(s.port_);
  std::string_view host = req.header("Host");
  bool ok = host == "127.0.0.1:" + p || host == "localhost:" + p;
  if (ok && req.has_header("Origin")) {
    std::string_view origin = req.header("Origin");
    ok = origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }
  const std::optional<std::string> token = req.param("token");
  ok = ok && (same(token.value_or(""), s.token_) || same(cookie_token(req), s.token_));
  if (!ok) return text(403, "Forbidden\n");
  const bool get = req.method == "GET", post = req.method == "POST";
  for (const StaticFile& f : files) {
    if (!get || req.path != f.path) continue;
    std::ifstream in(s.dir_ + "/" + f.file, std::ios::binary);
    if (!in) return text(404, "Not found\n");
    std::ostringstream body;
    body << in.rdbuf();
    Response r{200, f.type, body.str(), ""};
    if (token) r.cookie = "fsuite_token=" + s.token_ + "; HttpOnly; SameSite=Strict; Path=/";
    return r;
  }
  if (get && req.path == "/api/state") return {200, "application/json", s.events_.state(), ""};
  if (get && req.path == "/api/events") {
    uint64_t since = 0;
    if (std::optional<std::string> v = req.param("since")) {
      auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), since);
      if (ec != std::errc() || ptr != v->data() + v->size())
        return answer(400, {{"ok", false}, {"error", "\"since\" must be a sequence number"}});
    }
    if (streams.size() >= max_streams) drop(streams.front());
    c.stream = true;
    c.seq = since;
    streams.push_back(c.fd);
    return {};
  }
  if (post && req.path == "/api/action") {
    if (!is_json(req.header("Content-Type")))
      return answer(400, {{"ok", false}, {"error", "the body must be application/json"}});
    std::string error;
    std::optional<PageAction> a = parse_action(req.body, error);
    if (!a) return answer(400, {{"ok", false}, {"error", error}});
    size_t n = 0;
    if (a->op == "continue") {
      s.queue_.resume();
    } else if (a->op == "stop") {
      s.queue_.drop();
      rt::request_interrupt();
      s.queue_.wake();
    } else if ((n = s.queue_.push(std::move(*a))) == 0) {
      return answer(503, {{"ok", false}, {"error", "too many actions are waiting"}});
    }
    return answer(200, {{"ok", true}, {"queued", n}});
  }
  return text(404, "Not found\n");
}

// Closes what has waited too long for its request or its answer, and keeps
// quiet streams alive.
void PageServer::Loop::sweep() {
  const Clock::time_point now = Clock::now();
  std::vector<int> late;
  for (auto& [fd, c] : conns) {
    if (!c->stream) {
      if (now > c->deadline) late.push_back(fd);
    } else if (!c->frame && c->out_at >= c->out.size() && now - c->sent > stream_quiet) {
      c->out = ": keep-alive\n\n";
      c->out_at = 0;
      c->sent = now;
      late.push_back(-fd - 1);
    }
  }
  for (int fd : late) {
    if (fd >= 0) {
      drop(fd);
    } else if (auto it = conns.find(-fd - 1); it != conns.end()) {
      flush(*it->second);
    }
  }
}

void PageServer::Loop::run() {
  epoll_event evs[64];
  Clock::time_point swept = Clock::now();
  while (!stopping) {
    int n = epoll_wait(epoll_fd, evs, 64, 1000);
    if (n < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      const int fd = evs[i].data.fd;
      if (fd == listen_fd) {
        accept_all();
      } else if (fd == wake_fd) {
        uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(wake_fd, &v, sizeof v);
        for (int s : std::vector<int>(streams.begin(), streams.end()))
          if (auto it = conns.find(s); it != conns.end() && !(it->second->watching & EPOLLOUT)) flush(*it->second);
      } else if (auto it = conns.find(fd); it != conns.end()) {
        Connection& c = *it->second;
        if (evs[i].events & (EPOLLERR | EPOLLHUP)) {
          drop(fd);
        } else if (evs[i].events & EPOLLOUT) {
          flush(c);
        } else if (evs[i].events & (EPOLLIN | EPOLLRDHUP)) {
          readable(c);
        }
      }
    }
    if (Clock::now() - swept >= 1s) {
      sweep();
      listen_for(true);
      swept = Clock::now();
    }
  }
}

std::string default_page_dir() { return SUITE_DEFAULT_PAGE_DIR; }

PageServer::PageServer(PageEvents& events, ActionQueue& queue, std::string files_dir)
    : events_(events), queue_(queue), dir_(std::move(files_dir)), token_(random_token()) {}

PageServer::~PageServer() { stop(); }

std::string PageServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void PageServer::start(int port) {
  auto loop = std::make_unique<Loop>(*this);
  Loop& l = *loop;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    l.max_connections = std::clamp<size_t>(files.rlim_cur / 2, 16, 1000);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  const int yes = 1;
  l.listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  l.epoll_fd = epoll_create1(EPOLL_CLOEXEC);
  l.wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (port < 0 || port > 65535 || l.listen_fd < 0 || l.epoll_fd < 0 || l.wake_fd < 0 ||
      setsockopt(l.listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      bind(l.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(l.listen_fd, 512) != 0 ||
      getsockname(l.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    rt::error("Cannot serve the page on 127.0.0.1:" + std::to_string(port) + ".");
  for (int fd : {l.listen_fd, l.wake_fd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    epoll_ctl(l.epoll_fd, EPOLL_CTL_ADD, fd, &ev);
  }
  port_ = ntohs(addr.sin_port);
  const int wake = l.wake_fd;
  events_.set_notify([wake] {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
  });
  loop_ = std::move(loop);
  thread_ = std::thread([&l] { l.run(); });
}

void PageServer::stop() {
  if (!loop_) return;
  events_.set_notify(nullptr);
  loop_->stopping = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(loop_->wake_fd, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  loop_.reset();
}

}  // namespace shell
