#include "apply/page/tab.h"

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

void closeTab(const cdp::Browser& browser, const cdp::Page& tab) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 5 * base::Second);
  // A tab that is already gone is what closing wanted.
  (void)browser.CloseTarget(ctx, tab.TargetID());
  cancel();
}

}  // namespace kestrova::apply
