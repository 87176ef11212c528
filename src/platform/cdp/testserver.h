/*
 * Listens on a loopback port and serves each connection on a thread of its own, one request per
 * connection. An accept thread hands each socket to Serve, which reads up to the blank line, picks
 * the response and closes the socket. The page table, the hit counts and the list of connection
 * threads share one mutex, so pages can be added or replaced while the server runs. Shutdown rests
 * on an atomic flag that the waiting loops check between short polls or sleeps.
 */
#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests that drive a real browser:
// fixed pages by path, and paths that never answer (to hold a load open);
// or, given an answer function, whatever it answers each request's head
// with (a proxy's, say).
// Header-only; test code only.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::cdp::testing {

class LoopbackServer {
 public:
  struct Page {
    std::string content_type = "text/html; charset=utf-8";
    std::string body;
    bool hang = false;  // accept the request, never answer
  };

  // The whole response to a request, from the request's head (its request
  // line and headers).
  using AnswerFunc = std::function<std::string(const std::string& head)>;

  explicit LoopbackServer(AnswerFunc answer = nullptr) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers can run side by side; getsockname below
    // reads back the number chosen.
    a.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this] { AcceptLoop(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    // The accept thread ends first, so nothing can add to conns_ once it is swapped out.
    accept_.join();
    std::vector<std::thread> conns;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Joined outside the lock: a connection thread may still need mu_ to look up its page, and
      // joining it with mu_ held would deadlock.
      conns.swap(conns_);
    }
    for (auto& t : conns) t.join();
    ::close(fd_);
  }

  void Set(const std::string& path, Page p) {
    std::lock_guard<std::mutex> g(mu_);
    pages_[path] = std::move(p);
  }
  void Html(const std::string& path, std::string body) {
    Page p;
    p.body = std::move(body);
    Set(path, std::move(p));
  }
  void Hang(const std::string& path) {
    Page p;
    p.hang = true;
    Set(path, std::move(p));
  }

  int port() const { return port_; }
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests(const std::string& path) {
    std::lock_guard<std::mutex> g(mu_);
    // A path not requested so far gives 0.
    return hits_[path];
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard<std::mutex> g(mu_);
      conns_.emplace_back([this, c] { Serve(c); });
    }
  }

  void Serve(int c) {
    std::string req;
    char buf[4096];
    while (!stop_ && req.find("\r\n\r\n") == std::string::npos) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::read(c, buf, sizeof buf);
      if (n <= 0) break;
      req.append(buf, static_cast<size_t>(n));
    }
    // Runs on the connection's thread without mu_, so calls may overlap. Requests answered here
    // are not counted in hits_.
    if (answer_) {
      Send(c, answer_(req.substr(0, req.find("\r\n\r\n"))));
      return;
    }
    std::string path;
    if (auto sp = req.find(' '); sp != std::string::npos) {
      auto sp2 = req.find(' ', sp + 1);
      // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving "/a?x=1"; the query is then
      // cut, leaving "/a".
      path = req.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
      if (auto q = path.find('?'); q != std::string::npos) path.resize(q);
    }
    Page page;
    bool found = false;
    {
      std::lock_guard<std::mutex> g(mu_);
      // Counted before any answer, so hanging and unknown paths count too.
      ++hits_[path];
      auto it = pages_.find(path);
      if (it != pages_.end()) {
        // A copy, so that sending or hanging goes on without the lock and a later Set cannot
        // change it midway.
        page = it->second;
        found = true;
      }
    }
    if (found && page.hang) {
      while (!stop_) ::usleep(20000);
      ::close(c);
      return;
    }
    std::string resp;
    if (!found) {
      resp = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      resp = "HTTP/1.0 200 OK\r\nContent-Type: " + page.content_type +
             "\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: " + std::to_string(page.body.size()) +
             "\r\nConnection: close\r\n\r\n" + page.body;
    }
    Send(c, resp);
  }

  static void Send(int c, const std::string& resp) {
    size_t off = 0;
    while (off < resp.size()) {
      // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a connection
      // closed by the browser into an error here instead of a SIGPIPE that would end the test
      // process.
      ssize_t n = ::send(c, resp.data() + off, resp.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(c);
  }

  AnswerFunc answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::map<std::string, Page> pages_;
  std::map<std::string, int> hits_;
  std::thread accept_;
  std::vector<std::thread> conns_;
};

}  // namespace kestrova::cdp::testing
