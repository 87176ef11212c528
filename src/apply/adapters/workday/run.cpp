/*
 * Takes a Workday application from a loaded tab to the filled wizard. run works out tenant and
 * site, registers the step saves with the guard, starts the network watch, and then opens the
 * application before handing over to wizard. Opening is layered: reach polls until the page shows
 * a known state, openOnce sorts that into success, a failure that a reload may cure or a final
 * error, and open decides on the reload from the drops the watch counted. Times are taken before
 * each phase because drops are counted from them. The step saves and the watch are withdrawn when
 * run returns.
 */
#include "apply/adapters/workday/run.h"

#include <utility>

#include "apply/adapters/workday/account.h"
#include "apply/adapters/workday/run_script.h"
#include "apply/adapters/workday/steps.h"
#include "apply/guard/guard.h"
#include "apply/guard/presence.h"
#include "apply/page/discover.h"
#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

const std::string kAppliedPageSel = R"([data-automation-id="alreadyAppliedPage"])";
const std::string kNextSel = R"([data-automation-id="pageFooterNextButton"])";
// Sent to the page as a regular expression. The group is optional, so "you already applied",
// "you've already applied" and "you have already applied" all match.
const std::string kAppliedPattern = R"(you('ve| have)? already applied|already submitted an application (for|to) this)";
const base::Regex& localePattern() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z]{2}-[A-Z]{2}$");
  return re;
}

// "/en-US/External/" gives {"en-US", "External"}. An absent address or a bare "/" gives an empty
// list, so callers check the size before indexing.
std::vector<std::string> pathSegments(const std::optional<base::url::URL>& address) {
  if (!address) return {};
  std::string_view p = address->Path;
  while (p.starts_with("/")) p.remove_prefix(1);
  while (p.ends_with("/")) p.remove_suffix(1);
  if (p.empty()) return {};
  return base::Split(p, "/");
}

// A text the page answers to a function taking no values; empty when it
// answers anything else or fails.
std::string pageText(const base::Context& ctx, const cdp::Page& page, const std::string& fn,
                     const std::vector<base::json::Value>& args = {}) {
  base::Result<base::json::Value> v = page.CallFunction(ctx, fn, args);
  if (!v || !v->is_string()) return {};
  return base::TrimSpace(v->get<std::string>());
}

// Errors about the account itself, which droppedErr passes on unchanged even when loads dropped.
bool accountError(const base::Error& err) {
  return base::Is(err, ErrWorkdayNeedsAccount) || base::Is(err, ErrWorkdayVerifyEmail) ||
         base::Is(err, ErrWorkdayAccountExists) || base::Is(err, ErrWorkdaySignIn);
}

// True once the context is cancelled or past its deadline: a base::Status converts to true when it
// holds no error, hence the negation.
bool done(const base::Context& ctx) { return !ctx.Err(); }

}  // namespace

// Without a title, the name comes from the id: "applyFlowMyInfoPage" loses its 9-letter prefix and
// 4-letter suffix, and "MyInfo" goes to humanize.
std::string stepName(const wdStep& s) {
  if (!s.Title.empty()) return s.Title;
  std::string_view id = s.ID;
  if (id.starts_with("applyFlow")) id.remove_prefix(9);
  if (id.ends_with("Page")) id.remove_suffix(4);
  return humanize(id);
}

base::Error wdStepFailed(const std::string& step, const std::string& reason) {
  return i18n::Errorf("Workday's %q step didn't go on: %s", "a etapa %q do Workday n\u00e3o avan\u00e7ou: %s", step,
                      reason);
}

// On the site domain "/recruiting/acme/External" gives "acme"; on the job-site domain the first
// host label does, so "acme.wd5.myworkdayjobs.com" gives "acme" too. For other addresses the whole
// lower-case host stands in.
std::string tenantFromAddress(const std::optional<base::url::URL>& address) {
  if (!address) return {};
  const WorkdayDomains d = workdayDomains();
  const std::string host = base::ToLower(address->Hostname());
  if (hostIs(*address, d.Site)) {
    std::vector<std::string> seg = pathSegments(address);
    if (seg.size() >= 2 && seg[0] == "recruiting") return seg[1];
  }
  if (hostIs(*address, d.JobSite)) {
    if (size_t dot = host.find('.'); dot != std::string::npos) return host.substr(0, dot);
  }
  return host;
}

