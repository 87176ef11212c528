/*
 * Runs a scripted HTTP/1.1 server on the loopback address, with one thread accepting connections
 * and one blocking thread per connection. Each request is parsed, logged, matched to a handler,
 * and answered by writing the reply by hand, so that delays, gates and broken bodies can be
 * produced on purpose. Routes, log, connection list and gates share one mutex, which is not held
 * while a handler runs or a reply is written. Stop sets a flag, wakes whatever is blocked, then
 * joins the threads before the sockets' memory goes.
 */
#include "platform/testserver/server.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <exception>
#include <list>
#include <thread>

#include "base/format.h"
#include "platform/http/client.h"

namespace kestrova::testserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// ---------------------------------------------------------------- Gate

void Gate::Open() {
  std::lock_guard<std::mutex> g(mu_);
  open_ = true;
  cv_.notify_all();
}

bool Gate::IsOpen() const {
  std::lock_guard<std::mutex> g(mu_);
  return open_;
}

int Gate::Arrived() const {
  std::lock_guard<std::mutex> g(mu_);
  return arrived_;
}

// Arrivals are a running total, so a call made after the n-th arrival returns true at once; false
// means the timeout passed first.
bool Gate::WaitArrived(int n, base::Duration timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout.ToChrono(), [&] { return arrived_ >= n; });
}

// The arrival is counted before the wait, which lets a test see through WaitArrived that a request
// is being held before it calls Open. The stopping callback runs with mu_ held, so it must not
// call back into this gate.
void Gate::Pass(const std::function<bool()>& stopping) {
  std::unique_lock<std::mutex> lock(mu_);
  ++arrived_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return open_ || stopping(); });
}

// The stop flag lives outside this gate and changes without mu_. Taking mu_ before notifying means
// a thread in Pass has either seen the flag already or is truly waiting, so the wakeup can't fall
// between its check and its sleep.
void Gate::Wake() {
  std::lock_guard<std::mutex> g(mu_);
  cv_.notify_all();
}

// ---------------------------------------------------------------- Reply

namespace {
Reply WithType(int status, std::string body, const char* type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.header.Set("Content-Type", type);
  return r;
}
}  // namespace

Reply Reply::Text(int status, std::string body) {
  return WithType(status, std::move(body), "text/plain; charset=utf-8");
}
Reply Reply::JSON(int status, std::string body) {
  return WithType(status, std::move(body), "application/json");
}
Reply Reply::HTML(int status, std::string body) {
  return WithType(status, std::move(body), "text/html; charset=utf-8");
}
Reply Reply::Redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.header.Set("Location", location);
  return r;
}

// ---------------------------------------------------------------- Server

struct Route {
  std::string method;
  std::string path;
  Handler handler;
};

struct Conn {
  tcp::socket sock;
  // Set for a TLS server once the connection is accepted.
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
  std::thread thread;
  bool closed = false;  // guarded by Impl::mu
  explicit Conn(tcp::socket s) : sock(std::move(s)) {}
};

struct Server::Impl {
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<asio::ssl::context> tls;
  std::thread accept_thread;

  mutable std::mutex mu;
  mutable std::condition_variable cv;  // log growth and stop
  // Changed under mu so that waits on cv can't miss it, and atomic because the accept loop, the
  // connection loops and Gate::Pass read it without mu.
  std::atomic<bool> stopping{false};
  bool stopped = false;
  std::vector<Route> routes;
  Handler fallback;
  std::vector<Request> log;
  int64_t seq = 0;
  int connections = 0;
  // A list, because each connection thread and TLS stream keeps a reference into its Conn, and
  // adding to a list doesn't move existing elements. Entries stay after their connection ends, so
  // Stop can still join the threads.
  std::list<Conn> conns;
  std::vector<std::shared_ptr<Gate>> gates;

  bool Stopping() const { return stopping.load(); }

