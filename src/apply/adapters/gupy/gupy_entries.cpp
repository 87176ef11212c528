// The entry forms of Gupy's curriculum history (education, roles,
// languages), its skills list and the ZIP-code field of the personal data.
#include "apply/adapters/gupy/gupy_resume.h"

#include "apply/answers/course_levels.h"
#include "apply/answers/label.h"
#include "apply/page/preamble.h"
#include "apply/step/choice_field.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kEntryPoll = 150 * base::Millisecond;
// The time a single field gets to appear, become enabled or show its new value. fillCourse also
// spends it in full on each optional field the form lacks.
constexpr base::Duration kFieldWait = 2 * base::Second;
constexpr base::Duration kListWait = 6 * base::Second;
constexpr base::Duration kSearchPoll = 200 * base::Millisecond;
// Suggestions without an exact match are not trusted before this much time has passed since
// typing, as a better list may still arrive. It has to stay below kListWait, or it would never
// decide anything.
constexpr base::Duration kSearchSettle = 1500 * base::Millisecond;
constexpr base::Duration kRemoveWait = 3 * base::Second;
constexpr base::Duration kSkillSaveWait = 15 * base::Second;
constexpr base::Duration kSkillSavePoll = 250 * base::Millisecond;
constexpr base::Duration kZipWait = 6 * base::Second;
// Counts the entries that were added; failed ones do not use up the limit.
constexpr size_t kMaxEntries = 10;
constexpr size_t kMaxSkills = 10;
// Applied before the field's own limit, which typeField enforces, so the smaller of the two wins.
constexpr int64_t kMaxActivities = 2000;

// Finds the form of the k-th entry of a kind, counted from 0 in page order. It starts at an input
// each such form has and climbs until the parent is the history itself, holds a heading or holds a
// second input of that kind; going further would mix two entries. The remove button is the one
// right after the form, or else the last plain button inside that does not belong to a dropdown. A
// checkbox is clicked through its label if it has one, and max is 0 where the page sets no limit.
const std::string& entryScript() {
  static const std::string s = pageFunction("kind, k", R"JS(
  var out = {fields: [], remove: "", found: false};
  var hist = document.getElementById("experienceInfo");
  if (!hist) return out;
  var sel = {edu: "input[name=educationLevel]", exp: "input[name=companyName]", lang: "input[name=languageName]"}[kind];
  if (!sel) return out;
  var anchors = hist.querySelectorAll(sel);
  var anchor = anchors[k];
  if (!anchor) return out;
  var box = anchor;
  while (box.parentElement && box.parentElement !== hist && !box.parentElement.querySelector("h3") &&
         box.parentElement.querySelectorAll(sel).length === 1) box = box.parentElement;
  out.found = true;
  var ins = box.querySelectorAll("input, textarea");
  for (var i = 0; i < ins.length; i++) {
    var el = ins[i];
    var type = String(el.type || "").toLowerCase();
    if (type === "hidden" || type === "file") continue;
    var clickable = el;
    if (type === "checkbox") { var lab = el.closest("label"); if (lab) clickable = lab; }
    out.fields.push({id: idOf(el), click: idOf(clickable), name: el.getAttribute("name") || "",
                     value: String(el.value || ""), disabled: !!el.disabled, checked: !!el.checked,
                     max: el.maxLength > 0 ? el.maxLength : 0});
  }
  var next = box.nextElementSibling;
  if (next && next.tagName === "BUTTON") out.remove = idOf(next);
  else {
    var bs = box.querySelectorAll("button[type=button]");
    for (var b = bs.length - 1; b >= 0; b--) {
      if (!/arrow-close-button$/.test(bs[b].id || "")) { out.remove = idOf(bs[b]); break; }
    }
  }
  return out;)JS");
  return s;
}

// Options are reported only while the input says it is expanded; the value is reported either way.
// The list is the one the input points to, or failing that the last visible listbox. A button
// inside the list becomes add, the way to enter a name that is not offered.
const std::string& optionsScript() {
  static const std::string s = pageFunction("tag", R"JS(
  var input = byMarker(tag);
  var out = {open: false, options: [], add: "", value: input ? String(input.value || "") : ""};
  if (!input || input.getAttribute("aria-expanded") !== "true") return out;
  var list = null;
  var ctl = input.getAttribute("aria-controls");
  if (ctl) list = document.getElementById(ctl);
  if (!list) {
    var boxes = document.querySelectorAll("[role=listbox]");
    for (var i = boxes.length - 1; i >= 0; i--) if (shown(boxes[i])) { list = boxes[i]; break; }
  }
  if (!list) return out;
  out.open = true;
  var opts = list.querySelectorAll("[role=option]");
  for (var j = 0; j < opts.length; j++) {
    out.options.push({id: idOf(opts[j]), key: opts[j].getAttribute("data-key") || "", label: textOf(opts[j])});
  }
  var add = list.querySelector("button");
  if (add) out.add = idOf(add);
  return out;)JS");
  return s;
}

