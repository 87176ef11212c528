#include "auth/loopback.h"

#include <gio/gio.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "api/client.h"
#include "auth/callback.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/url.h"
#include "platform/accept/retry.h"

namespace kestrova::auth {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Request headers must arrive within this long (a browser that opened a
// connection and sent nothing does not hold the port open).
constexpr auto kHeaderTimeout = std::chrono::seconds(10);
// An answer is a page of a few kilobytes: a client that does not take it in
// this long is not a browser waiting for it.
constexpr auto kWriteTimeout = std::chrono::seconds(10);
// How long requests in progress may take once Run is over.
constexpr base::Duration kShutdownGrace = 2 * base::Second;

// ---------------------------------------------------------------- browser opener

// The browser opener of one attempt, on a thread of its own. Run never waits
// for it: a desktop opener can block for as long as the user leaves an "open
// with" chooser up, and a cancelled or timed-out sign-in must end at once.
// The thread touches only what it owns (its copy of the opener, the address,
// the shared result slots and its own state), so it may outlive Run safely.
// When the handle goes (Run leaving, whatever the way out), a thread that is
// done with the opener is joined; one still inside it is left to finish, and
// lets go of its own thread handle then.
class Opener {
 public:
  Opener() = default;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  Opener(Opener&&) = default;
  Opener& operator=(Opener&& o) noexcept {
    if (this != &o) {
      Leave();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~Opener() { Leave(); }

  static Opener Start(BrowserOpener open, std::string address, std::shared_ptr<Slots> slots) {
    Opener o;
    o.state_ = std::make_shared<State>();
    // Held until the handle is stored, so the thread never sees it unset.
    std::lock_guard lock(o.state_->mu);
    o.state_->thread = std::thread([st = o.state_, open = std::move(open),
                                    address = std::move(address), slots = std::move(slots)] {
      bool over;
      {
        std::lock_guard lock(st->mu);
        over = st->left;
      }
      // A sign-in that is already over opens no page for a dead callback.
      if (!over) slots->OfferOpened(Call(open, address));
      std::lock_guard lock(st->mu);
      st->returned = true;
      // Nobody joins once the handle is gone: only unwinding remains.
      if (st->left) st->thread.detach();
    });
    return o;
  }

 private:
  struct State {
    std::mutex mu;
    std::thread thread;     // guarded by mu
    bool returned = false;  // the opener has returned (or was skipped)
    bool left = false;      // the handle is gone
  };

  static base::Status Call(const BrowserOpener& open, const std::string& address) {
    try {
      return open(address);
    } catch (const std::exception& e) {
      return base::Fail(base::Error::New(e.what()));
    } catch (...) {
      return base::Fail(base::Error::New("the browser opener failed"));
    }
  }

  void Leave() {
    if (!state_) return;
    std::thread done;
    {
      std::lock_guard lock(state_->mu);
      state_->left = true;
      if (state_->returned) done = std::move(state_->thread);
    }
    if (done.joinable()) done.join();
    state_.reset();
  }

  std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------- server

using Router = std::function<Page(std::string_view method, std::string_view target)>;

// A one-route HTTP/1.1 server on 127.0.0.1 with one thread for all its
// connections. Every answer closes its connection.
class CallbackServer {
 public:
  static base::Result<std::unique_ptr<CallbackServer>> Listen(Router router) {
    auto srv = std::unique_ptr<CallbackServer>(new CallbackServer(std::move(router)));
    boost::system::error_code ec;
    tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), 0);
    srv->acceptor_.open(ep.protocol(), ec);
    if (!ec) srv->acceptor_.bind(ep, ec);
    if (!ec) srv->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) srv->port_ = srv->acceptor_.local_endpoint(ec).port();
    if (ec) {
      return base::Fail(base::Errorf("sign-in: listen on 127.0.0.1: %w",
                                     base::Error::New(ec.message())));
    }
    srv->Accept();
    srv->thread_ = std::thread([s = srv.get()] { s->Loop(); });
    return srv;
  }

  ~CallbackServer() { Shutdown(); }

  int port() const { return port_; }

  // Stops accepting and drops connections that have not delivered a whole
  // request; answers being written get up to `grace`, then everything is
  // closed. Returns once the server's thread has ended.
  void Shutdown(base::Duration grace = kShutdownGrace) {
    if (!thread_.joinable()) return;
    asio::post(ioc_, [this] {
      boost::system::error_code ec;
      acceptor_.close(ec);
      retry_.Cancel();
      std::lock_guard lock(mu_);
      stopping_ = true;
      for (const auto& c : conns_) {
        if (!c->answering) c->stream.socket().close(ec);
      }
      cv_.notify_all();
    });
    {
      std::unique_lock lock(mu_);
      cv_.wait_for(lock, grace.ToChrono(), [&] { return stopping_ && answering_ == 0; });
    }
    ioc_.stop();
    thread_.join();
    std::lock_guard lock(mu_);
    conns_.clear();
  }

 private:
  struct Conn {
    explicit Conn(tcp::socket s) : stream(std::move(s)) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    bhttp::request_parser<bhttp::string_body> parser;
    bhttp::response<bhttp::string_body> response;
    bool answering = false;  // guarded by mu_
  };

  explicit CallbackServer(Router router) : router_(std::move(router)) {}

  void Loop() {
    for (;;) {
      try {
        ioc_.run();
        return;
      } catch (const std::exception& e) {
        base::Logf("sign-in: callback server: %s", e.what());
      }
    }
  }

  void Accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) {
        // Out of descriptors or the like: try again shortly rather than spin.
        retry_.After(ec, [this] { Accept(); });
        return;
      }
      auto c = std::make_shared<Conn>(std::move(s));
      {
        std::lock_guard lock(mu_);
        if (stopping_) return;
        conns_.insert(c);
      }
      c->parser.header_limit(kHeaderLimit);
      c->parser.body_limit(kBodyLimit);
      c->stream.expires_after(kHeaderTimeout);
      bhttp::async_read(c->stream, c->buffer, c->parser,
                        [this, c](boost::system::error_code rec, size_t) { OnRead(c, rec); });
      Accept();
    });
  }

  void OnRead(const std::shared_ptr<Conn>& c, boost::system::error_code ec) {
    if (ec) {
      Drop(c);
      return;
    }
    {
      std::lock_guard lock(mu_);
      c->answering = true;
      ++answering_;
    }
    const auto& req = c->parser.get();
    Page page = router_(std::string_view(req.method_string().data(), req.method_string().size()),
                        std::string_view(req.target().data(), req.target().size()));
    auto& res = c->response;
    res.version(11);
    res.result(static_cast<unsigned>(page.status));
    res.set(bhttp::field::content_type, page.content_type);
    if (!page.csp.empty()) {
      res.set("Content-Security-Policy", page.csp);
      res.set(bhttp::field::cache_control, "no-store");
      res.set("Referrer-Policy", "no-referrer");
    } else {
      res.set("X-Content-Type-Options", "nosniff");
    }
    if (!page.allow.empty()) res.set(bhttp::field::allow, page.allow);
    res.keep_alive(false);
    res.body() = std::move(page.body);
    res.prepare_payload();
    c->stream.expires_after(kWriteTimeout);
    bhttp::async_write(c->stream, res, [this, c](boost::system::error_code, size_t) {
      boost::system::error_code sec;
      c->stream.socket().shutdown(tcp::socket::shutdown_send, sec);
      Drop(c);
    });
  }

  void Drop(const std::shared_ptr<Conn>& c) {
    boost::system::error_code ec;
    c->stream.socket().close(ec);
    std::lock_guard lock(mu_);
    if (c->answering) {
      c->answering = false;
      --answering_;
    }
    conns_.erase(c);
    cv_.notify_all();
  }

  const Router router_;
  asio::io_context ioc_;
  tcp::acceptor acceptor_{ioc_};
  accept::Retry retry_{acceptor_};
  std::thread thread_;
  int port_ = 0;

  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  int answering_ = 0;
  std::set<std::shared_ptr<Conn>> conns_;
};

