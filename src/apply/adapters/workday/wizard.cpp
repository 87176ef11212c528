// The Workday wizard: the step pages of one application inside one tab,
// walked from the first step to the review page. Each step is filled with
// the engine's filler and the Workday widgets, checked for list values and
// dates Workday did not keep, and saved with the step footer's next button;
// Workday's dropped requests are met with nudges, re-saves and refreshes.
// A submit run sends from the review page through the engine's submit; a
// dry run leaves the review page open with its submit buttons disabled.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <utility>

#include "apply/adapters/workday/account.h"
#include "apply/adapters/workday/account_script.h"
#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/run_script.h"
#include "apply/adapters/workday/widgets.h"
#include "apply/adapters/workday/widgets_script.h"
#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/presence.h"
#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/run/form_run.h"
#include "apply/run/wizard.h"
#include "apply/step/combo_field.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// A fallback: advance looks for this selector when nextSel() matches nothing on the page.
const std::string kMarkedNextSel = "[data-zt-wd-next]";
constexpr std::string_view kReviewPage = "applyFlowReviewPage";
constexpr std::string_view kUnknownPage = "applyFlowUnknownPage";
constexpr std::string_view kExperiencePage = "applyFlowMyExpPage";
constexpr const char* kSubmitText = R"(^\s*Submit\s*$)";

// The case flag is added here because kSubmitText is also handed on bare, to the native check in
// advance and to the submit spec in review. The pattern covers the whole label: " submit "
// matches, "Submit application" does not.
const base::Regex& submitText() {
  static const base::Regex re = base::Regex::MustCompile(std::string("(?i)") + kSubmitText);
  return re;
}
// Anchored at the start only, so "Select One" matches and so does "select one (required)". Empty
// text does not match, which is why verifyPicks tests for it separately.
const base::Regex& placeholderText() {
  static const base::Regex re = base::Regex::MustCompile(R"((?i)^\s*(select one|selecione|seleccione)\b)");
  return re;
}

// The step's root: its element as the run kept it in the marks world, by its
// mark (see keptRootName).
std::string rootOf(const wdStep& s) { return base::Sprintf("[data-zt-step=\"%s\"]", s.Mark); }

// The step's number as the run counted it: its mark, which the run gave it
// and keeps out of the page's reach; 0 when it has none.
int64_t numberOf(const wdStep& s) {
  // The whole mark must be a positive number: "12" gives 12, while "12a" stops short of the end
  // and gives 0, as do "", "0" and "-3".
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.Mark.data(), s.Mark.data() + s.Mark.size(), n);
  return ec == std::errc() && end == s.Mark.data() + s.Mark.size() && n > 0 ? n : 0;
}

// The marker of the first element matching `sel` (shown ones first), or "".
std::string markerOf(const base::Context& ctx, const cdp::Page& page, const std::string& sel) {
  // A script call that fails gives the same "" as a selector without a match, so callers have one
  // case to handle.
  base::Result<base::json::Value> v = page.CallFunction(ctx, wdFindScript(), {sel});
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool blankValue(const FieldResult& f) { return base::TrimSpace(f.Value).empty(); }

// Clearing the value makes blankValue true for the field. The value is lost here, so callers match
// on it, and build any message from it, before they call this.
void skipField(FieldResult& f, std::string err) {
  f.Err = std::move(err);
  f.Value.clear();
  f.Source = "skipped";
  f.NeedsReview = true;
}

}  // namespace

// -1 means there is no guard to count with. advance nudges only on a count of 0 or more, so a run
// without a guard gets no nudges.
int64_t wdRun::sent() const {
  if (!rs || !rs->guard) return -1;
  return static_cast<int64_t>(rs->guard->Sent().size());
}

bool wdRun::finalText(std::string_view text) const {
  if (submitText().Match(text)) return true;
  if (plan.submit.ButtonText.empty()) return false;
  base::Result<base::Regex> re = base::Regex::Compile("(?i)" + plan.submit.ButtonText);
  return re && re->Match(text);
}

