/*
 * Takes one application through the curriculum tabs: it opens the address, fills a tab, presses
 * on, and at the review sends or disables the final button, depending on the mode. Scripts run in
 * the page report its state as a solidesView, and the loop in steps chooses the next move from a
 * fresh view each turn. The run shares one filler across the tabs, so its output grows as they are
 * filled. The adapter and the filler registered at load time both enter through fillSolidesRecipe,
 * which copies the results out even after the loop failed.
 */
#include <set>

#include "apply/adapters/gupy/gupy.h"
#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/adapters/solides/solides_internal.h"
#include "apply/answers/label.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/outline.h"
#include "apply/guard/presence.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/page/run_context.h"
#include "apply/run/generic.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

constexpr base::Duration kPoll = 200 * base::Millisecond;
constexpr base::Duration kViewWait = 20 * base::Second;
constexpr base::Duration kAdvanceWait = 20 * base::Second;
// An alert must stay up longer than this before advance takes it as a refusal; a shorter flash is
// passed over.
constexpr base::Duration kAlertLasts = 700 * base::Millisecond;
constexpr base::Duration kSelectsWait = 8 * base::Second;
constexpr base::Duration kLoadWait = 15 * base::Second;
constexpr base::Duration kNoticeSettle = 400 * base::Millisecond;
constexpr int64_t kDefaultSteps = 8;

// Finds the buttons to disable in a run that does not submit. The look script holds the same two
// wordings in finBuiltin, so a new wording has to go into both.
constexpr std::string_view kFinishPattern = R"(^\s*Salvar e (Finalizar|continuar)\s*$)";

