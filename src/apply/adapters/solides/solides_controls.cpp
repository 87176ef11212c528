// The Sólides curriculum's controls: the preparation that makes its form
// readable to the engine, the routing of its own widgets, masked inputs,
// skill levels and the recommendation question.
#include "apply/adapters/solides/solides_internal.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/fields/text_field.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/step/choice_field.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// After a click the radio is polled every 100 ms for up to 1.5 s, and has to be still checked 400
// ms later. With three attempts, a radio that never holds costs about 5.7 s plus the page calls.
constexpr base::Duration kRadioWatch = 1500 * base::Millisecond;
constexpr base::Duration kRadioPoll = 100 * base::Millisecond;
constexpr base::Duration kRadioSettle = 400 * base::Millisecond;
constexpr int kRadioAttempts = 3;

// Finds a radio by its group name and value instead of an element id, so it is found again after
// the page redraws it. The click target is a visible label that wraps the input, since the input
// itself may be hidden behind styling; otherwise it is the input. No match gives an empty object,
// which callers see as an empty ID.
const std::string& radioScript() {
  static const std::string s = pageFunction("name, value", R"JS(
  var all = document.querySelectorAll("input[type=radio]");
  for (var i = 0; i < all.length; i++) {
    var r = all[i];
    if (r.name !== name || r.value !== value) continue;
    var click = r;
    var ls = r.labels || [];
    for (var j = 0; j < ls.length; j++) if (ls[j].contains(r) && shown(ls[j])) { click = ls[j]; break; }
    return {id: idOf(r), click: idOf(click), checked: !!r.checked};
  }
  return {};)JS");
  return s;
}

// The postal code is not listed: it is a masked input and takes the other path in
// solidesWidgets::fill.
bool isAddressField(std::string_view name) {
  return name == "other.province" || name == "other.city" || name == "other.district" || name == "other.street";
}

// Decides which text inputs reformat what is typed. The postal code has no intent of its own here,
// so it is told from other personal data by its label, "CEP".
bool masked(std::string_view in, const control& c, const FieldResult& described) {
  if (c.Kind != "text") return false;
  if (in == "cpf" || in == "phone" || in == "salary" || in == "date_of_birth") return true;
  return in == "personal_data" && normalize(described.Label) == "cep";
}

// The number kind the shared comparison takes for an intent.
std::string_view numberKind(std::string_view in) {
  if (in == "salary" || in == "phone") return in;
  // CPF, birth date and postal code are compared by their digits, so the punctuation a mask adds
  // does not count as a difference.
  return "digits";
}

// A value on hand goes through the ordinary choice handling. Without one, the "Não" option is
// taken as the default and no question is asked of the answerer.
FieldResult recommendation(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                           const FieldResult& described) {
  if (!f.want(in, described.Label, c).empty()) return fillChoice(ctx, f, *f.choicesOn(), in, c, described);
  for (const option& o : c.Options) {
    // The comparison is with the normalized label, so "Não" is matched as "nao".
    if (normalize(o.Label) != "nao") continue;
    FieldResult r = described;
    // An option that is already checked is reported as it is, without a click.
    if (!o.Checked) {
      const std::string target = o.Click.empty() ? o.ID : o.Click;
      base::Status st = apply::click(ctx, f.page, f.destination, target);
      if (!st) return solidesSkip(described, st.error().Message());
      // A click that raised no error may still have had no effect, so the option's state is
      // checked before the value is reported.
      if (!toggled(ctx, *f.choicesOn(), o.ID, true)) return solidesSkip(described, "did not toggle");
    }
    r.Value = o.Label;
    r.Source = "default";
    return r;
  }
  FieldResult r = solidesSkip(described);
  // solidesSkip always asks for a review; here that is narrowed to a required question or one
  // already marked, so an optional question without a "Não" does not bother the user.
  r.NeedsReview = described.NeedsReview || c.Required;
  return r;
}

}  // namespace

