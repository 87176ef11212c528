// The curriculum page of a Gupy application: the introduction, the editor
// with its three sections (history, personal data, skills), each saved on
// its own, and the button that continues the application.
#include "apply/adapters/gupy/gupy_resume.h"
#include "apply/answers/course_levels.h"

#include "apply/guard/guard.h"
#include "apply/page/errors.h"
#include "apply/page/preamble.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// Pause between two looks at the page in the loops that wait for the introduction, a save or the
// next step.
constexpr base::Duration kResumePoll = 250 * base::Millisecond;
constexpr base::Duration kSettleWait = 15 * base::Second;
constexpr base::Duration kIntroWait = 6 * base::Second;
constexpr base::Duration kOpenPoll = 200 * base::Millisecond;
constexpr base::Duration kSaveWait = 25 * base::Second;
// How long a save may show no progress mark and no result before it counts as refused; kSaveWait
// caps the whole wait even while the mark still shows.
constexpr base::Duration kIdleSave = 4 * base::Second;
constexpr base::Duration kGoOnWait = 20 * base::Second;
// Each turn either ends the walk or marks one of the three sections handled, so the longest walk
// takes four turns: three sections, then the continue button.
constexpr int kTurns = 8;

const char* const kResumeScriptClick = "function() { this.click() }";

