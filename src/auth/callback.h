#pragma once
// The sign-in callback listener's answers, apart from its sockets: the
// routing of one request, the pages the browser gets and the slots through
// which the callback and the browser opener hand their results to Run. The
// listener (loopback.cpp) and AnswerRequest, which reads one request byte by
// byte, share them.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::auth {

// The callback's query is a few hundred bytes; nothing legitimate is near.
inline constexpr uint32_t kHeaderLimit = 16 << 10;
inline constexpr uint64_t kBodyLimit = 16 << 10;

// One answer of the listener.
struct Page {
  int status = 200;
  std::string content_type;
  std::string csp;  // empty: no Content-Security-Policy header (router answers)
  std::string allow;
  std::string body;
};

// What the callback handler and the browser opener hand to Run: one result
// each, offered without waiting; only the first callback counts.
struct Slots {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<base::Result<std::string>> callback;  // the code, or the page's failure
  std::optional<base::Status> opened;

  void OfferCallback(base::Result<std::string> r) {
    std::lock_guard lock(mu);
    if (callback) return;
    callback = std::move(r);
    cv.notify_all();
  }
  void OfferOpened(base::Status s) {
    std::lock_guard lock(mu);
    if (opened) return;
    opened = std::move(s);
    cv.notify_all();
  }
};

// The answer to one request: GET "/callback" goes to the callback handler,
// which offers its code or failure to `slots`; other paths and methods get
// the router's own answers.
Page Route(std::string_view method, std::string_view target, const std::string& state,
           Slots& slots);

}  // namespace kestrova::auth