// Works on its own copy of the result. An empty err keeps the error already in it, which fillSkill
// relies on to carry the reason an answer did not match.
FieldResult solidesSkip(FieldResult r, std::string_view err) {
  r.Value.clear();
  r.Source = std::string(SourceSkipped);
  r.NeedsReview = true;
  if (!err.empty()) r.Err = std::string(err);
  return r;
}

// Builds the script once, as a function that calls itself. It can run again on the same page:
// attributes are written only when they differ, and group names are remembered in a WeakMap, so a
// later run keeps the first name found. The names and labels it sets are what the C++ side routes
// on, such as "zt-recommendation" and the skill wording, so changes must be made on both sides.
const std::string& solidesPrepareScript() {
  static const std::string s = "(" + pageFunction("", R"JS(
  var put = function (el, name, value) { if (el.getAttribute(name) !== value) el.setAttribute(name, value); };
  var ownText = function (el) {
    var t = "";
    for (var n = el.firstChild; n; n = n.nextSibling) if (n.nodeType === 3) t += n.nodeValue;
    return clean(t);
  };
  var hasOwnLabel = function (el) { return !!(el.labels && el.labels.length); };
  // 1. Text fields whose label is not tied to their input.
  document.querySelectorAll("[data-testid=test-component-textfield-label-container]").forEach(function (box) {
    var outer = box.parentElement;
    var label = box.querySelector("[data-testid=test-component-textfield-label]");
    if (!outer || !label) return;
    var input = outer.querySelector("input:not([type=hidden]), textarea");
    if (!input || hasOwnLabel(input)) return;
    var text = ownText(label) || clean(label.textContent || "");
    if (box.querySelector("[data-testid=test-component-textfield-label-required]")) text += " *";
    put(input, "aria-label", text);
  });
  // 2. Selects with a label beside them.
  document.querySelectorAll("select[name]").forEach(function (sel) {
    if (hasOwnLabel(sel)) return;
    var label = null;
    for (var n = sel, d = 0; n && d < 3 && !label; n = n.parentElement, d++) {
      var prev = n.previousElementSibling;
      if (prev && prev.tagName === "LABEL") label = prev;
    }
    if (!label) return;
    var p = label.querySelector("p") || label;
    var text = ownText(p) || clean(p.textContent || "");
    if (!text) return;
    if ((label.textContent || "").indexOf("*") >= 0 && text.indexOf("*") < 0) text += " *";
    put(sel, "aria-label", text);
  });
  // 3. Fields left to the user or filled by their own code.
  ["about.secondaryEmail", "other.instagram", "other.facebook", "other.videoUrl", "experiences.inexperienced"]
    .forEach(function (n) {
      document.querySelectorAll("[name]").forEach(function (el) { if (el.getAttribute("name") === n) leaveOut(el); });
    });
  document.querySelectorAll("[data-testid=multiSelect-component], input[type=file]").forEach(leaveOut);
  document.querySelectorAll("input").forEach(function (el) {
    var t = (el.getAttribute("type") || "").toLowerCase();
    if (!el.getAttribute("name") && t !== "radio" && t !== "checkbox" && t !== "hidden") leaveOut(el);
  });
  // 4. Level radios of the skills and languages the vacancy asks for, each
  // group named once by what precedes it (kept here, where the page cannot
  // rename it).
  var whats = globalThis.__ztSolidesWhat instanceof WeakMap ? globalThis.__ztSolidesWhat : new WeakMap();
  globalThis.__ztSolidesWhat = whats;
  var groups = {};
  document.querySelectorAll("input[type=radio]").forEach(function (r) {
    if (/^(skills|languages)\.\d+\.level$/.test(r.name)) (groups[r.name] = groups[r.name] || []).push(r);
  });
  Object.keys(groups).forEach(function (name) {
    var radios = groups[name];
    var box = radios[0].parentElement;
    while (box && !radios.every(function (r) { return box.contains(r); })) box = box.parentElement;
    if (!box) return;
    var what = whats.get(box) || "";
    for (var n = box, d = 0; n && d < 5 && !what; n = n.parentElement, d++) {
      for (var s = n.previousElementSibling; s; s = s.previousElementSibling) {
        if (s.querySelector("input, select, textarea") || /^(INPUT|SELECT|TEXTAREA)$/.test(s.tagName)) break;
        var t = clean(s.textContent || "");
        if (t) { what = t; break; }
      }
    }
    if (!what) return;
    whats.set(box, what);
    put(box, "role", "radiogroup");
    var skills = name.indexOf("skills.") === 0;
    put(box, "aria-label", skills ? "Seu nível em " + what + " (habilidade exigida pela vaga)" : "Nível de " + what);
    if (skills) radios.forEach(function (r) { put(r, "aria-required", "true"); });
  });
  // 5. Killer questions are required; the radios of one question share a name.
  document.querySelectorAll("textarea, input[id^=killerQuestionSingle_], input[id^=killerQuestionMultiple_]")
    .forEach(function (el, i) {
      if (el.tagName === "TEXTAREA" && (el.getAttribute("name") || "").indexOf("other.killerQuestions.") !== 0) return;
      put(el, "aria-required", "true");
      if (el.tagName === "TEXTAREA" || el.getAttribute("name")) return;
      var li = el.closest("ol > li");
      var at = li ? Array.prototype.indexOf.call(li.parentElement.children, li) : -1;
      // Outside a list, its place among the questions' inputs (this world
      // numbers no markers, which are the page's listing's to give).
      put(el, "name", "zt-killer-" + (at >= 0 ? String(at) : "x" + String(i)));
    });
  // 6. Whether someone recommended the candidate.
  document.querySelectorAll("input[type=radio][id^=hasRecommendation]").forEach(function (el) {
    if (!el.getAttribute("name")) put(el, "name", "zt-recommendation");
  });
  return true;)JS") + ")()";
  return s;
}