// Polls every 200 ms for a named, loaded step that differs from `left` in mark or ID; with an
// empty `left`, whichever named, loaded step shows is accepted. The page is read at least once,
// even with no time left. On a timeout or a cancelled context the last read comes back with found
// = false, so callers can still look at its errors.
wdRun::stepFound wdRun::waitStep(const base::Context& ctx, base::Duration timeout, const wdStep& left) {
  const base::Time end = base::Now().Add(timeout);
  wdStep last;
  for (;;) {
    const wdStep r = step(ctx);
    last = r;
    // A re-rendered step page has lost its mark: it counts as new.
    if (!r.ID.empty() && !r.Loading && (left.ID.empty() || r.Mark != left.Mark || r.ID != left.ID)) {
      // The count grows before the step is read again under its new number: with one step counted
      // so far, the next one is marked "2", even if it is the same page drawn again.
      ++steps;
      return {step(ctx, base::Sprintf("%d", steps)), true};
    }
    if (base::Now() >= end || !sleep(ctx, 200 * base::Millisecond)) return {last, false};
  }
}

// Ends in one of three ways: a step was found, an error (cancelled, or the sign-in failed), or
// found = false with the last read once the time is up or the shell has shown errors for
// times.shellErrors.
base::Result<wdRun::stepFound> wdRun::firstStep(const base::Context& ctx) {
  base::Time deadline = base::Now().Add(times.reach);
  int signIns = 0;
  // Set at the first read that shows errors in the shell and reset by a read that doesn't, so an
  // error that comes and goes does not end the wait early.
  std::optional<base::Time> errorSince;
  for (;;) {
    stepFound got = waitStep(ctx, 300 * base::Millisecond, wdStep{});
    if (got.found) return got;
    // waitStep reports a cancelled context just like a timeout, so without this check the loop
    // would go on until the deadline.
    TRY(ctx.Err());
    if (visibleText(ctx, page, kWdSignInSel, true) && !visibleText(ctx, page, kWdNamedStepSel, true)) {
      // Two sign-ins are tried; the third time the form shows, the run gives up instead of
      // looping.
      if (++signIns >= 3) return base::Fail(wdError(ErrWorkdaySignIn, company, "Workday kept asking to sign in"));
      TRY(account(ctx));
      // Signing in can use up much of the time, so the wait for the first step starts anew after
      // it.
      deadline = base::Now().Add(times.reach);
      continue;
    }
    const wdStep s = step(ctx);
    if (s.Shell && !s.Errors.empty()) {
      if (!errorSince) errorSince = base::Now();
    } else {
      errorSince.reset();
    }
    if (base::Now() >= deadline || (errorSince && base::Since(*errorSince) >= times.shellErrors)) {
      return stepFound{s, false};
    }
  }
}

// Reloads until a step shows. `refreshed` belongs to the run, so the limit of three is shared by
// all callers. The run's first refresh goes ahead without a dropped request; later ones need a
// drop since `since`, as reloading a page whose requests all got through would change nothing.
wdRun::stepFound wdRun::refresh(const base::Context& ctx, base::Time since) {
  wdStep last;
  for (;;) {
    if (refreshed > 0 && (refreshed >= 3 || net.dropped(since) == 0)) return {last, false};
    ++refreshed;
    progress(ctx, "opening", std::string(i18n::T("Workday asked to refresh the page",
                                                 "O Workday pediu para recarregar a p\u00e1gina")));
    wdTrace(base::Sprintf("refresh %d (dropped %d)", refreshed, net.dropped(since)));
    // Taken before the reload, so requests dropped while this load runs count as the reason for
    // the next round.
    const base::Time noted = base::Now();
    if (!reload(ctx)) return {last, false};
    base::Result<stepFound> got = firstStep(ctx);
    if (!got) return {last, false};
    if (got->found) return *got;
    last = got->step;
    since = noted;
  }
}

