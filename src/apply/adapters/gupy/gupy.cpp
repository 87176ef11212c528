/*
 * Drives a Gupy application in the browser from the job page to the final send, or to the point
 * where a dry run has to stop. fillGupyRecipeAPI opens the form, builds the plan from the recipe
 * and hands over to stepRun, whose loop reads the page afresh each turn and acts on what it finds:
 * a reminder, a finished application, a task for the user, the curriculum or a page of questions.
 * Page state comes from small scripts run in the tab. Saves to Gupy's API stay blocked until a
 * submit run opens them, and the same API base address must therefore reach the endpoint patterns,
 * the block check and the opening of sends.
 */
#include "apply/adapters/gupy/gupy.h"

#include <utility>

#include "apply/adapters/gupy/gupy_internal.h"
#include "apply/adapters/recipe/recipe_adapter.h"
#include "apply/adapters/recipe/registry.h"
#include "apply/guard/guard.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/presence.h"
#include "apply/page/errors.h"
#include "apply/page/preamble.h"
#include "apply/run/form_run.h"
#include "apply/run/generic.h"
#include "apply/run/wizard.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kPoll = 200 * base::Millisecond;
constexpr base::Duration kOpenWait = 15 * base::Second;
// The limit for all attempts to postpone the reminder together. Each click is watched for 2 s, so
// about a dozen attempts fit.
constexpr base::Duration kReminderWait = 25 * base::Second;
constexpr base::Duration kReminderWatch = 2 * base::Second;
constexpr base::Duration kLoadWait = 15 * base::Second;
// Counts turns of the step loop, not pages: a dismissed reminder or an opened intro uses one up
// too.
constexpr int64_t kMaxSteps = 12;
constexpr base::Duration kStepWait = 20 * base::Second;

// The page scripts below spell this selector out themselves, so a change here has to be made there
// as well.
const std::string kRoot = "#candidates-root";

// Takes one reading of the page, whose keys must match gupyView. The address decides needsYou
// first: "/steps/12/video" gives kind "video" and "/applications/5/test" gives "test". Button
// wording is consulted only when the kind is not one of the listed ones, and links are left out
// for video wording. The signature joins the path with the visible labels and headings, cut to
// 2000 characters, so two pages at one address can still differ. The completion phrase is returned
// as matched, because it becomes the confirmation.
const std::string& lookScript() {
  static const std::string s = pageFunction("", R"JS(
  var out = {contactReminder: false, url: String(location.href), signIn: false, app: false, apply: "",
             busy: false, done: "", needsYou: "", sig: "", errors: ""};
  var first = function (sel) {
    var all = document.querySelectorAll(sel);
    for (var i = 0; i < all.length; i++) if (shown(all[i])) return all[i];
    return null;
  };
  var dialogs = document.querySelectorAll("[role=dialog], dialog, .MuiDialog-paper");
  var reminder = /^(update your data|atualize seus dados|atualizar seus dados|actualiza tus datos|actualizar tus datos)$/i;
  for (var i = 0; i < dialogs.length && !out.contactReminder; i++) {
    if (!shown(dialogs[i])) continue;
    var hs = dialogs[i].querySelectorAll("h1, h2, h3, [role=heading]");
    for (var j = 0; j < hs.length; j++) if (reminder.test(textOf(hs[j]))) { out.contactReminder = true; break; }
  }
  var path = location.pathname;
  out.signIn = /^login\./.test(location.hostname) ||
    /\/candidates\/(signin|auth|passwordless-signin|signin-magic-link|magic-link-validation|forgot-password|account-recovery)(\/|$)/.test(path) ||
    !!first("input[type=password]");
  var a = first('a[data-testid=apply-link], a[data-testid=job-cta-link], a#fixed-applyButton, a[href*="/candidates/jobs/"][href*="/apply"]');
  if (a) out.apply = String(a.href || "");
  var root = document.querySelector("#candidates-root");
  out.app = !!root && textOf(root) !== "";
  out.busy = !!first("[data-testid=spinner], [role=progressbar], [aria-busy=true]");
  var body = document.body ? textOf(document.body) : "";
  var done = body.match(/Candidatura finalizada!?|Cadastro conclu[ií]do!?|vai analisar (a )?sua compatibilidade|Application (completed|finished|submitted)!?|Registration completed!?|will analy[sz]e your (compatibility|profile)|Postulaci[oó]n (finalizada|enviada)!?|Registro conclu[ií]do!?|analizar[aá] (tu|su) compatibilidad/i);
  if (done) out.done = done[0];
  var kind = "";
  var km = path.match(/\/steps\/\d+\/([a-z_-]+)/);
  if (km) kind = km[1];
  else if (/\/applications\/\d+\/test(\/|$)/.test(path)) kind = "test";
  if (/^(test|profile|logic|logic_es|advanced_logic|advanced_logic_es|english|advanced_english)$/.test(kind)) out.needsYou = "test";
  else if (/^(video|record_video|video-interview)$/.test(kind)) out.needsYou = "video";
  else if (kind === "pre-interview") out.needsYou = "pre-interview";
  else {
    var testWords = /^(iniciar|começar|comecar|fazer|responder) (o |ao )?(teste|quiz|questionário)|^(start|begin|take|answer) (the )?(test|quiz|questionnaire)|^(comenzar|empezar|hacer|responder) (la |el )?(prueba|test|cuestionario)/i;
    var videoWords = /^(gravar|enviar) (o |seu )?v[ií]deo|^(record|send|upload) (a |your |the )?video|^(grabar|enviar) (el |tu |un )?video/i;
    var bs = document.querySelectorAll("button, a, [role=button]");
    for (var b = 0; b < bs.length; b++) {
      if (!shown(bs[b])) continue;
      var t = textOf(bs[b]);
      if (testWords.test(t)) { out.needsYou = "test"; break; }
      if (bs[b].tagName !== "A" && videoWords.test(t)) { out.needsYou = "video"; break; }
    }
  }
  var texts = [];
  var ls = document.querySelectorAll("label, legend, h1, h2, h3, [role=dialog]");
  for (var l = 0; l < ls.length; l++) if (shown(ls[l])) texts.push(textOf(ls[l]));
  out.sig = (path + "#" + texts.join("|")).slice(0, 2000);
  var es = document.querySelectorAll(".MuiFormHelperText-root.Mui-error, .Mui-error .MuiFormHelperText-root, [role=alert]");
  for (var e = 0; e < es.length; e++) {
    if (!shown(es[e])) continue;
    var et = textOf(es[e]);
    if (et) { out.errors = et; break; }
  }
  return out;)JS");
  return s;
}

