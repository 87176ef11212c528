/*
 * Records what a browser tab's network events show about Workday hosts: when loads dropped, and
 * which status codes sign-in and register requests got. A listener thread pulls the events and
 * feeds the handlers, which pair a request's id with its method and path until the load ends. The
 * run's thread queries the same records under the state's mutex, passing a start time to leave out
 * older ones. Stopping the watch, or dropping its last handle, ends the listener. The domains and
 * the trace hook are process-wide settings under a separate mutex.
 */
#include "apply/adapters/workday/net.h"

#include <utility>

#include "apply/run/adapters.h"
#include "base/format.h"
#include "base/json.h"
#include "base/log.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

// Guards both settings below. Their accessors hand out bare references, so a caller holds this
// lock for as long as it uses one.
std::mutex settingsMu;
WorkdayDomains& domainsLocked() {
  static WorkdayDomains d;
  return d;
}
std::function<void(const std::string&)>& traceLocked() {
  static std::function<void(const std::string&)> fn;
  return fn;
}

// "net::ERR_TIMED_OUT" matches as a failure of the network, while "net::ERR_ABORTED" is not in the
// list and does not.
const base::Regex& droppedPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^net::ERR_(NETWORK_CHANGED|INTERNET_DISCONNECTED|NETWORK_IO_SUSPENDED|NAME_NOT_RESOLVED|ADDRESS_UNREACHABLE|CONNECTION_[A-Z_]+|TIMED_OUT|SOCKET_NOT_CONNECTED|EMPTY_RESPONSE|HTTP2_[A-Z_]+|QUIC_[A-Z_]+|SSL_PROTOCOL_ERROR|PROXY_CONNECTION_FAILED|TUNNEL_CONNECTION_FAILED)\b)");
  return re;
}
// Tested against the "METHOD path" text that requestSent stores: "POST /a/login" matches, "GET
// /a/login" and "POST /a/login/x" do not.
const base::Regex& signInPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^POST \S*/(login|register)$)");
  return re;
}

constexpr size_t kMaxRequests = 4096;

std::string textAt(const base::json::Value& v, const char* key) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_string()) return {};
  return v[key].get<std::string>();
}
// The pointer leads into v, so it is valid no longer than the event it came from.
const base::json::Value* objectAt(const base::json::Value& v, const char* key) {
  if (!v.is_object() || !v.contains(key) || !v[key].is_object()) return nullptr;
  return &v[key];
}

}  // namespace

WorkdayDomains workdayDomains() {
  std::lock_guard<std::mutex> l(settingsMu);
  return domainsLocked();
}
void SetWorkdayDomains(WorkdayDomains d) {
  std::lock_guard<std::mutex> l(settingsMu);
  domainsLocked() = std::move(d);
}
void SetWorkdayTrace(std::function<void(const std::string&)> fn) {
  std::lock_guard<std::mutex> l(settingsMu);
  traceLocked() = std::move(fn);
}
void wdTrace(const std::string& line) {
  // The hook is copied under the lock and called after its release; a hook that itself calls
  // SetWorkdayTrace would otherwise deadlock on the non-recursive mutex.
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard<std::mutex> l(settingsMu);
    fn = traceLocked();
  }
  if (fn) fn(line);
}

bool droppedLoad(std::string_view error_text, bool canceled, std::string_view blocked_reason) {
  return !canceled && blocked_reason.empty() && droppedPattern().Match(error_text);
}

// Shared by the copies of a wdNet. host and workday are filled before the listener starts and not
// written afterwards, so own() reads them without the lock; mu covers reqs, drops and auth.
struct wdNet::state {
  std::string host;
  std::vector<std::string> workday;  // the five Workday domains
  mutable std::mutex mu;
  std::map<std::string, std::string> reqs;
  std::vector<base::Time> drops;
  std::vector<wdAnswer> auth;
  base::CancelFunc cancel;
  std::shared_ptr<cdp::Subscription> sub;
  std::thread listener;
  std::once_flag stopped;

  ~state() { stopNow(); }
  void stopNow() {
    std::call_once(stopped, [this] {
      // Cancelling and closing come before the join because the listener may be blocked in Next,
      // and the join would wait for it.
      if (cancel) cancel();
      if (sub) sub->Close();
      // A thread cannot join itself, so a listener that drops the last handle is detached instead;
      // destroying a std::thread that is still joinable terminates the process.
      if (listener.joinable() && listener.get_id() != std::this_thread::get_id()) listener.join();
      if (listener.joinable()) listener.detach();
    });
  }
};

wdNet wdNet::detached(std::string_view host) {
  wdNet n;
  n.s_ = std::make_shared<state>();
  n.s_->host = base::ToLower(host);
  // The domains are copied here, so a later SetWorkdayDomains leaves this watch unchanged.
  WorkdayDomains d = workdayDomains();
  n.s_->workday = {d.JobSite, d.Site, d.App};
  for (const std::string& c : d.CDN) n.s_->workday.push_back(c);
  return n;
}

