/*
 * Fills a SmartRecruiters application, which is handled as a personal page and a screening page.
 * fillSmartRecruitersRecipe() drives a run: it navigates from a job page to the form, routes the
 * recipe to a variant, checks that variant against the applicant's record when submitting, then
 * lets srRun() fill the pages. srRun() works from an srFlow, the built-in selectors extended by
 * the recipe's, and moves between the pages through srNextFlow(). The order matters, since routing
 * looks at the page that the first step reached. The host names are shared by the whole process
 * and guarded by a mutex.
 */
#include "apply/adapters/smartrecruiters/smartrecruiters.h"

#include <mutex>
#include <utility>

#include "apply/adapters/recipe/registry.h"
#include "apply/guard/guard_script.h"
#include "apply/guard/presence.h"
#include "apply/guard/run_state.h"
#include "apply/page/element.h"
#include "apply/page/errors.h"
#include "apply/page/preamble.h"
#include "apply/page/run_context.h"
#include "apply/run/form_run.h"
#include "apply/run/wizard.h"
#include "apply/step/filler.h"
#include "base/format.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

constexpr std::string_view kID = "firstparty.smartrecruiters";

const nativeFillerRegistration registration{std::string(kID), fillSmartRecruitersRecipe};

std::mutex hostsMu;
// Callers must hold hostsMu while they use the returned reference. The function-local static is
// built on first use, so it does not depend on the order of static initialization.
SmartRecruitersHosts& hostsLocked() {
  static SmartRecruitersHosts h;
  return h;
}

const std::string kFooterNext = R"(oc-button[data-test="footer-next"])";
const std::string kFooterSubmit = R"(oc-button[data-test="footer-submit"])";
const std::string kExpiring = "expiring-posting";
const std::string kDropZone = R"(oc-resume-upload spl-dropzone[data-test="resume-upload"])";

// Builds one CSS selector list and skips empty entries, since an empty item would make the whole
// list invalid: {"a", "", "b"} gives "a, b".
std::string joined(const std::vector<std::string>& sels) {
  std::string out;
  for (const std::string& s : sels) {
    if (s.empty()) continue;
    out += (out.empty() ? "" : ", ") + s;
  }
  return out;
}

bool assessment(const std::string& address) { return address.find("/assessment") != std::string::npos; }