// Takes the last visible dialog that has the name input. Its buttons are told apart by position
// once "Close" is left out: the first adds, the second cancels. The add id stays empty while that
// button is disabled, and addByName waits on exactly that.
const std::string& dialogScript() {
  static const std::string s = pageFunction("", R"JS(
  var out = {open: false, input: "", add: "", cancel: ""};
  var ds = document.querySelectorAll("[role=dialog]");
  for (var i = ds.length - 1; i >= 0; i--) {
    if (!shown(ds[i])) continue;
    var input = ds[i].querySelector('input[data-testid$="-dialog-input"]');
    if (!input) continue;
    out.open = true;
    out.input = idOf(input);
    var bs = ds[i].querySelectorAll("button");
    var kept = [];
    for (var b = 0; b < bs.length; b++) if (bs[b].getAttribute("data-testid") !== "Close") kept.push(bs[b]);
    if (kept[0] && !kept[0].disabled) out.add = idOf(kept[0]);
    if (kept[1]) out.cancel = idOf(kept[1]);
    return out;
  }
  return out;)JS");
  return s;
}

// The buttons of the section are told apart by position, leaving out those of the skill list, the
// dropdown and its arrow: the first adds, the last saves, and a lone button is never taken for
// save. A disabled button gives an empty id, so an id also means "can be clicked". The title loses
// everything from its first "(" to its last ")", which keeps hints in brackets out of the label.
const std::string& skillsScript() {
  static const std::string s = pageFunction("", R"JS(
  var out = {input: "", add: "", save: "", n: 0, title: "", saving: false};
  var sec = document.getElementById("skills");
  if (!sec) return out;
  var input = sec.querySelector("#skills-search-autocomplete, input[role=combobox]");
  if (input) {
    out.input = idOf(input);
    var lab = input.labels && input.labels[0];
    if (lab) {
      var t = textOf(lab);
      var a = t.indexOf("("), b = t.lastIndexOf(")");
      if (a >= 0 && b > a) t = t.slice(0, a) + t.slice(b + 1);
      out.title = clean(t);
    }
  }
  var listing = sec.querySelector("[data-testid=candidate-skill-listing]");
  out.n = listing ? listing.children.length : 0;
  var bs = sec.querySelectorAll("button");
  var kept = [];
  for (var i = 0; i < bs.length; i++) {
    if (listing && listing.contains(bs[i])) continue;
    if (bs[i].closest("[role=listbox]")) continue;
    if (/arrow-close-button$/.test(bs[i].id || "")) continue;
    kept.push(bs[i]);
  }
  var on = function (b) { return !b.disabled && b.getAttribute("aria-disabled") !== "true"; };
  if (kept.length && on(kept[0])) out.add = idOf(kept[0]);
  if (kept.length >= 2 && on(kept[kept.length - 1])) out.save = idOf(kept[kept.length - 1]);
  for (var k = 0; k < kept.length; k++) if (kept[k].querySelector("[role=progressbar]")) out.saving = true;
  return out;)JS");
  return s;
}

// fillGupyZip compares this number before and after typing to see whether the page has changed its
// address fields.
const char* const kCountScript =
    "() => document.querySelectorAll('#personalInfo input, #personalInfo select, #personalInfo textarea').length";
const char* const kIdScript = "function() { return String(this.id || ''); }";

base::Error fieldGone() { return base::Error::New("the field is not there to answer"); }

// Waits on the context between reads; false when the time is up.
bool again(const base::Context& ctx, const base::Time& until, base::Duration poll) {
  // The deadline is checked before the pause, so the caller gets one more read after a pause that
  // runs past it. With 2 s and 150 ms that is 14 pauses at most.
  if (!base::Now().Before(until)) return false;
  // A cancelled context gives false just like a timeout, so callers check ctx.Err() afterwards to
  // tell the two apart.
  return base::SleepFor(ctx, poll).has_value();
}

// The prefixes nest as the error travels up: a start month of 3 that is not offered ends as
// "start: month: no option for 3".
base::Status wrap(std::string_view part, base::Status st) {
  if (st) return st;
  return base::Fail(base::Errorf("%s: %w", part, st.error()));
}

std::string firstNonBlank(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    if (!base::TrimSpace(t).empty()) return base::TrimSpace(t);
  }
  return {};
}

}  // namespace

// Fields may share a name, and nth picks among them in page order: "monthValue" 0 is the start and
// 1 the end. It returns a copy, so the result outlives the temporary entry that callers read it
// from.
std::optional<gupyField> gupyEntry::field(std::string_view name, int nth) const {
  int seen = 0;
  for (const gupyField& f : Fields) {
    if (f.Name != name) continue;
    if (seen++ == nth) return f;
  }
  return std::nullopt;
}

base::Result<element> gupyResume::find(const base::Context& ctx, const std::string& id) const {
  return el(ctx, page, f.destination, id);
}

base::Status gupyResume::press(const base::Context& ctx, std::string_view key) const {
  return f.choicesOn()->press(ctx, key);
}

// The text goes to whatever has the focus, since insert is given no element; focusing therefore
// comes first and its failure ends the attempt. The outcome of clearing is not checked here, so
// callers that need certainty read the value back.
base::Status gupyResume::typeInto(const base::Context& ctx, const std::string& id, std::string_view text) const {
  base::Result<element> e = find(ctx, id);
  if (!e) return base::Fail(e.error());
  scrollTo(ctx, *e);
  TRY(focusEl(ctx, *e));
  clearText(ctx, *e);
  return insert(ctx, page, keyPace{f.KeyMin, f.KeyMax}, text);
}