// A call that fails or gives no boolean counts as busy, which makes advance hold back its nudge.
// loaded reads the same failure the other way and stops waiting.
bool wdRun::busy(const base::Context& ctx) {
  base::Result<base::json::Value> v = page.CallFunction(ctx, wdBusyScript(), {stepSel(), nextSel()});
  return !v || !v->is_boolean() || v->get<bool>();
}

// Waits until the page is no longer busy, for at most `timeout`. It reports nothing: callers go on
// either way, and those that care ask busy() afterwards.
void wdRun::loaded(const base::Context& ctx, base::Duration timeout) {
  const base::Time end = base::Now().Add(timeout);
  while (base::Now() < end) {
    base::Result<base::json::Value> v = page.CallFunction(ctx, wdBusyScript(), {stepSel(), nextSel()});
    if (!v || !v->is_boolean() || !v->get<bool>()) return;
    if (!sleep(ctx, 200 * base::Millisecond)) return;
  }
}

namespace {

// One filler pass over the step with `spec`: the fields it added.
std::pair<filledFields, base::Status> pass(const base::Context& ctx, filler& f, const formSpec& spec) {
  // The filler is shared by all passes and its results pile up, so this pass's fields are those
  // from `before` on: with 5 fields before and 8 after, indexes 5, 6 and 7 are returned.
  f.form = spec;
  f.keepFilled = spec.KeepFilled;
  const size_t before = f.out.size();
  base::Status st = f.fillStep(ctx);
  filledFields all = f.result();
  filledFields out;
  for (size_t i = before; i < all.Fields.size(); ++i) {
    // The copy for Unfilled has to come before the next line moves the field away.
    if (all.Fields[i].Required && blankValue(all.Fields[i])) out.Unfilled.push_back(all.Fields[i]);
    out.Fields.push_back(std::move(all.Fields[i]));
  }
  return {std::move(out), std::move(st)};
}

}  // namespace

// Works in a fixed order: the experience items, the country list, the other fields, then the
// checks of what the page kept. Fields of the first two go into `opening` and so stand first in
// the result. A failing pass still returns the fields gathered so far along with its status, so
// the caller can report them.
std::pair<filledFields, base::Status> wdRun::fillStep(const base::Context& ctx, const wdStep& s) {
  loaded(ctx, 15 * base::Second);
  unplanned.clear();
  std::vector<FieldResult> opening;
  const bool experiencePage = s.ID == kExperiencePage;
  if (experiencePage) opening = experience(ctx);
  formSpec form = recipeFormSpec(plan).Form;
  form.Root = rootOf(s);
  form.Step = numberOf(s);
  form.ComboSettle = 5 * base::Second;
  filledFields out;
  const std::string countrySel =
      form.Root + R"( [data-automation-id="formField-country"] button[aria-haspopup="listbox"])";
  if (visibleText(ctx, page, countrySel, true)) {
    // When a country list shows, it gets a pass of its own, and the main pass then runs with
    // "without" so that the list is not handled twice.
    form.Widgets = std::make_shared<wdWidgets>(*this, "only", ctx);
    auto [country, st] = pass(ctx, *f, form);
    for (FieldResult& r : country.Fields) opening.push_back(std::move(r));
    if (!st) {
      out.Fields = std::move(opening);
      out.Unfilled = std::move(country.Unfilled);
      return {std::move(out), std::move(st)};
    }
    form.Widgets = std::make_shared<wdWidgets>(*this, "without", ctx);
  } else {
    form.Widgets = std::make_shared<wdWidgets>(*this, "", ctx);
  }
  // Emptied just before the main pass, so the checks below deal with the picks and dates recorded
  // from here on.
  dates.clear();
  picks.clear();
  auto [main, st] = pass(ctx, *f, form);
  // The checks may blank a field and add it to main.Unfilled, so they must run before that list is
  // moved out below.
  if (st) {
    verifyPicks(ctx, main);
    verifyDates(ctx, main);
    if (experiencePage) opening = repairItems(ctx, std::move(opening));
  }
  // An item's field the confirmed review did not show: nothing of this
  // step goes further, as for any control the plan does not list.
  if (st && !unplanned.empty()) st = base::Fail(formDiffers(std::exchange(unplanned, {})));
  out.Unfilled = std::move(main.Unfilled);
  // Worked out from the fields as they stand now, since repairItems may have changed them. It
  // covers the country fields too, which is why country.Unfilled is not added on this path.
  for (const FieldResult& r : opening) {
    if (r.Required && blankValue(r)) out.Unfilled.push_back(r);
  }
  out.Fields = std::move(opening);
  for (FieldResult& r : main.Fields) out.Fields.push_back(std::move(r));
  return {std::move(out), std::move(st)};
}

