// Leaving a Gupy step: the button found by its words (the recipe's
// selectors only choose among buttons whose words match), else by the AI
// form map; the advancing click judged; the guards lifted for a submit run;
// the final click and the verdict on the send.
#include "apply/adapters/gupy/gupy_internal.h"
#include "apply/guard/evidence.h"
#include "apply/guard/guard.h"
#include "apply/guard/outline.h"
#include "apply/guard/verdicts.h"
#include "apply/page/errors.h"
#include "apply/page/preamble.h"
#include "apply/run/engine.h"
#include "apply/run/form_run.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

// An advancing click is watched for up to 15 s in rounds of 250 ms, a final click in rounds of 200
// ms. Field errors on the page count against a final click only once kErrorsAfter has passed: a
// message still showing at 1.8 s is ignored, the same message at 2.2 s ends the run.
constexpr base::Duration kAdvanceWait = 15 * base::Second;
constexpr base::Duration kAdvancePoll = 250 * base::Millisecond;
constexpr base::Duration kFinishPoll = 200 * base::Millisecond;
constexpr base::Duration kErrorsAfter = 2 * base::Second;

const char* const kSuccessText =
    "(?i)candidatura finalizada|cadastro conclu[ií]do|vai analisar (a )?sua compatibilidade|application "
    "(completed|finished|submitted)|registration completed|will analy[sz]e your (compatibility|profile)|postulaci[oó]n "
    "(finalizada|enviada)|registro conclu[ií]do|analizar[aá] (tu|su) compatibilidad";
// The error class may sit on the helper text itself or on an element around it, so both shapes are
// listed. Helper text without the class is ordinary guidance and must not match, or a healthy form
// would read as rejected.
const char* const kFieldErrors = ".MuiFormHelperText-root.Mui-error, .Mui-error .MuiFormHelperText-root";

// The candidates and the choice are made in the page; the patterns and
// selectors reach it as arguments only.
const std::string& buttonScript() {
  // While a shown dialog other than a cookie notice exists, only the buttons of the last one in
  // document order are candidates, so the page behind it is never clicked. Final words are tried
  // before advance words over the whole candidate list. Selectors only reorder the buttons whose
  // text already matched: the first hit under a selector wins, otherwise the first hit. A pattern
  // that does not compile matches nothing, and a selector that throws is skipped.
  static const std::string s = pageFunction("finalText, advanceText, finalSel, nextSel", R"JS(
  var re = function (p) { try { return new RegExp(p, "i"); } catch (e) { return null; } };
  var fin = re(finalText), adv = re(advanceText);
  var cookie = "#byRemovePortal, [aria-label*=cookie i], [id*=cookie i], [id*=consent i]";
  var dialogs = [];
  var ds = document.querySelectorAll("[role=dialog]");
  for (var i = 0; i < ds.length; i++) {
    if (!shown(ds[i])) continue;
    var isCookie = false;
    try { isCookie = !!ds[i].closest(cookie); } catch (e) {}
    if (!isCookie) dialogs.push(ds[i]);
  }
  var cands = [];
  if (dialogs.length) {
    var inDialog = dialogs[dialogs.length - 1].querySelectorAll("button, [role=button]");
    for (var j = 0; j < inDialog.length; j++) if (shown(inDialog[j])) cands.push(inDialog[j]);
  } else {
    var all = document.querySelectorAll("button, [role=button], input[type=submit]");
    for (var k = 0; k < all.length; k++) {
      var b = all[k];
      if (!shown(b) || b.disabled || b.getAttribute("aria-disabled") === "true") continue;
      cands.push(b);
    }
  }
  var text = function (b) { return textOf(b) || String(b.value || ""); };
  var under = function (b, sels) {
    for (var s = 0; s < sels.length; s++) {
      try { if (b.matches(sels[s]) || b.closest(sels[s])) return true; } catch (e) {}
    }
    return false;
  };
  var pick = function (pat, sels) {
    if (!pat) return null;
    var hits = [];
    for (var c = 0; c < cands.length; c++) if (pat.test(text(cands[c]))) hits.push(cands[c]);
    for (var h = 0; h < hits.length; h++) if (under(hits[h], sels)) return hits[h];
    return hits.length ? hits[0] : null;
  };
  var f = pick(fin, finalSel || []);
  if (f) return {id: idOf(f), final: true};
  var a = pick(adv, nextSel || []);
  if (a) return {id: idOf(a), final: false};
  return {id: "", final: false};)JS");
  return s;
}