// Reads the page anew on each call, which is what lets the waits below poll by simply calling it
// again.
gupyEntry gupyResume::entry(const base::Context& ctx, std::string_view section, int64_t index) const {
  return gupyRead<gupyEntry>(ctx, page, entryScript(), {std::string(section), index});
}

// Opens a new form, lets fill answer it and takes the form away again if that fails. The index is
// both the place the new form will have and the number of entries the caller has added so far.
base::Status gupyResume::addEntry(const base::Context& ctx, std::string_view section, int64_t index,
                                  const entryFill& fill) {
  gupyResumeView v = look(ctx);
  auto it = v.Blocks.find(std::string(section));
  if (it == v.Blocks.end() || it->second.Add.empty()) return base::Fail(base::Error::New("its button is gone"));
  // With a form already at this index, the loop below would take the old form for the new one, and
  // a failed fill would then remove an entry that was there before. Index 0 with one entry present
  // is such a case.
  if (index < it->second.N) return base::Fail(base::Error::New("its form is already open"));
  TRY(click(ctx, page, f.destination, it->second.Add));
  const base::Time until = base::Now().Add(kListWait);
  for (;;) {
    if (entry(ctx, section, index).found) break;
    TRY(ctx.Err());
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("its form did not open"));
    }
  }
  base::Status st = fill(ctx, index);
  if (st) return st;
  // A half-filled entry goes again, so that the block holds exactly the
  // entries added.
  (void)press(ctx, "Escape");
  // Escape is for an open list, this for the dialog that adds a name; it has to go before the
  // remove button of the form is clicked.
  closeDialog(ctx);
  gupyEntry e = entry(ctx, section, index);
  if (!e.Remove.empty() && click(ctx, page, f.destination, e.Remove)) {
    // The caller uses the same index for its next entry, so the old form has to be gone by then or
    // the next call would refuse to start.
    const base::Time gone = base::Now().Add(kRemoveWait);
    while (entry(ctx, section, index).found && again(ctx, gone, kEntryPoll)) {
    }
  }
  // Reports why the fill failed; how the clean-up went does not replace that reason.
  return st;
}

// Waits because a field can appear or become enabled only after an earlier answer. Empty means
// missing, still disabled or cancelled, which is why callers look at ctx.Err() before they call
// the field gone.
std::optional<gupyField> gupyResume::enabled(const base::Context& ctx, std::string_view section, int64_t index,
                                             std::string_view name, int nth) {
  const base::Time until = base::Now().Add(kFieldWait);
  do {
    std::optional<gupyField> fl = entry(ctx, section, index).field(name, nth);
    if (fl && !fl->Disabled) return fl;
  } while (again(ctx, until, kEntryPoll));
  return std::nullopt;
}

base::Status gupyResume::typeField(const base::Context& ctx, std::string_view section, int64_t index,
                                   std::string_view name, std::string_view text) {
  std::optional<gupyField> fl = enabled(ctx, section, index, name, 0);
  TRY(ctx.Err());
  if (!fl) return base::Fail(fieldGone());
  std::string t(text);
  // Cut before typing, so that the read-back compares with what the field can hold; the full text
  // would never match a value the page has shortened.
  if (fl->Max > 0) t = truncate(t, fl->Max);
  TRY(typeInto(ctx, fl->ID, t));
  if (base::Result<element> e = find(ctx, fl->ID)) (void)fireChange(ctx, *e, true);
  return holds(ctx, section, index, name, 0, [&t](const std::string& shown) { return sameText(shown, t); });
}

gupyOptions gupyResume::options(const base::Context& ctx, const std::string& tag) const {
  return gupyRead<gupyOptions>(ctx, page, optionsScript(), {tag});
}

// Picks an option from a dropdown. The keys are tried first, in the order given and against the
// whole list, then the labels; a label match never beats a key match.
base::Status gupyResume::choose(const base::Context& ctx, std::string_view section, int64_t index,
                                std::string_view name, int nth, const std::vector<std::string>& keys,
                                const std::vector<std::string>& labels) {
  std::optional<gupyField> fl = enabled(ctx, section, index, name, nth);
  TRY(ctx.Err());
  if (!fl) return base::Fail(fieldGone());
  base::Result<element> e = find(ctx, fl->ID);
  if (!e) return base::Fail(e.error());
  scrollTo(ctx, *e);
  TRY(focusEl(ctx, *e));
  const base::Time until = base::Now().Add(kListWait);
  for (int pass = 0;; ++pass) {
    // Opens the list and tries again on passes 8, 16 and so on, about every 1.2 s, which leaves a
    // slow list time to load between presses.
    if (pass % 8 == 0) (void)press(ctx, "ArrowDown");
    gupyOptions o = options(ctx, fl->ID);
    if (!o.Options.empty()) {
      const gupyOption* pick = nullptr;
      for (const std::string& k : keys) {
        // Options without a data-key are reported with an empty key, so an empty key here would
        // match the first of them.
        if (k.empty()) continue;
        for (const gupyOption& op : o.Options) {
          if (op.Key == k) {
            pick = &op;
            break;
          }
        }
        if (pick) break;
      }
      if (!pick) {
        for (const std::string& l : labels) {
          const std::string want = normalize(l);
          if (want.empty()) continue;
          for (const gupyOption& op : o.Options) {
            if (normalize(op.Label) == want) {
              pick = &op;
              break;
            }
          }
          if (pick) break;
        }
      }
      if (!pick) {
        (void)press(ctx, "Escape");
        // Names what was looked for in readable words where there are any, and falls back to the
        // keys for choices such as month and year that pass no labels.
        std::string wanted = base::Join(labels, ", ");
        if (base::TrimSpace(wanted).empty()) wanted = base::Join(keys, ", ");
        return base::Fail(base::Errorf("no option for %s", wanted));
      }
      // The click has to happen within this pass: pick points into o, which is read anew on the
      // next one.
      TRY(click(ctx, page, f.destination, pick->ID));
      // The field shows the page's own wording rather than the key, so all that can be asked of it
      // is that it is not blank.
      return holds(ctx, section, index, name, nth, [](const std::string& shown) { return !shown.empty(); });
    }
    TRY(ctx.Err());
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("its options did not open"));
    }
  }
}