  // Sleeps for d, or until Stop; false when stopped.
  bool Sleep(base::Duration d) {
    std::unique_lock<std::mutex> lock(mu);
    // Log growth notifies the same cv; the predicate sends such wakeups back to sleep for the rest
    // of d.
    return !cv.wait_for(lock, d.ToChrono(), [&] { return Stopping(); });
  }
  void WaitStop() {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return Stopping(); });
  }

  // Searches newest first, so a later route wins over an earlier one that also matches. The
  // handler is returned as a copy and runs without mu, which lets it call back into the server or
  // be replaced while in use.
  Handler Find(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> g(mu);
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
      if (it->method != "*" && it->method != method) continue;
      if (it->path == path ||
          (it->path.ends_with("/*") && path.starts_with(it->path.substr(0, it->path.size() - 1)))) {
        return it->handler;
      }
    }
    return fallback;
  }

  void Close(Conn& c) {
    std::lock_guard<std::mutex> g(mu);
    // Both the connection's own thread and Stop come here, and the second call does nothing. The
    // flag also tells Stop to leave the descriptor alone, since its number may have been reused
    // after the close.
    if (c.closed) return;
    c.closed = true;
    boost::system::error_code ec;
    c.sock.shutdown(tcp::socket::shutdown_both, ec);
    c.sock.close(ec);
  }

  void AcceptLoop() {
    while (!Stopping()) {
      boost::system::error_code ec;
      tcp::socket s(ioc);
      acceptor.accept(s, ec);
      if (ec) {
        if (Stopping()) return;
        continue;
      }
      std::lock_guard<std::mutex> g(mu);
      // Checked again under mu because Stop may have run between accept and here. Either the
      // connection is in conns when Stop walks the list, or it is dropped at this point; otherwise
      // its thread could block in a read that nobody ends.
      if (Stopping()) {
        s.close(ec);
        return;
      }
      // Heads and bodies go out in separate writes: without this, Nagle's
      // algorithm and the client's delayed ACK add 40 ms to every answer.
      s.set_option(tcp::no_delay(true), ec);
      ++connections;
      Conn& c = conns.emplace_back(std::move(s));
      if (tls) c.tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(c.sock, *tls);
      // Started with mu held, so Stop can't see the Conn before its thread member is set and skip
      // the join.
      c.thread = std::thread([this, &c] { Serve(c); });
    }
  }

  bool Write(Conn& c, std::string_view data) {
    boost::system::error_code ec;
    if (c.tls) {
      asio::write(*c.tls, asio::buffer(data.data(), data.size()), ec);
    } else {
      asio::write(c.sock, asio::buffer(data.data(), data.size()), ec);
    }
    return !ec;
  }

  void Serve(Conn& c) {
    if (c.tls) {
      boost::system::error_code ec;
      // The handshake runs on the connection's own thread, so a slow or silent client doesn't hold
      // up accepting others.
      c.tls->handshake(asio::ssl::stream_base::server, ec);
      if (ec) {
        Close(c);
        return;
      }
    }
    // Lives across requests: a read may take in bytes of the next pipelined request, and they must
    // still be there on the next turn.
    beast::flat_buffer buf;
    while (!Stopping()) {
      bhttp::request_parser<bhttp::string_body> parser;
      // 256 MiB for the body and 1 MiB for the header; going over either makes the read fail with
      // an error.
      parser.body_limit(256ULL << 20);
      parser.header_limit(1 << 20);
      boost::system::error_code ec;
      if (c.tls) {
        bhttp::read(*c.tls, buf, parser, ec);
      } else {
        bhttp::read(c.sock, buf, parser, ec);
      }
      if (ec) {
        // A client that closes between requests gives end_of_stream and gets no answer. The 400
        // goes out only when unconsumed bytes are left in the buffer.
        if (ec != bhttp::error::end_of_stream && !Stopping() && buf.size() > 0) {
          Write(c, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        break;
      }
      auto& msg = parser.get();
      Request req;
      req.method.assign(msg.method_string().data(), msg.method_string().size());
      req.target.assign(msg.target().data(), msg.target().size());
      // "/a?x=1" gives path "/a" and query "x=1". Without a question mark q is npos, so the path
      // is the whole target and the query stays empty.
      size_t q = req.target.find('?');
      req.path = req.target.substr(0, q);
      if (q != std::string::npos) req.query = req.target.substr(q + 1);
      for (const auto& f : msg) {
        req.header.Add(std::string_view(f.name_string().data(), f.name_string().size()),
                       std::string_view(f.value().data(), f.value().size()));
      }
      req.body = std::move(msg.body());
      const bool keep_alive = msg.keep_alive();
      {
        std::lock_guard<std::mutex> g(mu);
        // Numbered and logged under one lock, so log order is seq order. This happens before the
        // handler runs, so a request held by a delay or gate already shows up in Log and
        // WaitRequests.
        req.seq = ++seq;
        log.push_back(req);
        cv.notify_all();
      }
      Handler h = Find(req.method, req.path);
      testserver::Reply reply;
      // An exception leaving a thread's function would end the whole test process, so it becomes a
      // 500 reply instead.
      try {
        reply = h(req);
      } catch (const std::exception& e) {
        reply = testserver::Reply::Text(500, base::Sprintf("handler threw: %s\n", e.what()));
      } catch (...) {
        reply = testserver::Reply::Text(500, "handler threw\n");
      }
      if (!Answer(c, req, reply)) break;
      if (!keep_alive || reply.close) break;
    }
    Close(c);
  }

  // Sends the reply; false when the connection must end.
  bool Answer(Conn& c, const Request& req, const testserver::Reply& reply) {
    if (reply.delay > base::Duration(0) && !Sleep(reply.delay)) return false;
    if (reply.gate) {
      {
        std::lock_guard<std::mutex> g(mu);
        // Registered before Pass so that Stop can wake it. If Stop copied the list just before
        // this, the flag is already set and Pass returns without waiting.
        gates.push_back(reply.gate);
      }
      reply.gate->Pass([this] { return Stopping(); });
      if (Stopping()) return false;
    }
    switch (reply.fault) {
      case Fault::kCloseWithoutAnswer: return false;
      case Fault::kStall: WaitStop(); return false;
      // The two body faults fall through here, because they take effect only after the head has
      // been sent.
      default: break;
    }
    const bool head = req.method == "HEAD";
    const bool chunked = reply.chunk_size > 0;
    std::string reason = reply.reason;
    if (reason.empty()) reason = std::string(http::StatusText(reply.status));
    std::string out = base::Sprintf("HTTP/1.1 %d %s\r\n", reply.status, reason);
    for (const auto& [name, value] : reply.header.fields()) {
      out += name;
      out += ": ";
      out += value;
      out += "\r\n";
    }
    const bool no_body_status = reply.status == 204 || reply.status == 304 ||
                                (reply.status >= 100 && reply.status < 200);
    if (chunked) {
      out += "Transfer-Encoding: chunked\r\n";
    } else if (!reply.header.Has("Content-Length") && !no_body_status) {
      // Uses the full body size even when the body will be cut: with 10 bytes and cut_after 4, the
      // head promises 10 and 4 follow, which the client sees as a truncated answer.
      out += base::Sprintf("Content-Length: %d\r\n", reply.body.size());
    }
    if (reply.close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!Write(c, out)) return false;
    // HEAD keeps the length written above but sends no body. Body faults have no effect on these
    // replies, and the connection can be used again.
    if (head || no_body_status) return true;

    std::string_view body = reply.body;
    const bool cut = reply.fault == Fault::kCutBody || reply.fault == Fault::kStallBody;
    if (cut) body = body.substr(0, std::min(reply.cut_after, body.size()));
    if (chunked) {
      // Ten bytes with chunk_size 4 go out as pieces of 4, 4 and 2, each led by its size in
      // hexadecimal.
      for (size_t i = 0; i < body.size(); i += reply.chunk_size) {
        std::string_view piece = body.substr(i, reply.chunk_size);
        if (!Write(c, base::Sprintf("%x\r\n", piece.size())) || !Write(c, piece) ||
            !Write(c, "\r\n")) {
          return false;
        }
      }
      // Leaving out the zero-size end chunk is what marks a chunked body as incomplete when it is
      // cut.
      if (!cut && !Write(c, "0\r\n\r\n")) return false;
    } else if (!Write(c, body)) {
      return false;
    }
    if (reply.fault == Fault::kCutBody) return false;
    if (reply.fault == Fault::kStallBody) {
      WaitStop();
      return false;
    }
    return true;
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  // Needs an acceptor that is already bound, since the port is chosen by the system at bind time.
  port_ = impl_->acceptor.local_endpoint().port();
}

Server::~Server() { Stop(); }

base::Result<std::unique_ptr<Server>> Server::Start() { return Listen(nullptr); }

base::Result<std::unique_ptr<Server>> Server::StartTLS(const TLSIdentity& identity) {
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  try {
    ctx->use_certificate_chain(asio::buffer(identity.cert_pem));
    ctx->use_private_key(asio::buffer(identity.key_pem), asio::ssl::context::pem);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("testserver: TLS identity: %s", e.what()));
  }
  return Listen(std::move(ctx));
}

base::Result<std::unique_ptr<Server>> Server::Listen(std::unique_ptr<asio::ssl::context> tls) {
  auto impl = std::make_unique<Impl>();
  impl->tls = std::move(tls);
  try {
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    impl->acceptor.open(ep.protocol());
    impl->acceptor.set_option(tcp::acceptor::reuse_address(true));
    impl->acceptor.bind(ep);
    // Listening starts before the accept thread exists, so a client may connect as soon as the
    // caller has the server; the system queues it until accept runs.
    impl->acceptor.listen(asio::socket_base::max_listen_connections);
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("testserver: listen on 127.0.0.1: %s", e.what()));
  }
  impl->fallback = [](const Request&) { return testserver::Reply::Text(404, "404 page not found\n"); };
  // Taken before impl is moved. The move hands over ownership only, so the address stays valid for
  // the accept thread until the server is destroyed, and Stop joins that thread first.
  Impl* raw = impl.get();
  const bool is_tls = impl->tls != nullptr;
  std::unique_ptr<Server> srv(new Server(std::move(impl)));
  srv->tls_ = is_tls;
  raw->accept_thread = std::thread([raw] { raw->AcceptLoop(); });
  return srv;
}