// Finds the control that postpones the reminder and returns "id|description", or an empty string
// when there is no dialog or no usable control. A real button or link wins. Otherwise the
// innermost match is taken: with a div around a span that reads "Remind me later", both have the
// text, and the span is picked because the div contains another match. The description ends up in
// the error shown to the user.
const std::string& reminderScript() {
  static const std::string s = pageFunction("", R"JS(
  var reminder = /^(update your data|atualize seus dados|atualizar seus dados|actualiza tus datos|actualizar tus datos)$/i;
  var later = /^(remind me later|lembrar mais tarde|lembre-me mais tarde|me lembre mais tarde|recordarme m[aá]s tarde|recordar m[aá]s tarde)$/i;
  var dialogs = document.querySelectorAll("[role=dialog], dialog, .MuiDialog-paper");
  var box = null;
  for (var i = 0; i < dialogs.length && !box; i++) {
    if (!shown(dialogs[i])) continue;
    var hs = dialogs[i].querySelectorAll("h1, h2, h3, [role=heading]");
    for (var j = 0; j < hs.length; j++) if (reminder.test(textOf(hs[j]))) { box = dialogs[i]; break; }
  }
  if (!box) return "";
  var usable = function (el) {
    return shown(el) && !el.disabled && el.getAttribute("aria-disabled") !== "true" && later.test(textOf(el));
  };
  var all = box.querySelectorAll("*");
  var hits = [];
  for (var k = 0; k < all.length; k++) if (usable(all[k])) hits.push(all[k]);
  var pick = null;
  for (var h = 0; h < hits.length && !pick; h++) if (hits[h].matches("button, a, [role=button]")) pick = hits[h];
  for (var g = 0; g < hits.length && !pick; g++) {
    var inner = false;
    for (var c = 0; c < hits.length; c++) if (hits[c] !== hits[g] && hits[g].contains(hits[c])) { inner = true; break; }
    if (!inner) pick = hits[g];
  }
  if (!pick) return "";
  var d = pick.tagName.toLowerCase() + "[type=" + (pick.getAttribute("type") || "") + "]";
  if (pick.form || pick.closest("form")) d += " in a form";
  return idOf(pick) + "|" + d;)JS");
  return s;
}