// Polls until the field shows a value that accept agrees to. On failure the error quotes the last
// value seen, which is empty if the field never showed up.
base::Status gupyResume::holds(const base::Context& ctx, std::string_view section, int64_t index,
                               std::string_view name, int nth, const std::function<bool(const std::string&)>& accept) {
  const base::Time until = base::Now().Add(kFieldWait);
  std::string shown;
  do {
    if (std::optional<gupyField> fl = entry(ctx, section, index).field(name, nth)) {
      shown = base::TrimSpace(fl->Value);
      // A right value with its list still open does not count yet; the next step should start with
      // the list closed.
      if (accept(shown) && !options(ctx, fl->ID).Open) return base::Ok();
    }
  } while (again(ctx, until, kEntryPoll));
  TRY(ctx.Err());
  return base::Fail(base::Errorf("value did not stick (page shows %q)", shown));
}

// For fields that suggest names while one types. An exact suggestion is clicked; without one the
// name is added through the dialog if the list offers that, and otherwise the field fails. A
// merely similar suggestion is never taken.
base::Status gupyResume::search(const base::Context& ctx, std::string_view section, int64_t index,
                                std::string_view name, std::string_view wanted) {
  std::optional<gupyField> fl = enabled(ctx, section, index, name, 0);
  TRY(ctx.Err());
  if (!fl) return base::Fail(fieldGone());
  TRY(typeInto(ctx, fl->ID, wanted));
  const base::Time typed = base::Now();
  const std::string want = normalize(wanted);
  gupyOptions o;
  for (;;) {
    // Pauses before the first read so that the list can react to the text just typed.
    TRY(base::SleepFor(ctx, kSearchPoll));
    o = options(ctx, fl->ID);
    bool exact = false;
    for (const gupyOption& op : o.Options) exact = exact || normalize(op.Label) == want;
    if (exact) break;
    // Near matches at 0.4 s are not acted on yet; from about 1.6 s, the first poll past the settle
    // time, they end the wait. With neither options nor an add button the loop runs on to
    // kListWait.
    if ((!o.Options.empty() || !o.Add.empty()) && base::Since(typed) > kSearchSettle) break;
    if (base::Since(typed) >= kListWait) break;
  }
  const gupyOption* pick = nullptr;
  for (const gupyOption& op : o.Options) {
    if (normalize(op.Label) == want) {
      pick = &op;
      break;
    }
  }
  if (pick) {
    TRY(click(ctx, page, f.destination, pick->ID));
  } else if (!o.Add.empty()) {
    TRY(click(ctx, page, f.destination, o.Add));
    TRY(addByName(ctx, wanted));
  } else {
    (void)press(ctx, "Escape");
    return base::Fail(base::Errorf("Gupy does not list %q", std::string(wanted)));
  }
  // Stricter than in choose, because here the field has to show the wanted name itself.
  return holds(ctx, section, index, name, 0, [&want](const std::string& shown) { return normalize(shown) == want; });
}

gupyNameDialog gupyResume::nameDialog(const base::Context& ctx) const {
  return gupyRead<gupyNameDialog>(ctx, page, dialogScript());
}

// Three waits in a row, each with a limit of its own: for the dialog, for its add button and for
// the dialog to close. Each failure has its own message, which tells how far it got.
base::Status gupyResume::addByName(const base::Context& ctx, std::string_view name) {
  base::Time until = base::Now().Add(kListWait);
  gupyNameDialog d;
  while ((d = nameDialog(ctx)).Input.empty()) {
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("the dialog to add it by name did not open"));
    }
  }
  TRY(typeInto(ctx, d.Input, name));
  until = base::Now().Add(kFieldWait);
  // The add id turns up once the button is enabled, the sign that the dialog has taken the name.
  // Each pass reads the dialog again, so the click below uses the latest id.
  while ((d = nameDialog(ctx)).Add.empty()) {
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("the dialog did not take the name"));
    }
  }
  TRY(click(ctx, page, f.destination, d.Add));
  until = base::Now().Add(kListWait);
  while (nameDialog(ctx).Open) {
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("the dialog did not close"));
    }
  }
  return base::Ok();
}