// What the page script answers; the JSON names must stay equal to the keys it returns. An empty ID
// means that no button matched.
struct buttonPick {
  std::string ID;
  bool Final = false;
};
KESTROVA_JSON(buttonPick, M("id", &Self::ID), M("final", &Self::Final))

const std::string& formAllowScript() {
  // Runs with the clicked button as "this". It leaves "token:form id" on the window for the
  // button's own form and returns the id; a button outside a form sets nothing and returns "", so
  // the caller has nothing to revoke.
  static const std::string s = pageFunction("token", R"JS(
  var f = this.form || (this.closest ? this.closest("form") : null);
  if (!f) return "";
  var id = idOf(f);
  window.__ztAllowForm = token + ":" + id;
  return id;)JS");
  return s;
}

const char* const kRevokeScript = "function (v) { window.__ztRevokeForm = v; return true; }";
// Writes the run's token and reads the property back. A plain property would give back the token
// string, which is not true, so the answer is true only when something on the page handles the
// write and reports the lift.
const char* const kLiftScript = "function (t) { window.__ztAllowSubmit = t; return window.__ztAllowSubmit === true; }";
const char* const kInDialog = "function() { return !!this.closest('[role=dialog]') }";

runStatePtr stateOf(const base::Context& ctx) {
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) return *rs;
  return nullptr;
}

// Each side gets its own group, so the anchors of the base pattern bind only to its own words.
// With the extra text "Enviar" the result is (?:^...$)|(?:Enviar), where the second half is used
// as a pattern and matches anywhere in a button's text.
std::string joinAlt(const std::string& base, std::string_view extra) {
  if (extra.empty() || extra == base) return base;
  return "(?:" + base + ")|(?:" + std::string(extra) + ")";
}

base::json::Value strings(const std::vector<std::string>& v) {
  base::json::Value a = base::json::Value::array();
  for (const std::string& s : v) a.push_back(s);
  return a;
}

}  // namespace

// Anchored at both ends, so the whole button text must be one of the phrases. That keeps
// "Finalizar candidatura" apart from "Continuar candidatura", which only advances. Upper and lower
// case are made equal by the flag the page script compiles with, not here.
const std::string& gupyFinalWords() {
  static const std::string s =
      R"(^\s*(Finalizar candidatura|Concluir cadastro|Concluir candidatura|Enviar candidatura|Enviar respostas do formulário de perguntas|Finish application|Complete application|Complete registration|Submit application|Send application|Submit answers|Send answers|Send form answers|Finalizar postulación|Completar postulación|Completar registro|Enviar postulación|Enviar respuestas)\s*$)";
  return s;
}

const std::string& gupyAdvanceWords() {
  static const std::string s =
      R"(^\s*(Salvar e continuar|Salvar e avançar|Continuar|Continuar candidatura|Próximo|Próxima etapa|Avançar|Responder agora|Save and continue|Save and proceed|Continue|Continue application|Next|Next step|Proceed|Answer now|Guardar y continuar|Guardar y avanzar|Continuar postulación|Siguiente|Siguiente paso|Avanzar|Responder ahora)\s*$)";
  return s;
}

std::string gupyFinalPattern(std::string_view buttonText) { return joinAlt(gupyFinalWords(), buttonText); }
std::string gupyAdvancePattern(std::string_view nextText) { return joinAlt(gupyAdvanceWords(), nextText); }

