#pragma once
// A loopback HTTP/1.1 server for tests: fake job boards, the fake backend,
// fixture pages.
//
//   TRY_ASSIGN(auto srv, testserver::Server::Start());
//   srv->Reply("GET", "/v1/jobs", {.status = 200, .body = R"({"jobs":[]})"});
//   srv->Handle("POST", "/v1/auth/token", [](const testserver::Request& r) {
//     return testserver::Reply::JSON(200, R"({"accessToken":"t"})");
//   });
//   ... client calls srv->URL() + "/v1/jobs" ...
//   EXPECT_EQ(srv->Count("GET", "/v1/jobs"), 1);
//   EXPECT_EQ(srv->Log()[0].header.Get("Authorization"), "Bearer t");
//
// It listens on 127.0.0.1 at a port the system picks (port()), serves each
// connection on its own thread (keep-alive honoured) and logs every request
// before answering it. Routes match the method ("*" for any) and the path
// (without the query) exactly; a path ending in "/*" matches that prefix.
// The newest route that matches wins; unmatched requests get 404.
//
// Faults for transport tests are part of a Reply: a delay before the head, a
// Gate that holds the answer until the test opens it, closing without an
// answer, stalling without an answer, or sending the head and part of the
// body and then cutting the connection or stalling.
//
// Stop() (also run by the destructor) closes the listener and every open
// connection, ends every delay and stall, opens every gate and joins all
// threads. All methods are safe to call from any thread, including from a
// handler (except Stop).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "platform/http/header.h"

namespace boost::asio::ssl {
class context;
}

namespace kestrova::testserver {

// One request as received.
struct Request {
  std::string method;
  std::string target;  // as on the request line: path?query
  std::string path;    // target before '?', still escaped
  std::string query;   // after '?', still escaped ("" when none)
  http::Header header;
  std::string body;
  int64_t seq = 0;     // 1 for the first request the server received
};

// Holds answers back until the test opens it. Shared by any number of
// replies; counts the handlers waiting on it so a test can wait until N
// requests are parked before releasing them.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Releases every waiting and future handler.
  void Open();
  bool IsOpen() const;
  // How many handlers have reached the gate so far (released ones included).
  int Arrived() const;
  // Waits until at least n handlers have reached the gate; false on timeout.
  bool WaitArrived(int n, base::Duration timeout) const;

  // ---- used by the server ----
  // Waits until opened or `stopping` is true (checked under the gate's own
  // lock; Wake() re-checks it).
  void Pass(const std::function<bool()>& stopping);
  void Wake();

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool open_ = false;
  int arrived_ = 0;
};

enum class Fault {
  kNone,
  kCloseWithoutAnswer,  // read the request, then close the connection
  kStall,               // read the request, never answer (until Stop)
  kCutBody,             // send the head (full Content-Length) and cut_after body bytes, then close
  kStallBody,           // send the head and cut_after body bytes, then stall (until Stop)
};

struct Reply {
  int status = 200;
  http::Header header;  // Content-Length is added unless chunked or already set
  std::string body;
  // Reason phrase on the status line; empty: the standard one (or none).
  std::string reason;
  // Send the body in chunked transfer coding, in pieces of this many bytes
  // (0: not chunked).
  size_t chunk_size = 0;
  // Waits before sending anything.
  base::Duration delay{};
  // Waits (after the delay) until the gate is open.
  std::shared_ptr<Gate> gate;
  Fault fault = Fault::kNone;
  size_t cut_after = 0;  // body bytes sent before kCutBody / kStallBody
  // Close the connection after this answer (Connection: close).
  bool close = false;

  static Reply Text(int status, std::string body);   // text/plain; charset=utf-8
  static Reply JSON(int status, std::string body);   // application/json
  static Reply HTML(int status, std::string body);   // text/html; charset=utf-8
  static Reply Redirect(int status, std::string location);
};

using Handler = std::function<Reply(const Request&)>;

// A certificate and its private key, PEM text, for a server that speaks
// TLS (see MakeTestCA).
struct TLSIdentity {
  std::string cert_pem;
  std::string key_pem;
};

// A private certificate authority made for one test, and a certificate it
// issued for 127.0.0.1 and localhost. Give the CA to the client (as a file,
// http::CurlOptions::ca_file) and the identity to Server::StartTLS.
struct TestCA {
  std::string ca_pem;
  TLSIdentity server;
};
base::Result<TestCA> MakeTestCA();

class Server {
 public:
  // Binds 127.0.0.1:0 and starts accepting.
  static base::Result<std::unique_ptr<Server>> Start();
  // The same over TLS with this identity: URL() is https.
  static base::Result<std::unique_ptr<Server>> StartTLS(const TLSIdentity& identity);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" ("https://..." for a TLS server)
  std::string URL() const;

  // Routes. Later registrations for the same method and path replace
  // earlier ones.
  void Handle(std::string method, std::string path, Handler handler);
  // Always this answer.
  void Reply(std::string method, std::string path, testserver::Reply reply);
  // These answers in turn; the last one repeats.
  void Script(std::string method, std::string path, std::vector<testserver::Reply> replies);
  // Answer for requests no route matches (default: 404 "404 page not found").
  void SetFallback(Handler handler);

  // Requests received so far, in arrival order.
  std::vector<Request> Log() const;
  // Requests received for method ("*" for any) and path (query ignored).
  int Count(std::string_view method, std::string_view path) const;
  void ClearLog();
  // Waits until at least n requests have been received in all; false on timeout.
  bool WaitRequests(int n, base::Duration timeout) const;
  // Connections accepted so far.
  int Connections() const;

  void Stop();

 private:
  struct Impl;
  explicit Server(std::unique_ptr<Impl> impl);
  static base::Result<std::unique_ptr<Server>> Listen(
      std::unique_ptr<boost::asio::ssl::context> tls);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound, then released): a
// connection to it is refused.
base::Result<int> ClosedPort();

}  // namespace kestrova::testserver