// Builds the page function once; it reads the page and clicks nothing. Buttons and heads come back
// as idOf markers, and a button that is disabled is left out. The built-in Portuguese, English and
// Spanish labels win over the patterns in words, and a pattern never matches a button that also
// matches "final". A missing or invalid pattern matches nothing. Without any of the three sections
// it reports just the introduction button. Skills is -1 without a listing and 0 for an empty one,
// and the walk tells these apart. Fields marked invalid are named only when no error message
// shows.
const std::string& resumeScript() {
  static const std::string s = pageFunction("words", R"JS(
  var out = {intro: "", page: false, sections: {}, blocks: {}, skills: -1, cont: "", toast: ""};
  var norm = function (t) {
    return clean(t).normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
  };
  var re = function (p) { if (!p) return null; try { return new RegExp(p, "i"); } catch (e) { return null; } };
  var w = words || {};
  var fin = re(w["final"]), start = re(w.start), save = re(w.save), cont = re(w.cont);
  var recipeHit = function (pat, el) {
    if (!pat) return false;
    var t = textOf(el);
    return pat.test(t) && !(fin && fin.test(t));
  };
  var enabled = function (b) { return !b.disabled && b.getAttribute("aria-disabled") !== "true"; };
  var ids = {exp: "experienceInfo", per: "personalInfo", skills: "skills"};
  var saveWords = /^(salvar( e continuar)?|save( and continue)?|guardar( y continuar)?)$/;
  for (var key in ids) {
    var sec = document.getElementById(ids[key]);
    if (!sec) continue;
    out.page = true;
    var r = {head: "", open: false, save: "", saving: false, errors: []};
    var head = sec.querySelector("[aria-expanded]");
    if (head) { r.head = idOf(head); r.open = head.getAttribute("aria-expanded") === "true"; }
    var btns = sec.querySelectorAll("button");
    var own = null, recipe = null;
    for (var i = 0; i < btns.length; i++) {
      if (!shown(btns[i])) continue;
      if (saveWords.test(norm(textOf(btns[i])))) own = btns[i];
      else if (recipeHit(save, btns[i])) recipe = btns[i];
      if (btns[i].querySelector("[role=progressbar]")) r.saving = true;
    }
    var sb = own || recipe;
    if (sb && enabled(sb)) r.save = idOf(sb);
    var errs = sec.querySelectorAll('[role=alert], [id$="-error"], [id$="-description"]');
    for (var e = 0; e < errs.length && r.errors.length < 5; e++) {
      if (!shown(errs[e])) continue;
      var et = textOf(errs[e]);
      if (et && r.errors.indexOf(et) < 0) r.errors.push(et);
    }
    if (!r.errors.length) {
      var inv = sec.querySelectorAll("[aria-invalid=true]");
      for (var v = 0; v < inv.length; v++) {
        if (!shown(inv[v])) continue;
        var lab = (inv[v].labels && inv[v].labels[0]) ? textOf(inv[v].labels[0]) : "";
        lab = lab || clean(inv[v].getAttribute("aria-label")) || clean(inv[v].getAttribute("name"));
        if (lab) { r.errors.push(lab); break; }
      }
    }
    out.sections[key] = r;
  }
  var root = document.querySelector("#candidates-root") || document.body;
  if (!out.page) {
    var introWords = /^(preencher curriculo|complete resume|completar curriculum|completar curriculo)$/;
    var bs = root.querySelectorAll("button");
    var recipeIntro = null;
    for (var b = 0; b < bs.length; b++) {
      if (!shown(bs[b]) || !enabled(bs[b])) continue;
      if (introWords.test(norm(textOf(bs[b])))) { out.intro = idOf(bs[b]); break; }
      if (!recipeIntro && recipeHit(start, bs[b])) recipeIntro = bs[b];
    }
    if (!out.intro && recipeIntro) out.intro = idOf(recipeIntro);
    return out;
  }
  var hist = document.getElementById("experienceInfo");
  if (hist) {
    var anchors = {edu: "input[name=educationLevel]", exp: "input[name=companyName]", lang: "input[name=languageName]"};
    var hs = hist.querySelectorAll("h3");
    var places = ["edu", "exp", "lang", ""];
    for (var h = 0; h < hs.length; h++) {
      var t = norm(textOf(hs[h]));
      var kind = /acad|formac|educa/.test(t) ? "edu" : /profis|profes/.test(t) ? "exp" : /idioma|language|lengua/.test(t) ? "lang" : "";
      if (!kind && hs.length === 4) kind = places[h];
      if (!kind || out.blocks[kind]) continue;
      var block = hs[h].parentElement && hs[h].parentElement.parentElement;
      if (!block) continue;
      var adds = block.querySelectorAll("[role=button]");
      var add = "";
      for (var a = 0; a < adds.length; a++) if (shown(adds[a])) add = idOf(adds[a]);
      var n = block.querySelectorAll(anchors[kind]).length;
      var full = 0;
      for (var c = block.firstElementChild; c; c = c.nextElementSibling) {
        if (c.firstElementChild || clean(c.textContent)) full++;
      }
      out.blocks[kind] = {title: textOf(hs[h]), add: add, n: n, empty: n === 0 && full <= 2};
    }
  }
  var listing = document.querySelector("#skills [data-testid=candidate-skill-listing]");
  out.skills = listing ? listing.children.length : -1;
  var contWords = /^(continuar candidatura|continue application|continuar postulacion)$/;
  var all = root.querySelectorAll("button");
  var contBtn = null, recipeCont = null;
  for (var k = 0; k < all.length; k++) {
    if (!shown(all[k])) continue;
    if (contWords.test(norm(textOf(all[k])))) { contBtn = all[k]; break; }
    if (!recipeCont && !all[k].closest("#experienceInfo, #personalInfo, #skills") && recipeHit(cont, all[k])) recipeCont = all[k];
  }
  contBtn = contBtn || recipeCont;
  if (contBtn && enabled(contBtn)) out.cont = idOf(contBtn);
  var toast = document.querySelector("#candidates-root [aria-live=assertive]");
  if (toast) out.toast = textOf(toast).slice(0, 300);
  return out;)JS");
  return s;
}

// The words used in messages for a section key; any key other than "exp" and "per" reads as
// skills.
std::string sectionName(std::string_view key) {
  if (key == "exp") return "experiences";
  if (key == "per") return "personal data";
  return "skills";
}

// A toast of nothing but spaces counts as none, so an error never ends in a blank reason.
std::string orNoMessage(const std::string& toast) { return base::TrimSpace(toast).empty() ? "no message" : toast; }

bool anySaving(const gupyResumeView& v) {
  for (const auto& [k, s] : v.Sections) {
    if (s.Saving) return true;
  }
  return false;
}

// The pointer leads into v, so the view must be kept in a variable for as long as the section is
// used. Null means the page did not show that section.
const gupySection* sectionOf(const gupyResumeView& v, const std::string& key) {
  auto it = v.Sections.find(key);
  return it == v.Sections.end() ? nullptr : &it->second;
}

}  // namespace

