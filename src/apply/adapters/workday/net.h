#pragma once
// The network watch of a Workday run. Workday's pages load through many
// background requests that drop now and then; the run listens to the tab's
// network events on a thread of its own and keeps when loads of Workday's
// own hosts dropped and what the sign-in and register requests answered.
// The run reads that to decide whether a reload may cure a failure and
// whether a failure is worded as a dropped connection.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/time.h"
#include "base/url.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The Workday service's domains: the job-site domain (hosts begin with the
// tenant's label), the site domain (paths "recruiting/<tenant>/<site>"),
// the application domain and two content-delivery domains. Settings, so
// that tests point them at fixture hosts.
struct WorkdayDomains {
  std::string JobSite = "myworkdayjobs.com";
  std::string Site = "myworkdaysite.com";
  std::string App = "myworkday.com";
  std::vector<std::string> CDN = {"wd-cdn.com", "workdaycdn.com"};
};
WorkdayDomains workdayDomains();
void SetWorkdayDomains(WorkdayDomains d);

// The package's debug-log hook: trace lines of a run. Nothing by default.
void SetWorkdayTrace(std::function<void(const std::string& line)> fn);
void wdTrace(const std::string& line);

// One answer to a sign-in or register request.
struct wdAnswer {
  base::Time at;
  int64_t status = 0;
};

// A failed load is a dropped load: not cancelled, not blocked, and one of
// the network's own failures.
bool droppedLoad(std::string_view error_text, bool canceled, std::string_view blocked_reason);

// The network watch. A default-constructed watch is absent: it counts
// nothing and stop and quiet do nothing.
class wdNet {
 public:
  wdNet() = default;
  // Starts listening to the tab's network events (and enables them).
  static wdNet watchWD(const cdp::Page& page, std::string_view host);
  // A watch that listens to nothing: the handlers are fed by hand.
  static wdNet detached(std::string_view host);

  // The address is on the page's host or on a Workday host.
  bool own(const base::url::URL& address) const;
  // Ends the listener; idempotent.
  void stop() const;
  // Dropped loads seen at `since` or later.
  int64_t dropped(const base::Time& since) const;
  // The status of the newest sign-in answer at `since` or later, else 0.
  int64_t signInStatus(const base::Time& since) const;
  // Waits (at most 15 s, every 200 ms) until no load dropped in the last
  // `calm`.
  void quiet(const base::Context& ctx, base::Duration calm) const;

  // The four event handlers.
  void requestSent(const std::string& id, std::string_view method, std::string_view address) const;
  void responseReceived(const std::string& id, bool has_response, int64_t status) const;
  void loadingFinished(const std::string& id) const;
  void loadingFailed(const std::string& id, std::string_view error_text, bool canceled,
                     std::string_view blocked_reason) const;

 private:
  struct state;
  std::shared_ptr<state> s_;
};

}  // namespace kestrova::apply
