#include "server.hpp"

#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <list>
#include <unordered_map>

#include "routes.hpp"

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
    a.generation = generation_;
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

void ActionQueue::stop() {
  drop();
  {
    std::lock_guard lock(mu_);
    ++generation_;
  }
  rt::request_interrupt();  // after the generation: an action that sees the old one is interrupted
  wake();
}

bool ActionQueue::start(const PageAction& a) {
  std::lock_guard lock(mu_);
  if (a.generation != generation_) {
    ++dropped_;
    return false;
  }
  return true;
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


// ---- The server ------------------------------------------------------------------------

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using Text = std::shared_ptr<const std::string>;
using namespace std::chrono_literals;

constexpr size_t held_limit = 64 << 20;     // of requests read, not yet answered, in all connections
constexpr size_t sending_limit = 64 << 20;  // of answers being sent, in all connections
constexpr int reserved_files = 16;          // descriptors left for the host's own files
constexpr auto request_time = 10s;          // for a request to arrive whole
constexpr auto answer_time = 30s;           // for an answer to be taken
constexpr auto stream_quiet = 15s;          // a stream's keep-alive comment after this long
constexpr auto drain_time = 2s;             // reading what comes after a refusal, so that it is taken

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

Text shared(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

int open_files() {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n - 1;  // less the one reading them
}

int file_limit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur > (1 << 30)) return 1 << 30;
  return int(r.rlim_cur);
}

}  // namespace

struct Session;

struct PageServer::Impl {
  Site site;
  // Before the io_context, which destroys the connections it holds.
  std::list<Session*> sessions;
  std::deque<Session*> streams;  // oldest first
  std::unordered_map<const std::string*, size_t> senders;  // of each answer being sent
  size_t held = 0, sending = 0;
  size_t max_connections = 1000;
  int others = 0;  // descriptors open besides the connections, as last counted
  bool accepting = false;
  std::atomic<bool> notified{false};

  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer sweep_timer{io};

  explicit Impl(PageServer& s) : site{s.events_, s.queue_, s.dir_, s.token_, 0} {}
  ~Impl();
  void accept();
  bool room_for_one() const;
  void sweep();
  void pump_streams();
  // What each connection sends is counted here, an answer shared by several once.
  void hold(Session& s, std::vector<Text> texts);
  void release(Session& s);
};

// One connection: requests read by Beast's parser and answered one at a
// time, each step a handler of its own so that no connection holds the
// thread; an event stream then sends the shared events one after another.
struct Session : std::enable_shared_from_this<Session> {
  enum class Doing { reading, answering, draining, streaming };
  PageServer::Impl& impl;
  beast::tcp_stream stream;
  beast::flat_buffer buffer{1 << 20};
  std::optional<http::request_parser<http::string_body>> parser;
  std::list<Session*>::iterator listed;
  Doing doing = Doing::reading;
  bool closed = false, continued = false, writing = false;
  Clock::time_point since;  // reading: the request's start; writing: the answer's
  size_t held = 0;
  std::vector<Text> out;  // being sent
  uint64_t seq = 0;       // a stream's last event sent, or being sent
  std::array<char, 4096> discard;

  Session(PageServer::Impl& i, tcp::socket s) : impl(i), stream(std::move(s)) {
    listed = impl.sessions.insert(impl.sessions.end(), this);
  }
  ~Session() { close(); }
  tcp::socket& socket() { return stream.socket(); }

  void close() {
    if (closed) return;
    closed = true;
    impl.release(*this);
    count_held(0);
    impl.sessions.erase(listed);
    if (doing == Doing::streaming) std::erase(impl.streams, this);
    beast::error_code ec;
    socket().close(ec);
  }

  void count_held(size_t now) {
    impl.held = impl.held - held + now;
    held = now;
  }

  void read_request() {
    doing = Doing::reading;
    continued = false;
    since = Clock::now();
    parser.emplace();
    parser->header_limit(header_limit);
    parser->body_limit(ActionQueue::action_bytes);
    stream.expires_after(request_time);
    read_some();
  }