// The page state. Every recipe word reaches the script as a JSON argument
// and is compiled there as a page pattern (pagePattern of the preamble); an
// invalid one is ignored and the built-in words still work.
const std::string& lookScript() {
  // Buttons are searched by the built-in wording first and then by the recipe word. Next and save
  // are reported only when enabled, finish even when disabled. A save found by the recipe word is
  // refused if its text also fits a finish wording, so that a broad word cannot pass the final
  // button off as a save. The step is the "aba" query value, or "sobre" without one. A notice
  // counts only if "Deseja continuar?" stands within eight ancestors of the first enabled
  // Continuar button. An empty profile means that the page data held no readable state.
  static const std::string s = pageFunction("words", R"JS(
  var out = {url: String(location.href), signIn: false, profiler: false, home: false, step: "", next: "", save: "",
             finish: "", finText: "", notice: "", noticeGo: "", done: "", alert: "", toast: "", profile: ""};
  var re = function (p) { try { return pagePattern(p); } catch (e) { return null; } };
  var w = {next: re(words.next), finish: re(words.finish), save: re(words.save), incomplete: re(words.incomplete)};
  var visible = function (el) {
    if (!shown(el)) return false;
    for (var a = el; a; a = a.parentElement) if (a.getAttribute && a.getAttribute("aria-hidden") === "true") return false;
    return true;
  };
  var segs = location.pathname.split("/").filter(function (x) { return x !== ""; });
  var pw = false;
  var pws = document.querySelectorAll("input[type=password]");
  for (var i = 0; i < pws.length; i++) if (visible(pws[i])) pw = true;
  out.signIn = pw || /^auth\./i.test(location.hostname) ||
              segs.some(function (x) { return /^(sign-in|sign-up|login|entrar)$/.test(x); });
  if (/\/curriculo\/?$/.test(location.pathname)) {
    out.step = new URLSearchParams(location.search).get("aba") || "sobre";
  } else if (segs.length === 0) {
    out.home = true;
  }
  out.profiler = segs.length > 0 && /^(pre-profiler|profiler)$/.test(segs[0]);
  var all = document.querySelectorAll("button, [role=button], a[role=button]");
  var buttons = [];
  for (var b = 0; b < all.length; b++) if (visible(all[b])) buttons.push(all[b]);
  var enabled = function (el) { return !el.disabled && el.getAttribute("aria-disabled") !== "true"; };
  var finBuiltin = /^Salvar e (Finalizar|continuar)$/i;
  var pick = function (builtin, word, needEnabled, refuse) {
    var tries = [builtin, word];
    for (var t = 0; t < tries.length; t++) {
      if (!tries[t]) continue;
      for (var k = 0; k < buttons.length; k++) {
        var text = textOf(buttons[k]);
        if (!tries[t].test(text)) continue;
        if (needEnabled && !enabled(buttons[k])) continue;
        if (t === 1 && refuse && (finBuiltin.test(text) || (w.finish && w.finish.test(text)))) continue;
        return buttons[k];
      }
    }
    return null;
  };
  for (var p = 0; p < buttons.length; p++) if (/^Preencher Profiler$/i.test(textOf(buttons[p]))) out.profiler = true;
  var n = pick(/^Avançar$/i, w.next, true, false);
  if (n) out.next = idOf(n);
  var s = pick(/^Salvar e revisar$/i, w.save, true, true);
  if (s) out.save = idOf(s);
  var f = pick(finBuiltin, w.finish, false, false);
  if (f) { out.finish = idOf(f); out.finText = textOf(f); }
  var body = document.body ? (document.body.innerText || "") : "";
  var done = body.match(/Candidatura efetuada com sucesso!?|Sua candidatura na vaga[^\n]{0,300}?foi realizada com sucesso!?/);
  if (done) out.done = done[0];
  var alerts = document.querySelectorAll("[role=alert]");
  for (var a2 = 0; a2 < alerts.length && !out.alert; a2++) {
    if (!visible(alerts[a2])) continue;
    var at = textOf(alerts[a2]);
    if (/ainda possui campos obrigat/i.test(at) || (w.incomplete && w.incomplete.test(at))) out.alert = at.slice(0, 200);
  }
  var toasts = [/Houve uma falha ao salvar os dados/, /Falha ao salvar o curr[ií]culo/, /N[aã]o foi poss[ií]vel salvar o curr[ií]culo/,
                /O campo CPF est[aá] vazio!?/, /Falha ao finalizar a candidatura/, /Falha ao se aplicar a vaga!?/,
                /O CPF [^\n]{0,40} est[aá] vinculado ao e-mail/];
  for (var q = 0; q < toasts.length && !out.toast; q++) { var m = body.match(toasts[q]); if (m) out.toast = m[0]; }
  for (var c = 0; c < buttons.length; c++) {
    if (!/^Continuar$/i.test(textOf(buttons[c])) || !enabled(buttons[c])) continue;
    var up = buttons[c].parentElement;
    for (var d = 0; d < 8 && up; d++, up = up.parentElement) {
      var ut = textOf(up);
      if (ut.indexOf("Deseja continuar?") >= 0) { out.notice = ut.slice(0, 400); out.noticeGo = idOf(buttons[c]); break; }
    }
    break;
  }
  var data = [];
  if (window.self && Array.isArray(window.__next_f)) {
    window.__next_f.forEach(function (x) { if (Array.isArray(x)) x.forEach(function (y) { if (typeof y === "string") data.push(y); }); });
  }
  var scripts = document.querySelectorAll("script");
  for (var sc = 0; sc < scripts.length; sc++) if (scripts[sc].textContent.indexOf("__next_f") >= 0) data.push(scripts[sc].textContent);
  var pm = data.join("\n").match(/\\?"profiler\\?"\s*:\s*(null|\{\s*\\?"hasExpired\\?"\s*:\s*(true|false))/);
  if (pm) out.profile = pm[1] === "null" ? "missing" : (pm[2] === "true" ? "expired" : "ok");
  return out;)JS");
  return s;
}

// True once each visible, enabled, named select has more than one option. The city is left out
// while the zip code is empty; otherwise its unfilled list would hold the wait until time ran out.
const std::string& selectsScript() {
  static const std::string s = pageFunction("", R"JS(
  var zip = document.querySelector("input[name='other.zipCode']");
  var waitCity = !!zip && zip.value === "";
  var all = document.querySelectorAll("select[name]");
  for (var i = 0; i < all.length; i++) {
    var el = all[i];
    if (!shown(el) || el.disabled) continue;
    if (waitCity && el.name === "other.city") continue;
    if (el.options.length <= 1) return false;
  }
  return true;)JS");
  return s;
}

const std::string& allowSaveScript() {
  static const std::string s = pageFunction("id, token", R"JS(
  var el = byMarker(id);
  if (!el) return false;
  var form = el.form || el.closest("form");
  if (!form || !token) return false;
  window.__ztAllowForm = token + ":" + idOf(form);
  return true;)JS");
  return s;
}

// Sorts the visible alerts. One saying that the tab is incomplete goes to the general list. One
// with a validation word is tied to a field by climbing up to six ancestors and taking the first
// control found there; with no control it becomes general too. The general list stops at five, and
// other texts, or those over 200 characters, are skipped.
const std::string& errorsScript() {
  static const std::string s = pageFunction("incomplete", R"JS(
  var re = function (p) { try { return pagePattern(p); } catch (e) { return null; } };
  var extra = re(incomplete);
  var out = {fields: [], general: []};
  var visible = function (el) {
    if (!shown(el)) return false;
    for (var a = el; a; a = a.parentElement) if (a.getAttribute && a.getAttribute("aria-hidden") === "true") return false;
    return true;
  };
  var cut = function (t, n) { t = clean(t || ""); return t.length > n ? t.slice(0, n) : t; };
  var labelOf = function (el) {
    var g = el.closest("[role=radiogroup]");
    if (g && g.getAttribute("aria-label")) return cut(g.getAttribute("aria-label"), 160);
    if (el.getAttribute("aria-label")) return cut(el.getAttribute("aria-label"), 160);
    if (el.labels && el.labels.length) return cut(textOf(el.labels[0]), 160);
    return cut(el.getAttribute("name") || "", 160);
  };
  var alerts = document.querySelectorAll("[role=alert]");
  for (var i = 0; i < alerts.length; i++) {
    var a = alerts[i];
    if (!visible(a)) continue;
    var t = textOf(a);
    if (t === "" || t.length > 200) continue;
    if (/ainda possui campos obrigat/i.test(t) || (extra && extra.test(t))) {
      if (out.general.length < 5) out.general.push(t);
      continue;
    }
    if (!/obrigat|inv[aá]lid|m[aá]ximo|formato|apenas|digite/i.test(t)) continue;
    var field = null;
    for (var up = a.parentElement, d = 0; up && d < 6 && !field; up = up.parentElement, d++) {
      var cs = up.querySelectorAll("input:not([type=hidden]), select, textarea");
      if (cs.length) field = cs[0];
    }
    if (!field) {
      if (out.general.length < 5) out.general.push(t);
      continue;
    }
    out.fields.push({id: idOf(field), label: labelOf(field), message: t});
  }
  return out;)JS");
  return s;
}

std::string cut(std::string_view address) { return std::string(address.substr(0, address.find_first_of("?#"))); }

// Null when the context carries no run state, so uses of the result have to test it first.
runState* stateOf(const base::Context& ctx) {
  const runStatePtr* rs = ctx.Value(runKey);
  return rs && *rs ? rs->get() : nullptr;
}

}  // namespace