// Goes over the picks at most twice. A list is found again by its path, because a redraw may have
// changed its marker; if it shows nothing or a placeholder, it is opened and the option with the
// same label is clicked again. The second round exists because a new pick may make the page reset
// another list.
void wdRun::verifyPicks(const base::Context& ctx, filledFields& res) {
  auto holds = [&](const wdPick& p, std::string& id) {
    base::Result<base::json::Value> v = page.CallFunction(ctx, wdPathScript(), {p.path});
    id = v && v->is_string() ? v->get<std::string>() : std::string();
    if (id.empty()) return true;  // the list is gone: nothing to hold
    base::Result<base::json::Value> t = page.CallFunction(ctx, wdTextOfScript(), {id});
    const std::string text = t && t->is_string() ? base::TrimSpace(t->get<std::string>()) : std::string();
    // A list holds when it shows some text other than a placeholder; the text is not compared with
    // the picked value.
    return !text.empty() && !placeholderText().Match(text);
  };
  std::vector<bool> flagged(picks.size(), false);
  std::shared_ptr<choicePage> cp = f->choicesOn();
  for (int round = 0; round < 2; ++round) {
    bool all = true;
    for (size_t i = 0; i < picks.size(); ++i) {
      std::string id;
      if (holds(picks[i], id)) {
        flagged[i] = false;
        continue;
      }
      // Stays false even if the new pick below sticks, so the next round looks at all the lists
      // again.
      all = false;
      flagged[i] = true;
      if (id.empty()) continue;
      control c{.ID = id, .Kind = "combobox", .Type = "wd-select"};
      base::Result<std::vector<shownOption>> opts = openCombo(ctx, *cp, c);
      const shownOption* hit = nullptr;
      if (opts) {
        for (const shownOption& o : *opts) {
          if (o.Label == picks[i].value) {
            hit = &o;
            break;
          }
        }
      }
      if (hit && cp->click(ctx, hit->ID)) {
        // The page needs a moment to take the choice; read at once, the list might still show a
        // value it is about to drop.
        settle(ctx, 2 * base::Second);
        std::string again;
        if (holds(picks[i], again)) flagged[i] = false;
      } else {
        (void)cp->press(ctx, "Escape");  // closes the list; the pick stays flagged
      }
    }
    if (all) break;
  }
  for (size_t i = 0; i < picks.size(); ++i) {
    if (!flagged[i]) continue;
    for (FieldResult& r : res.Fields) {
      // Matching on the value as well keeps repeated labels apart: once skipField has cleared the
      // first match, another flagged pick with the same label and value lands on the next such
      // field.
      if (r.Label != picks[i].label || r.Value != picks[i].value) continue;
      skipField(r, base::Sprintf("selection %q did not stick", picks[i].value));
      if (r.Required) res.Unfilled.push_back(r);
      break;
    }
  }
}

