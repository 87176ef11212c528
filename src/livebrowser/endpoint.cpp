// The endpoint of a live view: "GET /live" on 127.0.0.1, admitting one
// interface client (token and origin), replaying the current picture to it,
// reading its input and writing the hub's messages under a deadline.
//
// One I/O thread per hub runs every network operation (Boost.Asio is not
// safe across threads for one socket); the threads that wait for them (the
// connection's own thread, and writers holding the hub lock) post the
// operation to it and wait for its completion, closing the socket when a
// deadline passes. The I/O thread never takes a hub or tab lock.
//
// A new connection costs the endpoint no thread until its request has
// passed the checks: the I/O thread reads the request itself, within a
// short deadline, among a bounded number of such waiting connections, and
// answers every refusal itself. Only a request with the token and an
// allowed origin gets a thread of its own. So connections without the token
// (idle, trickling or redialled, from any local process) can hold nothing
// the window's own client needs.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <future>
#include <list>
#include <optional>

#include "base/format.h"
#include "livebrowser/hub.h"
#include "platform/accept/retry.h"

namespace kestrova::livebrowser {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// From accept to the end of the request's headers, however they trickle in:
// the interface sends its whole request at once.
constexpr auto kRequestTimeout = std::chrono::seconds(1);
// For a refusal to be taken by its client.
constexpr auto kAnswerTimeout = std::chrono::seconds(1);
constexpr auto kHandshakeTimeout = std::chrono::seconds(1);
constexpr auto kWriteTimeout = std::chrono::milliseconds(500);
constexpr size_t kReadLimit = 131072;
constexpr size_t kHeaderLimit = 16 * 1024;

// Whether a failed accept failed for want of descriptors.
bool outOfDescriptors(const error_code& ec) {
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system;
}

}  // namespace

// One TCP connection to the endpoint: its HTTP request, then (once
// admitted) its WebSocket.
struct client {
  explicit client(tcp::socket s) : ws(beast::tcp_stream(std::move(s))) {}
  websocket::stream<beast::tcp_stream> ws;
  http::request<http::string_body> req;  // once read and checked
};

// A connection whose request is still being read: it lives on the I/O
// thread alone, in the endpoint's `waiting` list.
struct waiter {
  explicit waiter(tcp::socket s) : c(std::make_shared<client>(std::move(s))) {
    parser.header_limit(kHeaderLimit);
    parser.body_limit(0);
  }
  std::shared_ptr<client> c;
  beast::flat_buffer buf;
  http::request_parser<http::string_body> parser;
  std::list<std::shared_ptr<waiter>>::iterator at;
  bool listed = false;
};

struct hub::endpoint {
  asio::io_context ioc;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{ioc};
  accept::Retry acceptRetry{acceptor};
  std::thread io;
  taskGroup conns;
  std::mutex mu;  // guards live, serving and stopping
  std::vector<std::weak_ptr<client>> live;
  int serving = 0;  // connections with a thread of their own (kMaxServed at most)
  bool stopping = false;
  std::shared_ptr<client> conn;  // the admitted client; under the hub lock
  // Whether `conn` is set, for the I/O thread's early refusal (which takes
  // no hub lock); the connection's thread decides again under the lock.
  std::atomic<bool> taken{false};
  // Connections whose request is being read, oldest first (kMaxWaiting at
  // most); on the I/O thread only.
  std::list<std::shared_ptr<waiter>> waiting;

  // Starts `op(handler)` on the I/O thread and waits for its completion;
  // when `timeout` passes first, closes the client's socket and waits for
  // the aborted operation. Gives the operation's error (timed_out on a
  // deadline).
  template <typename Op>
  error_code run(const std::shared_ptr<client>& c, Op op,
                 std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    auto done = std::make_shared<std::promise<error_code>>();
    auto fut = done->get_future();
    asio::post(ioc, [op = std::move(op), done]() mutable {
      op([done](error_code ec, size_t = 0) { done->set_value(ec); });
    });
    if (timeout && fut.wait_for(*timeout) == std::future_status::timeout) {
      closeSocket(c);
      fut.wait();
      return asio::error::timed_out;
    }
    return fut.get();
  }

  void closeSocket(const std::shared_ptr<client>& c) {
    asio::post(ioc, [c] { closeNow(*c); });
  }
  // On the I/O thread only (as is everything below).
  static void closeNow(client& c) {
    error_code ec;
    auto& s = beast::get_lowest_layer(c.ws);
    s.socket().shutdown(tcp::socket::shutdown_both, ec);
    s.close();  // its deadline too
  }

  // Takes a new connection into `waiting`; when the list is full, the
  // oldest waiting connection makes room. A client that redials as fast as
  // it can must then open kMaxWaiting connections while the interface's
  // request, sent with its connection, is being read to push it out.
  std::shared_ptr<waiter> enqueue(tcp::socket s) {
    if (waiting.size() >= static_cast<size_t>(kMaxWaiting)) drop(*waiting.front());
    auto w = std::make_shared<waiter>(std::move(s));
    w->at = waiting.insert(waiting.end(), w);
    w->listed = true;
    return w;
  }
  void unlist(waiter& w) {
    if (!w.listed) return;
    w.listed = false;
    waiting.erase(w.at);  // may release w's last owner elsewhere: callers hold one
  }
  void drop(waiter& w) {
    auto keep = w.c;
    unlist(w);
    closeNow(*keep);
  }

