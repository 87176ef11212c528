#pragma once
// Opening and closing the engine's tabs.
#include <string>

#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/browser.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// Run on every new document of the engine's tabs and of their new windows,
// before the page's scripts: hides the plainest sign that a program drives
// the browser, which some forms refuse to show to.
extern const std::string kHideAutomationScript;

// A new tab with kHideAutomationScript installed for every new document; with
// `keepMany`, a tab in a new browser window. A tab whose script could not be
// installed is closed again.
base::Result<cdp::Page> newTab(const base::Context& ctx, const cdp::Browser& browser, bool keepMany);

// Closes the tab under its own 5-second limit, whatever state the run's
// context is in; errors are ignored (the tab may be gone already). A tab the
// browser still lists kCloseRecheck after a close is closed again.
inline constexpr base::Duration kCloseRecheck = 500 * base::Millisecond;
void closeTab(const cdp::Browser& browser, const cdp::Page& tab);

}  // namespace kestrova::apply