// Reads each recorded date back (last argument true) and types it again at most twice, first with
// typeDateOnce and then with typeDateRun. A date that still fails the check leaves its field
// skipped, with the last check's message as the error.
void wdRun::verifyDates(const base::Context& ctx, filledFields& res) {
  wdWidgets w(*this, "");
  for (const wdTyped& t : dates) {
    base::Result<std::string> check = w.typeDateOnce(ctx, *f, t.id, t.d, true);
    for (int attempt = 0; attempt < 2 && !check; ++attempt) {
      base::Result<std::string> typed =
          attempt == 0 ? w.typeDateOnce(ctx, *f, t.id, t.d, false) : w.typeDateRun(ctx, *f, t.id, t.d);
      // Nothing new was typed, so there is nothing to read back; `check` keeps its earlier error
      // for the report.
      if (!typed) continue;
      (void)page.CallFunction(ctx, wdBlurScript());
      settle(ctx, 2 * base::Second);
      check = w.typeDateOnce(ctx, *f, t.id, t.d, true);
    }
    if (check) continue;
    for (FieldResult& r : res.Fields) {
      // A field that is already blank is passed over, so it isn't added to Unfilled a second time.
      if (r.Label != t.label || r.Value.empty()) continue;
      skipField(r, check.error().Message());
      if (r.Required) res.Unfilled.push_back(r);
      break;
    }
  }
}

// Saves the step and waits for the next one. On success `err` is empty and the new step comes
// back; otherwise the step that was passed in is returned with the reason. The send button is kept
// out twice: by the label of the step as read now, and by refuseNativeFinalAsNext on the element
// itself before each click.
wdRun::advanced wdRun::advance(const base::Context& ctx, const wdStep& s) {
  const std::string name = stepName(s);
  auto fail = [&](const std::string& reason) { return advanced{s, wdStepFailed(name, reason)}; };
  // Read again rather than taken from `s`, since filling may have changed the footer.
  const wdStep now = step(ctx);
  if (now.Next.empty()) return fail("no Save and Continue button");
  if (now.ID == kReviewPage || finalText(now.Next)) return fail("the next button submits");
  const destinationTest dest = f ? f->destination : destinationTest{};
  std::vector<std::string> finalTexts = {kSubmitText};
  if (!plan.submit.ButtonText.empty()) finalTexts.push_back(plan.submit.ButtonText);
  // The next button, refused when it is the final send.
  auto button = [&]() -> base::Result<element> {
    // Looked up anew for the first click, for nudges and for re-saves, because a redraw may have
    // replaced the button in the meantime.
    std::string id = markerOf(ctx, page, nextSel());
    if (id.empty()) id = markerOf(ctx, page, kMarkedNextSel);
    if (id.empty()) return base::Fail(wdStepFailed(name, "no Save and Continue button"));
    TRY_ASSIGN(element e, el(ctx, page, dest, id));
    TRY(refuseNativeFinalAsNext(ctx, e, {}, finalTexts));
    return e;
  };
  base::Result<element> first = button();
  if (!first) return {s, first.error()};
  // Counted before the click: if the count is still the same later, the click caused no request
  // that the guard saw, and a nudge can't save the step twice.
  const int64_t sentBefore = sent();
  if (base::Status st = clickEl(ctx, *first); !st) return {s, st.error()};
  base::Time clicked = base::Now();
  base::Duration timeout = times.step;
  // A timeout of the plan replaces the run's own when it is above zero, for example 60000 gives 60
  // s.
  if (plan.form.Wizard && plan.form.Wizard->StepTimeoutMs > 0) {
    timeout = plan.form.Wizard->StepTimeoutMs * base::Millisecond;
  }
  base::Time deadline = clicked.Add(timeout);
  // Measured from the last save. Each moment is used up when it comes, even if the conditions for
  // a nudge don't hold then, so a step gets two nudges at most, and none that falls after the
  // deadline.
  const base::Duration nudgesAt[] = {8 * base::Second, 22 * base::Second};
  size_t nudged = 0;
  int resaves = 0;
  std::optional<base::Time> errorsSince;
  for (;;) {
    stepFound next = waitStep(ctx, 300 * base::Millisecond, s);
    if (next.found) return {next.step, std::nullopt};
    if (base::Status st = ctx.Err(); !st) return {s, st.error()};
    const wdStep r = step(ctx);
    if (r.Errors.empty()) {
      errorsSince.reset();
    } else if (!errorsSince) {
      errorsSince = base::Now();
    }
    // Errors count once more than 2 s have passed since the click; before that they may be left
    // over from the previous attempt. The time runs from the click, not from when the errors
    // appeared.
    const bool errorsHeld = errorsSince && base::Since(clicked) > 2 * base::Second;
    if (!errorsHeld) {
      if (nudged < 2 && base::Since(clicked) >= nudgesAt[nudged]) {
        ++nudged;
        const int64_t count = sent();
        if (count >= 0 && count == sentBefore && r.ID == s.ID && !r.Next.empty() && !r.Loading &&
            !finalText(r.Next) && !busy(ctx)) {
          // Escape closes a list that is still open, which could otherwise take the click meant
          // for the button.
          if (std::shared_ptr<choicePage> cp = f->choicesOn()) (void)cp->press(ctx, "Escape");
          if (base::Result<element> again = button()) (void)clickEl(ctx, *again);  // a nudge may miss
        }
      }
      if (base::Now() > deadline) {
        // Silence after a dropped request is worth a refresh; without a drop the step fails here.
        if (net.dropped(clicked) > 0) {
          stepFound fresh = refresh(ctx, clicked);
          if (fresh.found) return {fresh.step, std::nullopt};
        }
        return fail("Workday didn't answer");
      }
      continue;
    }
    if (!r.Shell) {
      // Errors that follow a dropped request may come from the drop and not from the answers, so
      // the same step is saved again, at most twice. Without a drop they are taken as the page's
      // refusal and returned as the reason.
      if (resaves < 2 && net.dropped(clicked) > 0 && r.ID == s.ID && !r.Next.empty() && !finalText(r.Next)) {
        if (base::Result<element> again = button()) {
          net.quiet(ctx, times.calm);
          wdTrace(base::Sprintf("advance: saving %s again after a dropped request", name));
          // The 2 s grace, the deadline and the count of drops all start over from this save, so
          // the drop that led to it can't set off another.
          clicked = base::Now();
          deadline = clicked.Add(timeout);
          errorsSince.reset();
          ++resaves;
          if (base::Status st = clickEl(ctx, *again); !st) return {s, st.error()};
          continue;
        }
      }
      return fail(r.Errors);
    }
    // With errors in the bare shell there is no step left to save again, so a refresh is the one
    // way on.
    stepFound fresh = refresh(ctx, clicked);
    if (fresh.found) return {fresh.step, std::nullopt};
    return fail(r.Errors);
  }
}