// Adds the page's multi-select widgets after the controls the engine found. The preparation script
// leaves their inner inputs out of the listing, so each widget appears once, as a single control.
std::vector<control> solidesWidgets::controls(filler& f, std::vector<control> discovered) {
  // The hook has no context of its own; a page read here is bounded by its
  // own limit.
  for (const solidesMulti& m : solidesMultis(base::Background(), f.page)) {
    // The type "solides-multi" is the mark by which fill sends the control to fillMulti; the kind
    // "checkbox" with Multiple set describes it to the rest of the engine.
    discovered.push_back(control{.ID = m.ID,
                                 .Kind = "checkbox",
                                 .Type = "solides-multi",
                                 .Label = m.Label,
                                 .Required = m.Required,
                                 .Multiple = true,
                                 .Value = m.Value});
  }
  return discovered;
}

// Picks the routine for the site's own widgets; an empty result means none of them took the field.
// Masked inputs come first, since the postal code needs its wait before the address fields are
// handled.
std::optional<FieldResult> solidesWidgets::fill(const base::Context& ctx, filler& f, std::string_view in,
                                                const control& c, const FieldResult& described) {
  if (masked(in, c, described)) {
    if (c.Name != "other.zipCode") return fillMasked(ctx, f, in, c, described);
    // Read before typing, because the wait afterwards has to tell the looked-up address from the
    // one already shown.
    const solidesAddr before = solidesAddress(ctx, f.page);
    std::optional<FieldResult> r = fillMasked(ctx, f, in, c, described);
    // Waits only when the digits really changed. A field that held "01310-100" and still does
    // starts no lookup, and waiting for one would only lose time.
    if (r && !base::TrimSpace(r->Value).empty() && digitsOf(r->Value) != digitsOf(c.Value)) {
      waitCEP(ctx, f.page, before);
    }
    return r;
  }
  if (c.Type == "solides-multi") return fillMulti(ctx, f, c, described);
  if (c.Kind == "textarea" && c.Name == "experiences.about") return fillSummary(ctx, f, in, c, described);
  if (isAddressField(c.Name)) return fillAddress(ctx, f, in, c, described);
  if (c.Kind == "radio") {
    // An empty skill name means the label is not a skill question, and the radio goes on to the
    // next check.
    if (std::string skill = solidesSkill(c.Label); !skill.empty()) return fillSkill(ctx, f, in, skill, c, described);
    // The name is the one the preparation script gives to unnamed radios; the label phrase catches
    // a question whose radios have a name of their own.
    if (c.Name == "zt-recommendation" || hasPhrase(normalize(described.Label), "foi indicado")) {
      return recommendation(ctx, f, in, c, described);
    }
  }
  return std::nullopt;
}