  // Answers a request with a short text and closes the connection once the
  // answer is written or its deadline passes.
  void answer(const std::shared_ptr<client>& c, unsigned version, http::status status,
              std::string_view body) {
    auto res = std::make_shared<http::response<http::string_body>>(status, version);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->keep_alive(false);
    res->body() = std::string(body);
    res->prepare_payload();
    auto& s = c->ws.next_layer();
    s.expires_after(kAnswerTimeout);
    http::async_write(s, *res, [c, res](error_code, size_t) { closeNow(*c); });
  }
};

base::Status hub::listen() {
  ep = std::make_shared<endpoint>();
  error_code ec;
  tcp::endpoint at(asio::ip::make_address_v4("127.0.0.1"), 0);
  ep->acceptor.open(at.protocol(), ec);
  if (!ec) ep->acceptor.bind(at, ec);
  if (!ec) ep->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return base::Fail(base::Errorf("live browser: listen: %s", ec.message()));
  auto port = ep->acceptor.local_endpoint(ec).port();
  session.WSURL = base::Sprintf("ws://127.0.0.1:%d/live?t=%s", port, token);
  session.Token = token;
  session.Width = width;
  session.Height = height;

  ep->work.emplace(asio::make_work_guard(ep->ioc));
  asio::post(ep->ioc, [this] { acceptNext(); });
  ep->io = std::thread([this] { ep->ioc.run(); });
  tasks.spawn([this] { thumbLoop(); });
  return base::Ok();
}

// The accept loop, on the I/O thread: each connection waits in `waiting`
// while its request is read. It ends only with the listener: a failed
// accept is tried again shortly (platform/accept), or at once when it
// failed for want of descriptors and a waiting connection can make room.
void hub::acceptNext() {
  ep->acceptor.async_accept([this](error_code ec, tcp::socket s) {
    if (ec) {
      if (outOfDescriptors(ec) && ep->acceptor.is_open() && !ep->waiting.empty()) {
        ep->drop(*ep->waiting.front());
        acceptNext();
        return;
      }
      ep->acceptRetry.After(ec, [this] { acceptNext(); });
      return;
    }
    {
      std::lock_guard<std::mutex> g(ep->mu);
      if (ep->stopping) return;
    }
    readRequest(ep->enqueue(std::move(s)));
    acceptNext();
  });
}

// Reads a waiting connection's request within kRequestTimeout of its
// accept (I/O thread). A request that fails to arrive, to parse or in time,
// or whose connection made room for a newer one, is closed unanswered.
void hub::readRequest(std::shared_ptr<waiter> w) {
  auto& s = w->c->ws.next_layer();
  s.expires_after(kRequestTimeout);
  http::async_read(s, w->buf, w->parser, [this, w](error_code ec, size_t) {
    if (ec) {
      ep->drop(*w);
      return;
    }
    ep->unlist(*w);
    w->c->req = w->parser.release();
    check(w->c);
  });
}

// The checks of a request that need no hub lock, in the order the endpoint
// answers them (I/O thread); a request that passes them all is served on a
// thread of its own, up to kMaxServed at once.
void hub::check(std::shared_ptr<client> c) {
  const http::request<http::string_body>& req = c->req;
  std::string_view target(req.target().data(), req.target().size());
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view query = target.find('?') == std::string_view::npos ? std::string_view()
                                                                       : target.substr(target.find('?') + 1);
  const unsigned version = req.version();
  if (path != "/live") return ep->answer(c, version, http::status::not_found, "404 page not found");
  if (req.method() != http::verb::get) {
    return ep->answer(c, version, http::status::method_not_allowed, "Method Not Allowed");
  }
  if (!tokenMatches(query, token)) return ep->answer(c, version, http::status::forbidden, "forbidden");
  if (ep->taken.load()) return ep->answer(c, version, http::status::conflict, "unavailable");
  // The upgrade: an exact allowed origin (none refuses).
  auto origin = req.find(http::field::origin);
  bool allowed = false;
  if (origin != req.end()) {
    std::string_view o(origin->value().data(), origin->value().size());
    for (const std::string& a : opts.Origins) allowed = allowed || a == o;
  }
  if (!allowed) return ep->answer(c, version, http::status::forbidden, "Forbidden");
  if (!websocket::is_upgrade(req)) return ep->answer(c, version, http::status::bad_request, "Bad Request");

  // A thread for it, when there is room and one can be made; otherwise the
  // interface is told to come again, as while another client is connected.
  bool room = false;
  {
    std::lock_guard<std::mutex> g(ep->mu);
    if (ep->stopping) return endpoint::closeNow(*c);
    room = ep->serving < kMaxServed;
    if (room) {
      ++ep->serving;
      std::erase_if(ep->live, [](const std::weak_ptr<client>& w) { return w.expired(); });
      ep->live.push_back(c);
    }
  }
  c->ws.next_layer().expires_never();  // the WebSocket keeps its own deadlines
  bool started = room && ep->conns.spawn(
                             [this, c] {
                               serve(c);
                               std::lock_guard<std::mutex> g(ep->mu);
                               --ep->serving;
                             },
                             opts.StartThread);
  if (started) return;
  if (room) {
    std::lock_guard<std::mutex> g(ep->mu);
    --ep->serving;
  }
  ep->answer(c, version, http::status::conflict, "unavailable");
}