// Part of cleaning up after a failure, so it reports nothing: without an open dialog or a cancel
// button it returns at once.
void gupyResume::closeDialog(const base::Context& ctx) {
  gupyNameDialog d = nameDialog(ctx);
  if (!d.Open || d.Cancel.empty() || !click(ctx, page, f.destination, d.Cancel)) return;
  const base::Time until = base::Now().Add(kRemoveWait);
  while (nameDialog(ctx).Open && again(ctx, until, kEntryPoll)) {
  }
}

base::Status gupyResume::date(const base::Context& ctx, std::string_view section, int64_t index, int nth,
                              const gupyDate& d) {
  // Month and year are matched by key, as plain numbers without a leading zero: March is "3", not
  // "03".
  TRY(wrap("month", choose(ctx, section, index, "monthValue", nth, {base::Sprintf("%d", d.Month)}, {})));
  return wrap("year", choose(ctx, section, index, "yearValue", nth, {base::Sprintf("%d", d.Year)}, {}));
}

// The level is answered first, and only then is the form asked which other fields it offers. A
// field it does not offer is skipped, not treated as an error.
base::Status gupyResume::fillCourse(const base::Context& ctx, int64_t index, const gupyCourse& c) {
  TRY(wrap("level", choose(ctx, "edu", index, "educationLevel", 0, {c.Level}, {})));
  if (enabled(ctx, "edu", index, "formation", 0)) {
    // A missing formation matters only when the form asks for one. A school level such as "Ensino
    // Médio" has none and passes as long as the field is absent.
    if (c.Formation.empty()) {
      return base::Fail(base::Errorf("formation: %w", gupyErr("its level is unclear for Gupy's list",
                                                             "o nível não está claro para a lista da Gupy")));
    }
    TRY(wrap("formation", choose(ctx, "edu", index, "formation", 0, {c.Formation}, {})));
  }
  if (enabled(ctx, "edu", index, "conclusionStatus", 0)) {
    TRY(wrap("status", choose(ctx, "edu", index, "conclusionStatus", 0, {c.Status}, {})));
  }
  if (enabled(ctx, "edu", index, "institution", 0)) TRY(wrap("institution", search(ctx, "edu", index, "institution", c.Institution)));
  if (enabled(ctx, "edu", index, "course", 0)) TRY(wrap("course", search(ctx, "edu", index, "course", c.Course)));
  if (enabled(ctx, "edu", index, "monthValue", 0)) TRY(wrap("start", date(ctx, "edu", index, 0, c.Start)));
  // The end is the second month field on the form. HasEnd is tested first, so an open course does
  // not wait for a field it would not fill.
  if (c.HasEnd && enabled(ctx, "edu", index, "monthValue", 1)) TRY(wrap("end", date(ctx, "edu", index, 1, c.End)));
  // After a cancel enabled finds nothing, which looks just like a form without optional fields.
  // This check keeps such a half-filled course from counting as added.
  return ctx.Err();
}

base::Status gupyResume::fillJob(const base::Context& ctx, int64_t index, const gupyRole& r) {
  TRY(wrap("company", typeField(ctx, "exp", index, "companyName", r.Company)));
  TRY(wrap("role", typeField(ctx, "exp", index, "role", r.Title)));
  // The box is settled before the dates, and an end date is filled only for a role that is over.
  if (r.Current) {
    std::optional<gupyField> box = enabled(ctx, "exp", index, "isCurrentJob", 0);
    if (!box) return base::Fail(base::Error::New("current job: the field is not there to answer"));
    // A click toggles the box, so one that is already ticked must be left alone.
    if (!box->Checked) {
      TRY(click(ctx, page, f.destination, box->Click));
      const base::Time until = base::Now().Add(kFieldWait);
      for (;;) {
        std::optional<gupyField> now = entry(ctx, "exp", index).field("isCurrentJob", 0);
        if (now && now->Checked) break;
        if (!again(ctx, until, kEntryPoll)) {
          TRY(ctx.Err());
          return base::Fail(base::Error::New("current job: did not toggle"));
        }
      }
    }
  }
  TRY(wrap("start", date(ctx, "exp", index, 0, r.Start)));
  if (!r.Current) TRY(wrap("end", date(ctx, "exp", index, 1, r.End)));
  if (!r.Activities.empty()) {
    TRY(wrap("activities", typeField(ctx, "exp", index, "activitiesPerformed", truncate(r.Activities, kMaxActivities))));
  }
  return base::Ok();
}

// An unknown language may still be found by its written name, but a level has no such fallback and
// has to map to a key. Failing here makes addEntry remove the form it has just opened.
base::Status gupyResume::fillLanguage(const base::Context& ctx, int64_t index, std::string_view name,
                                      std::string_view level) {
  const std::string key = gupyLanguageKey(name);
  const std::string lvl = gupyLevelKey(level);
  if (lvl.empty()) return base::Fail(gupyErr("its level is unclear", "o nível não está claro"));
  TRY(wrap("language", choose(ctx, "lang", index, "languageName", 0, {key}, {std::string(name)})));
  return wrap("level", choose(ctx, "lang", index, "level", 0, {lvl}, {}));
}

