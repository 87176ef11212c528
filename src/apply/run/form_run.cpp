#include "apply/run/form_run.h"

#include <set>
#include <utility>

#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/outline.h"
#include "apply/guard/presence.h"
#include "apply/guard/verdicts.h"
#include "apply/page/errors.h"
#include "apply/page/preamble.h"
#include "apply/run/engine.h"
#include "apply/run/generic.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "platform/cdp/browser.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kReachPoll = 200 * base::Millisecond;
constexpr base::Duration kEvidencePoll = 200 * base::Millisecond;
constexpr base::Duration kCodePoll = 500 * base::Millisecond;
constexpr base::Duration kDefaultSubmitWait = 30 * base::Second;
constexpr base::Duration kCodeWait = 10 * base::Minute;
// A failed submit request, or an error text on the form, counts only once
// it has stood this long (unless the rules name their own): a confirmation
// may still follow.
constexpr base::Duration kSettleAfterClick = 2 * base::Second;
constexpr base::Duration kOpenerLoad = 10 * base::Second;
constexpr base::Duration kReadLimit = 5 * base::Second;

// Every control matching a selector, in document order, each
// with its marker, whether it is shown and its text (visible text, else
// value, else accessible name). An unparsable selector gives none.
const std::string& matchesScript() {
  static const std::string s = pageFunction("sel", R"JS(
  var out = [];
  var all;
  try { all = document.querySelectorAll(sel); } catch (e) { return out; }
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    var t = textOf(el);
    if (!t && el.value != null && typeof el.value === "string") t = clean(el.value);
    if (!t) t = clean(el.getAttribute("aria-label") || "");
    out.push({id: idOf(el), shown: shown(el), text: t.slice(0, 300)});
  }
  return out;)JS");
  return s;
}

struct match {
  std::string id;
  bool shown = false;
  std::string text;
};

std::vector<match> matches(const base::Context& ctx, const cdp::Page& page, const std::string& selector) {
  std::vector<match> out;
  auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
  base::Result<base::json::Value> r = page.CallFunction(c, matchesScript(), {selector});
  cancel();
  if (!r || !r->is_array()) return out;
  for (const base::json::Value& v : *r) {
    if (!v.is_object()) continue;
    match m;
    if (auto it = v.find("id"); it != v.end() && it->is_string()) m.id = it->get<std::string>();
    if (auto it = v.find("shown"); it != v.end() && it->is_boolean()) m.shown = it->get<bool>();
    if (auto it = v.find("text"); it != v.end() && it->is_string()) m.text = it->get<std::string>();
    if (!m.id.empty()) out.push_back(std::move(m));
  }
  return out;
}

// A pattern of a recipe or of the built-in wording; nothing when it does
// not compile.
std::optional<base::Regex> compiled(const std::string& pattern, bool ignoreCase) {
  if (pattern.empty()) return std::nullopt;
  base::Result<base::Regex> re = base::Regex::Compile(ignoreCase ? "(?i)" + pattern : pattern);
  if (!re) return std::nullopt;
  return std::move(*re);
}

destinationTest destinationOf(const base::Context& ctx) {
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) return (*rs)->destination;
  return {};
}

runStatePtr stateOf(const base::Context& ctx) {
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) return *rs;
  return nullptr;
}

// The breakage reports of the send carry the page's host and the form's
// outline.
void reportSubmit(const base::Context& ctx, const cdp::Page& page, std::string what, std::string tried,
                  std::string fallback, const std::string& outline) {
  Breakage b;
  b.Host = pageHost(ctx, page);
  // Reports count steps from 0; the run state from 1.
  if (runStatePtr rs = stateOf(ctx); rs && rs->step > 0) b.Step = rs->step - 1;
  b.What = std::move(what);
  b.Tried = std::move(tried);
  b.Fallback = std::move(fallback);
  b.Outline = outline;
  broke(ctx, std::move(b));
}

const char* const kLiftScript =
    "t => { window.__ztAllowSubmit = t; return window.__ztAllowSubmit === true; }";
const char* const kFormActionScript =
    "function() { const f = this.form || this.closest('form'); return f ? f.action : ''; }";

