// The endpoint of a live view: "GET /live" on 127.0.0.1, admitting one
// interface client (token and origin), replaying the current picture to it,
// reading its input and writing the hub's messages under a deadline.
//
// One I/O thread per hub runs every network operation (Boost.Asio is not
// safe across threads for one socket); the threads that wait for them (the
// connection's own thread, and writers holding the hub lock) post the
// operation to it and wait for its completion, closing the socket when a
// deadline passes. The I/O thread never takes a hub or tab lock.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <future>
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

constexpr auto kHeaderTimeout = std::chrono::seconds(3);
constexpr auto kHandshakeTimeout = std::chrono::seconds(1);
constexpr auto kWriteTimeout = std::chrono::milliseconds(500);
constexpr size_t kReadLimit = 131072;

}  // namespace

// One TCP connection to the endpoint: its HTTP request, then (once
// admitted) its WebSocket.
struct client {
  explicit client(tcp::socket s) : ws(beast::tcp_stream(std::move(s))) {}
  websocket::stream<beast::tcp_stream> ws;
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
  // On the I/O thread only.
  static void closeNow(client& c) {
    error_code ec;
    auto& s = beast::get_lowest_layer(c.ws).socket();
    s.shutdown(tcp::socket::shutdown_both, ec);
    s.close(ec);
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

// The accept loop, on the I/O thread: each connection is served on a
// thread of its own, up to kMaxServed at once. It ends only with the
// listener: a failed accept (out of descriptors while a local process holds
// many connections open) is tried again shortly, and a connection beyond the
// bound, or one whose thread cannot be made, is closed and the loop goes on.
void hub::acceptNext() {
  ep->acceptor.async_accept([this](error_code ec, tcp::socket s) {
    if (ec) {
      ep->acceptRetry.After(ec, [this] { acceptNext(); });
      return;
    }
    auto c = std::make_shared<client>(std::move(s));
    bool room = false;
    {
      std::lock_guard<std::mutex> g(ep->mu);
      if (ep->stopping) return;
      std::erase_if(ep->live, [](const std::weak_ptr<client>& w) { return w.expired(); });
      room = ep->serving < kMaxServed;
      if (room) {
        ++ep->serving;
        ep->live.push_back(c);
      }
    }
    bool started = room && ep->conns.spawn(
                               [this, c] {
                                 serve(c);
                                 std::lock_guard<std::mutex> g(ep->mu);
                                 --ep->serving;
                               },
                               opts.StartThread);
    if (!started) {
      if (room) {
        std::lock_guard<std::mutex> g(ep->mu);
        --ep->serving;
        if (ep->stopping) return;
      }
      endpoint::closeNow(*c);  // on the I/O thread: at once
    }
    acceptNext();
  });
}

namespace {

void answer(hub::endpoint& ep, const std::shared_ptr<client>& c, http::status status,
            std::string_view body, unsigned version) {
  auto res = std::make_shared<http::response<http::string_body>>(status, version);
  res->set(http::field::content_type, "text/plain; charset=utf-8");
  res->keep_alive(false);
  res->body() = std::string(body);
  res->prepare_payload();
  (void)ep.run(
      c, [c, res](auto h) { http::async_write(c->ws.next_layer(), *res, h); },
      std::chrono::duration_cast<std::chrono::milliseconds>(kHandshakeTimeout));
  ep.closeSocket(c);
}

}  // namespace

void hub::serve(std::shared_ptr<client> c) {
  // The request's headers within 3 s.
  beast::flat_buffer buf;
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(0);
  error_code ec = ep->run(
      c, [c, &buf, &parser](auto h) { http::async_read(c->ws.next_layer(), buf, parser, h); },
      std::chrono::duration_cast<std::chrono::milliseconds>(kHeaderTimeout));
  if (ec) {
    ep->closeSocket(c);
    return;
  }
  http::request<http::string_body> req = parser.release();
  std::string_view target(req.target().data(), req.target().size());
  std::string_view path = target.substr(0, target.find('?'));
  std::string_view query = target.find('?') == std::string_view::npos ? std::string_view()
                                                                       : target.substr(target.find('?') + 1);
  if (path != "/live") {
    answer(*ep, c, http::status::not_found, "404 page not found", req.version());
    return;
  }
  if (req.method() != http::verb::get) {
    answer(*ep, c, http::status::method_not_allowed, "Method Not Allowed", req.version());
    return;
  }
  if (!tokenMatches(query, token)) {
    answer(*ep, c, http::status::forbidden, "forbidden", req.version());
    return;
  }

  {
    std::unique_lock<std::mutex> g(mu);
    if (closed || ep->conn) {
      g.unlock();
      answer(*ep, c, http::status::conflict, "unavailable", req.version());
      return;
    }
    // The upgrade: an exact allowed origin (none refuses), within 1 s.
    auto origin = req.find(http::field::origin);
    bool allowed = false;
    if (origin != req.end()) {
      std::string_view o(origin->value().data(), origin->value().size());
      for (const std::string& a : opts.Origins) allowed = allowed || a == o;
    }
    if (!allowed) {
      g.unlock();
      answer(*ep, c, http::status::forbidden, "Forbidden", req.version());
      return;
    }
    if (!websocket::is_upgrade(req)) {
      g.unlock();
      answer(*ep, c, http::status::bad_request, "Bad Request", req.version());
      return;
    }
    c->ws.read_message_max(kReadLimit);
    c->ws.set_option(websocket::stream_base::timeout{
        .handshake_timeout = kHandshakeTimeout,
        .idle_timeout = websocket::stream_base::none(),
        .keep_alive_pings = false,
    });
    ec = ep->run(
        c, [c, &req](auto h) { c->ws.async_accept(req, h); },
        std::chrono::duration_cast<std::chrono::milliseconds>(kHandshakeTimeout));
    if (ec) {
      g.unlock();
      ep->closeSocket(c);
      return;
    }
    ep->conn = c;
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