// Fills the education, role and language blocks that are still empty and leaves the others as they
// are. Each attempted block adds one result to f.out with its entries and failures. A failed entry
// does not stop the rest; a cancelled context does, and is returned.
base::Status gupyResume::history(const base::Context& ctx) {
  gupyResumeView v = look(ctx);
  // Holds v by reference, so after the second look below it answers from the newer view. A block
  // the page does not have counts as not empty and is left alone.
  auto empty = [&v](const char* k) {
    auto it = v.Blocks.find(k);
    return it != v.Blocks.end() && it->second.Empty;
  };
  if (!empty("edu") && !empty("exp") && !empty("lang")) return base::Ok();
  // Entries that load late get time to show; the second look decides which blocks are really
  // empty.
  TRY(base::SleepFor(ctx, pauses.History));
  v = look(ctx);
  auto report = [this, &v](const char* kind, bool required, const std::vector<std::string>& added,
                           const std::vector<std::string>& failed) {
    FieldResult r;
    r.Label = v.Blocks[kind].Title;
    r.FieldType = "textarea";
    r.Required = required;
    r = entriesResult(added, failed, std::move(r));
    // Languages are optional, so a failure among them stays in the error text without asking for a
    // review.
    if (!required) r.NeedsReview = false;
    f.out.push_back(std::move(r));
  };
  // What each block gets: the profile's entries; under a confirmed plan
  // only those the review lists, each by the summary it showed.
  const std::string level = f.res.value("education_level", "").value;
  // Read once, so that matching the plan and filling the form judge a course by the same moment.
  const base::Time now = base::Now();
  std::vector<std::string> eduFailed, expFailed, langFailed;
  // These are pointers to entries held elsewhere, without a plan directly in f.app.Profile, so
  // those lists must not change until the loops below are done.
  std::vector<const profile::Education*> courses;
  std::vector<const profile::Experience*> roles;
  std::vector<std::pair<std::string, std::string>> langs;  // name, level
  if (f.app.PlanOnly) {
    courses = plannedPick(plannedEntries(f.app, v.Blocks["edu"].Title, "; "), f.app.PlanCourses,
                          [&](const profile::Education& e) {
                            // The label is what ties a reviewed line to its course, so it has to
                            // be built from the same saved level that the fill uses. A course that
                            // cannot be converted yields an empty one.
                            base::Result<gupyCourse> c = gupyCourseOf(level, now, e);
                            return c ? c->Label : std::string();
                          },
                          eduFailed);
    roles = plannedPick(plannedEntries(f.app, v.Blocks["exp"].Title, "; "), f.app.PlanRoles,
                        [](const profile::Experience& x) {
                          base::Result<gupyRole> r = gupyJobOf(x);
                          return r ? r->Label : std::string();
                        },
                        expFailed);
    for (const std::string& label : plannedEntries(f.app, v.Blocks["lang"].Title, "; ")) {
      // "Name (Level)", as the review shows a language.
      const size_t open = label.rfind(" (");
      if (open == std::string::npos || !label.ends_with(')')) {
        langFailed.push_back(base::Sprintf("%s: %s", label, notAsReviewed()));
        continue;
      }
      // The last " (" is the one that counts, so a name may contain brackets itself. For "English
      // (C1)" open is 7 and the size 12, which leaves 12 - 7 - 3 = 2 characters for the level:
      // "C1".
      langs.emplace_back(label.substr(0, open), label.substr(open + 2, label.size() - open - 3));
    }
  } else {
    for (const profile::Education& e : f.app.Profile.Education) courses.push_back(&e);
    for (const profile::Experience& x : f.app.Profile.Experience) roles.push_back(&x);
    for (const profile::Language& l : f.app.Profile.Languages) langs.emplace_back(l.Name, l.Level);
  }
  // Runs even without a course to add when reviewed entries could not be matched, so that those
  // failures still reach the report.
  if (empty("edu") && (!courses.empty() || !eduFailed.empty())) {
    std::vector<std::string> added, failed = eduFailed;
    for (const profile::Education* e : courses) {
      // ctx.Err() is a status that is true while the context is live, so the negated form means
      // cancelled.
      if (added.size() >= kMaxEntries || !ctx.Err()) break;
      base::Result<gupyCourse> c = gupyCourseOf(level, now, *e);
      // The index moves on only with success. If the first course fails, its form has been removed
      // and the second one is tried at index 0 again.
      base::Status st = c ? addEntry(ctx, "edu", static_cast<int64_t>(added.size()),
                                     [&](const base::Context& c2, int64_t i) { return fillCourse(c2, i, *c); })
                          : base::Status(base::Fail(c.error()));
      if (st) {
        added.push_back(c->Label);
      } else {
        // A course that could not be converted has no label, so the failure is named after its
        // field, degree or school, whichever is filled in first.
        const std::string name =
            firstNonBlank({c ? std::string_view(c->Label) : std::string_view(), e->Field, e->Degree, e->School});
        failed.push_back(base::Sprintf("%s: %s", name, st.error().Message()));
      }
    }
    // Also reached when the loop stopped on a cancel, so entries already on the page are still
    // reported.
    report("edu", true, added, failed);
  }
  if (empty("exp") && (!roles.empty() || !expFailed.empty()) && ctx.Err()) {
    std::vector<std::string> added, failed = expFailed;
    for (const profile::Experience* x : roles) {
      if (added.size() >= kMaxEntries || !ctx.Err()) break;
      base::Result<gupyRole> r = gupyJobOf(*x);
      base::Status st = r ? addEntry(ctx, "exp", static_cast<int64_t>(added.size()),
                                     [&](const base::Context& c2, int64_t i) { return fillJob(c2, i, *r); })
                          : base::Status(base::Fail(r.error()));
      if (st) {
        added.push_back(r->Label);
      } else {
        const std::string name =
            firstNonBlank({r ? std::string_view(r->Label) : std::string_view(), x->Title, x->Company});
        failed.push_back(base::Sprintf("%s: %s", name, st.error().Message()));
      }
    }
    report("exp", true, added, failed);
  }
  if (empty("lang") && (!langs.empty() || !langFailed.empty()) && ctx.Err()) {
    std::vector<std::string> added, failed = langFailed;
    for (const auto& [name, lvl] : langs) {
      if (added.size() >= kMaxEntries || !ctx.Err()) break;
      // The same "Name (Level)" form that the plan branch above takes apart, so a reported
      // language can be found again from its label.
      const std::string label = base::TrimSpace(name + " (" + lvl + ")");
      base::Status st = addEntry(ctx, "lang", static_cast<int64_t>(added.size()),
                                 [&](const base::Context& c2, int64_t i) { return fillLanguage(c2, i, name, lvl); });
      if (st) {
        added.push_back(label);
      } else {
        failed.push_back(base::Sprintf("%s: %s", label, st.error().Message()));
      }
    }
    report("lang", false, added, failed);
  }
  return ctx.Err();
}