// The captcha frames that can hold a send back at its end.
const std::string& submitCaptchas() {
  static const std::string s = kWallCaptchaFrames + ", [id^=\"turnstile-container-\"]:not([hidden])";
  return s;
}

// The first send of the page after `from` (a form's submission) that the
// guard refused. Refused reads (a page left for an address the run may not
// load) are not among them: the page shows an error page then, which
// confirms nothing, and the send is judged as usual.
std::optional<std::string> refusedSend(const std::vector<std::string>& refused, size_t from) {
  if (from < refused.size()) return refused[from];
  return std::nullopt;
}

}  // namespace

base::Duration reachWaitOf(const base::Context& ctx) {
  if (const base::Duration* d = ctx.Value(reachWaitKey); d != nullptr && *d > base::Duration(0)) return *d;
  return kReachWait;
}

base::Result<std::string> reachForm(const base::Context& ctx, const cdp::Page& page,
                                    const std::vector<std::string>& roots, const std::vector<formOpener>& openers,
                                    base::Duration wait) {
  base::Time deadline = base::Now().Add(wait);
  std::vector<std::optional<base::Regex>> texts;
  for (const formOpener& o : openers) texts.push_back(compiled(o.Text, true));
  std::set<size_t> clicked;
  destinationTest destination = destinationOf(ctx);
  for (;;) {
    for (const std::string& root : roots) {
      if (visibleText(ctx, page, root, true)) return root;
    }
    for (size_t i = 0; i < openers.size(); ++i) {
      if (clicked.contains(i)) continue;
      // An opener with a text pattern that does not compile matches nothing.
      if (!openers[i].Text.empty() && !texts[i]) continue;
      std::optional<match> first;
      for (match& m : matches(ctx, page, openers[i].CSS)) {
        if (texts[i] && !texts[i]->Match(m.text)) continue;
        first = std::move(m);
        break;
      }
      if (!first || !first->shown) continue;
      clicked.insert(i);
      if (base::Result<element> e = el(ctx, page, destination, first->id)) {
        // A failed click leaves the opener spent; the roots are looked at again.
        if (clickEl(ctx, *e)) (void)waitLoaded(ctx, page, kOpenerLoad);  // a cancelled run ends at the next check
      }
      break;
    }
    if (!base::Now().Before(deadline)) return base::Fail(ErrFormNotFound);
    TRY(base::SleepFor(ctx, kReachPoll));
  }
}

std::vector<std::string> reviewLabels(const Result& r) {
  std::vector<std::string> out;
  for (const FieldResult& f : r.Fields) {
    if (!f.NeedsReview || OptionalBlank(f.Required, f.Value, f.Err)) continue;
    out.push_back(f.Label.empty() ? "(unlabelled " + f.FieldType + ")" : f.Label);
  }
  return out;
}

std::optional<element> submitButton(const base::Context& ctx, const cdp::Page& page, const submitSpec& rules) {
  destinationTest destination = destinationOf(ctx);
  auto take = [&](const std::string& id) -> std::optional<element> {
    base::Result<element> e = el(ctx, page, destination, id);
    if (!e) return std::nullopt;
    return *e;
  };
  for (const std::string& sel : rules.Buttons) {
    std::vector<match> all = matches(ctx, page, sel);
    if (!all.empty() && all.front().shown) {
      if (std::optional<element> e = take(all.front().id)) return e;
    }
  }
  if (std::optional<base::Regex> re = compiled(rules.ButtonText, true)) {
    for (const match& m : matches(ctx, page, "button, input[type=submit], [role=button]")) {
      if (re->Match(m.text)) return take(m.id);
    }
  }
  return std::nullopt;
}

std::string submitTried(const submitSpec& rules) {
  std::vector<std::string> parts = rules.Buttons;
  if (!rules.ButtonText.empty()) parts.push_back(rules.ButtonText);
  std::string tried = base::Join(parts, ", ");
  return base::TrimSpace(tried).empty() ? "submit texts" : tried;
}

std::string submitConfirmTried(const submitSpec& rules) {
  std::vector<std::string> parts = rules.Success;
  parts.insert(parts.end(), rules.SuccessURL.begin(), rules.SuccessURL.end());
  if (rules.SuccessText) parts.push_back(rules.SuccessText->String());
  return base::Join(parts, ", ");
}

