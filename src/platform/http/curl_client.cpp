// The libcurl client.
//
// Each exchange runs on an easy handle inside a multi handle of its own, so
// the calling thread can sleep in curl_multi_poll and be woken at once when
// its Context ends (an AfterFunc calls curl_multi_wakeup). Idle (multi, easy)
// pairs are pooled: a pair keeps its open connections, so repeated requests
// to one host reuse them. The DNS cache and TLS sessions are shared by all
// pairs through one share handle. Redirects are followed here, not by curl,
// so that every hop passes the same checks (FollowRedirect).
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "base/format.h"
#include "base/url.h"
#include "platform/http/client.h"

namespace kestrova::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs curl's process-wide setup once, however many threads ask for it. NewCurlClient calls it
// before it builds a client, so no share, multi or easy handle exists earlier.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Accepts the characters of an HTTP token. strchr also finds the terminating NUL of its list, so
// without the last test '\0' would count as a token character.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

bool ValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
}

// A CR or LF would end the field early and let the rest of the value pass as another header line.
// A NUL would cut the line short in CurlSlist::Append, which hands curl a C string.
bool ValidValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool ValidMethod(std::string_view method) { return ValidName(method); }

// The dot in ".localhost" matters: "api.localhost" matches, while "notlocalhost" does not.
// Exchange1 uses the answer to keep such requests away from a proxy.
bool IsLoopbackHost(const std::string& host) {
  std::string h = base::ASCIILower(host);
  return h == "localhost" || h.ends_with(".localhost") || h == "::1" || h.starts_with("127.");
}

// Trims spaces and tabs at both ends and the line break at the back, so " text/html\r\n" becomes
// "text/html" and a bare "\r\n" becomes empty. The result is a view into the input and must not
// outlive it.
std::string_view TrimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// What one exchange collects from curl's callbacks.
struct Exchange {
  // The most bytes OnBody may gather in body. When curl decodes the answer, these are decoded
  // bytes, so a small compressed answer can still exceed it.
  int64_t cap = kDefaultMaxBody;
  // Chooses what passing the cap means: true keeps the first cap bytes and succeeds with truncated
  // set, false sets over_cap and the exchange fails.
  bool truncate = false;
  std::string body;
  bool truncated = false;
  bool over_cap = false;
  int status = 0;        // of the answer head being read (interim ones included)
  // Set at the blank line that ends a head with status 200 or above. It stops the header timeout
  // and lets Failure report the status and fields.
  bool head_done = false;
  Header header;
  // The request's streaming sink, whether Do follows redirects, and the
  // failure the sink returned.
  const Request* req = nullptr;
  // A curl callback can only return a byte count, so the sink's own error waits here until
  // Exchange1 returns it unchanged.
  std::optional<base::Error> sink_error;
};

// curl calls this once per header line, which is not NUL-terminated. It returns the full length on
// every path, because any other count would abort the transfer; a line it cannot read is skipped.
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  if (line.starts_with("HTTP/")) {
    // A new answer head (after 1xx interim answers, each starts afresh).
    ex->header = Header();
    ex->status = 0;
    ex->head_done = false;
    size_t sp = line.find(' ');
    // Needs three characters after the space: in "HTTP/1.1 404 Not Found" the space is at 8 and
    // positions 9 to 11 give 404. A non-digit leaves status at 0, so head_done stays false and
    // Exchange1 falls back to the code curl read.
    if (sp != std::string_view::npos && line.size() >= sp + 4) {
      int code = 0;
      for (size_t i = sp + 1; i < sp + 4; ++i) {
        char c = line[i];
        if (c < '0' || c > '9') return len;
        code = code * 10 + (c - '0');
      }
      ex->status = code;
    }
    return len;
  }
  std::string_view trimmed = TrimOWS(line);
  if (trimmed.empty()) {
    // The blank line after an interim answer such as 103 does not finish the head; the final
    // answer is still to come.
    if (ex->status >= 200) ex->head_done = true;
    return len;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !ex->header.empty()) {
    // An obsolete folded continuation of the previous field.
    auto fields = ex->header.fields();
    Header rebuilt;
    for (size_t i = 0; i + 1 < fields.size(); ++i) rebuilt.Add(fields[i].first, fields[i].second);
    rebuilt.Add(fields.back().first, fields.back().second + " " + std::string(trimmed));
    ex->header = std::move(rebuilt);
    return len;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return len;
  ex->header.Add(TrimOWS(line.substr(0, colon)), TrimOWS(line.substr(colon + 1)));
  return len;
}