  void read_some() {
    http::async_read_some(stream, buffer, *parser,
                          [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (closed) return;
    // The body's room is counted: the parser makes it for the length announced.
    count_held(buffer.size() + parser->get().body().capacity());
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return close();
    if (ec && ec.category() == beast::error_code(http::error::need_more).category()) {
      const auto rest = buffer.data();
      return send(refusal(ec, std::string_view(static_cast<const char*>(rest.data()), rest.size())), false);
    }
    if (ec) return close();
    if (held > header_limit && impl.held > held_limit) return send(refuse(503, "too many requests are being read"), false);
    if (!parser->is_done()) {
      if (parser->is_header_done() && !continued &&
          beast::iequals(parser->get()[http::field::expect], "100-continue")) {
        continued = true;
        static const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
        return net::async_write(stream, net::buffer(go), [self = shared_from_this()](beast::error_code ec, size_t) {
          if (ec || self->closed) return self->close();
          self->read_some();
        });
      }
      return read_some();
    }
    Request req = parser->release();
    count_held(buffer.size());
    Reply r = respond(impl.site, req);
    if (r.stream) return open_stream(r.since);
    send(std::move(r), req.keep_alive());
  }

  // The answer; a refusal ends the connection once it is taken.
  void send(Reply r, bool keep_alive) {
    keep_alive = keep_alive && !r.close;
    doing = Doing::answering;
    count_held(0);
    Text h = shared(head(r, keep_alive));
    const std::array<net::const_buffer, 2> bufs{net::buffer(*h), r.body ? net::buffer(*r.body) : net::const_buffer()};
    stream.expires_after(answer_time);
    write(bufs, {h, r.body}, [self = shared_from_this(), keep_alive] {
      if (keep_alive) return self->read_request();
      self->drain();
    });
  }

  // Writes bufs, which lie in texts, then calls done; closes on a fault.
  template <class Buffers, class Done>
  void write(const Buffers& bufs, std::vector<Text> texts, Done done) {
    writing = true;
    since = Clock::now();
    impl.hold(*this, std::move(texts));
    auto then = [self = shared_from_this(), done](beast::error_code ec, size_t) {
      self->writing = false;
      self->impl.release(*self);
      if (ec || self->closed) return self->close();
      done();
    };
    if (doing == Doing::streaming) {
      net::async_write(socket(), bufs, then);
    } else {
      net::async_write(stream, bufs, then);
    }
  }

  // Shut for writing, what the client still sends is read and dropped, so
  // that the answer reaches it.
  void drain() {
    doing = Doing::draining;
    beast::error_code ec;
    socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(drain_time);
    read_to_end(stream);
  }

  template <class From>
  void read_to_end(From& from) {
    from.async_read_some(net::buffer(discard), [self = shared_from_this(), &from](beast::error_code ec, size_t) {
      if (ec || self->closed) return self->close();
      self->read_to_end(from);
    });
  }

  void open_stream(uint64_t since_seq) {
    if (impl.streams.size() >= PageServer::max_streams) impl.streams.front()->close();
    doing = Doing::streaming;
    seq = since_seq;
    impl.streams.push_back(this);
    stream.expires_never();
    read_to_end(socket());  // nothing more is read: the end is watched for
    Reply r;
    r.stream = true;
    send_stream(shared(head(r, false)));
  }

  void send_stream(Text t) {
    write(net::buffer(*t), {t}, [self = shared_from_this()] { self->pump(); });
  }

  // A stream: the event after the last one sent, when nothing is being sent.
  void pump() {
    if (closed || writing || doing != Doing::streaming) return;
    PageEvents::Next n = impl.site.events.next(seq);
    if (n.reset || n.frame) seq = n.seq;
    if (n.reset) {
      const std::string s = std::to_string(n.seq);
      send_stream(shared("id: " + s + "\ndata: {\"seq\":" + s + ",\"type\":\"reset\"}\n\n"));
    } else if (n.frame) {
      send_stream(std::move(n.frame));
    }
  }
};

void PageServer::Impl::hold(Session& s, std::vector<Text> texts) {
  size_t adds = 0;
  for (const Text& t : texts)
    if (t && !senders.count(t.get())) adds += t->size();
  // Past the bound the answer waiting longest to be taken goes, while there is another.
  const size_t bound = std::min(sending_limit, rt::memory_budget() / 8);
  while (sending + adds > bound) {
    Session* slowest = nullptr;
    for (Session* o : sessions)
      if (o != &s && !o->out.empty() && (!slowest || o->since < slowest->since)) slowest = o;
    if (!slowest) break;
    slowest->close();
    adds = 0;
    for (const Text& t : texts)
      if (t && !senders.count(t.get())) adds += t->size();
  }
  for (Text& t : texts) {
    if (!t) continue;
    if (senders[t.get()]++ == 0) sending += t->size();
    s.out.push_back(std::move(t));
  }
}

void PageServer::Impl::release(Session& s) {
  for (const Text& t : s.out) {
    auto it = senders.find(t.get());
    if (--it->second == 0) {
      sending -= t->size();
      senders.erase(it);
    }
  }
  s.out.clear();
}

// Whether a connection may be taken: fewer than the most, and the host's
// reserve of descriptors left besides.
bool PageServer::Impl::room_for_one() const {
  return others + int(sessions.size()) + 1 + reserved_files <= file_limit();
}

void PageServer::Impl::accept() {
  accepting = room_for_one();
  if (!accepting) return;  // the next sweep looks again
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec == net::error::no_descriptors || ec.value() == ENFILE) {
      accepting = false;  // the connection waits queued until the next sweep
      return;
    }
    if (!ec) {
      // Descriptors are given lowest first: this one's number counts those below it.
      if (socket.native_handle() + 1 + reserved_files > file_limit()) {
        beast::error_code ignored;
        socket.close(ignored);
        accepting = false;
        return;
      }
      if (sessions.size() >= max_connections) {  // the connection waiting longest for its request goes
        Session* oldest = nullptr;
        for (Session* s : sessions)
          if (s->doing == Session::Doing::reading && (!oldest || s->since < oldest->since)) oldest = s;
        if (oldest) oldest->close();
      }
      if (sessions.size() < max_connections) std::make_shared<Session>(*this, std::move(socket))->read_request();
    }
    accept();
  });
}