base::Status submitForm(const base::Context& ctx, const cdp::Page& page, Result& result, const submitSpec& rules) {
  // A form that is not the confirmed review says so first: what differs is
  // what the user has to see, a field left empty among it.
  if (SubmitGate check = formCheckOf(ctx)) {
    if (base::Status st = check(); !st) return base::Fail(base::Errorf("apply: not submitting: %w", st.error()));
  }
  if (!result.Unfilled.empty()) return base::Fail(ErrRequiredUnfilled);
  if (std::vector<std::string> labels = reviewLabels(result); !labels.empty()) {
    return base::Fail(base::Errorf("%w: %s", ErrNeedsReview, base::Join(labels, "; ")));
  }
  runStatePtr rs = stateOf(ctx);
  if (!rs || !rs->guard || rs->token.empty()) return base::Fail(ErrNotSubmitting);

  std::optional<element> button = submitButton(ctx, page, rules);
  if (!button && !rules.fallback.empty()) {
    if (base::Result<element> e = el(ctx, page, rs->destination, rules.fallback)) {
      button = *e;
      if (!(rules.generic && rules.fallbackHow == "generic finder")) {
        reportSubmit(ctx, page, "submit button", submitTried(rules), rules.fallbackHow,
                     outlineOf(ctx, page, rules.root, ""));
      }
    }
  }
  if (!button) {
    reportSubmit(ctx, page, "submit button", submitTried(rules), "none", outlineOf(ctx, page, rules.root, ""));
    return base::Fail(ErrSubmitNotFound);
  }

  before b = snapshot(ctx, page, rules);
  if (SubmitGate gate = submitGateOf(ctx)) {
    if (base::Status st = gate(); !st) return base::Fail(base::Errorf("apply: not submitting: %w", st.error()));
  }

  std::vector<std::string> hosts{hostOf(b.address)};
  if (base::Result<cdp::RemoteObject> action = page.CallFunctionOn(ctx, button->objectID, kFormActionScript);
      action && action->Value.is_string() && !action->Value.get<std::string>().empty()) {
    if (std::string h = hostOf(action->Value.get<std::string>()); !h.empty() && h != hosts.front()) {
      hosts.push_back(h);
    }
  }
  rs->guard->openForSubmit(hosts);

  base::Result<base::json::Value> lifted = page.CallFunction(ctx, kLiftScript, {rs->token});
  if (!lifted || !lifted->is_boolean() || !lifted->get<bool>()) {
    progress(ctx, "submitting", "could not lift the page guard");
  }

  // Loads of the page that the guard refuses from now on belong to this send.
  const size_t refusedBefore = rs->guard->RefusedLoads().size();
  // Whether anything at all leaves after the click tells a held send that
  // sent nothing from one that may have sent something.
  const size_t sentBefore = rs->guard->SendsLetOut();
  std::optional<base::Time> heldSince;
  result.Clicked = true;
  if (base::Status st = clickEl(ctx, *button); !st) {
    return base::Fail(base::Errorf("apply: click submit: %w", st.error()));
  }

  auto report = [&ctx](std::string_view stage, std::string_view detail) {
    progress(ctx, std::string(stage), std::string(detail));
  };
  base::Duration limit = rules.Timeout > base::Duration(0) ? rules.Timeout : kDefaultSubmitWait;
  const base::Duration settle = rules.Settle > base::Duration(0) ? rules.Settle : kSettleAfterClick;
  base::Time clock = base::Now();
  bool waitingCode = false;
  std::optional<base::Time> failedSince;
  const base::Error codeLate = base::Errorf(
      "%w: %s", ErrNoConfirmation, "the site asked for the code it emailed, and it wasn't entered in time");
  for (;;) {
    auto [read, view] = viewPage(ctx, page, rules);
    // The site e-mailed a code: the user types it in the tab. While the
    // prompt shows, nothing else is judged; once it goes away the checks
    // below run again, so the confirmation that follows is seen.
    if (read && view.Code && !b.code) {
      if (!waitingCode) {
        waitingCode = true;
        clock = base::Now();
        limit = kCodeWait;
        auto [c, cancel] = base::WithTimeout(ctx, kReadLimit);
        (void)page.BringToFront(c);  // best effort: the progress report tells the user too
        cancel();
        progress(ctx, "code", "");
      }
      if (base::Since(clock) >= limit) return base::Fail(codeLate);
      TRY(base::SleepFor(ctx, kCodePoll));
      continue;
    }
    // The form's submission left holding another value than the confirmed
    // form did at the last read: the page rewrote it on the way (on the
    // button's press), and the guard kept it in. Nothing of the form left;
    // whether anything else of the page did says whether the send may
    // still have reached the site.
    if (std::vector<FormDifference> held = rs->guard->HeldDifferences(); !held.empty()) {
      if (rs->guard->SendsLetOut() > sentBefore) return base::Fail(formDiffers(std::move(held)));
      return base::Fail(heldNotSent(std::move(held)));
    }
    // A form that the page sent somewhere the guard refuses never left the
    // browser, whatever else the page sent meanwhile; the tab now shows the
    // browser's error page.
    if (std::optional<std::string> line = refusedSend(rs->guard->RefusedLoads(), refusedBefore)) {
      return base::Fail(base::Errorf("%w (%s)", ErrSendRefused, *line));
    }
    // Another request of the page was held (a beacon, or its own fetch,
    // which may be how the page sends its form) and nothing has left since
    // the click: the form's submission may still follow, so this decides
    // nothing until it has stood the settle time, and meanwhile nothing the
    // page shows is taken for a confirmation.
    if (std::vector<FormDifference> other = rs->guard->HeldOthers();
        !other.empty() && rs->guard->SendsLetOut() == sentBefore) {
      if (!heldSince) heldSince = base::Now();
      if (base::Since(*heldSince) > settle) return base::Fail(heldNotSent(std::move(other)));
      TRY(base::SleepFor(ctx, kEvidencePoll));
      continue;
    }
    netGuard::outcome out = rs->guard->submitOutcome();
    if (!waitingCode && out.failure) {
      if (!failedSince) failedSince = base::Now();
      if (base::Since(*failedSince) > settle) {
        const sentRequest& f = *out.failure;
        if (f.Status < 0) {
          return base::Fail(base::Errorf("%w: the submission request failed (%s %s)", ErrNoConfirmation, f.Method,
                                         withoutQuery(f.URL)));
        }
        return base::Fail(base::Errorf("%w: the server rejected the submission (HTTP %d from %s)",
                                       ErrNoConfirmation, f.Status, withoutQuery(f.URL)));
      }
    }
    auto [text, confirmed, by] = confirmedBy(out.succeeded, view, rules, b);
    if (read && confirmed) {
      if (by == "generic finder") {
        reportSubmit(ctx, page, "confirmation", submitConfirmTried(rules), "generic finder", "");
      }
      auto [verdict, confidence] = secondOpinion(ctx, view, b, report);
      auto [accepted, reason] = combineConfirmation(true, verdict, confidence);
      if (!accepted) return base::Fail(base::Errorf("%w: %s", ErrNoConfirmation, reason));
      result.Submitted = true;
      result.Confirmation = text;
      return base::Ok();
    }
    if (read && !waitingCode && base::Since(clock) > settle && !view.Errors.empty()) {
      return base::Fail(base::Errorf("apply: form rejected the submission: %s", view.Errors));
    }
    if (base::Since(clock) < limit) {
      TRY(base::SleepFor(ctx, waitingCode ? kCodePoll : kEvidencePoll));
      continue;
    }
    if (waitingCode) return base::Fail(codeLate);
    if (visibleText(ctx, page, submitCaptchas(), true)) {
      return base::Fail(base::Errorf("%w (a captcha is showing)", ErrNoConfirmation));
    }
    auto [again, last] = viewPage(ctx, page, rules);
    (void)again;  // an unread page still goes to the second opinion, which then has nothing to read
    auto [verdict, confidence] = secondOpinion(ctx, last, b, report);
    auto [accepted, reason] = combineConfirmation(false, verdict, confidence);
    (void)accepted;  // without the page's own evidence nothing is accepted
    if (reason.empty()) return base::Fail(ErrNoConfirmation);
    return base::Fail(base::Errorf("%w (%s)", ErrNoConfirmation, reason));
  }
}

}  // namespace kestrova::apply
