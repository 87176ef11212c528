#include "apply/page/tab.h"

#include <algorithm>

namespace kestrova::apply {

const std::string kHideAutomationScript = R"JS((function () {
  try {
    Object.defineProperty(Navigator.prototype, "webdriver", {get: function () { return false; }, configurable: true});
  } catch (e) {}
})();)JS";

base::Result<cdp::Page> newTab(const base::Context& ctx, const cdp::Browser& browser, bool keepMany) {
  cdp::TargetOptions opts;
  opts.NewWindow = keepMany;
  TRY_ASSIGN(cdp::Page tab, browser.NewPage(ctx, opts));
  base::Result<std::string> installed = tab.AddScriptOnNewDocument(ctx, kHideAutomationScript);
  if (!installed) {
    closeTab(browser, tab);
    return base::Fail(installed.error());
  }
  return tab;
}

namespace {

// Whether the browser still lists the target; a browser that does not answer
// lists nothing more that a close could reach.
bool listed(const base::Context& ctx, const cdp::Browser& browser, const std::string& id) {
  auto targets = browser.Targets(ctx);
  if (!targets) return false;
  return std::any_of(targets->begin(), targets->end(), [&](const cdp::TargetInfo& t) { return t.TargetID == id; });
}

}  // namespace

void closeTab(const cdp::Browser& browser, const cdp::Page& tab) {
  if (tab.TargetID().empty()) return;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  // The browser drops a close that comes while the tab's navigation is still
  // under way, and the navigation then commits in a tab nobody knows of (a
  // run cut short by its limit closes its tab just then). So the close is
  // made again until the browser no longer lists the tab.
  while (!ctx.Done()) {
    // A tab that is already gone is what closing wanted.
    (void)browser.CloseTarget(ctx, tab.TargetID());
    const base::Time again = base::Now().Add(kCloseRecheck);
    bool stays = listed(ctx, browser, tab.TargetID());
    while (stays && !base::Now().After(again) && base::SleepFor(ctx, 25 * base::Millisecond)) {
      stays = listed(ctx, browser, tab.TargetID());
    }
    if (!stays) break;
  }
  cancel();
}

}  // namespace kestrova::apply