// The wording alone is not enough, since a page of questions may carry the same heading. A visible
// input means the questions are already open, and the answer is then false.
const std::string& questionsIntroScript() {
  static const std::string s = pageFunction("", R"JS(
  var root = document.querySelector("#candidates-root");
  if (!root) return false;
  if (!/company.created questions|perguntas criadas pela empresa|preguntas creadas por la empresa/i.test(textOf(root))) return false;
  var inputs = root.querySelectorAll("input:not([type=hidden]), textarea, select, [role=combobox]");
  for (var i = 0; i < inputs.length; i++) if (shown(inputs[i])) return false;
  return true;)JS");
  return s;
}

// Recipe selectors come in here unchecked; one the browser cannot parse counts as not shown
// instead of raising an error in the page.
const std::string& visibleRootScript() {
  static const std::string s = pageFunction("sel", R"JS(
  var all;
  try { all = document.querySelectorAll(sel); } catch (e) { return false; }
  for (var i = 0; i < all.length; i++) if (shown(all[i])) return true;
  return false;)JS");
  return s;
}

// The second way of clicking, used by the reminder in turn with clickEl: it fires the element's
// own click whatever lies on top of it.
const char* const kScriptClick = "function() { this.click() }";

// The kinds are those lookScript sets. The last sentence stands for "pre-interview", so a new kind
// needs its own branch here.
std::string needsYouText(std::string_view kind) {
  if (kind == "test") return "a Gupy test (logic, personality, knowledge or a timed quiz) is yours to take";
  if (kind == "video") return "a video answer is yours to record";
  return "Gupy's pre-interview on WhatsApp is yours to do";
}

const base::Error& errNoFormHere() { return ErrFormNotFound; }

// The wait rule of sign-in pages: a page seen signed out keeps its first
// moment until a look shows another page.
struct signInClock {
  // How long a sign-in page may stay without a break before the run gives up. With zero, the first
  // signed-out look is enough.
  base::Duration grace;
  std::optional<base::Time> since;
  // Notes a look; true when a sign-in page has lasted the grace.
  bool note(const gupyView& v) {
    if (!v.SignIn) {
      since.reset();
      return false;
    }
    if (!since) since = base::Now();
    return base::Since(*since) >= grace;
  }
  // Moves the deadline later, never earlier, so that a wait does not end in the middle of the
  // grace. With a deadline at 15 s, a sign-in page first seen at 10 s and a grace of 20 s, the new
  // deadline is 30 s.
  void extend(base::Time& deadline) const {
    if (since && deadline.Before(since->Add(grace))) deadline = since->Add(grace);
  }
};

// Says why there is no form. The message is compared as well as the kind, because more specific
// errors also match ErrFormNotFound; only the bare one is replaced, and only when the page shows a
// closed posting.
base::Error gupyNoForm(const base::Context& ctx, const cdp::Page& page) {
  base::Error e = wallOf(ctx, page);
  if (base::Is(e, errNoFormHere()) && e.Message() == errNoFormHere().Message() && closedPosting(ctx, page)) {
    return ErrPostingGone;
  }
  return e;
}

// The test for runs that are not scoped to the recipe's hosts.
bool onDomain(const base::url::URL& u, std::string_view domain) {
  return u.Scheme == "https" && !u.User && hostIs(u, domain);
}

// Gets the tab from the job page to the application. A sign-in page is considered first, then an
// apply link, then an application already on the page, which needs no navigation. The link is only
// read from the page and not clicked, so its destination can be checked before the tab goes there.
base::Status gupyOpenScoped(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                            bool scoped, std::string_view domain, base::Duration signInGrace) {
  base::Time deadline = base::Now().Add(kOpenWait);
  signInClock clock{.grace = signInGrace};
  std::string link;
  for (;;) {
    gupyView v = gupyLook(ctx, page);
    if (clock.note(v)) return base::Fail(ErrGupySignIn);
    if (v.SignIn) {
      clock.extend(deadline);
    } else if (!v.Apply.empty()) {
      link = v.Apply;
      break;
    } else if (v.App) {
      return base::Ok();
    }
    // Comes before the deadline check so that an ended run reports its own error and not a missing
    // form.
    TRY(ctx.Err());
    if (!base::Now().Before(deadline)) return base::Fail(gupyNoForm(ctx, page));
    TRY(base::SleepFor(ctx, kPoll));
  }
  // The link is page content, so it is turned into a parsed address first and the checks below
  // work on its parts.
  base::Result<base::url::URL> dest = recipeDestination(ctx, page, link);
  if (!dest) return base::Fail(dest.error());
  // Only an https link without user information on Gupy's own domain is
  // followed, also when the run is not scoped to the recipe's hosts.
  const bool allowed = scoped ? recipe.Authorizes(&*dest) : onDomain(*dest, domain);
  if (!allowed) return base::Fail(base::Errorf("%w: Gupy form destination", ErrRecipeNotAuthorized));
  TRY(page.Navigate(ctx, dest->String()));
  (void)waitLoaded(ctx, page, kLoadWait);
  return base::Ok();
}

