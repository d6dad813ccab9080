// Sends arbitrary bytes to the page's server as one client's connection
// and reads what comes back. The first byte may choose the start of a
// request, and "TOKEN" and "HOST" become the server's token and address,
// so that requests reach past the checks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "platform/page/server.hpp"

namespace {

struct Served {
  shell::PageEvents events;
  shell::ActionQueue queue;
  shell::PageServer server{events, queue, "/nonexistent"};
  Served() { server.start(0); }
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
  static Served* s = new Served;  // for the whole run
  if (size == 0) return 0;
  std::string text = starts[data[0] % std::size(starts)];
  text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  replace_all(text, "TOKEN", s->server.token());
  replace_all(text, "HOST", "127.0.0.1:" + std::to_string(s->server.port()));
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(s->server.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    for (size_t at = 0; at < text.size();) {
      ssize_t n = send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += size_t(n);
    }
    shutdown(fd, SHUT_WR);
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 100) > 0 && recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }
  close(fd);
  while (s->queue.pop()) {
  }
  s->queue.take_dropped();
  return 0;
}