wdNet wdNet::watchWD(const cdp::Page& page, std::string_view host) {
  wdNet n = detached(host);
  // The listener's context stems from Background, not from the run's context, so the end of the
  // run's context does not stop the thread; stop() does.
  base::WithCancelResult wc = base::WithCancel(base::Background());
  n.s_->cancel = wc.cancel;
  n.s_->sub = page.Subscribe({"Network.requestWillBeSent", "Network.responseReceived", "Network.loadingFinished",
                              "Network.loadingFailed"});
  if (!n.s_->sub) return n;
  base::Context lctx = wc.ctx;
  std::shared_ptr<cdp::Subscription> sub = n.s_->sub;
  // The listener reaches the records through a weak handle: the run's watch
  // owns them, and stopping it closes the subscription and joins the
  // listener. Should the listener ever drop the last handle itself, the
  // closed subscription it still holds ends its loop.
  std::weak_ptr<state> weak = n.s_;
  n.s_->listener = std::thread([lctx, sub, weak] {
    for (;;) {
      base::Result<cdp::Event> e = sub->Next(lctx);
      if (!e) return;
      std::shared_ptr<state> s = weak.lock();
      if (!s) return;
      wdNet w;
      w.s_ = s;
      const base::json::Value& p = e->Params;
      const std::string id = textAt(p, "requestId");
      if (e->Method == "Network.requestWillBeSent") {
        const base::json::Value* r = objectAt(p, "request");
        if (r) w.requestSent(id, textAt(*r, "method"), textAt(*r, "url"));
      } else if (e->Method == "Network.responseReceived") {
        const base::json::Value* r = objectAt(p, "response");
        int64_t status = 0;
        if (r && r->contains("status") && (*r)["status"].is_number()) {
          const double v = (*r)["status"].get<double>();
          // The range is checked before the cast, since converting a double that does not fit the
          // integer is undefined. An unusable status stays 0.
          if (v >= 0 && v < 1000) status = static_cast<int64_t>(v);
        }
        w.responseReceived(id, r != nullptr, status);
      } else if (e->Method == "Network.loadingFinished") {
        w.loadingFinished(id);
      } else if (e->Method == "Network.loadingFailed") {
        const bool canceled = p.contains("canceled") && p["canceled"].is_boolean() && p["canceled"].get<bool>();
        w.loadingFailed(id, textAt(p, "errorText"), canceled, textAt(p, "blockedReason"));
      }
    }
  });
  (void)page.Call(lctx, "Network.enable");
  return n;
}

bool wdNet::own(const base::url::URL& address) const {
  if (!s_) return false;
  const std::string host = base::ToLower(address.Hostname());
  if (host.empty()) return false;
  if (host == s_->host) return true;
  for (const std::string& d : s_->workday) {
    if (!d.empty() && hostIs(address, d)) return true;
  }
  return false;
}

void wdNet::stop() const {
  if (s_) s_->stopNow();
}

int64_t wdNet::dropped(const base::Time& since) const {
  if (!s_) return 0;
  std::lock_guard<std::mutex> l(s_->mu);
  int64_t n = 0;
  for (const base::Time& t : s_->drops) n += !(t < since);
  return n;
}

int64_t wdNet::signInStatus(const base::Time& since) const {
  if (!s_) return 0;
  std::lock_guard<std::mutex> l(s_->mu);
  // Answers are appended as they arrive, so if the newest is older than `since` the rest are too,
  // and one look is enough.
  for (auto it = s_->auth.rbegin(); it != s_->auth.rend(); ++it) {
    if (!(it->at < since)) return it->status;
    break;
  }
  return 0;
}

void wdNet::quiet(const base::Context& ctx, base::Duration calm) const {
  if (!s_) return;
  const base::Time until = base::Now().Add(15 * base::Second);
  while (base::Now() < until) {
    std::optional<base::Time> newest;
    {
      std::lock_guard<std::mutex> l(s_->mu);
      if (!s_->drops.empty()) newest = s_->drops.back();
    }
    // With a calm of 2 s and a drop 1.5 s ago, this returns after about three sleeps. With no drop
    // on record it returns at once.
    if (!newest || base::Since(*newest) >= calm) return;
    if (!base::SleepFor(ctx, 200 * base::Millisecond)) return;
  }
}

void wdNet::requestSent(const std::string& id, std::string_view method, std::string_view address) const {
  if (!s_) return;
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u || !own(*u)) return;
  std::lock_guard<std::mutex> l(s_->mu);
  // Emptying the table forgets loads still under way: if one of them fails later, loadingFailed
  // finds no entry and does not count it.
  if (s_->reqs.size() > kMaxRequests) s_->reqs.clear();
  s_->reqs[id] = base::ToUpper(method) + " " + u->Path;
}

void wdNet::responseReceived(const std::string& id, bool has_response, int64_t status) const {
  if (!s_) return;
  std::lock_guard<std::mutex> l(s_->mu);
  auto it = s_->reqs.find(id);
  if (it == s_->reqs.end() || !has_response || !signInPattern().Match(it->second)) return;
  // The entry stays in reqs, because a load can still drop after its response headers have
  // arrived.
  s_->auth.push_back({base::Now(), status});
}

void wdNet::loadingFinished(const std::string& id) const {
  if (!s_) return;
  std::lock_guard<std::mutex> l(s_->mu);
  s_->reqs.erase(id);
}

void wdNet::loadingFailed(const std::string& id, std::string_view error_text, bool canceled,
                          std::string_view blocked_reason) const {
  if (!s_) return;
  std::string line;
  {
    std::lock_guard<std::mutex> l(s_->mu);
    auto it = s_->reqs.find(id);
    if (it == s_->reqs.end()) return;
    line = it->second;
    // The load is over whatever the cause, so its entry goes before the test that may return early
    // on a cancelled or blocked load.
    s_->reqs.erase(it);
    if (!droppedLoad(error_text, canceled, blocked_reason)) return;
    s_->drops.push_back(base::Now());
  }
  wdTrace(base::Sprintf("dropped: %s (%s)", line, error_text));
}

}  // namespace kestrova::apply
