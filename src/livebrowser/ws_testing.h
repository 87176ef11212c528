#pragma once
// Test support: a WebSocket client of the live view's endpoint (Boost.Beast)
// whose every operation is bounded, and the reader of frame packets.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kestrova::livebrowser::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// The window's own page origin, which the endpoint accepts by default.
inline constexpr const char* kOrigin = "kestrova://app";

// One message from the endpoint.
struct message {
  bool binary = false;
  std::string data;
};

// A binary packet read back: its header and picture.
struct framePacket {
  nlohmann::json header;
  std::string jpeg;
};

inline std::optional<framePacket> readPacket(const std::string& p) {
  if (p.size() < 5) return std::nullopt;
  uint32_t n = (static_cast<uint8_t>(p[0]) << 24) | (static_cast<uint8_t>(p[1]) << 16) |
               (static_cast<uint8_t>(p[2]) << 8) | static_cast<uint8_t>(p[3]);
  if (n >= 4096 || p.size() < 4 + size_t{n} + 1) return std::nullopt;
  framePacket f;
  f.header = nlohmann::json::parse(p.substr(4, n), nullptr, false);
  if (f.header.is_discarded()) return std::nullopt;
  f.jpeg = p.substr(4 + n);
  return f;
}

class wsClient {
 public:
  // The parts of a "ws://127.0.0.1:port/path?query" address.
  static bool split(const std::string& url, std::string& host, std::string& port, std::string& target) {
    const std::string prefix = "ws://";
    if (url.rfind(prefix, 0) != 0) return false;
    std::string rest = url.substr(prefix.size());
    size_t slash = rest.find('/');
    std::string hostport = rest.substr(0, slash);
    target = slash == std::string::npos ? "/" : rest.substr(slash);
    size_t colon = hostport.rfind(':');
    host = hostport.substr(0, colon);
    port = hostport.substr(colon + 1);
    return true;
  }

  // Connects and upgrades, within `timeout` in all. An empty origin sends
  // no "Origin" header. On a refusal `status` is the HTTP status and `body`
  // the answer's body.
  bool connect(const std::string& url, const std::string& origin,
               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::string host, port, target;
    if (!split(url, host, port, target)) return false;
    tcp::resolver r(ioc_);
    error_code_ = {};
    boost::system::error_code ec;
    auto eps = r.resolve(host, port, ec);
    if (ec) return false;
    ws_.emplace(ioc_);
    bool done = false;
    beast::get_lowest_layer(*ws_).async_connect(*eps.begin(), [&](boost::system::error_code e) {
      ec = e;
      done = true;
    });
    if (!runUntil(done, until) || ec) return false;
    if (!origin.empty()) {
      ws_->set_option(websocket::stream_base::decorator(
          [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    }
    done = false;
    ws_->async_handshake(res_, host + ":" + port, target, [&](boost::system::error_code e) {
      ec = e;
      done = true;
    });
    if (!runUntil(done, until)) return false;
    error_code_ = ec;
    status = static_cast<int>(res_.result_int());
    body = res_.body();
    return !ec;
  }

  // The next message; nullopt on a closed connection or a timeout. A read
  // that timed out stays pending: the next call goes on waiting for it.
  std::optional<message> read(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    if (!ws_ || closed_) return std::nullopt;
    if (!pending_) {
      pending_ = std::make_shared<pendingRead>();
      auto pr = pending_;
      ws_->async_read(pr->buf, [pr](boost::system::error_code e, size_t) {
        pr->ec = e;
        pr->done = true;
      });
    }
    auto pr = pending_;
    ioc_.restart();
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!pr->done && std::chrono::steady_clock::now() < end) {
      if (ioc_.stopped()) ioc_.restart();
      ioc_.run_one_for(std::chrono::milliseconds(10));
    }
    if (!pr->done) return std::nullopt;
    pending_.reset();
    if (pr->ec) {
      closed_ = true;
      return std::nullopt;
    }
    return message{ws_->got_binary(), beast::buffers_to_string(pr->buf.data())};
  }

  // Reads until a message matches, up to `timeout` in all.
  template <typename Pred>
  std::optional<message> readUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      auto m = read(left);
      if (!m) return std::nullopt;
      if (pred(*m)) return m;
    }
    return std::nullopt;
  }

  bool send(const std::string& text, bool binary = false) {
    if (!ws_) return false;
    ws_->binary(binary);
    boost::system::error_code ec;
    bool done = false;
    ws_->async_write(asio::buffer(text), [&](boost::system::error_code e, size_t) {
      ec = e;
      done = true;
    });
    return runUntil(done, std::chrono::steady_clock::now() + std::chrono::seconds(5)) && !ec;
  }

  // Closes the TCP connection at once.
  void drop() {
    if (!ws_) return;
    boost::system::error_code ec;
    beast::get_lowest_layer(*ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(*ws_).socket().close(ec);
    ioc_.restart();
    ioc_.poll();
  }

  // The client's socket (to make it stop reading, say).
  tcp::socket& socket() { return beast::get_lowest_layer(*ws_).socket(); }
  bool closed() const { return closed_; }

  int status = 0;
  std::string body;

 private:
  // Runs the loop until `done` or the deadline; past the deadline the
  // socket is closed and the aborted operation finished.
  bool runUntil(bool& done, std::chrono::steady_clock::time_point end) {
    ioc_.restart();
    while (!done && std::chrono::steady_clock::now() < end) {
      if (ioc_.stopped()) ioc_.restart();
      ioc_.run_one_for(std::chrono::milliseconds(20));
    }
    if (done) return true;
    boost::system::error_code ec;
    beast::get_lowest_layer(*ws_).socket().close(ec);
    ioc_.restart();
    while (!done) {
      if (ioc_.stopped()) ioc_.restart();
      ioc_.run_one_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  struct pendingRead {
    beast::flat_buffer buf;
    boost::system::error_code ec;
    bool done = false;
  };
  std::shared_ptr<pendingRead> pending_;
  asio::io_context ioc_;
  std::optional<websocket::stream<beast::tcp_stream>> ws_;
  websocket::response_type res_;
  boost::system::error_code error_code_;
  bool closed_ = false;
};

}  // namespace kestrova::livebrowser::testing
