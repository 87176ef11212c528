/*
 * Walks an application form step by step and leaves what the submit step needs to press its send
 * control. The loop in run fills the current step, looks for a next or review control by wording
 * and then by the AI map's roles, clicks it, and has advance watch the page to judge the result. A
 * move sets the new form root and starts the next round; form errors, a refused resume or a
 * missing required value end the walk without marking a final step. Progress lives in the shared
 * filler (rows, roles, form root) and in the stepper's step, final and fallback fields. Reads of
 * the page are bounded in time and mostly fall back to an empty answer, so callers treat empty as
 * nothing found.
 */
#include "apply/run/wizard.h"

#include <utility>

#include "apply/answers/label.h"
#include "apply/guard/guard.h"
#include "apply/guard/presence.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/generic.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

// Anchored at both ends, with only non-word characters allowed around the phrase: "Next >"
// matches, while "Next of kin" and "Continue with Google" do not. A new phrase has to be a whole
// button text, not a part of one.
const std::string kDefaultNextPattern =
    "^\\W*(next|next step|next page|continue|continue to next step|save (and|&) continue|save (and|&) "
    "next|proceed|pr[oó]ximo|pr[oó]xima|pr[oó]xima etapa|pr[oó]ximo passo|avan[cç]ar|continuar|seguinte|"
    "salvar e continuar|salvar e avan[cç]ar|siguiente|guardar y continuar|continue (the |my |your )?"
    "(registration|application)|continuar (o |a |el |la |meu |minha )?(cadastro|inscri[cç][aã]o|"
    "candidatura|registro|postulaci[oó]n))\\W*$";

const std::string kDefaultReviewPattern =
    "^\\W*(review|review (my |your )?application|revisar|revisar (minha )?candidatura|revis[aã]o|"
    "revisar inscri[cç][aã]o)\\W*$";

// Used in two directions: controls looks for the final send control with it, and pressable refuses
// a recovery click on a button it matches. Adding a phrase here therefore also stops recovery from
// pressing such a button as a next step.
const std::string kDefaultSubmitPattern =
    "^\\W*(submit|submit (my |your )?application|submit and finish|send|send (my )?application|apply|"
    "apply now|finish|complete (my )?application|enviar|enviar candidatura|enviar (minha )?"
    "inscri[cç][aã]o|finalizar( candidatura| inscri[cç][aã]o)?|concluir( candidatura| "
    "inscri[cç][aã]o)?|candidatar(-se)?|confirmar candidatura|postular(me)?|enviar postulaci[oó]n|"
    "aplicar)\\W*$";

// Has no anchors, unlike the patterns above, so a word counts anywhere in the text: "Continue with
// Google" is caught by "google".
const std::string kAvoidWords =
    "linkedin|indeed|glassdoor|google|facebook|seek|xing|apple|github|sign ?in|log ?in|entrar|"
    "iniciar sess|acessar";

// Joins patterns into one alternation: {"x", "", "a|b"} gives "(?:x)|(?:a|b)". With no usable
// pattern the result is the empty string, which callers have to expect.
std::string anyOf(std::span<const std::string> patterns) {
  std::string out;
  for (const std::string& p : patterns) {
    // An empty alternative would match every text, so an unset ButtonText has to drop out here.
    if (p.empty()) continue;
    if (!out.empty()) out += "|";
    out += "(?:" + p + ")";
  }
  return out;
}

std::string anyOf(std::initializer_list<std::string> patterns) {
  return anyOf(std::span<const std::string>(patterns.begin(), patterns.size()));
}

