#pragma once
// Launch internals shared with the package's tests: the one-page loopback
// site in which a headless browser's full user-agent data is read, and the
// read itself.
#include <string>
#include <string_view>
#include <thread>

#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/browser.h"

namespace kestrova::linkedin {

// The whole body of every answer of the client-hints site.
inline constexpr std::string_view kHintsBody = "<!doctype html><title>Kestrova</title>";

// Serves kHintsBody as text/html on 127.0.0.1 at a port the system picks,
// on a thread of its own, until it is destroyed (the port is closed then).
class hintsServer {
 public:
  hintsServer();
  ~hintsServer();
  hintsServer(const hintsServer&) = delete;
  hintsServer& operator=(const hintsServer&) = delete;
  bool ok() const { return fd_ >= 0; }
  int port() const { return port_; }
  // The address the socket is bound to.
  const std::string& host() const { return host_; }

 private:
  void serve(std::stop_token st);
  int fd_ = -1;
  int port_ = 0;
  std::string host_;
  std::jthread thread_;
};

// The browser's full user-agent data (brands without the headless one),
// read in a page of its own on the hints site within 10 s; the page is
// closed, then the site, on every way out.
base::Result<json::Value> clientHints(const cdp::Browser& b);

}  // namespace kestrova::linkedin