// Types a value into an input that reformats it, then reads the field back and accepts it only if
// the number is the same. Without a value on hand it returns nothing and leaves the field
// untouched.
std::optional<FieldResult> fillMasked(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                      const FieldResult& described) {
  const sourced w = f.want(in, described.Label, c);
  if (w.empty()) return std::nullopt;
  std::string shaped = w.value;
  if (in == "phone") {
    shaped = brPhone(w.value);
  } else if (in == "salary") {
    // A salary from which no amount can be read is typed as it was given.
    if (std::string a = amountText(w.value); !a.empty()) shaped = a;
  } else if (in == "date_of_birth") {
    shaped = brDate(w.value);
  }
  const std::string_view kind = numberKind(in);
  FieldResult r = described;
  // A field that already shows the same number is not typed again; the text on the page is
  // reported, with the source of the wanted value.
  if (const std::string shown = base::TrimSpace(c.Value); !shown.empty() && sameNumber(kind, shown, shaped)) {
    r.Value = shown;
    r.Source = w.source;
    return r;
  }
  base::Result<element> e = el(ctx, f.page, f.destination, c.ID);
  if (!e) return solidesSkip(described, e.error().Message());
  std::vector<std::string> candidates = {shaped};
  // Some salary masks take the last two digits as cents: 3500 would show as 35,00, which is
  // another number, and the second try with 350000 shows 3.500,00. The plain form goes first, for
  // fields without cents.
  if (in == "salary") candidates.push_back(shaped + "00");
  std::string last;
  for (const std::string& typed : candidates) {
    scrollTo(ctx, *e);
    if (base::Status st = focusEl(ctx, *e); !st) return solidesSkip(described, st.error().Message());
    // Each try starts from an empty field; otherwise the second one would be added to the digits
    // of the first.
    clearText(ctx, *e);
    if (base::Status st = insert(ctx, f.page, keyPace{f.KeyMin, f.KeyMax}, typed); !st) {
      return solidesSkip(described, st.error().Message());
    }
    (void)fireChange(ctx, *e, true);
    // The mask may drop or move digits, so what counts is the text the page shows now, not what
    // was typed.
    last = read(ctx, f.page, c);
    if (sameNumber(kind, last, shaped)) {
      r.Value = base::TrimSpace(last);
      r.Source = w.source;
      return r;
    }
  }
  return solidesSkip(described, base::Sprintf("value did not stick (page shows %q)", last));
}