// Writes the form's own error messages into the result rows. A message whose element is known
// marks the row already filled for it, keeping its value; one for an unknown element gets a new
// skipped row, so that it still reaches the review.
void markInvalid(filler& f, std::span<const fieldError> fields, std::span<const std::string> general,
                 int64_t step) {
  const std::string prefix(i18n::T("the form says: ", "o formulário diz: "));
  auto skipped = [&](std::string label, std::string err) {
    FieldResult r;
    r.Label = std::move(label);
    r.FieldType = "text";
    r.Source = "skipped";
    r.Required = true;
    r.NeedsReview = true;
    r.Err = std::move(err);
    // Steps count from 1 in the walk and from 0 in the rows: an error on step 3 is stored as 2,
    // while its label reads "Step 3 field".
    r.Step = step - 1;
    // The key is the index the row is about to get, so this has to come before the push_back.
    f.stepOf[static_cast<int64_t>(f.out.size())] = r.Step;
    f.out.push_back(std::move(r));
  };
  for (const fieldError& e : fields) {
    std::string text = prefix + e.Message;
    // The stored index is checked against the current rows before use, since it is a plain number
    // into f.out.
    if (auto it = f.byEl.find(e.ID); it != f.byEl.end() && it->second >= 0 &&
                                     it->second < static_cast<int64_t>(f.out.size())) {
      FieldResult& r = f.out[static_cast<size_t>(it->second)];
      r.Required = true;
      r.NeedsReview = true;
      r.Err = std::move(text);
      continue;
    }
    std::string label = base::TrimSpace(cleanLabel(e.Label));
    if (label.empty()) label = i18n::Sprintf("Step %d field", "Campo da etapa %d", step);
    skipped(std::move(label), std::move(text));
  }
  // General messages get a row only when no field was named; beside field errors they are left
  // out. They share one row, joined by "; ".
  if (fields.empty() && !general.empty()) {
    skipped(i18n::Sprintf("Step %d", "Etapa %d", step),
            prefix + base::Join(std::vector<std::string>(general.begin(), general.end()), "; "));
  }
}

// Asks the page whether it turned the resume down, and if so clears every resume row so that the
// result does not claim an attached file. A failed script or a non-boolean answer counts as not
// rejected. It returns true even when no row has the resume intent, and run then ends the walk.
bool resumeAttachmentRejected(const base::Context& ctx, filler& f) {
  base::Result<base::json::Value> r = f.page.CallFunction(ctx, resumeRejectedScript(), {f.form.Root});
  if (!r || !r->is_boolean() || !r->get<bool>()) return false;
  for (FieldResult& field : f.out) {
    if (field.Intent != "resume") continue;
    field.Value.clear();
    field.Source = "skipped";
    field.Err = "site rejected resume attachment";
    field.NeedsReview = true;
  }
  return true;
}

// Ok means that the control may be pressed as a step. It refuses one that the page script
// classifies as final against the given selectors, and one whose text matches any final pattern. A
// missing element, a failed script, an odd answer or a pattern that does not compile is an error
// too, so doubt never lets the click through.
base::Status refuseNativeFinalAsNext(const base::Context& ctx, const std::optional<element>& e,
                                     std::span<const std::string> finals,
                                     std::span<const std::string> finalTexts) {
  if (!e) return base::Fail(ErrNoStepControl);
  std::vector<std::string> selectors(finals.begin(), finals.end());
  base::Result<cdp::RemoteObject> r =
      e->page.CallFunctionOn(ctx, e->objectID, finalControlScript(), {selectors});
  if (!r) return base::Fail(base::Errorf("apply: cannot classify native step control: %w", r.error()));
  const base::json::Value& v = r->Value;
  if (!v.is_object() || !v.contains("text") || !v["text"].is_string() || !v.contains("final") ||
      !v["final"].is_boolean()) {
    return base::Fail(base::Errorf("apply: cannot classify native step control: %s", cdp::Dump(v)));
  }
  if (v["final"].get<bool>()) return base::Fail(ErrFinalControlAsStep);
  const std::string text = v["text"].get<std::string>();
  for (const std::string& p : finalTexts) {
    if (p.empty()) continue;
    // Case is ignored here because the default patterns are written in lower case.
    TRY_ASSIGN(base::Regex re, base::Regex::Compile("(?i)" + p));
    if (re.Match(text)) return base::Fail(ErrFinalTextAsStep);
  }
  return base::Ok();
}

stepper::stepper(cdp::Page page_, filler& f_, std::optional<wizardSpec> wiz_, submitSpec sub_,
                 std::optional<std::vector<std::string>> roots_)
    : page(std::move(page_)), f(f_), wiz(std::move(wiz_)), sub(std::move(sub_)), roots(std::move(roots_)) {}

std::string stepper::root() const { return f.form.Root; }

// The wizard's own limit wins over the one in the context, and that over the default. Zero and
// negative values count as unset at both levels.
base::Duration stepper::stepTimeout(const base::Context& ctx) const {
  if (wiz && wiz->StepTimeout > base::Duration{}) return wiz->StepTimeout;
  if (const base::Duration* d = ctx.Value(stepTimeoutKey); d != nullptr && *d > base::Duration{}) return *d;
  return kDefaultStepTimeout;
}

