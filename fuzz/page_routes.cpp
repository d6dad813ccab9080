// Feeds arbitrary bytes through Beast's parser, as a connection of the page's
// server reads them, to the server's own checks and routes, one request after
// another, with no socket. The first byte may choose the start of a request,
// and "TOKEN" and "HOST" become the token and the address, so that requests
// reach past the checks.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/page/routes.hpp"

namespace {

struct Served {
  shell::PageEvents events;
  shell::ActionQueue queue;
  std::string dir = "/nonexistent", token = "0123456789abcdef0123456789abcdef";
  shell::Site site{events, queue, dir, token, 8080};
};

const char* const starts[] = {
    "",
    "GET /api/state?token=TOKEN HTTP/1.1\r\nHost: HOST\r\n",
    "POST /api/action?token=TOKEN HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n",
    ("POST /api/action?token=TOKEN HTTP/1.1\r\nHost: HOST\r\nContent-Type: application/json\r\n"
     "Transfer-Encoding: chunked\r\n\r\n"),
    "GET /api/events?token=TOKEN&since=",
};

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace http = boost::beast::http;
  static Served* s = new Served;  // for the whole run
  if (size == 0) return 0;
  std::string text = starts[data[0] % std::size(starts)];
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  replace_all(text, "TOKEN", s->token);
  replace_all(text, "HOST", "127.0.0.1:8080");
  std::string_view rest = text;
  while (!rest.empty()) {
    http::request_parser<http::string_body> p;
    p.header_limit(shell::header_limit);
    p.body_limit(shell::ActionQueue::action_bytes);
    p.eager(true);
    boost::beast::error_code ec;
    size_t used = 0;
    while (!p.is_done() && !ec) {
      const size_t n = p.put(boost::asio::buffer(rest.data() + used, rest.size() - used), ec);
      used += n;
      if (n == 0 && !ec) break;
    }
    if (ec == http::error::need_more || (!ec && !p.is_done())) break;  // not a whole request
    if (ec) {
      shell::refusal(ec, rest.substr(used));
      break;
    }
    shell::Reply r = shell::respond(s->site, p.get());
    (void)shell::head(r, p.get().keep_alive());
    if (r.close) break;
    rest.remove_prefix(used);
  }
  while (s->queue.pop()) {
  }
  s->queue.take_dropped();
  return 0;
}