// ---------------------------------------------------------------- sign-in

std::string SignInAddress(const Loopback& lb, const std::string& callback,
                          const std::string& state, const std::string& verifier) {
  base::url::Values q;
  q.Set("redirect_uri", callback);
  q.Set("state", state);
  q.Set("code_challenge", Challenge(verifier));
  q.Set("code_challenge_method", "S256");
  q.Set("response_type", "code");
  q.Set("device_name", lb.DeviceName);
  if (lb.Mode == "signup") {
    q.Set("mode", "signup");
  } else if (!lb.Mode.empty() && lb.Mode != "login") {
    q.Set("provider", lb.Mode);
  }
  return api::TrimBase(lb.Base) + "/auth/desktop?" + q.Encode();
}

}  // namespace

std::string Challenge(std::string_view verifier) {
  base::Sha256Digest d = base::Sha256(verifier);
  return base::Base64Encode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()),
                            base::Base64Encoding::kRawURL);
}

std::string randomB64(size_t count) {
  return base::Base64Encode(base::RandomBytes(count), base::Base64Encoding::kRawURL);
}

base::Result<Grant> Loopback::Run(const base::Context& ctx) const {
  const std::string verifier = randomB64(32);
  const std::string state = randomB64(32);
  auto slots = std::make_shared<Slots>();

  TRY_ASSIGN(std::unique_ptr<CallbackServer> server,
             CallbackServer::Listen([state, slots](std::string_view method,
                                                   std::string_view target) {
               return Route(method, target, state, *slots);
             }));
  const std::string callback = base::Sprintf("http://127.0.0.1:%d/callback", server->port());

  if (OnListen) OnListen(callback);
  const std::string address = SignInAddress(*this, callback, state, verifier);

  // Gone with Run, however it ends; see Opener.
  Opener opener;
  if (Open) opener = Opener::Start(Open, address, slots);

  const base::Duration wait = Timeout > base::Duration() ? Timeout : kDefaultSignInTimeout;
  auto [timer, stop_timer] = base::WithTimeout(ctx, wait);

  base::Result<Grant> out = [&]() -> base::Result<Grant> {
    std::unique_lock lock(slots->mu);
    bool watch_open = static_cast<bool>(Open);
    for (;;) {
      base::Status waited = base::WaitFor(timer, lock, slots->cv, [&] {
        return slots->callback.has_value() || (watch_open && slots->opened.has_value());
      });
      if (slots->callback) {
        TRY_ASSIGN(std::string code, *slots->callback);
        return Grant{.Code = std::move(code), .Verifier = verifier, .RedirectURI = callback};
      }
      if (watch_open && slots->opened) {
        watch_open = false;
        if (!*slots->opened) {
          if (!OnOpenFailed) {
            return base::Fail(
                base::Errorf("sign-in: open the browser: %w", slots->opened->error()));
          }
          base::Error why = slots->opened->error();
          lock.unlock();
          OnOpenFailed(address, why);
          lock.lock();
        }
        continue;
      }
      (void)waited;
      if (ctx.Done()) return base::Fail(ErrSignInCancelled);
      return base::Fail(ErrSignInTimedOut);
    }
  }();

  stop_timer();
  server->Shutdown(kShutdownGrace);
  return out;
}

base::Status OpenInBrowser(const std::string& address) {
  auto u = base::url::Parse(address);
  if (!u || (u->Scheme != "https" && u->Scheme != "http") || u->Host.empty()) {
    return base::Fail(base::Errorf("refusing to open %s: not a web address",
                                   api::DisplayAddress(address)));
  }
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &err)) {
    std::string why = err != nullptr && err->message != nullptr ? err->message : "unknown failure";
    if (err != nullptr) g_error_free(err);
    return base::Fail(base::Error::New(why));
  }
  return base::Ok();
}

}  // namespace kestrova::auth