std::string Server::URL() const {
  return base::Sprintf("%s://127.0.0.1:%d", tls_ ? "https" : "http", port_);
}

void Server::Handle(std::string method, std::string path, Handler handler) {
  std::lock_guard<std::mutex> g(impl_->mu);
  // Replaces a route with the same method and path. The new one goes to the end, so it also gains
  // priority over overlapping wildcard routes.
  std::erase_if(impl_->routes,
                [&](const Route& r) { return r.method == method && r.path == path; });
  impl_->routes.push_back({std::move(method), std::move(path), std::move(handler)});
}

void Server::Reply(std::string method, std::string path, testserver::Reply reply) {
  Handle(std::move(method), std::move(path), [reply](const Request&) { return reply; });
}

void Server::Script(std::string method, std::string path,
                    std::vector<testserver::Reply> replies) {
  struct State {
    std::mutex mu;
    std::vector<testserver::Reply> replies;
    size_t next = 0;
  };
  // Shared, because each lookup copies the handler and all the copies must advance the same
  // position. It has its own mutex since several connections may call it at once.
  auto st = std::make_shared<State>();
  st->replies = std::move(replies);
  Handle(std::move(method), std::move(path), [st](const Request&) {
    std::lock_guard<std::mutex> g(st->mu);
    if (st->replies.empty()) return testserver::Reply::Text(500, "empty script\n");
    // With three replies the calls get indexes 0, 1, 2, 2, 2 and so on: the last reply repeats.
    size_t i = std::min(st->next, st->replies.size() - 1);
    ++st->next;
    return st->replies[i];
  });
}