// Finding the button and resolving its id are two calls to the page. None comes back when nothing
// matched and also when the id yields no element by the second call.
std::optional<gupyButton> gupyButtonPatterns(const base::Context& ctx, const cdp::Page& page,
                                             const std::string& finalPattern, const std::string& advancePattern,
                                             const std::vector<std::string>& finalSelectors,
                                             const std::vector<std::string>& nextSelectors) {
  buttonPick p = gupyRead<buttonPick>(ctx, page, buttonScript(),
                                      {finalPattern, advancePattern, strings(finalSelectors), strings(nextSelectors)});
  std::optional<element> e = gupyEl(ctx, page, p.ID);
  if (!e) return std::nullopt;
  return gupyButton{*e, p.Final};
}

// A recipe without a wizard adds no advance words and no advance selectors; the built-in words
// still apply.
std::optional<gupyButton> gupyButtonPlan(const base::Context& ctx, const cdp::Page& page, const recipePlan& plan) {
  const std::vector<std::string> next = plan.form.Wizard ? plan.form.Wizard->Next : std::vector<std::string>{};
  const std::string nextText = plan.form.Wizard ? plan.form.Wizard->NextText : std::string();
  return gupyButtonPatterns(ctx, page, gupyFinalPattern(plan.submit.ButtonText), gupyAdvancePattern(nextText),
                            plan.submit.Buttons, next);
}

// Maps the page's controls to roles and picks by role instead of by words. A "submit" control
// anywhere beats every "next" or "review" control, so a page that offers both is treated as final.
// A button found this way is also reported as a breakage, with an outline of the controls, since
// it means the known words failed.
std::optional<gupyButton> gupyAIButton(const base::Context& ctx, const cdp::Page& page) {
  std::vector<pageControl> controls = pageControls(ctx, page, "#candidates-root");
  if (controls.empty()) return std::nullopt;
  stepMap m = mapStep(ctx, page, "", {}, {}, controls);
  // The first control in page order wins a role that several share, so the
  // same page always gives the same button.
  const pageControl* chosen = nullptr;
  bool final = false;
  for (const pageControl& c : controls) {
    auto it = m.roles.find(c.ID);
    if (it != m.roles.end() && it->second == "submit") {
      chosen = &c;
      final = true;
      break;
    }
  }
  if (!chosen) {
    for (const pageControl& c : controls) {
      auto it = m.roles.find(c.ID);
      if (it != m.roles.end() && (it->second == "next" || it->second == "review")) {
        chosen = &c;
        break;
      }
    }
  }
  if (!chosen) return std::nullopt;
  std::optional<element> e = gupyEl(ctx, page, chosen->ID);
  if (!e) return std::nullopt;
  std::vector<outlineButton> buttons;
  for (const pageControl& c : controls) buttons.push_back(outlineButton{.Tag = c.Tag, .Text = c.Text, .InForm = c.InForm});
  Breakage b;
  b.What = "next-step button";
  b.Tried = "Gupy's button words";
  b.Fallback = "AI mapping";
  b.Host = pageHost(ctx, page);
  b.Outline = formOutline({}, buttons);
  broke(ctx, std::move(b));
  return gupyButton{*e, final};
}