// Polls until the page offers something to act on and returns the last reading. A timeout or an
// ended context is not reported separately, so the caller has to check the context and the view
// itself. signedOut is set only when the sign-in page has outlasted its grace; a view with SignIn
// can also come back without it.
gupyView gupyWait(const base::Context& ctx, const cdp::Page& page, base::Duration timeout,
                  base::Duration signInGrace, bool& signedOut) {
  base::Time deadline = base::Now().Add(timeout);
  signInClock clock{.grace = signInGrace};
  signedOut = false;
  for (;;) {
    gupyView v = gupyLook(ctx, page);
    if (clock.note(v)) {
      signedOut = true;
      return v;
    }
    clock.extend(deadline);
    // A reminder, a completion phrase or a task for the user ends the wait even while the page is
    // busy. The application itself counts only once it has text and shows no spinner.
    const bool waiting =
        v.SignIn || (!v.ContactReminder && v.Done.empty() && v.NeedsYou.empty() && (!v.App || v.Busy));
    if (!waiting || !base::Now().Before(deadline) || !ctx.Err().has_value()) return v;
    if (!base::SleepFor(ctx, kPoll)) return v;
  }
}

// Closes the dialog by postponing it, never by confirming the contact data on the user's behalf.
// The control is looked up anew for each attempt, and when time runs out the confirmation is
// handed to the user as ErrUserStep.
base::Status gupyDismissContactReminder(const base::Context& ctx, const cdp::Page& page, base::Duration gone) {
  const base::Time deadline = base::Now().Add(kReminderWait);
  // Stays the reason if no attempt finds a control; once one is found, the text names the control
  // that did not work.
  std::string reason = "it has no way to postpone";
  for (int attempt = 0; base::Now().Before(deadline); ++attempt) {
    base::Result<base::json::Value> r;
    {
      auto [c, cancel] = base::WithTimeout(ctx, kGupyRead);
      r = page.CallFunction(c, reminderScript());
      cancel();
    }
    if (!r) return base::Fail(r.error());
    const std::string found = r->is_string() ? r->get<std::string>() : "";
    // Splits at the first bar: the element's id before it, the description after it.
    if (size_t bar = found.find('|'); bar != std::string::npos) {
      reason = "postponing did not close it: " + found.substr(bar + 1);
      if (std::optional<element> e = gupyEl(ctx, page, found.substr(0, bar))) {
        // Even attempts use clickEl, odd ones the script click, so a control that ignores one kind
        // still gets the other. Both results are dropped, because the watch below decides by
        // looking at the dialog.
        if (attempt % 2 == 0) {
          (void)clickEl(ctx, *e);
        } else {
          (void)page.CallFunctionOn(ctx, e->objectID, kScriptClick);
        }
      }
    }
    const base::Time watch = base::Now().Add(kReminderWatch);
    while (base::Now().Before(watch)) {
      TRY(base::SleepFor(ctx, kPoll));
      if (!gupyLook(ctx, page).ContactReminder) {
        // One look without the dialog does not prove it closed, so it must still be absent after
        // this pause. If it is back, the watch goes on until its time is up.
        TRY(base::SleepFor(ctx, gone));
        if (!gupyLook(ctx, page).ContactReminder) return base::Ok();
      }
    }
  }
  return base::Fail(base::Errorf("%w: confirm your contact information in Gupy (%s)", ErrUserStep, reason));
}

// Returns the button that opens the company's questions, or nothing when this is not the intro
// page. A failed or odd reading counts as no intro, and the step loop goes on to treat the page as
// a form.
std::optional<gupyButton> gupyQuestionsIntro(const base::Context& ctx, const cdp::Page& page) {
  auto [c, cancel] = base::WithTimeout(ctx, kGupyRead);
  base::Result<base::json::Value> r = page.CallFunction(c, questionsIntroScript());
  cancel();
  if (!r || !r->is_boolean() || !r->get<bool>()) return std::nullopt;
  // The pattern "a^" can match no text, so of the two patterns only the "Answer now" wording can
  // pick a button.
  return gupyButtonPatterns(ctx, page, "a^", R"(^\s*(Answer now|Responder agora|Responder ahora)\s*$)", {}, {});
}