// "/recruiting/acme/External/job" and "/en-US/External/login" both give "External". Without either
// prefix the first segment is taken, and an empty path gives "".
std::string siteFromAddress(const std::optional<base::url::URL>& address) {
  std::vector<std::string> seg = pathSegments(address);
  if (seg.size() >= 3 && seg[0] == "recruiting") return seg[2];
  if (seg.size() >= 2 && localePattern().Match(seg[0])) return seg[1];
  return seg.empty() ? std::string() : seg[0];
}

// The page's own value wins; the address is a fallback for pages that do not expose it. The result
// goes into the patterns of the step saves, so a wrong tenant changes what the guard lets through.
std::string wdRun::tenantOf(const base::Context& ctx, const std::optional<base::url::URL>& address) {
  std::string t = pageText(ctx, page, "() => (window.workday && window.workday.tenant) || ''");
  return t.empty() ? tenantFromAddress(address) : t;
}

std::string wdRun::siteOf(const base::Context& ctx, const std::optional<base::url::URL>& address) {
  std::string s = pageText(ctx, page, "() => (window.workday && window.workday.siteId) || ''");
  return s.empty() ? siteFromAddress(address) : s;
}

// Joins the frame selector and the recipe's roots into one CSS list, skipping empty and repeated
// entries. An empty entry would leave a stray comma, which makes the whole list invalid.
std::string wdRun::stepSel() const {
  std::string sel = kWdFrameSel;
  std::vector<std::string> seen = {kWdFrameSel};
  for (const std::string& r : plan.form.Roots) {
    if (r.empty() || std::find(seen.begin(), seen.end(), r) != seen.end()) continue;
    seen.push_back(r);
    sel += ", " + r;
  }
  return sel;
}