// One admitted request, on its own thread: the upgrade under the hub lock,
// the replay, then reading the client's messages until it goes.
void hub::serve(std::shared_ptr<client> c) {
  error_code ec;
  {
    std::unique_lock<std::mutex> g(mu);
    if (closed || ep->conn) {
      g.unlock();
      asio::post(ep->ioc, [e = ep.get(), c] {
        e->answer(c, c->req.version(), http::status::conflict, "unavailable");
      });
      return;
    }
    c->ws.read_message_max(kReadLimit);
    c->ws.set_option(websocket::stream_base::timeout{
        .handshake_timeout = kHandshakeTimeout,
        .idle_timeout = websocket::stream_base::none(),
        .keep_alive_pings = false,
    });
    ec = ep->run(
        c, [c](auto h) { c->ws.async_accept(c->req, h); },
        std::chrono::duration_cast<std::chrono::milliseconds>(kHandshakeTimeout));
    if (ec) {
      g.unlock();
      ep->closeSocket(c);
      return;
    }
    ep->conn = c;
    ep->taken = true;
    // Replay: the active tab's last picture and boxes, its popup, then
    // every tab's thumbnail.
    if (auto act = tabLocked(""); act && !active.empty()) {
      if (act->last) writeLocked(true, *act->last);
      if (!act->rects.empty()) act->sendAnyLocked(rectsMsg{.Rects = act->rects});
      if (act->popupUp.load()) tasks.spawn([act] { act->emitPopup(); });
    }
    for (const std::string& id : order) {
      auto t = tabLocked(id);
      if (t && t->thumb) writeLocked(true, *t->thumb);
    }
  }

  // Read until reading fails; text messages go to the input dispatcher.
  beast::flat_buffer msg;
  for (;;) {
    ec = ep->run(c, [c, &msg](auto h) { c->ws.async_read(msg, h); });
    if (ec) break;
    bool text = c->ws.got_text();
    std::string data = beast::buffers_to_string(msg.data());
    msg.consume(msg.size());
    if (!text) continue;
    auto in = decodeInput(data);
    if (!in) continue;
    forward(*in);
  }
  {
    std::lock_guard<std::mutex> g(mu);
    if (ep->conn == c) {
      ep->conn.reset();
      ep->taken = false;
      for (auto& [id, t] : tabs) {
        t->selectRef.clear();
        t->fileRef.clear();
      }
    }
  }
  ep->closeSocket(c);
}

bool hub::connectedLocked() const { return ep && ep->conn != nullptr; }

void hub::dropClientLocked() {
  if (!ep || !ep->conn) return;
  ep->closeSocket(ep->conn);
  ep->conn.reset();
  ep->taken = false;
}

void hub::writeLocked(bool binary, const std::string& bytes) {
  if (!ep || !ep->conn) return;
  auto c = ep->conn;
  error_code ec = ep->run(
      c,
      [c, binary, &bytes](auto h) {
        c->ws.binary(binary);
        c->ws.async_write(asio::buffer(bytes), h);
      },
      kWriteTimeout);
  if (ec) dropClientLocked();
}

void view::sendAnyLocked(const std::string& payload_json) {
  if (!h->connectedLocked()) return;
  auto msg = tagged(jobID, payload_json);
  if (msg) h->writeLocked(false, *msg);
}

void hub::close() {
  std::vector<std::shared_ptr<view>> all;
  {
    std::lock_guard<std::mutex> g(mu);
    if (closed) return;
    closed = true;
    dropClientLocked();
    for (auto& [id, t] : tabs) all.push_back(t);
  }
  if (stopCancel) stopCancel();
  if (ep) {
    {
      std::lock_guard<std::mutex> g(ep->mu);
      ep->stopping = true;
      asio::post(ep->ioc, [this] {
        error_code ec;
        ep->acceptor.close(ec);
        ep->acceptRetry.Cancel();
        while (!ep->waiting.empty()) ep->drop(*ep->waiting.front());
      });
      for (auto& w : ep->live) {
        if (auto c = w.lock()) ep->closeSocket(c);
      }
    }
    ep->conns.joinAll();
  }
  for (auto& t : all) {
    std::lock_guard<std::mutex> tg(t->tabMu);
    t->detach();
  }
  tasks.joinAll();
  if (ep) {
    ep->work.reset();
    ep->ioc.stop();
    if (ep->io.joinable()) ep->io.join();
  }
}

hub::~hub() { close(); }

}  // namespace kestrova::livebrowser