// Ends the walk in one of two ways: a submit run hands the page to submitForm, and a dry run
// disables the send buttons and reports the counts. `acc` is moved into the result first, so the
// filled fields are kept on the error paths too.
Filled wdRun::review(const base::Context& ctx, apply::Result acc, const wdStep& last) {
  Filled out;
  out.Result = std::move(acc);
  const std::string name = stepName(last);
  if (last.ID != kReviewPage && !submitText().Match(last.Next)) {
    out.Err = base::Fail(wdStepFailed(name, "not a native final submission step"));
    return out;
  }
  submitSpec send;
  send.Buttons = {R"([data-automation-id="pageFooterNextButton"])"};
  send.ButtonText = kSubmitText;
  send.SuccessURL = {"Job_Application_ID="};
  send.SuccessText = base::Regex::MustCompile(
      R"((?i)your application has (successfully )?been submitted|application (was |has been )?(successfully )?submitted|thank you for applying|congratulations)");
  send.Errors = R"([data-automation-id="errorMessage"], [data-automation-id="inputAlert"])";
  send.Timeout = 45 * base::Second;
  send = extendSubmitSpec(send, plan);
  send.root = rootOf(last);
  if (mode == apply::Mode::Submit) {
    if (!finalText(last.Next)) {
      out.Err = base::Fail(wdStepFailed(name, "no Submit button on the review"));
      return out;
    }
    // The read before the click stands on the review page, a step of its
    // own: the steps before it were saved page by page and are gone from
    // it, so none of their controls is looked for there.
    if (rs) {
      // rs->form is shared and const, so a changed copy takes its place; those who still hold the
      // old one see no change.
      formSpec onReview = rs->form ? *rs->form : formSpec{};
      onReview.Root = send.root;
      onReview.Step = numberOf(last);
      onReview.Widgets = nullptr;
      rs->form = std::make_shared<const formSpec>(std::move(onReview));
    }
    progress(ctx, "submitting", "");
    out.Err = submitForm(ctx, page, out.Result, send);
    return out;
  }
  // Buttons drawn late would escape disableSubmits, so the page is given time to finish first.
  loaded(ctx, 10 * base::Second);
  settle(ctx, 3 * base::Second);
  disableSubmits(ctx, page, send.Buttons, send.ButtonText);
  // Required fields left empty are also listed in Fields, hence the subtraction: 20 fields with 3
  // unfilled are reported as 17 filled and 3 left empty.
  const int64_t unfilled = static_cast<int64_t>(out.Result.Unfilled.size());
  progress(ctx, "reviewing",
           i18n::Sprintf("%d fields filled, %d required left empty", "%d campos preenchidos, %d obrigat\u00f3rios vazios",
                         static_cast<int64_t>(out.Result.Fields.size()) - unfilled, unfilled));
  return out;
}