std::string here(const base::Context& ctx, const cdp::Page& page) {
  base::Result<base::json::Value> v = page.Evaluate(ctx, "location.href");
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The first source that yields an address wins: a one-click link, the ONECLICKDATA template, an
// address built from a publication link, a frame on a known host, then a form link on the jobs
// host. In the template the first three %s take cident, puuid and cident: "/c/%s/p/%s?x=%s" with
// "acme" and "u1" gives "/c/acme/p/u1?x=acme". An empty url with `here` false means that nothing
// was found yet.
const std::string& openFormScript() {
  static const std::string s = pageFunction("jobsHost, careersHost", R"JS(
  var inForm = function (href) { return typeof href === "string" && href.indexOf("/oneclick-ui/") >= 0; };
  if (location.pathname.indexOf("/oneclick-ui/") >= 0) return {here: true, url: ""};
  var links = document.querySelectorAll("a.js-oneclick");
  for (var i = 0; i < links.length; i++) if (inForm(links[i].href)) return {here: false, url: links[i].href};
  var d = window.ONECLICKDATA;
  if (d && d.url && d.cident && d.puuid) {
    var parts = [d.cident, d.puuid, d.cident], n = 0;
    return {here: false, url: String(d.url).replace(/%s/g, function () { return n < 3 ? String(parts[n++]) : "%s"; })};
  }
  if (document.querySelector(".js-oneclick")) {
    var as = document.querySelectorAll("a[href]");
    var re = /\/company\/([^\/?#]+)\/publication\/([0-9a-f-]{36})(?:[\/?#]|$)/i;
    for (var j = 0; j < as.length; j++) {
      if (as[j].href.indexOf("/publication/") < 0) continue;
      var m = re.exec(as[j].href);
      if (m) return {here: false, url: location.origin + "/oneclick-ui/company/" + m[1] + "/publication/" + m[2] + "?dcr_ci=" + m[1]};
    }
  }
  var hostOf = function (u) { try { return new URL(u, location.href).hostname.toLowerCase(); } catch (e) { return ""; } };
  var frames = document.querySelectorAll("iframe[src]");
  for (var k = 0; k < frames.length; k++) {
    var h = hostOf(frames[k].src);
    if (h === jobsHost || h === careersHost) return {here: false, url: frames[k].src};
  }
  var all = document.querySelectorAll("a[href]");
  for (var l = 0; l < all.length; l++) {
    if (hostOf(all[l].href) === jobsHost && inForm(all[l].href)) return {here: false, url: all[l].href};
  }
  return {here: false, url: ""};
)JS");
  return s;
}

// "none" means there is no drop zone, "done" that a named file is listed inside its shadow root.
// The list is looked at before the dialogs, so a listed file counts as done even if some dialog
// mentions an upload. Anything else is "busy", which is also the state before a file is given.
const std::string& uploadStateScript() {
  static const std::string s = pageFunction("zoneSel", R"JS(
  var zone = document.querySelector(zoneSel);
  if (!zone) return "none";
  var root = zone.shadowRoot;
  var item = root ? root.querySelector(".c-spl-file-list-item-name") : null;
  if (item && (item.textContent || "").trim()) return "done";
  var dialogs = document.querySelectorAll("oc-message-dialog");
  for (var i = 0; i < dialogs.length; i++) if (/upload/i.test(dialogs[i].textContent || "")) return "failed";
  return "busy";
)JS");
  return s;
}

// The marker of the first match of `sel` (whose text matches `text` when
// given), or "".
const std::string& findScript() {
  static const std::string s = pageFunction("sel, text", R"JS(
  var els = [];
  try { els = document.querySelectorAll(sel); } catch (e) { return ""; }
  var re = null;
  if (text) { try { re = new RegExp(text, "i"); } catch (e) { return ""; } }
  for (var i = 0; i < els.length; i++) {
    if (!re || re.test(clean(visibleText(els[i])))) return idOf(els[i]);
  }
  return "";
)JS");
  return s;
}

std::string find(const base::Context& ctx, const cdp::Page& page, const std::string& sel, const std::string& text) {
  base::Result<base::json::Value> v = page.CallFunction(ctx, findScript(), {sel, text});
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// The first of `sels` that shows, else the first.
std::string firstShown(const base::Context& ctx, const cdp::Page& page, const std::vector<std::string>& sels) {
  for (const std::string& s : sels) {
    if (visibleText(ctx, page, s, true)) return s;
  }
  return sels.empty() ? std::string() : sels[0];
}

bool anyShown(const base::Context& ctx, const cdp::Page& page, const std::vector<std::string>& sels) {
  for (const std::string& s : sels) {
    if (visibleText(ctx, page, s, true)) return true;
  }
  return false;
}

// Only http and https addresses are ever opened.
base::Status webOnly(const base::url::URL& u) {
  if (u.Scheme == "http" || u.Scheme == "https") return base::Ok();
  return base::Fail(base::Errorf("%w: SmartRecruiters form destination", ErrRecipeNotAuthorized));
}

}  // namespace

SmartRecruitersHosts smartRecruitersHosts() {
  std::lock_guard<std::mutex> l(hostsMu);
  return hostsLocked();
}
void SetSmartRecruitersHosts(SmartRecruitersHosts h) {
  std::lock_guard<std::mutex> l(hostsMu);
  hostsLocked() = std::move(h);
}

Filled SmartRecruiters::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant,
                             Answerer* answerer, apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kID, applicant);
}
bool SmartRecruiters::Match(const base::url::URL& address) const {
  return hostIs(address, smartRecruitersHosts().Domain);
}
apply::AdapterInfo SmartRecruiters::AdapterInfo() const { return bundledAdapterInfo(kID); }
// A set `origin` takes precedence over the shared hosts. The pattern is anchored at the start and
// allows only a query, a fragment or the end after "resume": a path ending in
// "/acme/attachment/resume?x=1" matches, one ending in "/acme/attachment/resume/2" does not.
std::vector<std::string> SmartRecruiters::FillEndpoints() const {
  const std::string o = origin.empty() ? smartRecruitersHosts().Origin : origin;
  return {"^" + o + "/oneclick-ui/api/company/[^/?#]+/attachment/resume([?#]|$)"};
}
std::vector<std::string> SmartRecruiters::UploadEndpoints() const {
  const std::string o = origin.empty() ? smartRecruitersHosts().Origin : origin;
  return {"^" + o + "/oneclick-ui/api/company/[^/?#]+/resume/parse([?#]|$)"};
}

srFlow newSRFlow(const recipePlan& plan) {
  srFlow f;
  f.personalRoots = {"oc-oneclick-form"};
  f.screeningRoots = {"oc-screening-questions"};
  f.personalMarkers = {R"(oc-oneclick-form [data-test="personal-information"])"};
  f.screeningMarkers = {"oc-screening-questions sr-screening-questions-form"};
  // The footer button must stay first: srNextFlow() looks for it by itself and treats the entries
  // after it as the recipe's.
  f.nextButtons = {kFooterNext};
  // Only a recipe with exactly two roots can be mapped, the first to the personal page and the
  // second to the screening page. A root that differs from the built-in one also serves as a
  // marker, so the page is recognised by it.
  if (plan.form.Roots.size() == 2) {
    if (plan.form.Roots[0] != f.personalRoots[0]) {
      f.personalRoots.push_back(plan.form.Roots[0]);
      f.personalMarkers.push_back(plan.form.Roots[0]);
    }
    if (plan.form.Roots[1] != f.screeningRoots[0]) {
      f.screeningRoots.push_back(plan.form.Roots[1]);
      f.screeningMarkers.push_back(plan.form.Roots[1]);
    }
  }
  if (plan.form.Wizard) {
    for (const std::string& n : plan.form.Wizard->Next) f.nextButtons.push_back(n);
    f.nextText = plan.form.Wizard->NextText;
  }
  submitSpec sub;
  sub.Buttons = {kFooterSubmit};
  sub.Success = {R"([data-test="success-page-confirmation"])", R"([data-test="success-page"])"};
  sub.SuccessURL = {"/success"};
  sub.SuccessText = base::Regex::MustCompile("(?i)application submitted|has been submitted successfully");
  f.submit = extendSubmitSpec(sub, plan);
  f.plan = plan;
  return f;
}

// Ok does not promise that the form is open: after three navigations or 15 s it returns Ok as
// well, and srRun() finds out whether the form shows. Each round looks at the page anew, so a
// careers page framing a job page that links to the form takes two navigations and ends on the
// third look.
base::Status srOpenFormScoped(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                              bool strict) {
  const SmartRecruitersHosts h = smartRecruitersHosts();
  const base::Time until = base::Now().Add(15 * base::Second);
  int navigations = 0;
  while (navigations < 3 && base::Now() < until) {
    base::Result<base::json::Value> v = page.CallFunction(ctx, openFormScript(), {h.JobsHost, h.CareersHost});
    bool here = false;
    std::string url;
    if (v && v->is_object()) {
      if (v->contains("here") && (*v)["here"].is_boolean()) here = (*v)["here"].get<bool>();
      if (v->contains("url") && (*v)["url"].is_string()) url = (*v)["url"].get<std::string>();
    }
    if (here) return base::Ok();
    // The page may still be adding its links, and a failed script call lands here too; both are
    // retried until the time is up.
    if (url.empty()) {
      TRY(sleep(ctx, 300 * base::Millisecond));
      continue;
    }
    TRY_ASSIGN(base::url::URL dest, recipeDestination(ctx, page, url));
    // Both checks must come before Navigate(). The scheme is checked in every run, the recipe's
    // authorization only in a strict one.
    TRY(webOnly(dest));
    if (strict && !recipe.Authorizes(&dest)) {
      return base::Fail(base::Errorf("%w: SmartRecruiters form destination", ErrRecipeNotAuthorized));
    }
    TRY(page.Navigate(ctx, dest.String()));
    (void)waitLoaded(ctx, page, kReachWait);  // the form's presence is srRun's to decide
    ++navigations;
  }
  return base::Ok();
}

std::string srUploadState(const base::Context& ctx, const cdp::Page& page) {
  base::Result<base::json::Value> v = page.CallFunction(ctx, uploadStateScript(), {kDropZone});
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Waits only while the state is "busy", for about 20 s at most, and reports nothing;
// srCheckUpload() reads the state again and judges it.
void srAwaitUpload(const base::Context& ctx, const cdp::Page& page) {
  const base::Time until = base::Now().Add(20 * base::Second);
  while (base::Now() < until && srUploadState(ctx, page) == "busy") {
    if (!sleep(ctx, 200 * base::Millisecond)) return;
  }
}

bool srCheckUpload(const base::Context& ctx, const cdp::Page& page, std::vector<FieldResult>& fields) {
  bool failed = false;
  for (FieldResult& f : fields) {
    if (f.Intent != "resume" || f.FieldType != "file" || f.Value.empty()) continue;
    const std::string state = srUploadState(ctx, page);
    // A page without a drop zone has nothing to verify. "failed", a "busy" that outlasted the wait
    // and an unreadable "" all mark the field, though an error already set on it is kept.
    if (state == "done" || state == "none") continue;
    f.NeedsReview = true;
    if (f.Err.empty()) f.Err = "the resume did not upload";
    failed = true;
  }
  return failed;
}

base::Status srNextFlow(const base::Context& ctx, const cdp::Page& page, const srFlow& flow) {
  std::string id = find(ctx, page, kFooterNext, "");
  if (id.empty() && flow.nextButtons.size() > 1) {
    std::vector<std::string> others(flow.nextButtons.begin() + 1, flow.nextButtons.end());
    id = find(ctx, page, joined(others), flow.nextText);
  }
  if (id.empty()) return base::Fail(ErrSRNextNotFound);
  destinationTest dest;
  if (const runStatePtr* rs = ctx.Value(runKey); rs && *rs) dest = (*rs)->destination;
  std::optional<element> e;
  if (base::Result<element> got = el(ctx, page, dest, id)) e = *got;
  std::vector<std::string> finals = {kFooterSubmit};
  finals.insert(finals.end(), flow.submit.Buttons.begin(), flow.submit.Buttons.end());
  std::vector<std::string> texts = {R"(^\s*Submit\s*$)"};
  if (!flow.submit.ButtonText.empty()) texts.push_back(flow.submit.ButtonText);
  // This must precede the click: a recipe's Next selector could also hit the final button, and
  // clicking that could send the application. The element may be absent here, which the next line
  // settles.
  TRY(refuseNativeFinalAsNext(ctx, e, finals, texts));
  if (!e) return base::Fail(ErrSRNextNotFound);
  if (base::Status st = clickEl(ctx, *e); !st) {
    return base::Fail(base::Errorf("apply: smartrecruiters: click Next: %w", st.error()));
  }
  // A missing or non-positive timeout means 15 s; 4000 gives 4 s.
  const int64_t ms = flow.plan.form.Wizard ? flow.plan.form.Wizard->StepTimeoutMs : 0;
  const base::Duration limit = ms > 0 ? ms * base::Millisecond : 15 * base::Second;
  const base::Time until = base::Now().Add(limit);
  for (;;) {
    // The failing outcomes are tested before the markers, and the time limit last, so a screening
    // page that appears right at the limit is still accepted.
    if (assessment(here(ctx, page))) return base::Fail(ErrAssessmentSite);
    if (visibleText(ctx, page, kExpiring, true)) return base::Fail(ErrAdExpired);
    if (anyShown(ctx, page, flow.screeningMarkers)) return base::Ok();
    if (base::Now() >= until) return base::Fail(ErrSRFirstPage);
    TRY(sleep(ctx, 200 * base::Millisecond));
  }
}

Filled srRun(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
             const Applicant& applicant, const recipePlan& plan) {
  Filled out;
  const srFlow flow = newSRFlow(plan);
  std::vector<std::string> markers = flow.personalMarkers;
  markers.insert(markers.end(), flow.screeningMarkers.begin(), flow.screeningMarkers.end());
  markers.push_back(kExpiring);
  base::Result<std::string> shown = reachForm(ctx, page, markers, {}, 20 * base::Second);
  if (!shown) {
    out.Err = base::Fail(shown.error() == ErrFormNotFound ? wallOf(ctx, page) : shown.error());
    return out;
  }
  if (*shown == kExpiring) {
    out.Err = base::Fail(ErrAdExpired);
    return out;
  }
  // A run can start on the screening page, for instance when the tab was already there. Then
  // `personal` is false from the start and the loop below needs one round only.
  bool personal = std::find(flow.screeningMarkers.begin(), flow.screeningMarkers.end(), *shown) ==
                  flow.screeningMarkers.end();
  std::string root = firstShown(ctx, page, personal ? flow.personalRoots : flow.screeningRoots);
  progress(ctx, "filling", "");
  // When submitting with entries in applicant.Reviewed, fillForm() gets no answerer, so it cannot
  // ask this one for new answers.
  Answerer* ans = mode == apply::Mode::Submit && !applicant.Reviewed.empty() ? nullptr : answerer;
  const bool submit = mode == apply::Mode::Submit;
  for (int pages = 0; pages < 2; ++pages) {
    const std::string address = here(ctx, page);
    if (assessment(address)) {
      out.Err = base::Fail(ErrAssessmentSite);
      return out;
    }
    if (visibleText(ctx, page, kExpiring, true)) {
      out.Err = base::Fail(ErrAdExpired);
      return out;
    }
    formSpec spec = recipeFormSpec(plan).Form;
    spec.Root = root;
    if (spec.ChoiceButtons.empty()) spec.ChoiceButtons = "spl-radio-group";
    if (personal) {
      spec.AfterFiles = [](const base::Context& c, const cdp::Page& p) { srAwaitUpload(c, p); };
    }
    auto [filled, st] = fillForm(ctx, page, ans, submit, spec, applicant);
    const bool uploadFailed = personal && srCheckUpload(ctx, page, filled.Fields);
    if (personal) {
      // The field copies of Unfilled follow the checks made on the fields.
      for (FieldResult& u : filled.Unfilled) {
        // `filled.Unfilled` holds copies, so the marks srCheckUpload() made on Fields would be
        // missing there. Ref and Label together identify the field.
        for (const FieldResult& f : filled.Fields) {
          if (f.Ref == u.Ref && f.Label == u.Label) u = f;
        }
      }
    }
    const bool leftEmpty = !filled.Unfilled.empty();
    // Results are added before the status is checked, so a failed page still reports the fields it
    // got to.
    out.Result.Fields.insert(out.Result.Fields.end(), filled.Fields.begin(), filled.Fields.end());
    out.Result.Unfilled.insert(out.Result.Unfilled.end(), filled.Unfilled.begin(), filled.Unfilled.end());
    if (std::string now = here(ctx, page); !now.empty()) out.Result.URL = now;
    if (!st) {
      out.Err = std::move(st);
      return out;
    }
    // Moves on only when Next shows, nothing is left empty on this page and the resume check
    // passed. A personal page that misses any of these takes the branch below and ends the run
    // where it stands.
    if (personal && anyShown(ctx, page, flow.nextButtons) && !leftEmpty && !uploadFailed) {
      if (base::Status next = srNextFlow(ctx, page, flow); !next) {
        out.Err = std::move(next);
        return out;
      }
      personal = false;
      root = firstShown(ctx, page, flow.screeningRoots);
      continue;
    }
    // A screening page is the last one if Submit shows or Next does not. Next without Submit means
    // that a further step follows, which ends in ErrAssessmentSite.
    if (personal || visibleText(ctx, page, kFooterSubmit, true) || !visibleText(ctx, page, kFooterNext, true)) {
      const int64_t unfilled = static_cast<int64_t>(out.Result.Unfilled.size());
      // Fields includes the unfilled ones, so they are subtracted: 12 fields with 2 unfilled read
      // "10 fields filled, 2 required left empty".
      progress(ctx, "reviewing",
               i18n::Sprintf("%d fields filled, %d required left empty", "%d campos preenchidos, %d obrigat\u00f3rios vazios",
                             static_cast<int64_t>(out.Result.Fields.size()) - unfilled, unfilled));
      if (submit) {
        progress(ctx, "submitting", "");
        submitSpec rules = flow.submit;
        rules.root = root;
        out.Err = submitForm(ctx, page, out.Result, rules);
        return out;
      }
      disableSubmits(ctx, page, flow.submit.Buttons, flow.submit.ButtonText);
      return out;
    }
    out.Err = base::Fail(ErrAssessmentSite);
    return out;
  }
  return out;
}

Filled fillSmartRecruitersRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer,
                                 apply::Mode mode, const recipePtr& recipe, bool strict, const Applicant& applicant) {
  Filled out;
  if (!recipe) {
    out.Err = base::Fail(ErrBundledRecipeUnavailable);
    return out;
  }
  // The form is opened first because routing reads the path and elements of the current page, and
  // those of the job page could lead to another variant.
  if (base::Status st = srOpenFormScoped(ctx, page, *recipe, strict); !st) {
    out.Err = std::move(st);
    return out;
  }
  base::Result<recipePlan> plan = planOrFallback(ctx, page, *recipe, strict);
  if (!plan) {
    out.Err = base::Fail(plan.error());
    return out;
  }
  // Checked before srRun() touches the form. The variant is set on the result even on refusal, so
  // the caller can see what was selected.
  if (mode == apply::Mode::Submit) {
    if (base::Status st = checkReviewedVariant(*recipe, plan->name, applicant); !st) {
      out.Result.AdapterVariant = plan->name;
      out.Err = std::move(st);
      return out;
    }
  }
  out = srRun(ctx, page, answerer, mode, applicant, *plan);
  out.Result.AdapterVariant = plan->name;
  return out;
}

}  // namespace kestrova::apply