// Clicks and then watches, with three outcomes: advanced, blocked, or neither when the click
// fails, the wait is cancelled or 15 s pass. `sig` must be the page signature from before the
// click, because a different signature is one of the signs that the step moved on.
gupyAdvanced gupyAdvance(const base::Context& ctx, const cdp::Page& page, const element& button,
                         const std::string& sig, std::string_view api, base::Duration blockedPause) {
  // Counted before the click, so that requests blocked during earlier steps are not taken for this
  // one's. With 2 already blocked, only a third makes the click count as blocked.
  const size_t before = gupyBlockedBy(ctx, api).size();
  runStatePtr rs = stateOf(ctx);
  std::string formID;
  if (rs && !rs->formToken.empty()) {
    if (base::Result<cdp::RemoteObject> r = page.CallFunctionOn(ctx, button.objectID, formAllowScript(), {rs->formToken});
        r && r->Value.is_string()) {
      formID = r->Value.get<std::string>();
    }
  }
  base::Status clicked = clickEl(ctx, button);
  // Revoked right after the click and before its result is looked at, so the form's permission
  // does not outlive a click that failed. The value must be the same "token:form id" that was set.
  if (!formID.empty()) (void)page.CallFunction(ctx, kRevokeScript, {rs->formToken + ":" + formID});
  if (!clicked) return {};
  const base::Time until = base::Now().Add(kAdvanceWait);
  while (base::Now().Before(until)) {
    if (!base::SleepFor(ctx, kAdvancePoll)) return {};
    gupyView v = gupyLook(ctx, page);
    // A look without an address, or one taken while the page is busy, proves nothing and is passed
    // over. This test comes before the blocked count, so a page that has visibly moved on counts
    // as advanced even if a request was held back in the same round.
    if (!v.URL.empty() && !v.Busy && (v.Sig != sig || !v.Done.empty() || !v.NeedsYou.empty() || v.SignIn)) {
      return {.advanced = true, .blocked = false};
    }
    if (gupyBlockedBy(ctx, api).size() > before) {
      (void)base::SleepFor(ctx, blockedPause);
      return {.advanced = false, .blocked = true};
    }
  }
  return {};
}

// Every refusal comes before the first change, so a refused send leaves the guard closed and
// `Clicked` unset. The gate is asked last, when the run's own checks have passed.
base::Status openSends(const base::Context& ctx, const cdp::Page& page, Result& result,
                       const std::vector<std::string>& apiBases) {
  if (!result.Unfilled.empty()) return base::Fail(ErrRequiredUnfilled);
  if (std::vector<std::string> labels = reviewLabels(result); !labels.empty()) {
    return base::Fail(base::Errorf("%w: %s", ErrNeedsReview, base::Join(labels, "; ")));
  }
  runStatePtr rs = stateOf(ctx);
  if (!rs || !rs->guard || rs->token.empty()) return base::Fail(ErrNotSubmitting);
  if (SubmitGate gate = submitGateOf(ctx)) {
    if (base::Status st = gate(); !st) return base::Fail(base::Errorf("apply: not submitting: %w", st.error()));
  }
  // The page's own host comes first, then each API host not yet listed; an address without a host
  // adds nothing.
  std::vector<std::string> hosts;
  if (std::string h = hostOf(tabAddress(ctx, page)); !h.empty()) hosts.push_back(h);
  for (const std::string& api : apiBases) {
    if (std::string h = hostOf(api); !h.empty() && std::find(hosts.begin(), hosts.end(), h) == hosts.end()) {
      hosts.push_back(h);
    }
  }
  rs->guard->openForSubmit(hosts);
  // A lift that fails is only reported as progress and does not stop the send; the network guard
  // is already open here.
  base::Result<base::json::Value> lifted = page.CallFunction(ctx, kLiftScript, {rs->token});
  if (!lifted || !lifted->is_boolean() || !lifted->get<bool>()) {
    progress(ctx, "submitting", "could not lift the page guard");
  }
  // Set before the button is clicked, so a run that breaks off between here and the verdict still
  // counts as one that may have sent.
  result.Clicked = true;
  return base::Ok();
}

