#pragma once
// What an accept loop does after a failed accept. Accept fails for reasons
// that pass: the process is out of descriptors (EMFILE, ENFILE, a local
// process holding many connections is enough), the kernel out of buffers
// or memory (ENOBUFS, ENOMEM), or a client gave up before it was taken
// (ECONNABORTED). A loop that ended on the first of them would never answer
// again while its listener lives; one that retried at once would spin, as
// the waiting connection keeps the listener readable. So the loop ends only
// when the listener was closed, and otherwise tries again after a short
// pause; the connections queued meanwhile stay with the listener.
//
//   accept::Retry retry(acceptor);
//   acceptor.async_accept([&](error_code ec, tcp::socket s) {
//     if (ec) { retry.After(ec, [&] { acceptNext(); }); return; }
//     ...
//   });
//
// Everything runs on the acceptor's executor (its I/O thread): After is
// called from an accept handler, Cancel with the listener's close.
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <utility>

namespace kestrova::accept {

// The pause before an accept is tried again.
inline constexpr std::chrono::milliseconds kRetryPause{100};

class Retry {
 public:
  explicit Retry(boost::asio::ip::tcp::acceptor& acceptor,
                 std::chrono::milliseconds pause = kRetryPause)
      : acceptor_(acceptor), timer_(acceptor.get_executor()), pause_(pause) {}
  Retry(const Retry&) = delete;
  Retry& operator=(const Retry&) = delete;

  // After an accept failed with ec: false when the listener was closed (or
  // its accept cancelled), which ends the loop; otherwise true, and next is
  // called after the pause unless the listener is closed by then.
  template <typename Next>
  bool After(const boost::system::error_code& ec, Next next) {
    if (ec == boost::asio::error::operation_aborted || !acceptor_.is_open()) return false;
    timer_.expires_after(pause_);
    timer_.async_wait([this, next = std::move(next)](const boost::system::error_code& wec) mutable {
      if (!wec && acceptor_.is_open()) next();
    });
    return true;
  }

  // Drops a pending retry; for the listener's close.
  void Cancel() { timer_.cancel(); }

 private:
  boost::asio::ip::tcp::acceptor& acceptor_;
  boost::asio::steady_timer timer_;
  std::chrono::milliseconds pause_;
};

}  // namespace kestrova::accept
