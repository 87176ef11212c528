// The send intent: a user's own press on the page's submit control (or
// Enter), stopped by the engine's send guard, becomes an offer to send
// from the application.
//
// Until the intent is built here, no forwarded press is recorded, so
// consumeForwardedSend is always false and no binding call raises an
// intent: nothing can be sent through the page binding.
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

void view::noteSubmitPress() {}

void view::noteEnter() {}

void view::armIntent() {}

bool view::consumeForwardedSend() { return false; }

std::optional<view::submitRect> view::readSubmit(const base::Context&, const cdp::Page&) {
  return std::nullopt;
}

void view::onBinding(const cdp::Page&, const cdp::Event&) {}

void Manager::SetSubmit(const std::string& job_id, SubmitLocator locator) {
  auto h = current();
  if (!h) return;
  auto t = h->tab(job_id);
  if (!t) return;
  std::lock_guard<std::mutex> g(t->intentMu);
  t->submitSel = std::move(locator);
}

}  // namespace kestrova::livebrowser