// Clicks the final button and polls until there is a verdict. Each round checks in a fixed order:
// a failed request, a confirmation, a confirming dialog, field errors, then the time limit.
// `sendsOpen` says that the caller has already lifted the guards, so they are not lifted twice.
base::Status gupyFinish(const base::Context& ctx, const cdp::Page& page, Result& result, const element& button,
                        std::string_view api, bool sendsOpen, const recipePlan& plan) {
  submitSpec base;
  base.ButtonText = gupyFinalWords();
  base.SuccessText = base::Regex::MustCompile(kSuccessText);
  base.Errors = kFieldErrors;
  base.Timeout = 30 * base::Second;
  const submitSpec rules = extendSubmitSpec(base, plan);
  // Taken before the guards open and before the click, because a confirmation is judged against
  // how the page looked earlier.
  const before b = snapshot(ctx, page, rules);
  if (!sendsOpen) TRY(openSends(ctx, page, result, {std::string(api)}));
  if (base::Status st = clickEl(ctx, button); !st) {
    return base::Fail(base::Errorf("apply: click submit: %w", st.error()));
  }
  runStatePtr rs = stateOf(ctx);
  auto report = [&ctx](std::string_view stage, std::string_view detail) {
    progress(ctx, std::string(stage), std::string(detail));
  };
  const base::Time clicked = base::Now();
  const base::Duration limit = rules.Timeout > base::Duration(0) ? rules.Timeout : 30 * base::Second;
  bool dialogClicked = false;
  for (;;) {
    netGuard::outcome out = rs && rs->guard ? rs->guard->submitOutcome() : netGuard::outcome{};
    if (out.failure) {
      const sentRequest& f = *out.failure;
      // A negative status marks a request that got no HTTP answer, so the message names the method
      // and address instead of a code.
      if (f.Status < 0) {
        return base::Fail(base::Errorf("%w: the submission request failed (%s %s)", ErrNoConfirmation, f.Method,
                                       gupyCut(f.URL)));
      }
      return base::Fail(base::Errorf("%w: the server rejected the submission (HTTP %d from %s)", ErrNoConfirmation,
                                     f.Status, gupyCut(f.URL)));
    }
    auto [read, view] = viewPage(ctx, page, rules);
    auto [text, confirmed, by] = confirmedBy(out.succeeded, view, rules, b);
    if (read && confirmed) {
      // A confirmation found by the rules is still put to a second opinion, which can overturn it;
      // only when both steps accept is the result marked as submitted.
      auto [verdict, confidence] = secondOpinion(ctx, view, b, report);
      auto [accepted, reason] = combineConfirmation(true, verdict, confidence);
      if (!accepted) return base::Fail(base::Errorf("%w: %s", ErrNoConfirmation, reason));
      result.Submitted = true;
      result.Confirmation = text;
      return base::Ok();
    }
    // Some sends ask again in a dialog. A final button is clicked a second time only if it lies
    // inside a dialog, never the original page button. The flag is set before the click, so even a
    // failed one is not repeated.
    if (!dialogClicked) {
      if (std::optional<gupyButton> d = gupyButtonPlan(ctx, page, plan); d && d->Final) {
        base::Result<cdp::RemoteObject> in = page.CallFunctionOn(ctx, d->El.objectID, kInDialog);
        if (in && in->Value.is_boolean() && in->Value.get<bool>()) {
          dialogClicked = true;
          (void)clickEl(ctx, d->El);
        }
      }
    }
    if (base::Since(clicked) > kErrorsAfter && read && !view.Errors.empty()) {
      return base::Fail(base::Errorf("apply: form rejected the submission: %s", view.Errors));
    }
    // At the limit the page is read once more for the second opinion, but its verdict can only
    // supply the reason in the message: without a confirmation by the rules, the run ends as
    // unconfirmed.
    if (base::Since(clicked) >= limit) {
      auto [lastRead, last] = viewPage(ctx, page, rules);
      (void)lastRead;
      auto [verdict, confidence] = secondOpinion(ctx, last, b, report);
      auto [accepted, reason] = combineConfirmation(false, verdict, confidence);
      (void)accepted;
      if (reason.empty()) return base::Fail(ErrNoConfirmation);
      return base::Fail(base::Errorf("%w (%s)", ErrNoConfirmation, reason));
    }
    TRY(base::SleepFor(ctx, kFinishPoll));
  }
}

}  // namespace kestrova::apply