// False also when the reading fails; the caller then keeps its default root.
bool rootShown(const base::Context& ctx, const cdp::Page& page, const std::string& sel) {
  auto [c, cancel] = base::WithTimeout(ctx, kGupyRead);
  base::Result<base::json::Value> r = page.CallFunction(c, visibleRootScript(), {sel});
  cancel();
  return r && r->is_boolean() && r->get<bool>();
}

const std::vector<std::string> kNoSelectors;

// One run through the form. It holds references to the caller's context, page, applicant, plan and
// result, so it must not outlive them. It is filled by position in fillGupyRecipeAPI, which makes
// the order of the first members significant.
struct stepRun {
  const base::Context& ctx;
  const cdp::Page& page;
  // Null when a submit replays a reviewed dry run.
  Answerer* answerer;
  apply::Mode mode;
  std::string api;
  const Applicant& applicant;
  const recipePlan& plan;
  Result& result;
  base::Duration signInGrace;
  gupyPauses pauses;
  // Set once openSends has succeeded, so that a later blocked step does not open the sends again;
  // gupyFinish is told as well.
  bool sendsOpen = false;

  bool submit() const { return mode == apply::Mode::Submit; }
  std::string finalPattern() const { return gupyFinalPattern(plan.submit.ButtonText); }

  // The recipe's plan has the first say, and gupyAIButton is asked only when the plan finds
  // nothing. The result belongs to the page as it is now, so it is looked up again after anything
  // that may change the page.
  std::optional<gupyButton> button() {
    if (std::optional<gupyButton> b = gupyButtonPlan(ctx, page, plan)) return b;
    return gupyAIButton(ctx, page);
  }
  // A second check on a button that was not classed as final, made before it is clicked as a way
  // on. It compares with Gupy's final words and the recipe's own button text, so a misread send
  // button is not pressed as an ordinary step.
  base::Status refuseFinal(const gupyButton& b) {
    std::vector<std::string> texts{gupyFinalWords()};
    if (!plan.submit.ButtonText.empty()) texts.push_back(plan.submit.ButtonText);
    return refuseNativeFinalAsNext(ctx, b.El, plan.submit.Buttons, texts);
  }
  base::Error noWayOn() {
    return base::Errorf("apply: no way on from this Gupy step (%s)", gupyCut(tabAddress(ctx, page)));
  }
  base::Error didNotGoOn() {
    return base::Errorf("apply: Gupy did not go on from this step (%s)", gupyCut(tabAddress(ctx, page)));
  }

  base::Status steps();

  // The form step the fill and the read before the click number a page's
  // controls with: the curriculum is step 0, each page of the company's
  // questions the next one, so that a control is on the same step in the
  // dry run's record and in the send's read.
  int64_t questionPages = 0;
  // The stored step is one higher than the number given: the curriculum's 0 is stored as 1, and
  // the first page of questions, number 1, as 2. Without a run state nothing is recorded.
  void numberStep(int64_t n) {
    if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) (*rs)->step = n + 1;
  }
};