// A failed or timed-out call becomes nullopt, which lets pollers treat it as nothing learned. The
// read has a time limit of its own, so one stuck call cannot use up the whole wait around it.
std::optional<base::json::Value> solidesCall(const base::Context& ctx, const cdp::Page& page, const std::string& fn,
                                             const std::vector<base::json::Value>& args) {
  auto [c, cancel] = base::WithTimeout(ctx, kSolidesRead);
  base::Result<base::json::Value> v = page.CallFunction(c, fn, args);
  cancel();
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Tells whether the page has settled into something that steps can handle. Sign-in is left out
// because wait gives it a grace period, and an alert alone is no reason to move.
bool solidesView::actionable() const {
  return !Next.empty() || !Save.empty() || !Finish.empty() || !Notice.empty() || !Done.empty() || Profiler || Home;
}

solidesView solidesLookWords(const base::Context& ctx, const cdp::Page& page, const solidesWords& words) {
  // The keys must match the names that the look script reads from its words argument.
  base::json::Value w = base::json::Value::object();
  w["next"] = words.next;
  w["finish"] = words.finish;
  w["save"] = words.save;
  w["incomplete"] = words.incomplete;
  return solidesRead<solidesView>(ctx, page, lookScript(), {w});
}

stepErrors solidesErrors(const base::Context& ctx, const cdp::Page& page, std::string_view incomplete) {
  return solidesRead<stepErrors>(ctx, page, errorsScript(), {std::string(incomplete)});
}

// Polls until the page is actionable, the sign-in grace is used up, or time or the context ends.
// The last view is returned in each case, so the caller must check the context itself. The loop
// compares with grace.deadline because the grace can move it: with a wait of 20 s and a sign-in
// first seen at 15 s, a 10 s grace extends it to 25 s.
solidesView solidesRun::wait(const base::Context& ctx, base::Duration d) const {
  solidesSignInGrace grace{.deadline = base::Now().Add(d), .grace = waits.SignInGrace};
  for (;;) {
    solidesView v = look(ctx);
    // Asked even when no sign-in shows, since that call is what forgets an earlier sighting.
    if (grace.stop(base::Now(), v.SignIn)) return v;
    if (!v.SignIn && v.actionable()) return v;
    if (!base::Now().Before(grace.deadline) || !ctx.Err()) return v;
    if (!base::SleepFor(ctx, kPoll)) return v;
  }
}

std::string solidesRun::recipeDone(const base::Context& ctx) const {
  if (!words.success) return {};
  std::optional<base::json::Value> t = solidesCall(ctx, page, bodyTextScript(), {int64_t{1} << 20});
  if (!t || !t->is_string()) return {};
  std::optional<std::string_view> m = words.success->Find(t->get<std::string>());
  return m ? std::string(*m) : std::string();
}

base::Status solidesRun::click(const base::Context& ctx, const std::string& id) const {
  return apply::click(ctx, page, f.destination, id);
}

// Best effort: a failed read, an ended context or the time limit all let filling go ahead, so a
// select that stays empty delays a tab but does not fail it.
void solidesRun::waitSelects(const base::Context& ctx) const {
  const base::Time end = base::Now().Add(kSelectsWait);
  while (base::Now().Before(end)) {
    std::optional<base::json::Value> r = solidesCall(ctx, page, selectsScript());
    if (!r || !r->is_boolean() || r->get<bool>()) return;
    if (!base::SleepFor(ctx, waits.StepPoll)) return;
  }
}

base::Status solidesRun::allowSave(const base::Context& ctx, const std::string& id) const {
  // No save button is not an error here; steps reports the missing way on itself.
  if (id.empty()) return base::Ok();
  const std::string token = run ? run->formToken : std::string();
  TRY(page.CallFunction(ctx, allowSaveScript(), {id, token}));
  return base::Ok();
}

// Clicks and waits for the page to react. A result without stop gives steps another turn. With
// stop the run ends with err, which may be Ok: outside submit mode, fields refused by the page are
// marked invalid and left as they are.
solidesRun::advanced solidesRun::advance(const base::Context& ctx, const std::string& id, const std::string& tab) {
  if (base::Status st = click(ctx, id); !st) return {true, std::move(st)};
  const base::Time end = base::Now().Add(kAdvanceWait);
  std::optional<base::Time> alertSince;
  while (base::Now().Before(end)) {
    if (base::Status st = base::SleepFor(ctx, waits.StepPoll); !st) return {true, std::move(st)};
    solidesView v = look(ctx);
    if (!v.Alert.empty()) {
      // The clock runs from the first poll that saw the alert, and one poll without it starts the
      // count afresh. While an alert shows, no other sign of progress is judged.
      if (!alertSince) alertSince = base::Now();
      if (base::Since(*alertSince) > kAlertLasts) {
        stepErrors errs = errors(ctx);
        markInvalid(f, errs.Fields, errs.General, tabs);
        if (submit()) return {true, base::Fail(ErrRequiredUnfilled)};
        return {true, base::Ok()};
      }
      continue;
    }
    alertSince.reset();
    if (!v.Toast.empty()) {
      return {true, base::Fail(i18n::Errorf("apply: Sólides did not save the curriculum: %s",
                                            "apply: a Sólides não salvou o currículo: %s", solidesToast(v.Toast)))};
    }
    // These states count as having moved on, because steps deals with each of them at the start of
    // its next turn.
    if (v.SignIn || v.Profiler || !v.Done.empty() || !v.Notice.empty()) return {};
    // A new step name is not enough: until one of its buttons shows, the new tab offers nothing to
    // go on with.
    if (v.Step != tab && (!v.Next.empty() || !v.Save.empty() || !v.Finish.empty())) return {};
  }
  // Reached when the time ran out with no alert that lasted, no toast and no new tab, so the
  // page's outline is reported along with the error.
  Breakage b;
  b.Host = pageHost(ctx, page);
  b.Step = tabs;
  b.What = "step change";
  b.Tried = "Sólides' Avançar / Salvar e revisar";
  b.Fallback = "none";
  b.Outline = outlineOf(ctx, page, "form", "");
  broke(ctx, std::move(b));
  return {true, base::Fail(base::Errorf("apply: Sólides did not go on from its %q tab", tab))};
}

// The saved licence answer is looked up only for a licence notice, since a requirement stops the
// run whatever the answer. The check comes before the click because the click confirms the notice
// in the applicant's name.
base::Status solidesRun::notice(const base::Context& ctx, const solidesView& v) {
  std::string licence;
  if (solidesNoticeOf(v.Notice) == solidesNoticeKind::licence) licence = f.res.value("drivers_license", "").value;
  if (std::optional<base::Error> stop = solidesNoticeStop(v.Notice, licence)) return base::Fail(*stop);
  TRY(click(ctx, v.NoticeGo));
  // Without this pause the next turn could read the same notice while it is closing and click it
  // again.
  TRY(base::SleepFor(ctx, kNoticeSettle));
  return base::Ok();
}

// The Profiler check comes before the mode is looked at, so a run that only fills stops here too.
// "Salvar e continuar" leads to that stop, while "Salvar e Finalizar" goes on unless the profile
// is missing or expired.
base::Status solidesRun::review(const base::Context& ctx, const solidesView& v) {
  static const base::Regex kContinue = base::Regex::MustCompile("(?i)continuar");
  if (kContinue.Match(v.FinText) || v.Profile == "missing" || v.Profile == "expired") {
    return base::Fail(solidesNeedsYou(kSolidesProfilerReason));
  }
  if (submit()) return send(ctx, v.Finish);
  std::string pattern(kFinishPattern);
  // Each pattern has its own group, so an alternative inside the recipe word stays within its
  // half.
  if (!words.finish.empty()) pattern = "(?:" + pattern + ")|(?:" + words.finish + ")";
  disableSubmits(ctx, page, {}, pattern);
  return base::Ok();
}

// Success needs both a request that succeeded and a confirmation text on the page. The flag
// clicked tells the caller that the application may have gone out, so it is taken back only on
// paths where no sent request was seen.
base::Status solidesRun::send(const base::Context& ctx, const std::string& id) {
  Result copy;
  filledFields got = f.result();
  copy.Fields = std::move(got.Fields);
  copy.Unfilled = std::move(got.Unfilled);
  // Has to come before the click, and a failure here ends the run with clicked not yet set.
  TRY(openSends(ctx, page, copy, {api}));
  // Set ahead of the click, because a click that reports an error may still have reached the page.
  clicked = true;
  if (base::Status st = click(ctx, id); !st) return base::Fail(base::Errorf("apply: click submit: %w", st.error()));
  progress(ctx, "submitting", "");
  const base::Time end = base::Now().Add(waits.SendWait);
  bool answered = false;
  while (base::Now().Before(end)) {
    TRY(base::SleepFor(ctx, waits.StepPoll));
    netGuard::outcome o;
    if (run && run->guard) o = run->guard->submitOutcomeOf(solidesSendRequests());
    // Read before the failure is judged, because its toast becomes part of that error.
    solidesView v = look(ctx);
    if (o.failure) return base::Fail(solidesSendFailure(*o.failure, v.Toast));
    // Each poll starts with a new outcome, so this remembers that a request went out in an earlier
    // one.
    answered = answered || o.sent;
    if (o.succeeded) {
      std::string done = !v.Done.empty() ? v.Done : recipeDone(ctx);
      if (!done.empty()) {
        sent = true;
        confirmation = done;
        return base::Ok();
      }
    }
    // Before a request is seen, a Profiler page or an error toast means that the click sent
    // nothing, and clicked can be cleared. Once one is out, the toast serves only to explain a
    // failed answer.
    if (!o.sent) {
      if (v.Profiler) {
        clicked = false;
        return base::Fail(solidesNeedsYou(kSolidesProfilerReason));
      }
      if (!v.Toast.empty()) {
        clicked = false;
        return base::Fail(base::Errorf("apply: Sólides did not send the application: %s", solidesToast(v.Toast)));
      }
    }
  }
  // A request without a confirmation text stays unconfirmed, with clicked still set. Only a click
  // that no request followed is reported as not sent.
  if (answered) return base::Fail(ErrNoConfirmation);
  clicked = false;
  return base::Fail(base::Error::New("apply: Sólides did not send the application (no request after the click)"));
}

// Handles one view per turn. States that end the run are checked before anything is filled, and
// notices and the reload start a new turn.
base::Status solidesRun::steps(const base::Context& ctx) {
  std::set<std::string> seen;
  for (int64_t turn = 0;; ++turn) {
    // The limit counts turns, not tabs: with 8 turns, one notice and one reload leave 6 for the
    // tabs and the review.
    if (turn >= maxSteps) return base::Fail(errSolidesSteps);
    solidesView v = wait(ctx, kViewWait);
    // wait also returns a view when the context has ended, so that has to be ruled out before the
    // view is trusted.
    TRY(ctx.Err());
    if (v.SignIn) return base::Fail(errSolidesSignIn);
    if (!v.Done.empty()) return base::Fail(errSolidesAlreadySent);
    if (v.Profiler) return base::Fail(solidesNeedsYou(kSolidesProfilerReason));
    // Landing on the site's root gets one new try at the curriculum address; a second time is
    // treated as a wall, which keeps the run from going round in circles.
    if (v.Home) {
      if (reloaded) return base::Fail(wallOf(ctx, page));
      reloaded = true;
      TRY(page.Navigate(ctx, curriculum));
      TRY(waitLoaded(ctx, page, kLoadWait));
      continue;
    }
    if (!v.Notice.empty()) {
      TRY(notice(ctx, v));
      continue;
    }
    if (v.Step == "review" && !v.Finish.empty()) {
      // The review is a step of its own: the read before the click, which
      // stands on it, looks for no control of the tabs before it there.
      if (run) run->step = tabs + 1;
      return review(ctx, v);
    }
    if (v.Next.empty() && v.Save.empty()) return base::Fail(wallOf(ctx, page));
    // A tab that was already filled means that the site sent the run back, and filling it again
    // could repeat without end.
    if (seen.contains(v.Step)) return base::Fail(base::Errorf("apply: Sólides sent the run back to its %q tab", v.Step));

    seen.insert(v.Step);
    tabs = static_cast<int64_t>(seen.size());
    if (run) run->step = tabs;
    // The filler's output holds the earlier tabs too, so the required check below begins at what
    // this turn added.
    const size_t from = f.out.size();
    waitSelects(ctx);
    progress(ctx, "filling", "Sólides: " + v.Step);
    if (tabs > 1) f.settleFor = waits.LaterTabsSettle;
    // With several possible roots, the first that shows visible text is used. The front one is set
    // beforehand, so a root left from the previous tab does not stay when none matches.
    if (words.roots.size() > 1) {
      f.form.Root = words.roots.front();
      for (const std::string& r : words.roots) {
        if (visibleText(ctx, page, r, true)) {
          f.form.Root = r;
          break;
        }
      }
    }
    TRY(f.fillStep(ctx));
    TRY(history(ctx));
    // A required field left blank ends the run before the tab is left. That is an error only when
    // submitting; otherwise the tab stays open as filled, with an Ok status.
    for (size_t i = from; i < f.out.size(); ++i) {
      if (!f.out[i].Required || !base::TrimSpace(f.out[i].Value).empty()) continue;
      if (submit()) return base::Fail(ErrRequiredUnfilled);
      return base::Ok();
    }
    // The buttons are read again because only enabled ones are reported, and filling may have
    // enabled one.
    solidesView now = look(ctx);
    std::string way = now.Next;
    if (way.empty()) {
      // Next is preferred. Save needs its form noted in the page first, so this has to come before
      // the click in advance.
      TRY(allowSave(ctx, now.Save));
      way = now.Save;
    }
    if (way.empty()) return base::Fail(base::Errorf("apply: no way on from Sólides' %q tab", now.Step));
    advanced a = advance(ctx, way, now.Step);
    if (a.stop) return std::move(a.err);
  }
}

// Finds the posting, opens its curriculum, builds the plan and filler from the loaded page, and
// then runs the steps. An error before the run returns at once, with no filled fields to report.
Filled fillSolidesRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipes::Recipe& recipe, bool checkDestination, const Applicant& applicant,
                         std::string_view perfil, std::string_view api, const solidesWaits& waits) {
  Filled out;
  runState* state = stateOf(ctx);
  // The applicant's own job comes first; the run's job is used only when that one has no ID and a
  // run state exists.
  const jobs::Job& job = applicant.Job.ID.empty() && state ? state->job : applicant.Job;
  const solidesVacancyRef v = solidesVacancy(job);
  if (v.ID.empty()) {
    const std::string shown = base::TrimSpace(job.ApplyURL).empty() ? job.URL : job.ApplyURL;
    out.Err = base::Fail(base::Errorf("%w: no Sólides posting id in %s", ErrFormNotFound, cut(shown)));
    return out;
  }
  // When reviewed entries are being submitted, the answerer is dropped so that it cannot add fresh
  // answers after the review.
  if (mode == apply::Mode::Submit && !applicant.Reviewed.empty()) answerer = nullptr;
  const solidesBases bases = solidesBasesOf(perfil, api);
  const std::string curriculum = solidesCurriculum(bases.Perfil, v);
  // Checked before the browser goes there. An address that does not parse is put to Authorizes as
  // an empty URL, so the check is not skipped.
  if (checkDestination) {
    base::Result<base::url::URL> u = base::url::Parse(curriculum);
    base::url::URL none;
    if (!recipe.Authorizes(u ? &*u : &none)) {
      out.Err = base::Fail(base::Errorf("%w: Sólides curriculum destination", ErrRecipeNotAuthorized));
      return out;
    }
  }
  progress(ctx, "opening", cut(curriculum));
  if (base::Status st = page.Navigate(ctx, curriculum); !st) {
    out.Err = std::move(st);
    return out;
  }
  if (base::Status st = waitLoaded(ctx, page, kLoadWait); !st) {
    out.Err = std::move(st);
    return out;
  }
  base::Result<recipePlan> plan =
      nativePlan(ctx, page, recipe, checkDestination, mode, applicant, out.Result.AdapterVariant);
  if (!plan) {
    out.Err = base::Fail(plan.error());
    return out;
  }
  solidesWords words = newSolidesWords(*plan);
  formSpec spec;
  // Needs at least one root, as front() on an empty vector is undefined. It must also be read
  // before words is moved into the run below.
  spec.Root = words.roots.front();
  spec.KeepFilled = true;
  spec.Widgets = std::make_shared<solidesWidgets>();
  spec.Prepare = solidesPrepareScript();
  filler f = newFiller(ctx, page, answerer, mode == apply::Mode::Submit, spec, applicant);
  solidesRun r{.page = page, .f = f, .mode = mode, .curriculum = curriculum, .api = bases.API, .run = state,
               .words = std::move(words), .waits = waits};
  // A recipe without a wizard, or with a limit below 1, gets the default number of turns.
  r.maxSteps = plan->form.Wizard && plan->form.Wizard->MaxSteps >= 1 ? plan->form.Wizard->MaxSteps : kDefaultSteps;
  // Kept instead of returned at once, because a failed run still has to report its fields and
  // whether the final button was clicked.
  out.Err = r.steps(ctx);
  filledFields got = f.result();
  out.Result.Fields = std::move(got.Fields);
  out.Result.Unfilled = std::move(got.Unfilled);
  out.Result.Clicked = r.clicked;
  out.Result.Submitted = r.sent;
  out.Result.Confirmation = r.confirmation;
  out.Result.AdapterVariant = plan->name;
  if (std::string u = tabAddress(ctx, page); !u.empty()) out.Result.URL = u;
  return out;
}

