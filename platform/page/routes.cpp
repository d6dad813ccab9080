#include "routes.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace shell {

namespace http = boost::beast::http;

// ---- Actions -------------------------------------------------------------------------

std::optional<PageAction> parse_action(const std::string& body, std::string& error) {
  // The JSON reader ends a text at a NUL: what follows one would go unread.
  json j = body.find('\0') == std::string::npos ? json::parse(body, nullptr, false) : json(json::value_t::discarded);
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

// ---- Answers ---------------------------------------------------------------------------

namespace {

bool same(std::string_view a, std::string_view b) {  // in time independent of where they differ
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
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

std::optional<std::string> param(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = part.find('=');
    if (percent_decoded(part.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : percent_decoded(part.substr(eq + 1));
  }
  return std::nullopt;
}

std::string_view view(boost::beast::string_view s) { return {s.data(), s.size()}; }

Reply reply(int status, std::string type, std::string body) {
  Reply r;
  r.status = status;
  r.type = std::move(type);
  r.body = std::make_shared<const std::string>(std::move(body));
  return r;
}

Reply answer(int status, const json& body) { return reply(status, "application/json", body.dump()); }
Reply text(int status, const char* body) { return reply(status, "text/plain", body); }

bool is_json(std::string_view content_type) {  // the media type, with any parameters
  return boost::beast::iequals(trim(content_type.substr(0, content_type.find(';'))), "application/json");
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

Reply refuse(int status, const char* why) {
  Reply r = answer(status, {{"ok", false}, {"error", why}});
  r.close = true;
  return r;
}

std::string head(const Reply& r, bool keep_alive) {
  if (r.stream)
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
           "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n";
  return "HTTP/1.1 " + std::to_string(r.status) + " " +
         std::string(http::obsolete_reason(static_cast<http::status>(r.status))) + "\r\nContent-Type: " + r.type +
         "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nContent-Length: " +
         std::to_string(r.body ? r.body->size() : 0) +
         (keep_alive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n");
}

Reply refusal(boost::beast::error_code ec, std::string_view rest) {
  using E = http::error;
  if (ec == E::header_limit) return refuse(431, "the request's headers are too long");
  if (ec == E::body_limit) return refuse(413, "the body is too long");
  if (ec == E::bad_method || ec == E::bad_target || ec == E::bad_version)
    return refuse(400, "the request line is malformed");
  if (ec == E::bad_content_length) return refuse(400, "the body's length is malformed");
  if (ec == E::bad_transfer_encoding) return refuse(400, "the body's encoding is not supported");
  if (ec == E::bad_chunk || ec == E::bad_chunk_extension) {
    // A chunk's size too large for any number is a body too long.
    const size_t digits = rest.find_first_not_of("0123456789abcdefABCDEF");
    return digits > 16 && digits != std::string_view::npos ? refuse(413, "the body is too long")
                                                           : refuse(400, "the body's chunks are malformed");
  }
  return refuse(400, "a header is malformed");
}

Reply respond(const Site& s, const Request& req) {
  // Framing Beast takes by its first occurrence, or lets through.
  if (req.count(http::field::host) > 1 || req.count(http::field::origin) > 1) return refuse(400, "a header is malformed");
  if (req.count(http::field::transfer_encoding) && !req.chunked())
    return refuse(400, "the body's encoding is not supported");
  const std::string_view target = view(req.target());
  if (target.empty() || target[0] != '/' || (req.version() != 10 && req.version() != 11))
    return refuse(400, "the request line is malformed");
  const size_t q = target.find('?');
  const std::string path = percent_decoded(target.substr(0, q));
  const std::string_view query = q == std::string_view::npos ? std::string_view() : target.substr(q + 1);
  const bool get = req.method() == http::verb::get, post = req.method() == http::verb::post;

  const std::string p = std::to_string(s.port);
  const std::string_view host = view(req[http::field::host]);
  bool ok = host == "127.0.0.1:" + p || host == "localhost:" + p;
  if (ok && req.count(http::field::origin)) {
    const std::string_view origin = view(req[http::field::origin]);
    ok = origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }
  const std::optional<std::string> token = param(query, "token");
  ok = ok && same(token.value_or(""), s.token);
  if (!ok)  // a browser that opens the page's address without its token is told which address to open
    return text(403, get && path == "/" ? "Forbidden: open the address the host printed when it started (the one with ?token=...).\n"
                                        : "Forbidden\n");
  for (const StaticFile& f : files) {
    if (!get || path != f.path) continue;
    std::ifstream in(s.dir + "/" + f.file, std::ios::binary);
    if (!in) return text(404, "Not found\n");
    std::ostringstream read;
    read << in.rdbuf();
    std::string body = read.str();
    if (path == "/")  // the page asks for its files with the token, as for everything else
      for (size_t at = 0; (at = body.find("{{token}}", at)) != std::string::npos; at += s.token.size())
        body.replace(at, 9, s.token);
    return reply(200, f.type, std::move(body));
  }
  if (get && path == "/api/state") {
    Reply r;
    r.body = s.events.shared_state();
    return r;
  }
  if (get && path == "/api/events") {
    Reply r;
    r.stream = true;
    if (std::optional<std::string> v = param(query, "since")) {
      auto [ptr, ec] = std::from_chars(v->data(), v->data() + v->size(), r.since);
      if (ec != std::errc() || ptr != v->data() + v->size())
        return answer(400, {{"ok", false}, {"error", "\"since\" must be a sequence number"}});
    }
    return r;
  }
  if (post && path == "/api/action") {
    if (!is_json(view(req[http::field::content_type])))
      return answer(400, {{"ok", false}, {"error", "the body must be application/json"}});
    std::string error;
    std::optional<PageAction> a = parse_action(req.body(), error);
    if (!a) return answer(400, {{"ok", false}, {"error", error}});
    size_t n = 0;
    if (a->op == "continue") {
      s.queue.resume();
    } else if (a->op == "stop") {
      s.queue.stop();
    } else if ((n = s.queue.push(std::move(*a))) == 0) {
      return answer(503, {{"ok", false}, {"error", "too many actions are waiting"}});
    }
    return answer(200, {{"ok", true}, {"queued", n}});
  }
  return text(404, "Not found\n");
}

}  // namespace shell
