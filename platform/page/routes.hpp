// What the page's server answers a request with, once Beast's parser has
// read it: the checks (framing Beast lets through, Host, Origin, token), the
// page's fixed files, the state, the actions. No socket here: the server's
// connections send what these give.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <string>

#include "server.hpp"

namespace shell {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

constexpr size_t header_limit = 16 << 10;

struct Site {
  PageEvents& events;
  ActionQueue& queue;
  const std::string& dir;
  const std::string& token;
  int port;
};

struct Reply {
  int status = 200;
  std::string type = "application/json";
  std::shared_ptr<const std::string> body;
  bool close = false;    // refused: the connection ends after it
  bool stream = false;   // the event stream from since on: the connection sends it
  uint64_t since = 0;
};

// The answer to a request read whole.
Reply respond(const Site& site, const Request& req);
// The answer to a request Beast's parser refused with ec; rest is what it
// had not taken yet.
Reply refusal(boost::beast::error_code ec, std::string_view rest);
// A refusal that closes the connection.
Reply refuse(int status, const char* why);
// The status line and headers of r.
std::string head(const Reply& r, bool keep_alive);

}  // namespace shell