// Takes one piece of the body, either for the caller's sink or into ex->body. Returning fewer
// bytes than were offered is how it stops curl; Exchange1 then reads sink_error, over_cap and
// truncated to learn why. The cap does not apply to a streamed body.
size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t len = size * n;
  if (ex->req != nullptr && ex->req->on_body) {
    // A redirect Do follows is not the answer the caller streams.
    if (ex->req->redirects.follow && IsRedirect(ex->status) && ex->header.Has("Location")) {
      return len;
    }
    base::Status st = ex->req->on_body(ex->status, ex->header, std::string_view(data, len));
    if (!st) {
      ex->sink_error = st.error();
      return 0;  // CURLE_WRITE_ERROR
    }
    return len;
  }
  // Cannot wrap below zero, because body never grows past cap. With cap 10 and 8 bytes held, room
  // is 2: a piece of 2 fits exactly, while a piece of 5 either adds 2 bytes and sets truncated or
  // adds none and sets over_cap.
  const size_t room = static_cast<size_t>(ex->cap) - ex->body.size();
  if (len <= room) {
    ex->body.append(data, len);
    return len;
  }
  // Past the cap: keep what fits and stop the transfer.
  if (ex->truncate) {
    ex->body.append(data, room);
    ex->truncated = true;
  } else {
    ex->over_cap = true;
  }
  return 0;  // CURLE_WRITE_ERROR
}

// Lets an AfterFunc wake a poll that may already have finished.
struct Waker {
  // Held during the wakeup call as well as the pointer test, so Disarm cannot return while another
  // thread is still using the multi handle.
  std::mutex mu;
  CURLM* multi = nullptr;
  void Wake() {
    std::lock_guard<std::mutex> g(mu);
    if (multi != nullptr) curl_multi_wakeup(multi);
  }
  void Disarm() {
    std::lock_guard<std::mutex> g(mu);
    multi = nullptr;
  }
};

// Owns one multi and one easy handle. Either may be null after construction, so ok() must be
// checked before use. Copying is deleted because two owners would free the same handles twice.
struct Handle {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Handle() : multi(curl_multi_init()), easy(curl_easy_init()) {}
  ~Handle() {
    // The easy handle goes first, and Exchange1 has already detached it from the multi handle.
    // Open connections belong to the multi handle and close with it.
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return multi != nullptr && easy != nullptr; }
};

class CurlSlist {
 public:
  ~CurlSlist() {
    if (list_ != nullptr) curl_slist_free_all(list_);
  }
  bool Append(const std::string& line) {
    // On failure curl returns null and leaves the old list intact, so the result is tested before
    // it replaces list_; a direct assignment would leak the list. curl copies the text, so the
    // caller may pass a temporary.
    curl_slist* next = curl_slist_append(list_, line.c_str());
    if (next == nullptr) return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Sorts curl's result into the failure kinds callers can test. Exchange1 deals with its own
// deadlines and with stops requested by OnBody before it gets here. TLS and protocol errors, among
// others, fall to kInterrupted.
FailureKind KindOfCode(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::kNoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::kTimedOut;
    default:
      return FailureKind::kInterrupted;
  }
}

base::Error InvalidRequest(const Request& req, std::string_view why) {
  return base::Errorf("%s %q: %w: %s", req.method, DisplayURL(req.url), ErrInvalidRequest, why);
}

// Several threads may be inside Do at once: each exchange takes a Handle for itself, and only the
// pool and the share handle are common to them. The object's address is given to curl as callback
// data, so it must stay where it was built.
class CurlClient final : public Client {
 public:
  explicit CurlClient(CurlOptions options) : options_(options) {
    share_ = curl_share_init();
    // A failed share handle is not fatal: Exchange1 then leaves out CURLOPT_SHARE and each pair
    // keeps its own caches.
    if (share_ != nullptr) {
      // The lock callbacks are needed because easy handles on different threads use the same DNS
      // and TLS session data.
      curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlClient::Lock);
      curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlClient::Unlock);
      curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  ~CurlClient() override {
    // Handles first: they refer to the share handle.
    idle_.clear();
    if (share_ != nullptr) curl_share_cleanup(share_);
  }

