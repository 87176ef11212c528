#pragma once
// What the LinkedIn page readers share beyond the assistant's methods: the
// dialog spec every block check hands the page probe, the kind of page an
// address shows, and the block checks of a page outside the assistant.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "linkedin/assist.h"
#include "linkedin/linkedin.h"
#include "platform/cdp/page.h"

namespace kestrova::linkedin {

// Runs a function when the scope ends (a deadline's cancel, a release).
struct atExit {
  explicit atExit(std::function<void()> fn) : f(std::move(fn)) {}
  std::function<void()> f;
  atExit(const atExit&) = delete;
  atExit& operator=(const atExit&) = delete;
  ~atExit() {
    if (f) f();
  }
};

// Whether an address is on the site: LinkedIn's when base_option is empty,
// else the host (with port) of the base address, ignoring letter case.
std::pair<parsedURL, bool> onSite(std::string_view base_option, std::string_view base,
                                  std::string_view address);

// The "headline" step's spec with the general dialog, messaging, weekly,
// toast and warning-text lists and the whole block table: what a read asks
// the probe.
dialogSpec readSpec(const std::vector<std::string>& hosts);

// A BlockedError of any kind (the window's readers report every block this
// way, the sign-out included).
base::Error blockedError(const std::string& kind, const std::string& detail);

// "search" (a job search), "job" (one posting) or "other".
std::string PageKind(const std::function<std::pair<parsedURL, bool>(std::string_view)>& site,
                     std::string_view url);

// The probe's block kind and hit for a page; two empty texts when the probe
// cannot run.
std::pair<std::string, std::string> probeBlock(const cdp::Page& page);
// The block a page shows, by its address first, then by the probe.
base::Status pageBlock(const cdp::Page& page);

// Where the network pages list their people.
const std::vector<std::string>& networkCardSelectorList();

}  // namespace kestrova::linkedin