// Each turn waits for the page, settles one thing and then either ends the run or starts over with
// a new reading; no turn assumes what the last click led to. Success means the application was
// sent, or that a dry run reached the place where it has to stop. What was filled so far is in
// result either way.
base::Status stepRun::steps() {
  int64_t left = kMaxSteps;
  base::Duration stepTimeout = kStepWait;
  if (plan.form.Wizard) {
    // Zero or a negative number in the recipe keeps the default; the same holds for the timeout
    // below.
    if (plan.form.Wizard->MaxSteps > 0) left = plan.form.Wizard->MaxSteps;
    if (plan.form.Wizard->StepTimeoutMs > 0) stepTimeout = plan.form.Wizard->StepTimeoutMs * base::Millisecond;
  }
  // Gupy's own root comes first and is therefore preferred when several are visible. Empty and
  // repeated recipe roots are left out.
  std::vector<std::string> roots{kRoot};
  for (const std::string& r : plan.form.Roots) {
    if (!r.empty() && std::find(roots.begin(), roots.end(), r) == roots.end()) roots.push_back(r);
  }
  gupyWords words;
  if (plan.form.Words) {
    words.Start = plan.form.Words->Start;
    words.Save = plan.form.Words->Save;
    words.Cont = plan.form.Words->Continue;
  }
  words.Final = finalPattern();

  for (;; --left) {
    // With a limit of 12, twelve turns run and the thirteenth stops here. This also ends a run in
    // which a page keeps coming back.
    if (left <= 0) return base::Fail(base::Errorf("apply: more than %d Gupy steps", kMaxSteps));
    bool signedOut = false;
    gupyView v = gupyWait(ctx, page, stepTimeout, signInGrace, signedOut);
    // gupyWait hands back its last view when the context ends, so the context is checked before
    // that view is acted on.
    TRY(ctx.Err());
    if (signedOut || v.SignIn) return base::Fail(ErrGupySignIn);
    // Handled before the rest of the view, because the page behind the dialog cannot be judged
    // until it is closed.
    if (v.ContactReminder) {
      TRY(gupyDismissContactReminder(ctx, page, pauses.ReminderGone));
      continue;
    }
    if (!v.Done.empty()) {
      // Completion wording before this run has clicked the final button belongs to an earlier
      // application, so it must not be reported as this run's success.
      if (!result.Clicked) return base::Fail(ErrGupyAlreadySent);
      result.Submitted = true;
      result.Confirmation = v.Done;
      return base::Ok();
    }
    // Holds for dry runs too: tests, videos and the pre-interview are left to the user in either
    // mode.
    if (!v.NeedsYou.empty()) return base::Fail(base::Errorf("%w: %s", ErrUserStep, needsYouText(v.NeedsYou)));
    if (!v.App) return base::Fail(gupyNoForm(ctx, page));

    gupyResumeView rv = gupyResumeLook(ctx, page, words);
    if (!rv.Intro.empty()) {
      TRY(gupyOpenResume(ctx, page, words, pauses.Intro));
      continue;
    }
    if (rv.Page) {
      // A curriculum page that does not stay is not filled; the next turn reads whatever has taken
      // its place.
      if (!gupyResumeStays(ctx, page, words, pauses.Stay)) continue;
      numberStep(0);
      base::Result<bool> stopped =
          gupyCurriculum(ctx, page, answerer, mode, api, result, applicant, words, pauses);
      if (!stopped) return base::Fail(stopped.error());
      // False means the curriculum is done and the loop goes on. True means it stopped there,
      // which is a failure for a submit but a normal end for a dry run.
      if (!*stopped) continue;
      if (submit()) return base::Fail(ErrRequiredUnfilled);
      return base::Ok();
    }
    if (std::optional<gupyButton> intro = gupyQuestionsIntro(ctx, page)) {
      // v.Sig was read before this click and so describes the page that is to be left.
      if (gupyAdvance(ctx, page, intro->El, v.Sig, api, pauses.Blocked).advanced) continue;
      return base::Fail(base::Error::New("apply: Gupy did not open the company questions"));
    }

    progress(ctx, "filling", "");
    recipeSpec rs = recipeFormSpec(plan);
    formSpec form = rs.Form;
    // The default if no root is visible or the readings fail; otherwise the first visible one
    // replaces it.
    form.Root = kRoot;
    for (const std::string& r : roots) {
      if (rootShown(ctx, page, r)) {
        form.Root = r;
        break;
      }
    }
    form.KeepFilled = true;
    form.Settle = pauses.StepSettle;
    // Must come before the fill, which numbers the page's controls with this step.
    numberStep(++questionPages);
    auto [filled, fillErr] = fillForm(ctx, page, answerer, submit(), form, applicant);
    // Added to the result before the fill's error is looked at, so a fill that broke off still
    // reports the fields it reached.
    result.Fields.insert(result.Fields.end(), filled.Fields.begin(), filled.Fields.end());
    result.Unfilled.insert(result.Unfilled.end(), filled.Unfilled.begin(), filled.Unfilled.end());
    TRY(fillErr);

    // Looked up after the fill, since answers can change which buttons the page offers.
    std::optional<gupyButton> b = button();
    if (!b) return base::Fail(noWayOn());
    if (b->Final) {
      if (submit()) {
        progress(ctx, "submitting", "");
        return gupyFinish(ctx, page, result, b->El, api, sendsOpen, plan);
      }
      // A dry run ends at the final button. The page stays open with its submit buttons disabled,
      // so the filled form is not sent from it by a stray click.
      disableSubmits(ctx, page, plan.submit.Buttons, finalPattern());
      return base::Ok();
    }
    // A step with required fields still open is not clicked past. A submit fails; a dry run ends
    // normally, with the open fields listed in the result.
    if (!filled.Unfilled.empty()) {
      if (submit()) return base::Fail(ErrRequiredUnfilled);
      return base::Ok();
    }
    TRY(refuseFinal(*b));
    // Three outcomes follow: the page went on, it stayed although nothing was blocked, or the
    // guard held the request back. Only the last one leads to opening the sends.
    gupyAdvanced a = gupyAdvance(ctx, page, b->El, v.Sig, api, pauses.Blocked);
    if (a.advanced) continue;
    if (!a.blocked) {
      // Read again because v dates from before the click and cannot contain the message the click
      // caused.
      gupyView now = gupyLook(ctx, page);
      if (!now.Errors.empty()) return base::Fail(base::Errorf("apply: Gupy did not accept the step: %s", now.Errors));
      return base::Fail(didNotGoOn());
    }
    // The click would send this step's answers to the company.
    if (!submit()) {
      progress(ctx, "reviewing",
               std::string(i18n::T("the next Gupy step sends answers to the company: a dry run stops here",
                                   "a próxima etapa da Gupy envia respostas à empresa: o teste para aqui")));
      return base::Ok();
    }
    // Sends are opened only after a click has shown that this step needs them, and at most once in
    // a run.
    if (!sendsOpen) {
      TRY(openSends(ctx, page, result, {api}));
      sendsOpen = true;
    }
    // The held click may have changed the page, so the earlier button is not reused. The new one
    // can even be the final button, which is why both checks are repeated.
    std::optional<gupyButton> again = button();
    if (!again) return base::Fail(noWayOn());
    if (again->Final) return gupyFinish(ctx, page, result, again->El, api, true, plan);
    TRY(refuseFinal(*again));
    // The sends are open now, so there is no third attempt: a page that still does not go on ends
    // the run.
    if (!gupyAdvance(ctx, page, again->El, v.Sig, api, pauses.Blocked).advanced) return base::Fail(didNotGoOn());
  }
}

}  // namespace

