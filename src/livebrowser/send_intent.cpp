// The send intent: a user's own press on the page's submit control (or
// Enter), stopped by the engine's send guard, becomes an offer to send from
// the application.
//
// The page binding "__ztSendIntent" is reachable by every script of the
// page, so its calls are untrusted: a call raises an intent only when the
// user's own press on a submit control or Enter key was forwarded through
// the live view within the last 1.5 s, and each forwarded press is consumed
// by one call. The intent itself sends nothing; it only tells the
// interface where the control is and whether the shell's gate allows a send.
#include "livebrowser/hub.h"

namespace kestrova::livebrowser {

namespace {

constexpr base::Duration kForwardedWindow = 1500 * base::Millisecond;
constexpr base::Duration kIntentGap = 400 * base::Millisecond;

struct intentPayload {
  std::string ID;
};
KESTROVA_JSON(intentPayload, M("id", &Self::ID))

struct sendIntentMsg {
  std::string T = "sendIntent";
  std::string Ref;
  Rect R;
  bool Allowed = false;
  std::string Reason;
};
KESTROVA_JSON(sendIntentMsg, M("t", &Self::T), M("ref", &Self::Ref), M("rect", &Self::R),
              M("allowed", &Self::Allowed), M("reason", &Self::Reason))

struct located {
  double X = 0, Y = 0, W = 0, H = 0;
  std::string Ref;
};
KESTROVA_JSON(located, M("x", &Self::X), M("y", &Self::Y), M("w", &Self::W), M("h", &Self::H),
              M("ref", &Self::Ref))

// The page's submit control: the first shown match of the selectors in
// order, else the first shown button whose text matches, else the last
// shown submit-like control.
constexpr const char* kLocate = R"JS(function (buttons, text) {
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width < 2 || r.height < 2) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== 'hidden' && cs.display !== 'none';
  };
  let found = null;
  for (const sel of buttons || []) {
    let list;
    try { list = document.querySelectorAll(sel); } catch (e) { continue; }
    for (const el of list) if (shown(el)) { found = el; break; }
    if (found) break;
  }
  if (!found && text) {
    let re = null;
    try { re = new RegExp(text, 'i'); } catch (e) {}
    if (re) {
      for (const el of document.querySelectorAll('button, input[type=submit], [role=button]')) {
        const label = (el.textContent || '').trim() || el.value || '';
        if (shown(el) && re.test(label)) { found = el; break; }
      }
    }
  }
  if (!found) {
    const all = Array.from(document.querySelectorAll('button[type=submit], input[type=submit], form button:not([type])')).filter(shown);
    found = all.length ? all[all.length - 1] : null;
  }
  if (!found) return null;
  const r = found.getBoundingClientRect();
  return {x: r.left + window.scrollX, y: r.top + window.scrollY, w: r.width, h: r.height, ref: found.getAttribute('data-zt-id') || ''};
})JS";

}  // namespace

void view::noteSubmitPress() {
  auto now = h->now();
  std::lock_guard<std::mutex> g(intentMu);
  submitPress = now;
}

void view::noteEnter() {
  auto now = h->now();
  std::lock_guard<std::mutex> g(intentMu);
  enterAt = now;
}

void view::armIntent() {
  std::lock_guard<std::mutex> tg(tabMu);
  if (!page) return;
  {
    std::lock_guard<std::mutex> g(intentMu);
    if (intentArmed) return;
  }
  auto [ctx, c] = base::WithTimeout(pageCtx, kCall);
  auto r = page->Call(ctx, "Runtime.enable");
  c();
  if (!r) return;  // tried again at the next "needs_you" or "ready"
  std::lock_guard<std::mutex> g(intentMu);
  intentArmed = true;
}

bool view::consumeForwardedSend() {
  auto now = h->now();
  auto recent = [&](const base::Time& at) {
    if (at.IsZero()) return false;
    auto age = now.Sub(at);
    return age >= base::Duration(0) && age <= kForwardedWindow;
  };
  std::lock_guard<std::mutex> g(intentMu);
  if (!recent(submitPress) && !recent(enterAt)) return false;
  submitPress = base::Time();
  enterAt = base::Time();
  return true;
}

std::optional<view::submitRect> view::readSubmit(const base::Context& ctx, const cdp::Page& p) {
  SubmitLocator loc;
  {
    std::lock_guard<std::mutex> g(intentMu);
    loc = submitSel;
  }
  base::json::Value buttons = base::json::Value::array();
  for (const auto& b : loc.Buttons) buttons.push_back(b);
  auto r = p.CallFunction(ctx, kLocate, {buttons, loc.Text});
  if (!r || r->is_null()) return std::nullopt;
  auto l = cdp::Decode<located>(*r);
  if (!l) return std::nullopt;
  return submitRect{.rect = Rect{.X = l->X, .Y = l->Y, .W = l->W, .H = l->H}, .ref = l->Ref};
}

void view::onBinding(const cdp::Page& p, const cdp::Event& e) {
  auto name = cdp::GetString(e.Params, "name");
  if (!name || *name != "__ztSendIntent") return;
  // A page script's own call, or one after the engine's clicks, finds no
  // forwarded press and raises nothing.
  if (!consumeForwardedSend()) return;
  if (auto payload = cdp::GetString(e.Params, "payload")) {
    intentPayload ip;
    (void)base::json::Unmarshal(*payload, ip);  // the control is located below, not taken from the page
  }
  {
    auto now = h->now();
    std::lock_guard<std::mutex> g(intentMu);
    if (!intentAt.IsZero() && now.Sub(intentAt) < kIntentGap) return;
    intentAt = now;
  }
  std::optional<submitRect> at;
  {
    auto [ctx, c] = base::WithTimeout(h->stop, kCall);
    at = readSubmit(ctx, p);
    c();
  }
  bool allowed = false;
  std::string reason = "site_not_cleared";
  if (opts.SendGate) {
    auto [a, r] = opts.SendGate(jobID);
    allowed = a;
    reason = a ? std::string() : r;
  }
  sendIntentMsg msg{.Ref = at && !at->ref.empty() ? at->ref : std::string("__submit"),
                    .R = at ? at->rect : Rect{},
                    .Allowed = allowed,
                    .Reason = reason};
  {
    std::lock_guard<std::mutex> g(mu);
    if (h->closed || !activeLocked()) return;
    sendAnyLocked(msg);
  }
  if (opts.OnIntent) opts.OnIntent(allowed, reason);
}

void Manager::SetSubmit(const std::string& job_id, SubmitLocator locator) {
  auto h = current();
  if (!h) return;
  auto t = h->tab(job_id);
  if (!t) return;
  std::lock_guard<std::mutex> g(t->intentMu);
  t->submitSel = std::move(locator);
}

}  // namespace kestrova::livebrowser