std::string wdRun::nextSel() const {
  std::string sel = kNextSel;
  std::vector<std::string> seen = {kNextSel};
  if (plan.form.Wizard) {
    for (const std::string& n : plan.form.Wizard->Next) {
      if (n.empty() || std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
      seen.push_back(n);
      sel += ", " + n;
    }
  }
  return sel;
}

// A failed script call gives an empty wdStep, which looks the same as a page without a step, so
// callers such as reach simply poll again.
wdStep wdRun::step(const base::Context& ctx, const std::string& mark) {
  std::string errs = kWdErrorSel;
  if (!plan.submit.Errors.empty()) errs += ", " + plan.submit.Errors;
  const std::string nextText = plan.form.Wizard ? plan.form.Wizard->NextText : std::string();
  base::Result<pageAnswer> v =
      callForElement(ctx, page, wdStepScript(), {stepSel(), nextSel(), kWdBackSel, errs, nextText, words.failed});
  wdStep s;
  if (!v) return s;
  if (!v->info.is_object() || !base::json::Unmarshal(v->info.dump(), s)) {
    // Unmarshal may have filled some members before it failed; the reset keeps a half-read step
    // from being used.
    s = wdStep{};
  } else if (!v->element.empty()) {
    // The step's mark is kept by its element in the marks world, where no
    // page script reaches: a page that writes a step's attribute renumbers
    // nothing.
    s.Mark = keepRoot(ctx, page, v->element, "data-zt-step", mark);
  }
  // Released after keepRoot, which still needs the handle, and on the unreadable-answer path as
  // well.
  if (!v->element.empty()) (void)page.ReleaseObject(ctx, v->element);  // best effort: a handle of our own
  return s;
}

bool wdRun::appliedPosting(const base::Context& ctx) {
  base::Result<base::json::Value> v = page.CallFunction(ctx, wdAppliedScript(), {kAppliedPattern});
  return v && v->is_boolean() && v->get<bool>();
}

// Tries the patterns on the page before anything is clicked. step() turns a failed script into an
// empty step, so an invalid pattern would otherwise show up only as a page that never gets
// anywhere.
base::Status wdRun::checkPatterns(const base::Context& ctx) {
  std::vector<std::string> patterns = {kAppliedPattern};
  if (plan.form.Wizard && !plan.form.Wizard->NextText.empty()) patterns.push_back(plan.form.Wizard->NextText);
  if (!words.failed.empty()) patterns.push_back(words.failed);
  base::Result<base::json::Value> v = page.CallFunction(ctx, wdPatternsScript(), {patterns});
  // An object describes a pattern the page refused. Any other answer, a failed call included, lets
  // the run go on.
  if (!v || !v->is_object()) return base::Ok();
  const std::string pattern = v->value("pattern", "");
  const std::string reason = v->value("reason", "");
  return base::Fail(i18n::Errorf("Workday: the recipe's pattern %q cannot be used on the page: %s",
                                 "Workday: o padr\u00e3o %q da receita n\u00e3o pode ser usado na p\u00e1gina: %s",
                                 pattern, reason));
}

// Polls until the page shows a sign-in ("auth"), a named step ("step") or a frame stuck without a
// step ("shell"). An already-applied page, the deadline or an ended context gives an error
// instead. The order of the checks matters: a named step has to be looked for before the frame, or
// a working step could be timed as a stuck one.
base::Result<std::string> wdRun::reach(const base::Context& ctx) {
  const destinationTest dest = f ? f->destination : (rs ? rs->destination : destinationTest{});
  const base::Time start = base::Now();
  const base::Time deadline = start.Add(times.reach);
  std::optional<base::Time> frameSince, manualAt, adventureAt, appliedAt;
  bool manualClicked = false;
  const base::Duration every5 = 5 * base::Second;
  for (;;) {
    if (visibleText(ctx, page, kWdSignInSel, true)) return std::string("auth");
    if (visibleText(ctx, page, kWdNamedStepSel, true)) return std::string("step");
    if (visibleText(ctx, page, kAppliedPageSel, true)) return base::Fail(ErrWorkdayAlreadyApplied);
    if (visibleText(ctx, page, kWdFrameSel, true)) {
      if (!frameSince) frameSince = base::Now();
      const wdStep s = step(ctx);
      const base::Duration shownFor = base::Since(*frameSince);
      // A frame without a named step may still be loading, so it gets time: shellErrors if it
      // shows errors, shellDropped if a load dropped since reach began, and otherwise the full
      // reach time.
      if ((!s.Errors.empty() && shownFor >= times.shellErrors) || shownFor >= times.reach ||
          (shownFor >= times.shellDropped && net.dropped(start) > 0)) {
        return std::string("shell");
      }
    } else {
      // The count starts afresh when the frame disappears, so two short appearances do not add up
      // to a stuck one.
      frameSince.reset();
    }
    if (!manualAt || base::Since(*manualAt) >= every5) {
      manualAt = base::Now();
      const std::string id = pageText(ctx, page, wdApplyManuallyScript());
      if (!id.empty() && click(ctx, page, dest, id)) {
        (void)waitLoaded(ctx, page, times.load);  // the next poll reads what loaded
        // The clock restarts after the load, so a slow page gets a full five seconds before the
        // button may be clicked again.
        manualAt = base::Now();
        manualClicked = true;
        continue;
      }
    }
    // Once the manual way has been clicked, this button is left alone; clicking it again could
    // reopen the choice the run has already made.
    if (!manualClicked && (!adventureAt || base::Since(*adventureAt) >= every5)) {
      adventureAt = base::Now();
      const std::string id = pageText(ctx, page, wdAdventureScript());
      if (!id.empty() && click(ctx, page, dest, id)) (void)waitLoaded(ctx, page, times.load);
    }
    // The text search for an earlier application waits for times.applied and repeats no more often
    // than that, and it is skipped while a frame is showing.
    if (!frameSince && base::Since(start) > times.applied &&
        (!appliedAt || base::Since(*appliedAt) >= times.applied)) {
      appliedAt = base::Now();
      if (appliedPosting(ctx)) return base::Fail(ErrWorkdayAlreadyApplied);
    }
    // The deadline does not apply while a frame is showing; the frame has its own limit above,
    // counted from when it appeared.
    if (!frameSince && base::Now() > deadline) return base::Fail(wallOf(ctx, page));
    TRY(sleep(ctx, times.poll));
  }
}

// monostate means the application is open, quiet means a reload may cure the failure, and a plain
// Error is final. quiet's flag tells whether the page gave a reason itself; open does not reload
// for such a failure unless loads dropped.
std::variant<std::monostate, wdRun::quiet, base::Error> wdRun::openOnce(const base::Context& ctx) {
  base::Result<std::string> state = reach(ctx);
  if (!state) {
    // Marked as said, so a missing form leads to a reload only if a load dropped during the
    // attempt.
    if (state.error() == ErrFormNotFound) return quiet{state.error(), true};
    return state.error();
  }
  wdTrace(base::Sprintf("reach: %s", *state));
  if (*state == "auth") {
    base::Status st = account(ctx);
    if (!st) {
      if (const wdQuietInfo* q = base::As<wdQuietInfo>(st.error())) return quiet{st.error(), q->said};
      return st.error();
    }
    return std::monostate{};
  }
  if (*state == "step") return std::monostate{};
  // The step is read again because reach returns only the state's name, not the errors the frame
  // showed.
  const wdStep s = step(ctx);
  const std::string reason = s.Errors.empty() ? "Workday opened the application without a step" : s.Errors;
  return quiet{wdStepFailed(stepName(s), reason), !s.Errors.empty()};
}

base::Status wdRun::open(const base::Context& ctx) {
  for (int i = 0; i < 3; ++i) {
    const base::Time t = base::Now();
    auto got = openOnce(ctx);
    if (std::holds_alternative<std::monostate>(got)) return base::Ok();
    if (const base::Error* e = std::get_if<base::Error>(&got)) return base::Fail(*e);
    const quiet& q = std::get<quiet>(got);
    const int64_t drops = net.dropped(t);
    // A stated reason with no drops fails at once. A silent failure with no drops gets one reload
    // and fails on the second attempt. With drops in each attempt, all three are used.
    if (done(ctx) || i == 2 || (drops == 0 && (q.said || i >= 1))) return base::Fail(q.err);
    wdTrace(base::Sprintf("open: loading the page again after: %v (dropped %d)", q.err, drops));
    if (!reload(ctx)) return base::Fail(q.err);
  }
  return base::Ok();  // not reached: the third attempt always returns
}

// Loads the current address again, trying up to three times. False means the address could not be
// read, the context ended or no navigation succeeded; open then reports the failure it already
// had.
bool wdRun::reload(const base::Context& ctx) {
  base::Result<base::json::Value> href = page.Evaluate(ctx, "location.href");
  if (!href || !href->is_string()) return false;
  const std::string address = href->get<std::string>();
  for (int i = 0; i < 3; ++i) {
    // Navigating while the connection is still dropping would likely fail the same way, so each
    // try first waits for a calm spell.
    net.quiet(ctx, times.calm);
    if (done(ctx)) return false;
    base::WithCancelResult nav = base::WithTimeout(ctx, times.navigate);
    base::Status st = page.Navigate(nav.ctx, address);
    nav.cancel();
    if (st) {
      (void)waitLoaded(ctx, page, times.load);  // a slow load is read by the next reach
      return true;
    }
    if (!sleep(ctx, times.retryNavigate)) return false;
  }
  return false;
}

// Adds the dropped connection to an error if a load dropped since `since`. Account errors, an
// earlier application, a ready account and unfilled required fields keep their wording, because
// trying again would not change them.
base::Error wdRun::droppedErr(const base::Context& ctx, const base::Error& err, const base::Time& since) const {
  if (done(ctx) || accountError(err) || base::Is(err, ErrWorkdayAlreadyApplied) || base::Is(err, ErrAccountReady)) {
    return err;
  }
  if (base::Is(err, ErrRequiredUnfilled) || net.dropped(since) == 0) return err;
  std::string text = i18n::Sprintf("%v (the connection dropped while Workday was answering: try again)",
                                   "%v (a conex\u00e3o caiu enquanto o Workday respondia: tente de novo)", err);
  // Both errors are wrapped, so base::Is still finds the original cause as well as
  // ErrWorkdayDropped.
  return base::Error::WithWrapped(std::move(text), {err, ErrWorkdayDropped});
}

Filled wdRun::run(const base::Context& ctx) {
  // Each step's widgets hook works through this run and through the step's
  // context, which carries the run's state. The form that state keeps for
  // what reads the tab later lets go of the hook as the run ends: held on,
  // it would outlive the run, and the state would hold itself, its guard
  // and all they hold for good.
  struct dropWidgets {
    runStatePtr rs;
    ~dropWidgets() {
      if (!rs || !rs->form || !rs->form->Widgets) return;
      // The form is copied and the pointer swapped, so whoever already holds the old form does not
      // see it change.
      auto form = std::make_shared<formSpec>(*rs->form);
      form->Widgets = nullptr;
      rs->form = std::move(form);
    }
  } drop{[&] {
    const runStatePtr* st = ctx.Value(runKey);
    return st ? *st : nullptr;
  }()};
  Filled out;
  base::Result<base::json::Value> href = page.Evaluate(ctx, "location.href");
  if (!href) {
    out.Err = base::Fail(href.error());
    return out;
  }
  // Stays empty if the page's answer is not a string or does not parse; tenant and site then
  // depend on what the page itself exposes.
  std::optional<base::url::URL> address;
  if (href->is_string()) {
    if (base::Result<base::url::URL> u = base::url::Parse(href->get<std::string>())) address = *u;
  }
  tenant = tenantOf(ctx, address);
  company = base::TrimSpace(a.Job.Company);
  if (company.empty()) company = tenant;

  std::function<void()> removeSteps;
  if (rs && rs->guard) {
    const std::string site = siteOf(ctx, address);
    const std::string origin = address ? address->Scheme + "://" + address->Host : std::string();
    base::Result<std::vector<pattern>> saves = wdSteps(origin, tenant, site);
    if (!saves) {
      // Without a valid tenant and site the saves cannot be allowed, so the run ends here, before
      // the page is touched. "jobpostings" as the site is one such refusal.
      out.Err = base::Fail(saves.error());
      return out;
    }
    removeSteps = rs->guard->addSteps(std::move(*saves), wdNeverSteps());
  }
  // Started before the application is opened, since drops that happen before the watch listens are
  // not counted.
  net = wdNet::watchWD(page, address ? address->Hostname() : std::string());
  // Declared after removeSteps, so it is destroyed first and its references are still valid. It
  // covers the returns below, which would otherwise leave the step saves allowed and the listener
  // running.
  struct cleanup {
    std::function<void()>& remove;
    wdNet& net;
    ~cleanup() {
      if (remove) remove();
      net.stop();
    }
  } atEnd{removeSteps, net};

  if (base::Status st = checkPatterns(ctx); !st) {
    out.Err = std::move(st);
    return out;
  }
  const base::Time openAt = base::Now();
  if (base::Status st = open(ctx); !st) {
    out.Err = base::Fail(droppedErr(ctx, st.error(), openAt));
    return out;
  }
  // A setup run ends here with ErrAccountReady in Err, so its success reaches the caller as an
  // error to test for, with no fields filled.
  if (setup) {
    out.Err = base::Fail(ErrAccountReady);
    return out;
  }
  stepAt = base::Now();
  Filled w = wizard(ctx);
  // A true Err means success. After a click the result is returned untouched, since the added
  // advice to try again could lead to a second application.
  if (w.Result.Clicked || w.Err) return w;
  // stepAt is read after the wizard returns, so the drops that count are those since the time it
  // holds by then.
  w.Err = base::Fail(droppedErr(ctx, w.Err.error(), stepAt));
  return w;
}

}  // namespace kestrova::apply