// The keys must match the names the page script reads from its words argument, "cont" and "final"
// among them.
base::json::Value gupyWords::json() const {
  base::json::Value v = base::json::Value::object();
  v["start"] = Start;
  v["save"] = Save;
  v["cont"] = Cont;
  v["final"] = Final;
  return v;
}

// A failed read gives the default view, with Page false and Skills -1, the same as a page that
// shows no editor.
gupyResumeView gupyResumeLook(const base::Context& ctx, const cdp::Page& page, const gupyWords& words) {
  gupyResumeView v = gupyRead<gupyResumeView>(ctx, page, resumeScript(), {words.json()});
  return v;
}

// Makes up to four attempts, each a pause, a click and a watch of kIntroWait. Ok means that the
// editor shows or that there is no introduction button to click, so it does not by itself prove
// the editor is open; gupyResumeStays checks that.
base::Status gupyOpenResume(const base::Context& ctx, const cdp::Page& page, const gupyWords& words,
                            base::Duration pause) {
  for (int attempt = 1; attempt <= 4; ++attempt) {
    gupyResumeView v = gupyResumeLook(ctx, page, words);
    if (v.Page || v.Intro.empty()) return base::Ok();
    TRY(base::SleepFor(ctx, pause));
    // The marker is looked up again after the pause, since the page may have replaced the button
    // meanwhile. If it is gone, the attempt goes straight to the watch.
    if (std::optional<element> e = gupyEl(ctx, page, v.Intro)) {
      // Attempts 1 and 2 use the normal click, 3 and 4 call click() on the element in the page.
      // The results are dropped because the watch below decides whether a click worked.
      if (attempt <= 2) {
        (void)clickEl(ctx, *e);
      } else {
        (void)page.CallFunctionOn(ctx, e->objectID, kResumeScriptClick);
      }
    }
    const base::Time until = base::Now().Add(kIntroWait);
    while (base::Now().Before(until)) {
      TRY(base::SleepFor(ctx, kResumePoll));
      gupyResumeView now = gupyResumeLook(ctx, page, words);
      if (now.Page || now.Intro.empty()) return base::Ok();
    }
  }
  return base::Fail(base::Errorf("apply: Gupy did not open the curriculum (%s)", gupyCut(tabAddress(ctx, page))));
}

// One look without the editor ends the watch with false, as does a cancelled context.
bool gupyResumeStays(const base::Context& ctx, const cdp::Page& page, const gupyWords& words, base::Duration stay) {
  const base::Time until = base::Now().Add(stay);
  while (base::Now().Before(until)) {
    if (!gupyResumeLook(ctx, page, words).Page) return false;
    if (!base::SleepFor(ctx, kResumePoll)) return false;
  }
  return true;
}

// Waits until no section shows a running save, so that the walk does not choose its next section
// from a state about to change. When the wait runs out or the context ends, the last view is
// returned even if a save still runs.
gupyResumeView gupyResume::settled(const base::Context& ctx) const {
  const base::Time until = base::Now().Add(kSettleWait);
  gupyResumeView v = look(ctx);
  while (anySaving(v) && base::Now().Before(until)) {
    if (!base::SleepFor(ctx, kResumePoll)) break;
    v = look(ctx);
  }
  return v;
}

// Opens a section and makes sure it stays open for pauses.OpenWatch, as the page may shut it
// again. Up to three attempts; false at once when the section or its head is missing, or the click
// fails.
bool gupyResume::open(const base::Context& ctx, const std::string& section) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    gupyResumeView v = look(ctx);
    const gupySection* s = sectionOf(v, section);
    // The head is clicked only while the section is shut, because a click on an open one could
    // close it.
    if (!s || !s->Open) {
      if (!s || s->Head.empty()) return false;
      if (!click(ctx, page, f.destination, s->Head)) return false;
    }
    const base::Time until = base::Now().Add(pauses.OpenWatch);
    bool closed = false;
    while (base::Now().Before(until)) {
      if (!base::SleepFor(ctx, kOpenPoll)) return false;
      const gupyResumeView now = look(ctx);
      const gupySection* n = sectionOf(now, section);
      if (!n || !n->Open) {
        closed = true;
        break;
      }
    }
    // Open at each look of the watch. Otherwise the next attempt looks afresh, and clicks only if
    // the section is still shut then.
    if (!closed) return true;
  }
  return false;
}