gupySkills gupyResume::lookSkills(const base::Context& ctx) const {
  return gupyRead<gupySkills>(ctx, page, skillsScript());
}

// Adds skills one at a time and saves them together at the end. The title is also the name under
// which a confirmed plan lists them, so the fallback matters for the lookup as well as for the
// label.
void gupyResume::skills(const base::Context& ctx) {
  gupySkills s = lookSkills(ctx);
  const std::string title = base::TrimSpace(s.Title).empty() ? "Habilidades" : s.Title;
  // Under a confirmed plan, the skills the review listed.
  const std::vector<std::string> wanted = f.app.PlanOnly ? plannedEntries(f.app, title, ", ") : f.app.Profile.Skills;
  // A section that already holds skills is not touched. That also lets addSkill expect the list to
  // grow from zero.
  if (s.Input.empty() || s.N > 0 || wanted.empty()) return;
  std::vector<std::string> added;
  for (const std::string& raw : wanted) {
    if (added.size() >= kMaxSkills || !ctx.Err()) break;
    const std::string skill = base::TrimSpace(raw);
    if (skill.empty()) continue;
    // Passes the length the list should have afterwards: with two skills added, the next call
    // waits for three. A skill that fails is left out and the next one aims for the same length.
    if (addSkill(ctx, skill, static_cast<int64_t>(added.size()) + 1)) added.push_back(skill);
  }
  if (added.empty()) return;
  base::Status saved = saveSkills(ctx);
  FieldResult r;
  r.Label = title;
  r.FieldType = "textarea";
  r.Value = base::Join(added, ", ");
  r.Source = "profile";
  // The value still lists what was added when saving fails; the error is what tells that it was
  // not stored.
  if (!saved) r.Err = saved.error().Message();
  f.out.push_back(std::move(r));
}

// Takes only skills that Gupy offers under the same normalized name; unlike search, it has no way
// to add a new one.
base::Status gupyResume::addSkill(const base::Context& ctx, std::string_view skill, int64_t wanted) {
  gupySkills s = lookSkills(ctx);
  if (s.Input.empty()) return base::Fail(fieldGone());
  TRY(typeInto(ctx, s.Input, skill));
  const std::string want = normalize(skill);
  std::string pick;
  base::Time until = base::Now().Add(kListWait);
  for (;;) {
    TRY(base::SleepFor(ctx, kSearchPoll));
    for (const gupyOption& op : options(ctx, s.Input).Options) {
      if (normalize(op.Label) == want) pick = op.ID;
    }
    if (!pick.empty()) break;
    // Checked after the read, so options that arrive during the last pause still count.
    if (!base::Now().Before(until)) {
      (void)press(ctx, "Escape");
      // Leaves no unlisted text behind in the box, which matters most for the last skill, as no
      // later one would overwrite it.
      if (base::Result<element> e = find(ctx, s.Input)) clearText(ctx, *e);
      return base::Fail(base::Errorf("Gupy does not list %q", std::string(skill)));
    }
  }
  TRY(click(ctx, page, f.destination, pick));
  until = base::Now().Add(kFieldWait);
  // The add button becomes usable once an option has been taken, so its id doubles as proof of the
  // pick.
  while ((s = lookSkills(ctx)).Add.empty()) {
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("the skill was not picked"));
    }
  }
  TRY(click(ctx, page, f.destination, s.Add));
  until = base::Now().Add(kFieldWait);
  // The list itself is the proof that the skill was added; a click that went through is not
  // enough.
  while (lookSkills(ctx).N < wanted) {
    if (!again(ctx, until, kEntryPoll)) {
      TRY(ctx.Err());
      return base::Fail(base::Error::New("the skill did not show in the list"));
    }
  }
  return base::Ok();
}

