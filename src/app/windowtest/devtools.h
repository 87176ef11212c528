#pragma once
// Reaching the program's apply browser as a user with its developer tools
// open would: the walk's browser wrapper opens a debugging port on the
// loopback beside the program's own pipe, and a test finds it, picks the
// page showing an address and speaks the DevTools protocol to it over a
// WebSocket. The program itself never opens such a port.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "base/errors.h"
#include "base/files.h"
#include "base/format.h"

namespace kestrova::app::windowtest {

// LoopbackChromium with a debugging port the browser picks on the
// loopback; the browser writes it into its profile's DevToolsActivePort.
inline base::Result<std::string> DevToolsChromium(const base::TempDir& dir, const std::string& chromium) {
  TRY_ASSIGN(std::string wrapper, LoopbackChromium(dir, chromium));
  TRY_ASSIGN(std::string script, base::ReadFile(wrapper));
  const size_t args = script.rfind(" \"$@\"");
  if (args == std::string::npos) return base::Fail(base::Error::New("devtools: unexpected browser wrapper"));
  script.insert(args, " --remote-debugging-address=127.0.0.1 --remote-debugging-port=0");
  TRY(base::WriteFileAtomic(wrapper, script));
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  return wrapper;
}

// The debugging port of the newest browser profile under root.
inline base::Result<int> DevToolsPort(const std::string& root) {
  std::filesystem::path newest;
  std::filesystem::file_time_type at{};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename() != "DevToolsActivePort") continue;
    if (newest.empty() || it->last_write_time() > at) {
      newest = it->path();
      at = it->last_write_time();
    }
  }
  if (newest.empty()) return base::Fail(base::Error::New("devtools: no browser with a debugging port"));
  TRY_ASSIGN(std::string text, base::ReadFile(newest.string()));
  const std::string first = text.substr(0, text.find('\n'));
  try {
    return std::stoi(first);
  } catch (const std::exception&) {
    return base::Fail(base::Errorf("devtools: unreadable port %q", first));
  }
}

// The WebSocket address of the first page whose address starts with prefix.
inline base::Result<std::string> DevToolsPage(int port, std::string_view prefix) {
  namespace beast = boost::beast;
  try {
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    stream.connect(resolver.resolve("127.0.0.1", std::to_string(port)));
    beast::http::request<beast::http::empty_body> req(beast::http::verb::get, "/json/list", 11);
    // The browser names its pages' addresses after the host asked.
    req.set(beast::http::field::host, "127.0.0.1:" + std::to_string(port));
    beast::http::write(stream, req);
    beast::flat_buffer buf;
    beast::http::response<beast::http::string_body> res;
    beast::http::read(stream, buf, res);
    for (const nlohmann::json& t : nlohmann::json::parse(res.body())) {
      if (t.value("type", "") == "page" && t.value("url", "").starts_with(prefix)) {
        return t.value("webSocketDebuggerUrl", "");
      }
    }
    return base::Fail(base::Errorf("devtools: no page at %s among %s", prefix, res.body()));
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("devtools: list the pages: %s", e.what()));
  }
}

// One connection to a page's DevTools WebSocket; Call sends one method and
// waits for its answer, skipping the events in between.
class DevToolsSession {
 public:
  static base::Result<std::unique_ptr<DevToolsSession>> Open(const std::string& ws_url) {
    // "ws://127.0.0.1:<port>/devtools/page/<id>"
    constexpr std::string_view scheme = "ws://";
    if (!ws_url.starts_with(scheme)) return base::Fail(base::Errorf("devtools: not a WebSocket address %q", ws_url));
    const std::string rest = ws_url.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string hostport = rest.substr(0, slash);
    const size_t colon = hostport.rfind(':');
    if (slash == std::string::npos || colon == std::string::npos) {
      return base::Fail(base::Errorf("devtools: not a WebSocket address %q", ws_url));
    }
    auto s = std::unique_ptr<DevToolsSession>(new DevToolsSession());
    try {
      boost::asio::ip::tcp::resolver resolver(s->io_);
      boost::asio::connect(s->ws_.next_layer(), resolver.resolve(hostport.substr(0, colon), hostport.substr(colon + 1)));
      s->ws_.handshake(hostport, rest.substr(slash));
    } catch (const std::exception& e) {
      return base::Fail(base::Errorf("devtools: connect to %s: %s", ws_url, e.what()));
    }
    return s;
  }

  base::Result<nlohmann::json> Call(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    const int64_t id = ++next_;
    try {
      ws_.write(boost::asio::buffer(nlohmann::json{{"id", id}, {"method", method}, {"params", params}}.dump()));
      for (;;) {
        boost::beast::flat_buffer buf;
        ws_.read(buf);
        nlohmann::json msg = nlohmann::json::parse(boost::beast::buffers_to_string(buf.data()));
        if (msg.value("id", int64_t{0}) != id) continue;
        if (msg.contains("error")) return base::Fail(base::Errorf("devtools: %s: %s", method, msg["error"].dump()));
        return msg.value("result", nlohmann::json::object());
      }
    } catch (const std::exception& e) {
      return base::Fail(base::Errorf("devtools: %s: %s", method, e.what()));
    }
  }

  // The value of a page expression (awaited when it is a promise).
  base::Result<nlohmann::json> Evaluate(const std::string& expression) {
    TRY_ASSIGN(nlohmann::json r, Call("Runtime.evaluate", {{"expression", expression},
                                                           {"returnByValue", true},
                                                           {"awaitPromise", true}}));
    if (r.contains("exceptionDetails")) return base::Fail(base::Errorf("devtools: %s", r["exceptionDetails"].dump()));
    return r["result"].value("value", nlohmann::json());
  }

  // Waits until a page expression is true, asking again while it is not;
  // an error naming it when it is still false after limit.
  base::Status Until(const std::string& expression, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      TRY_ASSIGN(nlohmann::json v, Evaluate(expression));
      if (v == true) return base::Ok();
      if (std::chrono::steady_clock::now() > end) return base::Fail(base::Errorf("devtools: never true: %s", expression));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // The user's own click, as the browser's input makes it (a trusted
  // pointer down, up and click), at the middle of the element that
  // selector finds, scrolled into view first.
  base::Status Click(const std::string& selector) {
    TRY_ASSIGN(nlohmann::json at,
               Evaluate("(() => { const e = document.querySelector(" + nlohmann::json(selector).dump() +
                        "); if (!e) return null; e.scrollIntoView({block: 'center'});"
                        " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()"));
    if (!at.is_array() || at.size() != 2) return base::Fail(base::Errorf("devtools: no %s on the page", selector));
    const nlohmann::json x = at[0], y = at[1];
    TRY(Call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}));
    for (const char* type : {"mousePressed", "mouseReleased"}) {
      TRY(Call("Input.dispatchMouseEvent",
               {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}}));
    }
    return base::Ok();
  }

 private:
  DevToolsSession() = default;
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_{io_};
  int64_t next_ = 0;
};

}  // namespace kestrova::app::windowtest