// Clicks the section's save button and watches until the page shows the section saved, a blocked
// request turns up, or the save stalls. If the editor is already gone there is nothing to save,
// and that is Ok.
base::Status gupyResume::save(const base::Context& ctx, const std::string& section) {
  const std::string name = sectionName(section);
  gupyResumeView v = look(ctx);
  const gupySection* s = sectionOf(v, section);
  if (!s || s->Save.empty()) {
    if (!v.Page) return base::Ok();
    return base::Fail(base::Errorf("apply: no way to save Gupy's %s", name));
  }
  // Counted before the click, so that requests blocked earlier in the run are not blamed on this
  // save: with 2 before, only a third one fails it.
  const size_t before = gupyBlockedBy(ctx, api).size();
  TRY(click(ctx, page, f.destination, s->Save));
  const base::Time until = base::Now().Add(kSaveWait);
  std::optional<base::Time> idleSince;
  for (;;) {
    TRY(base::SleepFor(ctx, kResumePoll));
    std::vector<std::string> blocked = gupyBlockedBy(ctx, api);
    // Checked before the page's own state, so a section that closes although its request was held
    // back is not taken for saved.
    if (blocked.size() > before) {
      return base::Fail(base::Errorf("apply: Gupy's %s were not saved: %s is not a step save", name,
                                     gupyCut(blocked.back())));
    }
    gupyResumeView now = look(ctx);
    const gupySection* n = sectionOf(now, section);
    bool otherOpen = false;
    for (const auto& [k, o] : now.Sections) {
      if (k != section && o.Open) otherOpen = true;
    }
    const bool saving = n && n->Saving;
    // Any one sign is enough: the section is gone, it has closed, the continue button is offered,
    // or another section has opened. Even then the progress mark must be gone first.
    const bool saved = !n || !n->Open || !now.Continue.empty() || otherOpen;
    if (saved && !saving) return base::Ok();
    // The idle time runs from the first look without the progress mark, and a new mark clears it.
    // If the mark goes at 10 seconds and nothing follows, the save fails soon after 14; a mark
    // that never goes fails it at about 25.
    if (saving) {
      idleSince.reset();
    } else if (!idleSince) {
      idleSince = base::Now();
    }
    if ((idleSince && base::Since(*idleSince) > kIdleSave) || !base::Now().Before(until)) {
      // The section's own error messages say more than the toast, which is used only when there
      // are none.
      std::string why = n && !n->Errors.empty() ? base::Join(n->Errors, "; ") : orNoMessage(now.Toast);
      return base::Fail(base::Errorf("apply: Gupy did not save the curriculum's %s: %s", name, why));
    }
  }
}

// Clicks the continue button of the view v, whose Continue must not be empty, and waits for the
// editor to leave the page.
base::Status gupyResume::goOn(const base::Context& ctx, const gupyResumeView& v) {
  const size_t before = gupyBlockedBy(ctx, api).size();
  TRY(click(ctx, page, f.destination, v.Continue));
  const base::Time until = base::Now().Add(kGoOnWait);
  while (base::Now().Before(until)) {
    TRY(base::SleepFor(ctx, kResumePoll));
    // Leaving the editor is success and is tested first; a newly blocked request matters only
    // while the editor still shows.
    if (!look(ctx).Page) return base::Ok();
    std::vector<std::string> blocked = gupyBlockedBy(ctx, api);
    if (blocked.size() > before) {
      return base::Fail(base::Errorf("apply: Gupy did not go on from the curriculum: %s is not a step save",
                                     gupyCut(blocked.back())));
    }
  }
  return base::Fail(
      base::Errorf("apply: Gupy did not go on from the curriculum (%s)", orNoMessage(look(ctx).Toast)));
}