void Server::SetFallback(Handler handler) {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->fallback = std::move(handler);
}

std::vector<Request> Server::Log() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->log;
}

int Server::Count(std::string_view method, std::string_view path) const {
  std::lock_guard<std::mutex> g(impl_->mu);
  int n = 0;
  for (const Request& r : impl_->log) {
    if ((method == "*" || r.method == method) && r.path == path) ++n;
  }
  return n;
}

void Server::ClearLog() {
  std::lock_guard<std::mutex> g(impl_->mu);
  impl_->log.clear();
}

bool Server::WaitRequests(int n, base::Duration timeout) const {
  std::unique_lock<std::mutex> lock(impl_->mu);
  return impl_->cv.wait_for(lock, timeout.ToChrono(), [&] {
    // Counts requests since the server started, not log entries, so ClearLog doesn't set it back.
    return impl_->seq >= n;
  });
}

int Server::Connections() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->connections;
}

// The flag and the shutdowns are done under mu, the joins without it, because connection threads
// need mu to finish. A handler must not call this, as its own thread would be joined.
void Server::Stop() {
  Impl& im = *impl_;
  std::vector<std::shared_ptr<Gate>> gates;
  {
    std::lock_guard<std::mutex> g(im.mu);
    if (im.stopped) return;
    im.stopped = true;
    im.stopping = true;
    im.cv.notify_all();
    gates = im.gates;
    // Wakes the blocked accept(); the listener is closed after the join.
    ::shutdown(im.acceptor.native_handle(), SHUT_RDWR);
    for (Conn& c : im.conns) {
      // Shuts down without closing, which ends a blocked read or write while the descriptor stays
      // valid for the thread still using it.
      if (!c.closed) ::shutdown(c.sock.native_handle(), SHUT_RDWR);
    }
  }
  // Must come before the joins: a thread held in a gate the test never opens would otherwise not
  // end.
  for (auto& gate : gates) gate->Wake();
  if (im.accept_thread.joinable()) im.accept_thread.join();
  boost::system::error_code ec;
  im.acceptor.close(ec);
  // No new connection can appear now.
  for (Conn& c : im.conns) {
    if (c.thread.joinable()) c.thread.join();
    im.Close(c);
  }
}

base::Result<int> ClosedPort() {
  try {
    asio::io_context ioc;
    tcp::acceptor a(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    // Read before the close, since a closed acceptor has no local endpoint to ask.
    int port = a.local_endpoint().port();
    a.close();
    return port;
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("testserver: find a free port: %s", e.what()));
  }
}

}  // namespace kestrova::testserver