  base::Result<Response> Do(const base::Context& ctx, const Request& req) override;

 private:
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    // The remainder keeps the index inside locks_ for whatever value curl passes. Lock and Unlock
    // must compute it alike, or a different mutex would be released than was taken.
    static_cast<CurlClient*>(user)->locks_[static_cast<size_t>(data) % kLocks].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlClient*>(user)->locks_[static_cast<size_t>(data) % kLocks].unlock();
  }

  // Hands out the pair released last, whose connections are the most likely to be still open. A
  // new pair is made outside the lock, so other threads need not wait for it. Returns null when
  // curl cannot create both handles.
  std::unique_ptr<Handle> Acquire() {
    {
      std::lock_guard<std::mutex> g(pool_mu_);
      if (!idle_.empty()) {
        std::unique_ptr<Handle> h = std::move(idle_.back());
        idle_.pop_back();
        return h;
      }
    }
    auto h = std::make_unique<Handle>();
    if (!h->ok()) return nullptr;
    return h;
  }

  void Release(std::unique_ptr<Handle> h) {
    // Zero or a negative setting means 16. This bounds idle pairs only, not the number of
    // exchanges running at once.
    const size_t max_idle = options_.max_idle > 0 ? static_cast<size_t>(options_.max_idle) : 16;
    std::lock_guard<std::mutex> g(pool_mu_);
    // A pair that finds the pool full is destroyed with the parameter h, after the guard has let
    // go of the mutex, so closing its connections does not hold up others.
    if (idle_.size() < max_idle) idle_.push_back(std::move(h));
  }

  // One request and its answer, no redirects.
  base::Result<Response> Exchange1(const base::Context& ctx, const Request& req,
                                   std::optional<SteadyClock::time_point> deadline);

  static constexpr size_t kLocks = 8;
  CurlOptions options_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kLocks> locks_;
  std::mutex pool_mu_;
  std::vector<std::unique_ptr<Handle>> idle_;
};

// Builds the error for a transport failure: the typed TransportFailure for details, the text for
// people, and the wrapped list so that base::Is finds the kind's error and each entry of also.
// Status and header are filled in only from a finished head, so an interim answer is not reported
// as the result.
base::Error Failure(const Request& req, FailureKind kind, const Exchange& ex,
                    std::string_view detail, std::vector<base::Error> also = {}) {
  TransportFailure tf;
  tf.kind = kind;
  tf.url = DisplayURL(req.url);
  if (ex.head_done) {
    tf.status = ex.status;
    tf.header = ex.header;
  }
  std::string text = base::Sprintf("%s %q: %s", req.method, tf.url, KindText(kind));
  if (!detail.empty()) text += base::Sprintf(": %s", detail);
  std::vector<base::Error> wrapped{KindError(kind)};
  for (auto& e : also) wrapped.push_back(std::move(e));
  return base::Error::Typed(std::move(tf), std::move(text), std::move(wrapped));
}

base::Error ContextFailure(const base::Context& ctx, const Request& req, const Exchange& ex) {
  base::Status err = ctx.Err();
  // If the context reports no error, the cause is taken to be cancellation. A passed context
  // deadline becomes kTimedOut, the same kind as the request's own timeout.
  base::Error cause = err ? base::Canceled : err.error();
  FailureKind kind = base::Is(cause, base::DeadlineExceeded) ? FailureKind::kTimedOut
                                                             : FailureKind::kCancelled;
  return Failure(req, kind, ex, "", {cause});
}