base::Status gupyResume::saveSkills(const base::Context& ctx) {
  gupySkills s = lookSkills(ctx);
  if (s.Save.empty()) return base::Fail(base::Error::New("its save button is disabled"));
  // Counted before the click, so that only requests blocked from then on are blamed on this save.
  const size_t before = gupyBlockedBy(ctx, api).size();
  TRY(click(ctx, page, f.destination, s.Save));
  const base::Time until = base::Now().Add(kSkillSaveWait);
  while (base::Now().Before(until)) {
    TRY(base::SleepFor(ctx, kSkillSavePoll));
    std::vector<std::string> blocked = gupyBlockedBy(ctx, api);
    if (blocked.size() > before) {
      return base::Fail(base::Errorf("not saved: %s is not a step save", gupyCut(blocked.back())));
    }
    gupySkills now = lookSkills(ctx);
    // While a button shows progress nothing is decided. After that, a save button that is gone or
    // disabled means saved, and so does a section that has closed; otherwise the loop asks again
    // until 15 s have passed.
    if (now.Saving) continue;
    if (now.Save.empty()) return base::Ok();
    gupyResumeView v = look(ctx);
    auto it = v.Sections.find("skills");
    if (it == v.Sections.end() || !it->second.Open) return base::Ok();
  }
  return base::Fail(base::Error::New("Gupy did not save the skills"));
}

// Claims a single field, the ZIP code, and returns nothing for any other control. Since c.ID is
// only the marker used to find the element, the page is asked for the element's real id.
std::optional<FieldResult> gupyWidgets::fill(const base::Context& ctx, filler& f, std::string_view in,
                                             const control& c, const FieldResult& described) {
  (void)in;
  if (c.Kind != "text") return std::nullopt;
  base::Result<element> e = el(ctx, f.page, f.destination, c.ID);
  if (!e) return std::nullopt;
  base::Result<cdp::RemoteObject> id = f.page.CallFunctionOn(ctx, e->objectID, kIdScript);
  if (!id || !id->Value.is_string() || id->Value.get<std::string>() != "addressZipCode") return std::nullopt;
  return fillGupyZip(ctx, f, *e, c, described, zipPause_);
}

// Types the ZIP code and then gives the page time to react with its address fields. Without a
// saved answer it returns nothing and leaves the field untouched.
std::optional<FieldResult> fillGupyZip(const base::Context& ctx, filler& f, const element& e, const control& c,
                                       const FieldResult& described, base::Duration pause) {
  std::optional<std::string> answer;
  for (std::string_view q : {std::string_view(described.Label), std::string_view("CEP"),
                             std::string_view("CEP (Código de Endereçamento Postal)"), std::string_view("ZIP code"),
                             std::string_view("Código postal")}) {
    if (q.empty()) continue;
    // The field's own label is tried first, then the usual names. The first entry found ends the
    // search even if it is blank, and a blank one means the field is not handled here.
    auto [value, found] = f.res.bankExact(q);
    if (found) {
      answer = base::TrimSpace(value);
      break;
    }
  }
  if (!answer || answer->empty()) return std::nullopt;
  FieldResult r = described;
  const std::string digits = digitsOf(*answer);
  // Only digits are compared, so a different way of writing the same code is not typed again. The
  // blank test comes first because an empty field and an answer without digits would otherwise
  // look equal.
  if (!base::TrimSpace(c.Value).empty() && digitsOf(c.Value) == digits) {
    r.Value = c.Value;
    r.Source = "answer_bank";
    return r;
  }
  // Each read has its own time limit, so a page that hangs cannot use up the whole wait. A failed
  // read gives -1, which no real count equals.
  auto count = [&] {
    auto [cc, cancel] = base::WithTimeout(ctx, kGupyRead);
    base::Result<base::json::Value> v = f.page.CallFunction(cc, kCountScript);
    cancel();
    return v && v->is_number_integer() ? v->get<int64_t>() : int64_t{-1};
  };
  // Has to be taken before typing, since the page may add fields as soon as the code is complete.
  const int64_t before = count();
  // The page may format the code while it is typed: "01310-100" on the page is accepted for a
  // typed "01310100".
  const shownCheck check = [](std::string_view shown, std::string_view typed) {
    const std::string d = digitsOf(shown);
    return !d.empty() && d == digitsOf(typed);
  };
  if (base::Status st = typeIntoAs(ctx, f.page, keyPace{f.KeyMin, f.KeyMax}, e, *answer, true, check, c); !st) {
    r.Err = st.error().Message();
    skipField(r);
    // Set after skipField, so that a code that could not be typed asks for a review whatever that
    // call leaves in the result.
    r.NeedsReview = true;
    return r;
  }
  const base::Time until = base::Now().Add(kZipWait);
  // A changed number of fields shows that the page has reacted to the code. If it stays the same,
  // the wait ends after 6 s and the field still counts as filled.
  while (count() == before && again(ctx, until, kSearchPoll)) {
  }
  (void)base::SleepFor(ctx, pause);
  // Reports what the page now shows, including its formatting, rather than the text that was
  // typed.
  r.Value = base::TrimSpace(read(ctx, f.page, c));
  r.Source = "answer_bank";
  return r;
}

}  // namespace kestrova::apply