// Keeps quiet streams alive, and counts the descriptors that are not
// connections, taking connections again when there is room.
void PageServer::Impl::sweep() {
  const Clock::time_point now = Clock::now();
  for (Session* s : std::vector<Session*>(streams.begin(), streams.end()))
    if (!s->writing && now - s->since > stream_quiet) s->send_stream(shared(": keep-alive\n\n"));
  others = open_files() - int(sessions.size());
  if (!accepting) accept();
  sweep_timer.expires_after(1s);
  sweep_timer.async_wait([this](beast::error_code ec) {
    if (!ec) sweep();
  });
}

void PageServer::Impl::pump_streams() {
  notified = false;
  for (Session* s : std::vector<Session*>(streams.begin(), streams.end())) s->pump();
}

PageServer::Impl::~Impl() {
  for (Session* s : std::vector<Session*>(sessions.begin(), sessions.end())) s->close();
}

std::string default_page_dir() { return SUITE_DEFAULT_PAGE_DIR; }

PageServer::PageServer(PageEvents& events, ActionQueue& queue, std::string files_dir)
    : events_(events), queue_(queue), dir_(std::move(files_dir)), token_(random_token()) {}

PageServer::~PageServer() { stop(); }

std::string PageServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void PageServer::start(int port) {
  auto impl = std::make_unique<Impl>(*this);
  Impl& l = *impl;
  l.max_connections = std::clamp<size_t>(size_t(file_limit()) / 2, 16, 1000);
  beast::error_code ec;
  const tcp::endpoint at(net::ip::address_v4::loopback(), static_cast<uint16_t>(port));
  if (port >= 0 && port <= 65535) l.acceptor.open(at.protocol(), ec);
  if (!ec) l.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) l.acceptor.bind(at, ec);
  if (!ec) l.acceptor.listen(512, ec);
  if (port < 0 || port > 65535 || ec || !l.acceptor.is_open())
    rt::error("Cannot serve the page on 127.0.0.1:" + std::to_string(port) + ".");
  port_ = l.site.port = l.acceptor.local_endpoint().port();
  events_.set_notify([&l] {
    if (!l.notified.exchange(true)) net::post(l.io, [&l] { l.pump_streams(); });
  });
  net::post(l.io, [&l] { l.sweep(); });
  impl_ = std::move(impl);
  thread_ = std::thread([&l] { l.io.run(); });
}

void PageServer::stop() {
  if (!impl_) return;
  events_.set_notify(nullptr);
  impl_->io.stop();
  if (thread_.joinable()) thread_.join();
  impl_.reset();
}

}  // namespace shell