// Each turn takes a fresh settled view, picks one section, fills it and saves it, until the
// continue button can be used. True means a required field was left empty and its section was not
// saved; false means the editor is gone or the continue click went through.
base::Result<bool> gupyCurriculum(const base::Context& ctx, const cdp::Page& page, Answerer* answerer,
                                  apply::Mode mode, std::string_view api, Result& result,
                                  const Applicant& applicant, const gupyWords& words, const gupyPauses& pauses) {
  formSpec form;
  // Keeps the general filler to the personal data section, the same element the page script
  // reports as "per".
  form.Root = "#personalInfo";
  form.KeepFilled = true;
  form.Widgets = std::make_shared<gupyWidgets>(pauses.Zip);
  filler f = newFiller(ctx, page, answerer, mode == apply::Mode::Submit, form, applicant);
  gupyResume r{page, f, std::string(api), words, pauses};
  // Copies the filled and unfilled fields into the result on every way out, early errors included.
  // It is declared after f, so it is destroyed first and f is still alive when it is read.
  struct appendOnReturn {
    filler& f;
    Result& result;
    ~appendOnReturn() {
      filledFields got = f.result();
      result.Fields.insert(result.Fields.end(), got.Fields.begin(), got.Fields.end());
      result.Unfilled.insert(result.Unfilled.end(), got.Unfilled.begin(), got.Unfilled.end());
    }
  } append{f, result};

  // Sections already dealt with. One is never taken twice, even if the page opens it again after
  // its save.
  std::set<std::string> handled;
  static const std::vector<std::string> kOrder = {"exp", "per", "skills"};
  for (int turn = 0; turn < kTurns; ++turn) {
    TRY(ctx.Err());
    gupyResumeView v = r.settled(ctx);
    if (!v.Page) return false;
    std::string section;
    // A section the page already holds open comes first, in the order of kOrder, so no other head
    // is clicked while it waits.
    for (const std::string& k : kOrder) {
      const gupySection* s = sectionOf(v, k);
      if (s && s->Open && !handled.contains(k)) {
        section = k;
        break;
      }
    }
    if (section.empty()) {
      const gupySection* sk = sectionOf(v, "skills");
      // Skills get a turn of their own only when the listing is there and empty (0, not -1) and
      // there is something to add: planned entries under either title for a plan-only run,
      // otherwise the profile's skills.
      const bool skillsTurn = !handled.contains("skills") && v.Skills == 0 && sk && !sk->Head.empty() &&
                              (applicant.PlanOnly ? !plannedEntries(applicant, "Habilidades", ", ").empty() ||
                                                        !plannedEntries(applicant, r.lookSkills(ctx).Title, ", ").empty()
                                                  : !applicant.Profile.Skills.empty());
      if (!v.Continue.empty() && !skillsTurn) {
        TRY(r.goOn(ctx, v));
        return false;
      }
      // With the continue button showing, only skills are still worth opening. For example, with
      // Skills at 0 and skills in the profile, this turn opens that section, and the next finds it
      // handled and goes on.
      const std::vector<std::string> from =
          v.Continue.empty() ? kOrder : std::vector<std::string>{"skills"};
      for (const std::string& k : from) {
        const gupySection* s = sectionOf(v, k);
        if (s && !handled.contains(k) && !s->Head.empty()) {
          section = k;
          break;
        }
      }
      if (section.empty()) {
        return base::Fail(base::Errorf("apply: Gupy's curriculum is saved, but the application does not go on (%s)",
                                       orNoMessage(v.Toast)));
      }
      if (!r.open(ctx, section)) {
        // Skills that do not open do not stop the application. Marking them handled keeps the next
        // turn from trying again.
        if (section == "skills") {
          handled.insert(section);
          continue;
        }
        return base::Fail(base::Errorf("apply: Gupy's curriculum did not open its %s section", sectionName(section)));
      }
    }
    handled.insert(section);
    // Marks where this section's fields begin in f.out, so the check below does not look at those
    // of earlier sections.
    const size_t from = f.out.size();
    progress(ctx, "filling", i18n::Sprintf("Gupy: your curriculum (%s)", "Gupy: seu currículo (%s)", sectionName(section)));
    if (section == "exp") {
      TRY(r.history(ctx));
    } else if (section == "per") {
      TRY(f.fillStep(ctx));
    } else {
      // This turn ends without the required-field check and without save(); the next one looks at
      // the page again.
      r.skills(ctx);
      continue;
    }
    // A required field that is blank after trimming stops the walk before the save button is
    // clicked.
    for (size_t i = from; i < f.out.size(); ++i) {
      if (f.out[i].Required && base::TrimSpace(f.out[i].Value).empty()) return true;
    }
    TRY(r.save(ctx, section));
  }
  return base::Fail(base::Error::New("apply: Gupy's curriculum did not finish"));
}

}  // namespace kestrova::apply