// Chooses a skill level in two steps: the value on hand first, then the answerer if that gives no
// option. The source follows the step that succeeded, because only levels from the answerer are
// held against the profile below.
FieldResult fillSkill(const base::Context& ctx, filler& f, std::string_view in, const std::string& skill,
                      const control& c, const FieldResult& described) {
  const std::vector<std::string> labels = optionLabels(c.Options);
  FieldResult r = described;
  const sourced w = f.want(in, described.Label, c);
  choice picked;
  std::string source = w.source;
  if (!w.empty()) picked = f.app.PlanOnly ? pickPlanned(w.value, c) : pickOptions(in, w.value, c);
  if (!picked || picked->empty()) {
    picked.reset();
    // The result is passed along and may be changed by the call, so from here on r is used and not
    // the original description.
    const std::string answer = f.ask(ctx, in, r, labels, c);
    if (!answer.empty()) {
      choice p = pickOptions(in, answer, c);
      if (p && !p->empty()) {
        picked = p;
        source = std::string(SourceLLM);
      } else {
        // The reason is kept in the result and survives the skip below, which passes no error of
        // its own.
        r.Err = base::Sprintf("answer %q matches no option", answer);
      }
    }
  }
  if (!picked || picked->empty()) {
    FieldResult s = solidesSkip(r);
    // Review is asked for only with a cause: an earlier mark, a required field, a value on hand
    // that fits no option, or an answer that fits none.
    s.NeedsReview = described.NeedsReview || c.Required || (!w.empty() && unmatched(w.value, c, r)) || !r.Err.empty();
    return s;
  }
  // Only the first pick counts, as a radio group holds one. The conversion turns a negative index
  // into a very large one, so the single check below covers both ends.
  size_t at = static_cast<size_t>(picked->front());
  if (at >= c.Options.size()) return solidesSkip(r, "option not found");
  // An answerer's level above rank 1 needs some trace of the skill in the profile. For example,
  // "Avançado" has rank 3 and, with no mention of the skill, is lowered to the option of rank 1.
  // Labels without a rank count as 0 and stay, as does the pick when no option has rank 1. The
  // user's own values are not lowered.
  if (source == SourceLLM && skillLevelRank(c.Options[at].Label).value_or(0) > 1 &&
      !profileShows(skill, f.app.Profile)) {
    for (size_t i = 0; i < c.Options.size(); ++i) {
      if (skillLevelRank(c.Options[i].Label) == 1) {
        at = i;
        break;
      }
    }
  }
  if (base::Status st = chooseRadio(ctx, f, c.Name, c.Options[at]); !st) {
    return solidesSkip(r, st.error().Message());
  }
  // Reports the option really chosen, which after the lowering may differ from the answer.
  r.Value = c.Options[at].Label;
  r.Source = source;
  return r;
}

// Checks one option of a group and returns success only if it stays checked. A group without a
// name cannot be searched for, so it fails at once.
base::Status chooseRadio(const base::Context& ctx, filler& f, const std::string& group, const option& o) {
  static const base::Error kGone = base::Error::New("field disappeared from the page");
  if (group.empty()) return base::Fail(kGone);
  for (int attempt = 0; attempt < kRadioAttempts; ++attempt) {
    TRY(ctx.Err());
    // Read anew in each attempt, since the page may have replaced the radio and its ids after the
    // last click.
    solidesBox b = solidesRead<solidesBox>(ctx, f.page, radioScript(), {group, o.Value});
    if (b.ID.empty()) return base::Fail(kGone);
    // An option that is already checked gets no click, but still has to pass the settle check
    // below.
    if (!b.Checked) {
      TRY(apply::click(ctx, f.page, f.destination, b.Click.empty() ? b.ID : b.Click));
      const base::Time until = base::Now().Add(kRadioWatch);
      while (base::Now().Before(until)) {
        TRY(sleep(ctx, kRadioPoll));
        // Leaves the watch early once the radio is checked; if it runs out, the settle check
        // decides whether another attempt is needed.
        if (solidesRead<solidesBox>(ctx, f.page, radioScript(), {group, o.Value}).Checked) break;
      }
    }
    // The page can undo a choice when it redraws the form, so the first sight of a checked radio
    // is not enough and it is read again after the pause.
    TRY(sleep(ctx, kRadioSettle));
    if (solidesRead<solidesBox>(ctx, f.page, radioScript(), {group, o.Value}).Checked) return base::Ok();
  }
  // Reached only when each attempt ended with the radio unchecked; a missing radio or an ended
  // context has returned earlier with its own error.
  return base::Fail(base::Errorf("%q did not toggle", o.Label));
}

}  // namespace kestrova::apply