base::Error gupyErr(std::string_view en, std::string_view pt) {
  return base::Error::New(std::string(i18n::T(en, pt)));
}

// Drops everything from the first "?" or "#", so "/steps/3?token=x" becomes "/steps/3". Query
// values thus stay out of error messages.
std::string gupyCut(std::string_view address) {
  return std::string(address.substr(0, address.find_first_of("?#")));
}

// Trailing slashes are removed because the endpoint patterns and the block check add their own; an
// empty address means the public API.
std::string gupyAPIBase(std::string_view api) {
  std::string a = base::TrimRight(api.empty() ? kGupyAPI : api, "/");
  return a;
}

// Patterns for the saves a step may make, each matched against "METHOD address". They are anchored
// at both ends and allow a query but no further path: "PATCH" on "/curriculums/12/skills?x=1"
// under the base matches, "/curriculums/12/skills/3" does not. Only the base is escaped, since the
// paths in the rows are themselves patterns.
std::vector<std::string> gupyStepEndpoints(std::string_view api) {
  const std::string base = base::QuoteMeta(gupyAPIBase(api));
  const std::string tail = R"((\?[^#]*)?$)";
  const std::pair<const char*, const char*> rows[] = {
      {"^POST ", "/selection-process/candidate/application"},
      {"^PUT ",
       R"(/curriculum-management/candidate/curriculum/\d+/(additional-info|academic-formation|achievement|language|social-media/\d+))"},
      {"^POST ", R"(/curriculum-management/candidate/curriculum/\d+/viewed)"},
      {"^PATCH ", "/curriculum-management/candidate/curriculum/status"},
      {"^PATCH ", R"(/curriculums/\d+/(personal|professional-experiences|skills))"},
      {"^PATCH ", "/user-management/candidate/profile"},
      {"^PUT ", "/user-management/candidate/profile/diversity"},
      {"^PUT ", "/consent-engine/candidate/user-consent"},
  };
  std::vector<std::string> out;
  for (const auto& [method, path] : rows) out.push_back(std::string(method) + base + path + tail);
  return out;
}

gupyView gupyLook(const base::Context& ctx, const cdp::Page& page) {
  return gupyRead<gupyView>(ctx, page, lookScript());
}

// Outside a run there is no state to ask, and an empty test is returned.
destinationTest gupyDestination(const base::Context& ctx) {
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) return (*rs)->destination;
  return {};
}

// Turns an id handed out by a page script back into an element. An element that can no longer be
// resolved gives nothing instead of an error, and the caller looks again or gives up.
std::optional<element> gupyEl(const base::Context& ctx, const cdp::Page& page, const std::string& id) {
  if (id.empty()) return std::nullopt;
  base::Result<element> e = el(ctx, page, gupyDestination(ctx), id);
  if (!e) return std::nullopt;
  return *e;
}