namespace {

constexpr base::Duration kScriptLimit = 5 * base::Second;

// A run setting the engine put in the context, or `fallback` without one.
base::Duration durationOr(const base::Context& ctx, const base::ContextKey<base::Duration>& key,
                          base::Duration fallback) {
  if (const base::Duration* d = ctx.Value(key); d != nullptr && *d > base::Duration(0)) return *d;
  return fallback;
}

base::Duration stepPollOf(const base::Context& ctx) { return durationOr(ctx, stepPollKey, kWizardStepPoll); }

runState* wizardStateOf(const base::Context& ctx) {
  const runStatePtr* st = ctx.Value(runKey);
  return st && *st ? st->get() : nullptr;
}

// Runs one page script with the page handle's 5 s limit; nullopt on any
// failure.
std::optional<base::json::Value> evaluate(const base::Context& ctx, const cdp::Page& page,
                                          const std::string& script, const std::vector<base::json::Value>& args) {
  auto [limited, cancel] = base::WithTimeout(ctx, kScriptLimit);
  base::Result<base::json::Value> r = page.CallFunction(limited, script, args);
  cancel();
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Turns a script's answer into a struct. Anything but a complete decode gives a fresh T, never a
// half-filled one, so a caller cannot tell a failed script from a page with nothing to report.
template <class T>
T decode(const std::optional<base::json::Value>& v) {
  T out{};
  if (!v || !v->is_object()) return out;
  if (!base::json::Unmarshal(cdp::Dump(*v), out)) return T{};
  return out;
}

// The parts of a signature that name the page and its fields, without its
// headings (which may hold "|" themselves).
std::string frame(const std::string& sig) {
  // Cuts from the first bar to the last, so bars inside headings do no harm: "/apply|Step 1 |
  // 00:09|email,name" becomes "/apply|email,name". With fewer than two bars the signature is
  // returned whole.
  size_t a = sig.find('|');
  size_t b = sig.rfind('|');
  if (a == std::string::npos || a == b) return sig;
  return sig.substr(0, a) + sig.substr(b);
}

}  // namespace

// Has the page script find the step's next and submit controls. Without a wizard the next and
// review patterns stay empty, but the submit wording is still passed, since a one-step form needs
// its send control too.
struct advance stepper::controls(const base::Context& ctx) {
  std::vector<std::string> next;
  std::string next_pattern, review_pattern;
  if (wiz) {
    next = wiz->Next;
    next_pattern = wiz->NextText.empty() ? kDefaultNextPattern : wiz->NextText;
    review_pattern = wiz->ReviewText.empty() ? kDefaultReviewPattern : wiz->ReviewText;
  }
  // True only for a generic form without configured step roots.
  const bool own = !roots && sub.generic;
  std::optional<base::json::Value> r =
      evaluate(ctx, page, wizardControlsScript(),
               {root(), next, next_pattern, review_pattern, sub.Buttons, anyOf({sub.ButtonText, kDefaultSubmitPattern}),
                own, kAvoidWords});
  // The struct keyword is needed: inside the class, the method called advance hides the type of
  // that name.
  return decode<struct advance>(r);
}

// An empty signature means that the page could not be read; advance does not take it for a change.
std::string stepper::sig(const base::Context& ctx) {
  std::optional<base::json::Value> r = evaluate(ctx, page, wizardSignatureScript(), {});
  if (!r || !r->is_string()) return "";
  return r->get<std::string>();
}

stepErrors stepper::errors(const base::Context& ctx) {
  return decode<stepErrors>(evaluate(ctx, page, wizardErrorsScript(), {root(), sub.Errors}));
}

// Clicks a control and polls until the page has moved, the guard has blocked a request to the
// page's own site, form errors have lasted, or the deadline has passed. A failed click, a
// cancelled wait and a page that did nothing all return the default outcome.
stepOutcome stepper::advance(const base::Context& ctx, const std::string& id) {
  // Signature, blocked count and host are taken before the click. Read later, they could already
  // include its effects, and there would be nothing to compare with.
  const std::string before = sig(ctx);
  runState* st = wizardStateOf(ctx);
  const size_t blocked0 = st && st->guard ? st->guard->Blocked().size() : 0;
  const std::string host = pageHost(ctx, page);
  if (!click(ctx, page, f.destination, id)) return {};
  const base::Time deadline = base::Now().Add(stepTimeout(ctx));
  const base::Duration poll = stepPollOf(ctx);
  const base::Duration hold = durationOr(ctx, errorsHoldKey, kErrorsHold);
  std::string changed;
  std::optional<base::Time> errors_since;
  while (true) {
    if (!base::SleepFor(ctx, poll)) return {};
    const std::string s = sig(ctx);
    const bool past = base::Now().After(deadline);
    if (!s.empty() && s != before) {
      // A move needs the same new signature on two readings, so a page caught halfway through
      // redrawing is not taken for the next step.
      if (s == changed) {
        // The click that moved the page on may have started a navigation
        // whose load has not ended; a cancelled run ends at the next check.
        (void)waitLoaded(ctx, page, kScriptLimit);
        return {.code = stepChange::moved};
      }
      changed = s;
      // A page that never holds still (a ticking heading) is watched only
      // up to the step's deadline. Then the address and the fields tell:
      // when they changed the page moved on, else it is judged as a page
      // that stood still.
      if (!past) continue;
      if (frame(s) != frame(before)) {
        (void)waitLoaded(ctx, page, kScriptLimit);  // as above
        return {.code = stepChange::moved};
      }
    }
    if (st && st->guard) {
      std::vector<std::string> lines = st->guard->Blocked();
      std::vector<std::string> own;
      for (size_t i = blocked0; i < lines.size(); ++i) {
        // The address starts after the line's first blank; lines without one, or without a
        // readable host, are passed over.
        size_t blank = lines[i].find(' ');
        if (blank == std::string::npos) continue;
        base::Result<base::url::URL> u = base::url::Parse(lines[i].substr(blank + 1));
        if (!u || u->Hostname().empty()) continue;
        // Only requests to the page's own site can be the step change. A blocked tracker on
        // another site says nothing about it.
        if (sameSite(base::ToLower(u->Hostname()), host)) own.push_back(lines[i]);
      }
      if (!own.empty()) return {.code = stepChange::blocked, .blocked = std::move(own)};
    }
    stepErrors errs = errors(ctx);
    if (!errs.empty()) {
      // The first sighting only starts the clock, as a form may show messages briefly while it
      // validates. They count once they outlast the hold time, or at once when the deadline has
      // passed.
      if (!errors_since) {
        errors_since = base::Now();
      } else if (base::Now().Sub(*errors_since) > hold) {
        return {.code = stepChange::invalid, .errs = std::move(errs)};
      }
    }
    if (past) {
      if (!errs.empty()) return {.code = stepChange::invalid, .errs = std::move(errs)};
      return {};
    }
  }
}

// Runs through the filler's needControls hook. An empty list means that the wording already found
// a next or submit control, so the map need not name button roles.
std::vector<pageControl> stepper::missingControls(const base::Context& ctx) {
  struct advance adv = controls(ctx);
  if (!adv.Next.empty() || !adv.Submit.empty()) return {};
  return pageControls(ctx, page, root());
}

// Finds the form of the step just reached: the first configured root that is visible, else
// whatever findForm detects. The empty string means that neither found one.
std::string stepper::stepRoot(const base::Context& ctx) {
  if (roots) {
    for (const std::string& r : *roots) {
      if (visibleText(ctx, page, r, true)) return r;
    }
  }
  if (std::optional<foundForm> found = findForm(ctx, page); found && !found->Root.empty()) return found->Root;
  return "";
}

// Gathers what a report of a changed site needs. Failing to read the fields only leaves them out
// of the outline; the report is still made.
Breakage stepper::breakage(const base::Context& ctx, std::string what, std::string tried, std::string fallback_) {
  Breakage b;
  b.Host = pageHost(ctx, page);
  b.Step = step;
  b.What = std::move(what);
  b.Tried = std::move(tried);
  b.Fallback = std::move(fallback_);
  std::vector<control> fields;
  if (base::Result<std::vector<control>> cs = f.discover(ctx); cs) fields = std::move(*cs);
  std::vector<outlineButton> buttons;
  for (const pageControl& c : pageControls(ctx, page, root())) {
    buttons.push_back({.Tag = c.Tag, .Text = c.Text, .InForm = c.InForm});
  }
  b.Outline = formOutline(fields, buttons);
  return b;
}

// Tells whether a second click is acceptable at all: the run is live, the page is still an allowed
// destination, and no captcha, sign-in or account wall or form error explains why the first click
// did nothing. recoverAdvance asks both before and after consulting the map, because the page can
// change meanwhile.
bool stepper::canRecoverAdvance(const base::Context& ctx) {
  if (ctx.Done()) return false;
  if (!checkDestination(ctx, page, f.destination)) return false;
  if (!offLimits(ctx, page)) return false;
  if (visibleText(ctx, page, kCheckboxCaptcha, true)) return false;
  const base::Error wall = wallOf(ctx, page);
  if (base::Is(wall, ErrSignInWall) || base::Is(wall, ErrCaptchaWall) || base::Is(wall, ErrAccountWall)) {
    return false;
  }
  return errors(ctx).empty();
}

namespace {

// A control the recovery may press in place of a next click that changed
// nothing: an enabled plain button of the form, other than the one
// clicked, present on the page and not the final send control.
bool pressable(const base::Context& ctx, const stepper& s, const pageControl& c, const std::string& clicked) {
  if (c.ID == clicked || c.Disabled || !c.InForm || c.Tag != "button" || base::ToLower(c.Type) != "button") {
    return false;
  }
  base::Result<element> e = el(ctx, s.page, s.f.destination, c.ID);
  if (!e) return false;
  const std::string texts[] = {s.sub.ButtonText, kDefaultSubmitPattern, kAvoidWords};
  // Any error from the check, including an unreadable control, counts as not pressable.
  return bool(refuseNativeFinalAsNext(ctx, *e, s.sub.Buttons, texts));
}

}  // namespace

// Picks, but does not press, another button when a next click changed nothing. The map sees only
// buttons that pressable accepts, and exactly one of them must come back as next or review. The
// empty string means no recovery.
std::string stepper::recoverAdvance(const base::Context& ctx, const std::string& id) {
  const FormMapper* mapper = ctx.Value(mapperKey);
  if (mapper == nullptr || !*mapper || !canRecoverAdvance(ctx)) return "";
  const std::string before = sig(ctx);
  if (before.empty()) return "";
  std::vector<pageControl> candidates;
  for (const pageControl& c : pageControls(ctx, page, root())) {
    if (pressable(ctx, *this, c, id)) candidates.push_back(c);
  }
  if (candidates.empty()) return "";
  std::vector<control> fields;
  if (base::Result<std::vector<control>> cs = f.discover(ctx); cs) fields = std::move(*cs);
  const stepMap mapped = mapStep(ctx, page, "", fields, {}, candidates);
  const auto& roles = mapped.roles;
  std::string chosen;
  for (const pageControl& c : candidates) {
    auto it = roles.find(c.ID);
    if (it == roles.end() || (it->second != "next" && it->second != "review")) continue;
    if (!chosen.empty()) return "";  // two candidates: the map does not say which
    chosen = c.ID;
  }
  if (chosen.empty()) return "";
  // The page may have moved on by itself while the map was asked.
  if (sig(ctx) != before || !canRecoverAdvance(ctx)) return "";
  // The controls are listed afresh, since the chosen button may have been removed, disabled or
  // reworded while the map was asked.
  for (const pageControl& c : pageControls(ctx, page, root())) {
    if (c.ID == chosen) return pressable(ctx, *this, c, id) ? chosen : "";
  }
  return "";
}

// Records how the submit step can find the send control: by wording first, then by the AI map's
// submit role. Without a wizard the step is final even if neither names a control; with one, final
// is left as it was, which run uses to report a missing button.
void stepper::finish(const base::Context& ctx, const struct advance& adv) {
  (void)ctx;
  if (!adv.Submit.empty()) {
    final = true;
    fallback = adv.Submit;
    fallbackHow = "generic finder";
    return;
  }
  for (const auto& [id, role] : f.roles.roles) {
    if (role != "submit") continue;
    final = true;
    fallback = id;
    fallbackHow = "AI mapping";
    return;
  }
  if (!wiz) final = true;
}

base::Status stepper::run(const base::Context& ctx) {
  // Without a wizard there is exactly one step. With MaxSteps 3, steps 1 and 2 may be left by a
  // click, while step 3 is filled and then goes to finish.
  const int64_t max_steps = !wiz ? 1 : wiz->MaxSteps > 0 ? wiz->MaxSteps : kDefaultMaxSteps;
  step = 1;
  runState* st = wizardStateOf(ctx);
  // The step's AI form map also names the roles of the page's buttons when
  // the wording finds no next or submit control; the hook lives as long as
  // the walk.
  struct hook {
    filler& f;
    std::function<std::vector<pageControl>()> before;
    // Restores the earlier hook on every way out, including the early returns inside TRY. The hook
    // set below refers to this call's ctx and must not outlive it.
    ~hook() { f.needControls = std::move(before); }
  } restore{f, f.needControls};
  f.needControls = [this, &ctx] { return missingControls(ctx); };
  while (true) {
    if (st) st->step = step;
    const size_t start = f.out.size();
    if (step >= 2) f.settleFor = durationOr(ctx, laterSettleKey, kLaterStepSettle);
    TRY(f.fillStep(ctx));
    if (resumeAttachmentRejected(ctx, f)) return base::Ok();
    struct advance adv = controls(ctx);
    if (!wiz || step >= max_steps) {
      finish(ctx, adv);
      return base::Ok();
    }
    std::string id = adv.Next;
    std::string kind = adv.Kind;
    std::string text = adv.NextText;
    if (id.empty()) {
      for (const auto& [rid, role] : f.roles.roles) {
        if (role != "next" && role != "review") continue;
        id = rid;
        kind = role;
        break;
      }
      if (!id.empty()) broke(ctx, breakage(ctx, "next-step button", "Wizard.Next, next and review texts", "AI mapping"));
    }
    if (id.empty()) {
      finish(ctx, adv);
      if (!final) broke(ctx, breakage(ctx, "next-step button", "Wizard.Next, next, review and submit texts", "none"));
      return base::Ok();
    }
    // Looks only at the rows this step added, from start onward.
    for (size_t i = start; i < f.out.size(); ++i) {
      // The step cannot go on; the submit step then refuses to send.
      if (f.out[i].Required && base::TrimSpace(f.out[i].Value).empty()) return base::Ok();
    }
    std::string named = base::TrimSpace(text);
    if (named.empty()) named = kind;
    progress(ctx, "filling", i18n::Sprintf("step %d: %s", "etapa %d: %s", step + 1, named));
    stepOutcome out = advance(ctx, id);
    // A run that ended while the page was watched ends with its own error,
    // not as a step that did not go on.
    TRY(ctx.Err());
    if (resumeAttachmentRejected(ctx, f)) return base::Ok();
    bool recovered = false;
    if (out.code == stepChange::unchanged) {
      if (std::string alt = recoverAdvance(ctx, id); !alt.empty()) {
        broke(ctx, breakage(ctx, "step change", "clicking " + named, "AI mapping"));
        // The second advance takes its own baseline, so requests blocked by the first click are
        // not blamed on this one.
        out = advance(ctx, alt);
        TRY(ctx.Err());
        id = alt;
        recovered = true;
      }
    }
    switch (out.code) {
      case stepChange::moved: {
        // The root has to follow the page before the next round, because filling, control lookup
        // and error reading all work inside it.
        std::string next_root = stepRoot(ctx);
        f.form.Root = next_root;
        sub.root = next_root;
        ++step;
        continue;
      }
      case stepChange::invalid:
        markInvalid(f, out.errs.Fields, out.errs.General, step);
        return base::Ok();
      case stepChange::blocked:
        // With configured roots this was a known step button, and after a recovery it was a second
        // choice, so a blocked request is a failure. Otherwise the break leads to the code below
        // the switch: a generic form whose "Continue" posts the application is thereby recognised
        // as being at its final submit.
        if (roots || recovered) {
          const std::string lines = base::Join(out.blocked, ", ");
          broke(ctx, breakage(ctx, "step change", "the step change sends " + lines, "none"));
          return base::Fail(base::Errorf("%w (step %d: %s)", ErrStepBlocked, step, lines));
        }
        break;
      case stepChange::unchanged:
        // A review control that does nothing is an error even on a generic form; only a plain next
        // control may turn out to be the final submit.
        if (roots || kind != "next" || recovered) {
          broke(ctx, breakage(ctx, "step change", "clicking " + named, "none"));
          return base::Fail(i18n::Errorf("apply: step %d did not go on after clicking %q",
                                         "apply: a etapa %d não avançou depois de clicar em %q", step, named));
        }
        break;
    }
    // A generic form's control that sent (or changed) nothing is its final
    // submit: the submit step presses it again with the guard open.
    final = true;
    fallback = id;
    fallbackHow = "generic finder";
    return base::Ok();
  }
}

}  // namespace kestrova::apply
