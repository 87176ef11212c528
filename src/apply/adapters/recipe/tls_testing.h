#pragma once
// Test support: an HTTPS front for a loopback fixture server. It listens on
// 127.0.0.1, ends each connection's TLS with a self-signed certificate made
// when it starts, and relays the bytes to the plain server's port, so one
// fixture site answers both http and https. The browser of such a test is
// started with "ignore-certificate-errors" (and host-resolver rules for the
// board names, some of which browsers only ever reach over https).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apply/page/site_testing.h"
#include "base/format.h"

namespace kestrova::apply::testing {

class TLSFront {
 public:
  // Null when the front cannot start.
  static std::unique_ptr<TLSFront> Start(int backend) {
    // A browser that drops a connection mid-answer must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    auto f = std::unique_ptr<TLSFront>(new TLSFront(backend));
    if (!f->init()) return nullptr;
    f->accept_ = std::thread([p = f.get()] { p->acceptLoop(); });
    return f;
  }
  ~TLSFront() {
    stop_ = true;
    if (accept_.joinable()) accept_.join();
    std::vector<std::thread> conns;
    {
      std::lock_guard<std::mutex> l(mu_);
      conns.swap(conns_);
    }
    for (std::thread& t : conns) t.join();
    if (listen_ >= 0) ::close(listen_);
    if (ctx_) SSL_CTX_free(ctx_);
  }
  TLSFront(const TLSFront&) = delete;
  TLSFront& operator=(const TLSFront&) = delete;

  int port() const { return port_; }

 private:
  explicit TLSFront(int backend) : backend_(backend) {}

  bool init() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return false;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30 * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("fixture.test"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
    ctx_ = SSL_CTX_new(TLS_server_method());
    ok = ok && ctx_ && SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) return false;
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return false;
    }
    port_ = ntohs(a.sin_port);
    return true;
  }

  void acceptLoop() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> l(mu_);
      conns_.emplace_back([this, fd] { relay(fd); });
    }
  }

  int dialBackend() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(backend_));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  }

  static bool writeAll(int fd, const char* p, ssize_t n) {
    while (n > 0) {
      ssize_t w = ::send(fd, p, static_cast<size_t>(n), MSG_NOSIGNAL);
      if (w <= 0) return false;
      p += w;
      n -= w;
    }
    return true;
  }

  void relay(int client) {
    // A connection the browser opened ahead and never uses must not hold
    // the front open: the handshake waits at most 2 s for its bytes.
    timeval limit{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, client);
    int backend = -1;
    if (SSL_accept(ssl) == 1) backend = dialBackend();
    char buf[16384];
    while (backend >= 0 && !stop_) {
      pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
      if (SSL_pending(ssl) == 0 && ::poll(p, 2, 100) <= 0) continue;
      if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0 || !writeAll(backend, buf, n)) break;
      }
      if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t n = ::read(backend, buf, sizeof buf);
        if (n <= 0 || SSL_write(ssl, buf, static_cast<int>(n)) <= 0) break;
      }
    }
    SSL_free(ssl);
    ::close(client);
    if (backend >= 0) ::close(backend);
  }

  int backend_;
  int port_ = 0;
  int listen_ = -1;
  SSL_CTX* ctx_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread accept_;
  std::mutex mu_;
  std::vector<std::thread> conns_;
};

// The fixture site of SiteTest, also over https, and a browser that maps
// every host name to it and takes the front's certificate.
class SecureSiteTest : public SiteTest {
 protected:
  static void SetUpTestSuite() {
    auto srv = testserver::Server::Start();
    ASSERT_TRUE(srv) << srv.error().Message();
    site_ = srv->release();
    tls_ = TLSFront::Start(site_->port()).release();
    ASSERT_NE(tls_, nullptr);
    Launch({{"host-resolver-rules", "MAP * 127.0.0.1"}, {"ignore-certificate-errors", ""}});
  }
  static void TearDownTestSuite() {
    delete tls_;
    tls_ = nullptr;
    SiteTest::TearDownTestSuite();
  }
  // The https address of `path` under the name `host`.
  static std::string Secure(const std::string& host, const std::string& path) {
    return base::Sprintf("https://%s:%d%s", host, tls_->port(), path);
  }

  inline static TLSFront* tls_ = nullptr;
};

}  // namespace kestrova::apply::testing