// Works in stages: check the request, borrow a Handle, set it up, drive it until curl finishes or
// a limit is hit, copy out what is needed, return the Handle, then turn the outcome into a
// Response or an error. Requests rejected by the checks never touch a Handle.
base::Result<Response> CurlClient::Exchange1(const base::Context& ctx, const Request& req,
                                             std::optional<SteadyClock::time_point> deadline) {
  Exchange ex;
  ex.cap = req.max_body > 0 ? req.max_body : kDefaultMaxBody;
  ex.truncate = req.truncate_body;
  ex.req = &req;

  auto parsed = base::url::Parse(req.url);
  if (!parsed) return base::Fail(InvalidRequest(req, "malformed address"));
  const std::string scheme = base::ASCIILower(parsed->Scheme);
  if (scheme != "http" && scheme != "https") {
    return base::Fail(InvalidRequest(req, "the address is not http or https"));
  }
  if (parsed->Host.empty()) return base::Fail(InvalidRequest(req, "the address has no host"));
  if (!ValidMethod(req.method)) return base::Fail(InvalidRequest(req, "invalid method"));
  const bool bodyless = req.method == "GET" || req.method == "HEAD";
  if (bodyless && !req.body.empty()) {
    return base::Fail(InvalidRequest(req, "a GET or HEAD request cannot carry a body"));
  }

  // curl keeps a pointer to this list rather than a copy, so it must live until curl_easy_reset
  // below.
  CurlSlist headers;
  for (const auto& [name, value] : req.header.fields()) {
    if (!ValidName(name)) return base::Fail(InvalidRequest(req, "invalid header name"));
    if (!ValidValue(value)) {
      // The value itself stays out of the text: it may be a credential.
      return base::Fail(InvalidRequest(req, base::Sprintf("header %s has a line break", name)));
    }
    // "Name;" is curl's way of sending a field with an empty value.
    if (!headers.Append(value.empty() ? name + ";" : name + ": " + value)) {
      return base::Fail(InvalidRequest(req, "out of memory"));
    }
  }
  // Nothing of curl's own beyond what HTTP needs.
  if (!req.header.Has("Accept")) headers.Append("Accept:");
  // A name with nothing after the colon tells curl to leave out a field it would otherwise add
  // itself. A field the caller supplied is left alone.
  if (!req.header.Has("Expect")) headers.Append("Expect:");
  if (!bodyless && !req.header.Has("Content-Type")) headers.Append("Content-Type:");

  if (ctx.Done()) return base::Fail(ContextFailure(ctx, req, ex));

  std::unique_ptr<Handle> h = Acquire();
  if (!h) return base::Fail(Failure(req, FailureKind::kInterrupted, ex, "cannot start libcurl"));
  CURL* easy = h->easy;
  curl_easy_reset(easy);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Stops curl from using signals, which act on the whole process and do not suit calls made from
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Peer and host verification are curl's defaults; they are set again so
  // that no other setting can have turned them off.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  if (share_ != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share_);
  // Loopback is never reached through a proxy.
  if (IsLoopbackHost(parsed->Hostname())) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  // A caller who sets Accept-Encoding receives the body as it was sent. Otherwise curl negotiates
  // and decodes it, and the response header is adjusted at the end to match.
  const bool decode = !req.header.Has("Accept-Encoding");
  if (decode) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
  // Without NOBODY curl would wait for a body that an answer to HEAD does not carry.
  if (req.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!bodyless) {
    // The explicit size lets the body contain NUL bytes. POSTFIELDS does not copy, so req must
    // stay alive during the transfer. It also makes the method POST, which is why PUT, DELETE and
    // the like are named through CUSTOMREQUEST.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, req.body.data());
    if (req.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  // Shared with the callback, because the callback may still be running, or about to run, when
  // this function returns.
  auto waker = std::make_shared<Waker>();
  waker->multi = h->multi;
  base::StopFunc stop = base::AfterFunc(ctx, [waker] { waker->Wake(); });

  // Measured afresh in each exchange, so every redirect hop gets the full header_timeout, whereas
  // deadline is handed in by Do and covers the whole chain.
  std::optional<SteadyClock::time_point> header_deadline;
  if (req.header_timeout > base::Duration(0)) {
    header_deadline = SteadyClock::now() + req.header_timeout.ToChrono();
  }

  curl_multi_add_handle(h->multi, easy);
  enum class End { kCurl, kContext, kDeadline, kHeaderDeadline, kMultiError };
  End end = End::kCurl;
  CURLcode code = CURLE_OK;
  while (true) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(h->multi, &running);
    if (mc != CURLM_OK) {
      end = End::kMultiError;
      std::snprintf(errbuf, sizeof errbuf, "%s", curl_multi_strerror(mc));
      break;
    }
    // Completion is tested before the context and the deadlines, so an answer that finished in
    // this round is kept even if time has just run out.
    if (running == 0) {
      int left = 0;
      // Stands unless curl's message for this easy handle replaces it, so a transfer that ended
      // without a result is not taken for a success.
      code = CURLE_RECV_ERROR;
      while (CURLMsg* msg = curl_multi_info_read(h->multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) code = msg->data.result;
      }
      break;
    }
    if (ctx.Done()) {
      end = End::kContext;
      break;
    }
    const auto now = SteadyClock::now();
    if (deadline && now >= *deadline) {
      end = End::kDeadline;
      break;
    }
    if (header_deadline && !ex.head_done && now >= *header_deadline) {
      end = End::kHeaderDeadline;
      break;
    }
    // An upper limit on one sleep. A context that ends between the check above and the poll is not
    // missed: curl remembers the wakeup and the next poll returns at once.
    auto wait = std::chrono::milliseconds(200);
    auto bound = [&](SteadyClock::time_point t) {
      // The cast rounds down, so 1 ms is added: with 0.4 ms left the wait is 1 rather than 0,
      // which would spin, and 49.6 ms becomes 50. The checks above have already ruled out a time
      // in the past.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - now) +
                  std::chrono::milliseconds(1);
      wait = std::min(wait, left);
    };
    if (deadline) bound(*deadline);
    if (header_deadline && !ex.head_done) bound(*header_deadline);
    curl_multi_poll(h->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  // The order matters: detach the easy handle, cancel the callback, then disarm the waker. After
  // Disarm a late callback finds null, so it cannot touch a multi handle that another exchange now
  // uses or that Release has destroyed.
  curl_multi_remove_handle(h->multi, easy);
  stop();
  waker->Disarm();

  std::string effective;
  if (char* eff = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK &&
                           eff != nullptr) {
    effective = eff;
  }
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // Prefers curl's specific message to the general text for the code. It has to be copied while
  // errbuf and code still describe this exchange.
  const std::string detail = errbuf[0] != '\0' ? std::string(errbuf)
                                               : std::string(curl_easy_strerror(code));
  // Drop every pointer into this frame before the handle goes back to the
  // pool. The handle can be reused whatever happened: curl closes a
  // connection it could not finish with.
  curl_easy_reset(easy);
  Release(std::move(h));

  // These endings come first because code is still CURLE_OK when the loop was left early; going on
  // would present a partial answer as a success.
  switch (end) {
    case End::kContext: return base::Fail(ContextFailure(ctx, req, ex));
    case End::kDeadline: return base::Fail(Failure(req, FailureKind::kTimedOut, ex, ""));
    case End::kHeaderDeadline:
      return base::Fail(Failure(req, FailureKind::kTimedOut, ex, "no answer head in time"));
    case End::kMultiError:
      return base::Fail(Failure(req, FailureKind::kInterrupted, ex, detail));
    case End::kCurl: break;
  }

  // A write error is one that OnBody asked for or that arose inside curl, and the recorded fields
  // tell which. A body cut short on request is the one case in which a non-zero code still yields
  // a Response.
  if (code == CURLE_WRITE_ERROR && ex.sink_error) return base::Fail(*ex.sink_error);
  if (code == CURLE_WRITE_ERROR && ex.over_cap) {
    return base::Fail(base::Errorf("%s %q: %w (more than %d bytes)", req.method,
                                   DisplayURL(req.url), ErrBodyTooLarge, ex.cap));
  }
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && ex.truncated)) {
    // A failure just as the context ended is the context's failure.
    if (ctx.Done()) return base::Fail(ContextFailure(ctx, req, ex));
    return base::Fail(Failure(req, KindOfCode(code), ex, detail));
  }

  Response resp;
  resp.status = ex.head_done ? ex.status : static_cast<int>(status);
  resp.header = std::move(ex.header);
  resp.body = std::move(ex.body);
  resp.truncated = ex.truncated;
  // Do passes the current hop as req, so after redirects this is the address that gave the final
  // answer.
  resp.url = req.url;
  if (decode && resp.header.Has("Content-Encoding")) {
    // curl decoded the body: the encoding and length no longer describe it.
    resp.header.Del("Content-Encoding");
    resp.header.Del("Content-Length");
  }
  return resp;
}

// Runs one Exchange1 per hop until an answer is not a redirect to follow. The deadline is fixed
// before the first hop, so a chain of slow redirects cannot stretch the timeout.
base::Result<Response> CurlClient::Do(const base::Context& ctx, const Request& req) {
  std::optional<SteadyClock::time_point> deadline;
  if (req.timeout > base::Duration(0)) deadline = SteadyClock::now() + req.timeout.ToChrono();
  const int max_redirects = req.redirects.max > 0 ? req.redirects.max : 10;

  Request cur = req;
  int followed = 0;
  while (true) {
    TRY_ASSIGN(Response resp, Exchange1(ctx, cur, deadline));
    resp.redirects = followed;
    if (!req.redirects.follow || !IsRedirect(resp.status)) return resp;
    const std::string location = resp.header.Get("Location");
    if (location.empty()) return resp;  // nowhere to go: the answer stands
    // With a maximum of 2, the first two redirects are followed and a third fails, after three
    // requests in all. The empty Exchange leaves status and header out of the error.
    if (followed >= max_redirects) {
      Exchange none;
      return base::Fail(Failure(cur, FailureKind::kInterrupted, none,
                                base::Sprintf("stopped after %d redirects", max_redirects),
                                {ErrTooManyRedirects}));
    }
    auto next = FollowRedirect(cur, cur.url, resp.status, location);
    if (!next) {
      // A TransportFailure from FollowRedirect already has the form callers expect and passes
      // unchanged. Other errors are wrapped in one and stay reachable through base::Is.
      if (base::As<TransportFailure>(next.error()) != nullptr) return base::Fail(next.error());
      // An unusable Location is a broken answer, not a caller's mistake.
      Exchange none;
      return base::Fail(Failure(cur, FailureKind::kInterrupted, none, next.error().Message(),
                                {next.error()}));
    }
    cur = std::move(*next);
    ++followed;
  }
}

std::mutex& DefaultMutex() {
  static std::mutex mu;
  return mu;
}

// Made on first use, so it works even during the start-up of other static objects. The reference
// may be used only while DefaultMutex is held.
std::shared_ptr<Client>& DefaultSlot() {
  static std::shared_ptr<Client> slot;
  return slot;
}

}  // namespace

std::shared_ptr<Client> NewCurlClient(CurlOptions options) {
  GlobalInit();
  return std::make_shared<CurlClient>(options);
}

std::shared_ptr<Client> Default() {
  std::lock_guard<std::mutex> g(DefaultMutex());
  // Built under the lock, so threads arriving together share one client. NewCurlClient does not
  // take this mutex itself, so there is no deadlock.
  if (!DefaultSlot()) DefaultSlot() = NewCurlClient();
  return DefaultSlot();
}

// Callers that already hold the earlier client keep it alive through their shared_ptr. Passing
// null makes the next Default build a new one.
void SetDefault(std::shared_ptr<Client> client) {
  std::lock_guard<std::mutex> g(DefaultMutex());
  DefaultSlot() = std::move(client);
}

}  // namespace kestrova::http