// Picks from the guard's record the blocked requests that went to Gupy's API. Each line reads
// "METHOD address", so the comparison starts after the first space. Without a run state or a guard
// the list is empty.
std::vector<std::string> gupyBlockedBy(const base::Context& ctx, std::string_view api) {
  std::vector<std::string> out;
  const runStatePtr* rs = ctx.Value(runKey);
  if (!rs || !*rs || !(*rs)->guard) return out;
  // The closing slash makes the match end at a path boundary, so a longer host name or path that
  // merely starts with the same text is not counted.
  const std::string prefix = gupyAPIBase(api) + "/";
  for (std::string& line : (*rs)->guard->Blocked()) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos && std::string_view(line).substr(sp + 1).starts_with(prefix)) {
      out.push_back(std::move(line));
    }
  }
  return out;
}

// The common way in for the adapter and the registered filler. The order is fixed: the form is
// opened first, because the plan is made from the page then showing. Errors are returned inside
// Filled, next to whatever the result already holds.
Filled fillGupyRecipeAPI(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipes::Recipe& recipe, bool scoped, const Applicant& applicant,
                         std::string_view api, std::string_view domain, base::Duration signInGrace,
                         const gupyPauses& pauses) {
  Filled out;
  const std::string base = gupyAPIBase(api);
  const std::string site(domain.empty() ? kGupyDomain : domain);
  if (base::Status st = gupyOpenScoped(ctx, page, recipe, scoped, site, signInGrace); !st) {
    out.Err = std::move(st);
    return out;
  }
  base::Result<recipePlan> plan = nativePlan(ctx, page, recipe, scoped, mode, applicant, out.Result.AdapterVariant);
  if (!plan) {
    out.Err = base::Fail(plan.error());
    return out;
  }
  // A submit of a reviewed dry run replays the reviewed values and asks for
  // nothing new.
  if (mode == apply::Mode::Submit && (!applicant.Reviewed.empty() || !applicant.ReviewedAdapterID.empty())) {
    answerer = nullptr;
  }
  // out.Result is passed by reference, so fields recorded before a failure are still there when
  // steps returns an error.
  stepRun run{ctx, page, answerer, mode, base, applicant, *plan, out.Result, signInGrace, pauses};
  out.Err = run.steps();
  out.Result.AdapterVariant = plan->name;
  // The address is recorded after a failure too, so the result shows where the run stopped; an
  // unreadable address leaves the old value.
  if (std::string u = tabAddress(ctx, page); !u.empty()) out.Result.URL = u;
  return out;
}

// Runs the bundled recipe unscoped, so the apply link is held to https on the Gupy domain and not
// to the recipe's hosts. API, Domain, SignInGrace and Pauses come from the adapter's own fields.
Filled Gupy::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                  apply::Mode mode) {
  std::optional<recipePtr> r = BundledRecipe(kGupyRecipeID, "default");
  if (!r || !*r) return Filled{.Result = {}, .Err = base::Fail(ErrBundledRecipeUnavailable)};
  return fillGupyRecipeAPI(ctx, tab, answerer, mode, **r, false, applicant, API, Domain, SignInGrace, Pauses);
}

bool Gupy::Match(const base::url::URL& address) const {
  return hostIs(address, Domain.empty() ? kGupyDomain : std::string_view(Domain));
}

apply::AdapterInfo Gupy::AdapterInfo() const { return bundledAdapterInfo(kGupyRecipeID); }

std::vector<std::string> Gupy::StepEndpoints() const { return gupyStepEndpoints(API); }

}  // namespace kestrova::apply

// The recipe run reaches the filler for "firstparty.gupy", with the public
// addresses; the recipe's authority grants the step saves of the public API.
extern "C" {
// A const at namespace scope has internal linkage by default; declaring it extern first gives it a
// symbol that other units can refer to.
extern const int kestrova_gupy_registered;
// The lambda runs while static objects are initialised, and the registration is its whole purpose;
// the value 1 carries no meaning.
const int kestrova_gupy_registered = [] {
  using namespace kestrova::apply;
  setNativeStepEndpoints(std::string(kGupyRecipeID), gupyStepEndpoints(kGupyAPI));
  registerNativeFiller(std::string(kGupyRecipeID),
                       [](const kestrova::base::Context& ctx, const kestrova::cdp::Page& page, Answerer* answerer,
                          Mode mode, const recipePtr& recipe, bool scoped, const Applicant& applicant) -> Filled {
                         // The recipe is a pointer and may be null, so it is checked before it is
                         // dereferenced below.
                         if (!recipe) return Filled{.Result = {}, .Err = kestrova::base::Fail(ErrBundledRecipeUnavailable)};
                         return fillGupyRecipeAPI(ctx, page, answerer, mode, *recipe, scoped, applicant, kGupyAPI);
                       });
  return 1;
}();
}