// Runs in three stages: reach a step, walk back to the first one, then fill and save step by step
// until the review. `out` is shared with failWith, so an error late in the walk still returns the
// fields filled before it.
Filled wdRun::wizard(const base::Context& ctx) {
  Filled out;
  const base::Time began = base::Now();
  auto failWith = [&](base::Error e) {
    out.Err = base::Fail(std::move(e));
    return out;
  };
  base::Result<stepFound> first = firstStep(ctx);
  if (!first) return failWith(first.error());
  wdStep s = first->step;
  bool found = first->found;
  // The one case not worth a refresh is a shell that shows errors although no request was dropped:
  // loading it again would bring the same answer.
  if (!found && !(s.Shell && !s.Errors.empty() && net.dropped(began) == 0)) {
    stepFound fresh = refresh(ctx, began);
    if (fresh.found) {
      s = fresh.step;
      found = true;
    }
  }
  if (!found) {
    if (s.Shell) {
      return failWith(
          wdStepFailed(stepName(s), s.Errors.empty() ? "Workday opened the application without a step" : s.Errors));
    }
    return failWith(wallOf(ctx, page));
  }
  // Each turn of the filling loop costs one, repeats included, and the budget is tested before the
  // review is recognised. With MaxSteps 3, three steps are filled and a review reached as the
  // fourth fails with "too many steps". The walk back has the same limit but uses none of it up.
  int64_t budget = plan.form.Wizard && plan.form.Wizard->MaxSteps > 0 ? plan.form.Wizard->MaxSteps : 14;
  wdTrace(base::Sprintf("opened at: %s (back: %v)", stepName(s), s.Back));

  // Back to the first step when Workday reopened a half-filled application.
  for (int64_t i = 0; i < budget && s.Back && !s.ID.empty(); ++i) {
    if (const std::string back = markerOf(ctx, page, kWdBackSel); !back.empty()) {
      if (base::Status st = click(ctx, page, f ? f->destination : destinationTest{}, back); !st) {
        return failWith(st.error());
      }
    }
    stepFound prev = waitStep(ctx, times.back, s);
    if (prev.found) {
      s = prev.step;
      continue;
    }
    const wdStep now = step(ctx);
    wdTrace(base::Sprintf("back did not go from: %s", stepName(s)));
    // A dry run may go on from here, with the earlier steps missing from its result; a submit run
    // ends with an error instead.
    if (mode == apply::Mode::DryRun && !now.ID.empty()) {
      progress(ctx, "filling",
               i18n::Sprintf("Going on from %q: the earlier steps were filled in an earlier run",
                             "Seguindo de %q: as etapas anteriores foram preenchidas antes", stepName(s)));
      break;
    }
    return failWith(wdStepFailed(stepName(s), now.Errors));
  }

  struct resultMark {
    // The lengths of Fields and Unfilled when the step was entered, which is where to cut them if
    // the step comes up again.
    size_t fields = 0, unfilled = 0;
  };
  std::vector<std::pair<std::string, resultMark>> marks;  // in the order the steps were entered
  std::set<std::string> refilled;
  int stepRefreshes = 0;
  apply::Result& acc = out.Result;
  for (;;) {
    if (budget-- <= 0) return failWith(wdStepFailed(stepName(s), "too many steps"));
    if (s.ID == kReviewPage || submitText().Match(s.Next)) break;
    if (s.ID == kUnknownPage) return failWith(wdStepFailed(stepName(s), "Workday shows a page it doesn't know"));
    // A step seen before is filled anew, so its old results and those of later steps go. If A
    // began at 0 fields, B at 6 and C at 10, meeting B again cuts Fields to 6 and drops the marks
    // of B and C; B is then marked again at 6.
    auto seen = std::find_if(marks.begin(), marks.end(), [&](const auto& m) { return m.first == s.ID; });
    if (seen != marks.end()) {
      acc.Fields.resize(std::min(acc.Fields.size(), seen->second.fields));
      acc.Unfilled.resize(std::min(acc.Unfilled.size(), seen->second.unfilled));
      marks.erase(seen, marks.end());
    }
    marks.push_back({s.ID, {acc.Fields.size(), acc.Unfilled.size()}});

    stepAt = base::Now();
    loaded(ctx, 15 * base::Second);
    // Looks back 20 s, because requests this page depends on may have been dropped before the step
    // was entered.
    const base::Time early = stepAt.Add(-20 * base::Second);
    if (net.dropped(early) > 0 && busy(ctx)) {
      stepFound fresh = refresh(ctx, early);
      if (fresh.found) {
        s = fresh.step;
        continue;
      }
    }
    progress(ctx, "filling", base::Sprintf("step %d: %s", steps, stepName(s)));
    auto [got, st] = fillStep(ctx, s);
    // Empty fields after a dropped request may mean that a list never loaded, so the step is
    // refreshed and filled again, at most twice in the whole walk. This pass has not been added to
    // `acc` yet, so nothing needs undoing.
    if (st && net.dropped(stepAt) > 0 && stepRefreshes < 2) {
      const bool errNoValue = std::any_of(got.Fields.begin(), got.Fields.end(),
                                          [](const FieldResult& r) { return !r.Err.empty() && blankValue(r); });
      if (!got.Unfilled.empty() || errNoValue) {
        ++stepRefreshes;
        stepFound fresh = refresh(ctx, stepAt);
        if (fresh.found) {
          s = fresh.step;
          continue;
        }
      }
    }
    // Added before the status is looked at, so a failed step still shows what it filled.
    for (FieldResult& r : got.Fields) acc.Fields.push_back(std::move(r));
    for (const FieldResult& r : got.Unfilled) acc.Unfilled.push_back(r);
    if (!st) {
      out.Err = std::move(st);
      return out;
    }
    advanced next = advance(ctx, s);
    if (!next.err) {
      s = next.step;
      continue;
    }
    // The page refused a step in which no required field was left empty. It is filled once more,
    // one time per step ID; a second refusal ends the walk with the error from advance.
    if (ctx.Err() && got.Unfilled.empty() && !refilled.contains(s.ID)) {
      const wdStep r = step(ctx);
      if (r.ID == s.ID && !r.Loading && !r.Errors.empty() && !r.Next.empty()) {
        refilled.insert(s.ID);
        wdTrace(base::Sprintf("step %s refused (%s): filled once more", stepName(s), r.Errors));
        s = r;
        continue;
      }
    }
    // Required fields without an answer explain the refusal. A submit run fails with that reason,
    // while a dry run ends here without an error, so the user gets the list of what is missing.
    if (!got.Unfilled.empty()) {
      if (mode == apply::Mode::Submit) return failWith(ErrRequiredUnfilled);
      return out;
    }
    return failWith(*next.err);
  }
  return review(ctx, std::move(out.Result), s);
}

}  // namespace kestrova::apply