Filled Solides::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                     apply::Mode mode) {
  // The bundled recipe runs without the destination check; the registered filler passes on its
  // caller's choice instead.
  std::optional<recipePtr> r = BundledRecipe(kSolidesRecipeID, "default");
  if (!r || !*r) return Filled{.Result = {}, .Err = base::Fail(ErrBundledRecipeUnavailable)};
  return fillSolidesRecipe(ctx, tab, answerer, mode, **r, false, applicant, Perfil, API, Waits);
}

bool Solides::Match(const base::url::URL& address) const { return solidesMatch(address); }

apply::AdapterInfo Solides::AdapterInfo() const { return bundledAdapterInfo(kSolidesRecipeID); }

std::vector<std::string> Solides::StepEndpoints() const { return solidesStepEndpoints(API); }

}  // namespace kestrova::apply

// The recipe run reaches the filler for "firstparty.solides" with the
// public addresses.
extern "C" {
// A const at namespace scope has internal linkage by default, so this extern declaration is what
// makes the name visible to other translation units. A reference from one of them also makes a
// linker keep this object when it comes from a static library.
extern const int kestrova_solides_registered;
// The lambda runs during static initialization and does the registering as a side effect; the
// value 1 only gives the constant something to hold.
const int kestrova_solides_registered = [] {
  using namespace kestrova::apply;
  setNativeStepEndpoints(std::string(kSolidesRecipeID), solidesStepEndpoints({}));
  registerNativeFiller(std::string(kSolidesRecipeID),
                       [](const kestrova::base::Context& ctx, const kestrova::cdp::Page& page, Answerer* answerer,
                          Mode mode, const recipePtr& recipe, bool scoped, const Applicant& applicant) -> Filled {
                         if (!recipe) return Filled{.Result = {}, .Err = kestrova::base::Fail(ErrBundledRecipeUnavailable)};
                         return fillSolidesRecipe(ctx, page, answerer, mode, *recipe, scoped, applicant, {}, {},
                                                 solidesWaits{});
                       });
  return 1;
}();
}
