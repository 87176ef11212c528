// The Sólides curriculum's experience and course lists: each entry is
// added in a dialog of its own, from the profile's roles and schools, when
// the list is still empty.
#include <algorithm>

#include "apply/adapters/solides/solides_internal.h"
#include "apply/answers/course_levels.h"
#include "apply/answers/label.h"
#include "apply/fields/choice_page.h"
#include "apply/fields/text_field.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/page/run_context.h"
#include "apply/step/choice_field.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Bounds how many entries of one list are tried, counting those that fail.
constexpr size_t kMaxEntries = 12;
constexpr base::Duration kListSettle = 400 * base::Millisecond;
// The pause between two looks at the dialog. Each look is a script run in the page, so the 6
// seconds allowed for opening give at most about 40 looks, fewer when the page answers slowly.
constexpr base::Duration kDialogPoll = 150 * base::Millisecond;
constexpr base::Duration kDialogOpen = 6 * base::Second;
constexpr base::Duration kSaveReady = 2 * base::Second;
constexpr base::Duration kEntryShown = 6 * base::Second;
constexpr base::Duration kDialogClose = 3 * base::Second;

// Finds a year from 1900 to 2099 standing on its own: "12/2019" gives 2019, while a longer run of
// digits such as "120195" gives nothing. The pattern is compiled once, on first use.
const base::Regex& yearPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\b(19|20)\d{2}\b)");
  return re;
}

base::Error says(std::string_view en, std::string_view pt) { return base::Error::New(std::string(i18n::T(en, pt))); }

// Reports both lists and the box for having no experience. From each add button it climbs at most
// three parents and takes the first UL found among their direct children. A missing button leaves
// that section out, and a missing UL gives known = false, so a list that was not found is not
// mistaken for an empty one. Item texts are cut to 160 characters, which is enough for counting
// them.
const std::string& historyScript() {
  static const std::string s = pageFunction("", R"JS(
  var section = function (path) {
    var add = document.querySelector("button[data-error-path='" + path + "']");
    if (!add) return null;
    var list = null;
    for (var up = add.parentElement, d = 0; up && d < 3 && !list; up = up.parentElement, d++) {
      for (var c = up.firstElementChild; c; c = c.nextElementSibling) if (c.tagName === "UL") { list = c; break; }
    }
    var items = [];
    if (list) {
      for (var li = list.firstElementChild; li; li = li.nextElementSibling) {
        if (li.tagName !== "LI") continue;
        var t = clean(li.textContent || "");
        items.push(t.length > 160 ? t.slice(0, 160) : t);
      }
    }
    return {add: idOf(add), known: !!list, items: items};
  };
  var out = {};
  var exp = section("experiences.professional");
  if (exp) out.exp = exp;
  var edu = section("experiences.courses");
  if (edu) out.edu = edu;
  var box = document.querySelector("input[type=checkbox][name='experiences.inexperienced']");
  if (box) {
    var ls = box.labels || [];
    out.none = {id: idOf(box), click: idOf(ls.length ? ls[0] : box), checked: !!box.checked};
  }
  return out;)JS");
  return s;
}

// Describes the last dialog in the document that has a size, so hidden ones are ignored. The
// built-in button pattern is tried before the recipe's word, and among several matching buttons
// the last one wins. The save button is reported only while it is enabled, which lets callers wait
// for it; cancel is reported either way. An invalid recipe pattern is ignored, and at most five
// different alerts are returned.
const std::string& dialogScript() {
  static const std::string s = pageFunction("name, words", R"JS(
  var re = function (p) { try { return pagePattern(p); } catch (e) { return null; } };
  var ds = document.querySelectorAll("[role=dialog]");
  var d = null;
  for (var i = ds.length - 1; i >= 0; i--) {
    var b = ds[i].getBoundingClientRect();
    if (b.width > 0 || b.height > 0) { d = ds[i]; break; }
  }
  var out = {open: false, field: "", save: "", cancel: "", alerts: []};
  if (!d) return out;
  out.open = true;
  var fs = d.querySelectorAll("[name]");
  for (var j = 0; j < fs.length; j++) if (fs[j].getAttribute("name") === name) { out.field = idOf(fs[j]); break; }
  var enabled = function (el) { return !el.disabled && el.getAttribute("aria-disabled") !== "true"; };
  var buttons = d.querySelectorAll("button, [role=button]");
  var pick = function (builtin, word, needEnabled) {
    var found = "";
    [builtin, re(word)].forEach(function (p) {
      if (!p || found) return;
      for (var k = 0; k < buttons.length; k++) {
        if (!p.test(textOf(buttons[k]))) continue;
        if (needEnabled && !enabled(buttons[k])) continue;
        found = idOf(buttons[k]);
      }
    });
    return found;
  };
  out.save = pick(/^Salvar( |$)/i, words.save, true);
  out.cancel = pick(/^Cancelar$/, words.cancel, false);
  var seen = {};
  d.querySelectorAll("[role=alert]").forEach(function (a) {
    var t = textOf(a);
    if (t && !seen[t] && out.alerts.length < 5) { seen[t] = true; out.alerts.push(t); }
  });
  return out;)JS");
  return s;
}

// Runs on the select itself. The labels are tried in the order given, so the first label that has
// an option wins, and the option text must equal it exactly after cleaning. The input and change
// events are sent by hand because setting a value from script fires none, and the page would not
// notice the choice.
const std::string& levelScript() {
  static const std::string s = pageFunction("labels", R"JS(
  var sel = this;
  for (var i = 0; i < labels.length; i++) {
    for (var j = 0; j < sel.options.length; j++) {
      var o = sel.options[j];
      if (clean(o.textContent || "") !== labels[i]) continue;
      sel.focus();
      o.selected = true;
      sel.value = o.value;
      sel.dispatchEvent(new Event("input", {bubbles: true}));
      sel.dispatchEvent(new Event("change", {bubbles: true}));
      sel.blur();
      return true;
    }
  }
  return false;)JS");
  return s;
}

const std::string& valueScript() {
  static const std::string s = pageFunction("", "return String(this.value == null ? '' : this.value);");
  return s;
}

// Returns the same record shape as the box in historyScript, so it decodes into solidesBox. The
// click target is the first label when there is one, else the box itself.
const std::string& checkedScript() {
  static const std::string s = pageFunction("", R"JS(
  var ls = this.labels || [];
  return {id: idOf(this), click: idOf(ls.length ? ls[0] : this), checked: !!this.checked};)JS");
  return s;
}

// Trims before measuring and counts characters, not bytes, so accented text is not cut early.
// Blank text becomes empty, which the entry builders take as missing.
std::string cutTo(std::string_view s, size_t n) {
  const std::string t = base::TrimSpace(s);
  if (base::RuneCount(t) <= n) return t;
  return truncate(t, static_cast<int64_t>(n));
}

std::string firstNonBlank(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts) {
    if (!base::TrimSpace(t).empty()) return base::TrimSpace(t);
  }
  return {};
}

// A failed call and an answer that is not a string both give empty text, which setEntryField then
// treats as a value that did not stick.
std::string callOn(const base::Context& ctx, const element& e, const std::string& fn) {
  auto [c, cancel] = base::WithTimeout(ctx, kSolidesRead);
  base::Result<cdp::RemoteObject> r = e.page.CallFunctionOn(c, e.objectID, fn);
  cancel();
  return r && r->Value.is_string() ? r->Value.get<std::string>() : std::string();
}

}  // namespace

// Turns one role into the dialog's fields, or into an error that says what the profile lacks. On
// an error the fields stay empty and the entry must not be sent to addEntry.
solidesEntryOf solidesExperience(const profile::Experience& x) {
  solidesEntryOf out;
  solidesEntry& e = out.entry;
  e.kind = "professionalAdd";
  const std::string title = cutTo(x.Title, 100), company = cutTo(x.Company, 100);
  const std::string start = solidesMonth(x.Start, "01");
  std::string end = solidesMonth(x.End, "12");
  // A blank end date counts as a current role, and the current flag wins over an end date that is
  // filled in.
  const bool current = x.Current || base::TrimSpace(x.End).empty();
  if (title.empty() || company.empty()) {
    out.err = says("the profile lacks its title or company", "falta o cargo ou a empresa no perfil");
    return out;
  }
  if (start.empty()) {
    // The summary is set before leaving so that the failure can still be named; it has no dates
    // because one of them is missing.
    e.summary = title + ", " + company;
    out.err = says("the profile lacks its start date", "falta a data de início no perfil");
    return out;
  }
  if (!current && end.empty()) {
    e.summary = title + ", " + company;
    out.err = says("the profile lacks its end date", "falta a data de fim no perfil");
    return out;
  }
  // The order matters: addEntry fills the fields in this order and takes the first one as the sign
  // that the dialog has opened.
  e.fields = {{.name = "occupation", .value = title}, {.name = "company", .value = company},
              {.name = "startDate", .value = start, .kind = "date"}};
  if (current) {
    e.fields.push_back({.name = "current", .value = "true", .kind = "check"});
    // This word goes into the summary only; a current role has no endDate field, and its summary
    // ends in "– atual)".
    end = "atual";
  } else {
    e.fields.push_back({.name = "endDate", .value = end, .kind = "date"});
  }
  const std::string description = truncate(base::TrimSpace(base::Join(x.Highlights, "\n")), 2000);
  if (!description.empty()) e.fields.push_back({.name = "description", .value = description});
  // A confirmed plan finds its roles again by this text, so a change to the format would keep
  // plans made earlier from matching.
  e.summary = base::Sprintf("%s, %s (%s – %s)", title, company, start, end);
  return out;
}

// Builds the course entry the same way, with the field of study preferred over the degree as the
// course name. The saved level helps to find the option labels that fit, and without such a label
// the course is refused instead of guessed.
solidesEntryOf solidesCourse(std::string_view savedLevel, const profile::Education& s) {
  solidesEntryOf out;
  solidesEntry& e = out.entry;
  e.kind = "courseAdd";
  const std::string course = cutTo(firstNonBlank({s.Field, s.Degree}), 100);
  const std::string school = cutTo(s.School, 100);
  std::optional<std::string_view> year = yearPattern().Find(s.End);
  const std::vector<std::string> levels = solidesCourseLevels(savedLevel, s.School, s.Degree, s.Field);
  // Set ahead of the checks so that a missing year or an unclear level is still reported under the
  // course and school.
  if (!course.empty() && !school.empty()) e.summary = course + ", " + school;
  if (course.empty() || school.empty()) {
    out.err = says("the profile lacks its course or school", "falta o curso ou a instituição no perfil");
    return out;
  }
  if (!year) {
    out.err = says("the profile lacks its completion year", "falta o ano de conclusão no perfil");
    return out;
  }
  if (levels.empty()) {
    out.err = says("its level is unclear (save your education level in your answers)",
                   "o nível do curso não está claro (salve sua escolaridade nas respostas)");
    return out;
  }
  e.fields = {{.name = "course", .value = course}, {.name = "college", .value = school},
              {.name = "level", .kind = "level", .levels = levels},
              {.name = "endDate", .value = std::string(*year), .kind = "date"}};
  // The first label stands for the level here, although the form may offer only a later one of the
  // list. The text also serves to find the course again under a confirmed plan.
  e.summary = base::Sprintf("%s, %s (%s, %s)", course, school, levels.front(), *year);
  return out;
}

// What the form itself complains about replaces the given message, as it tells the user more than
// a general failure does.
base::Error dialogSays(std::string_view message, const solidesDialog& d) {
  if (d.Alerts.empty()) return base::Error::New(std::string(message));
  return base::Error::New(std::string(i18n::T("the form says: ", "o formulário diz: ")) + base::Join(d.Alerts, "; "));
}

solidesHistory solidesRun::lookHistory(const base::Context& ctx) const {
  return solidesRead<solidesHistory>(ctx, page, historyScript());
}

base::Status solidesRun::history(const base::Context& ctx) {
  solidesHistory h = lookHistory(ctx);
  const auto empty = [](const std::optional<solidesSection>& s) { return s && s->empty(); };
  // Leaves at once when neither list is known to be empty, so entries already on the page are not
  // added twice. A list that could not be read also ends here.
  if (!empty(h.Exp) && !empty(h.Edu)) return base::Ok();
  TRY(sleep(ctx, kListSettle));
  // The second look after the pause is the one acted on, since a list may have been drawn before
  // its saved items arrived.
  h = lookHistory(ctx);
  // A ticked box for having no experience already answers the list, so no role is added over it.
  if (empty(h.Exp) && (!h.None || !h.None->Checked)) {
    progress(ctx, "filling", std::string(i18n::T("Sólides: your experiences", "Sólides: suas experiências")));
    f.out.push_back(addExperiences(ctx));
  }
  // ctx.Err() is a status that is true while the context is still live, so an ended run does not
  // start on the courses.
  if (empty(h.Edu) && ctx.Err()) {
    progress(ctx, "filling", std::string(i18n::T("Sólides: your education", "Sólides: suas formações")));
    f.out.push_back(addEducation(ctx));
  }
  return ctx.Err();
}

FieldResult solidesRun::addExperiences(const base::Context& ctx) {
  FieldResult r{.Label = "Adicionar experiência", .FieldType = "textarea", .Required = true};
  std::vector<std::string> added, failed;
  std::vector<const profile::Experience*> roles;
  if (f.app.PlanOnly) {
    // Under a confirmed plan: the box of no experience ticked where the
    // review showed it ticked, else the roles the review lists, each by
    // the summary it showed.
    if (!plannedEntries(f.app, "Não possuo experiência", ", ").empty()) return noExperience(ctx);
    roles = plannedPick(plannedEntries(f.app, r.Label, "; "), f.app.PlanRoles,
                        [](const profile::Experience& x) { return solidesExperience(x).entry.summary; }, failed);
  } else {
    for (const profile::Experience& x : f.app.Profile.Experience) roles.push_back(&x);
    if (roles.empty()) return noExperience(ctx);
  }
  // A role that fails does not stop the others; its reason is collected and the loop goes on until
  // the limit or the end of the context.
  for (size_t i = 0; i < roles.size() && i < kMaxEntries && ctx.Err(); ++i) {
    const profile::Experience& x = *roles[i];
    solidesEntryOf e = solidesExperience(x);
    std::optional<base::Error> err = e.err;
    if (!err) {
      // The count is the number of items the list must show afterwards. The list began empty, so
      // after two added roles the next one waits for three, and failed roles are not counted.
      if (base::Status st = addEntry(ctx, true, added.size() + 1, e.entry); !st) err = st.error();
    }
    if (!err) {
      added.push_back(e.entry.summary);
      continue;
    }
    // The summary is empty when the title or company is missing, so the title or else the company
    // names the role.
    failed.push_back(base::Sprintf("%s: %s", firstNonBlank({e.entry.summary, x.Title, x.Company}), err->Message()));
  }
  return entriesResult(added, failed, r);
}

FieldResult solidesRun::addEducation(const base::Context& ctx) {
  FieldResult r{.Label = "Adicionar formação", .FieldType = "textarea", .Required = true};
  // The same level goes into matching the plan and into building the entries; otherwise the two
  // summaries of one course could differ.
  const std::string level = f.res.value("education_level", "").value;
  std::vector<std::string> added, failed;
  std::vector<const profile::Education*> schools;
  if (f.app.PlanOnly) {
    schools = plannedPick(plannedEntries(f.app, r.Label, "; "), f.app.PlanCourses,
                          [&](const profile::Education& s) { return solidesCourse(level, s).entry.summary; }, failed);
  } else {
    for (const profile::Education& s : f.app.Profile.Education) schools.push_back(&s);
    if (schools.empty()) {
      // An empty profile leaves the field for review, because unlike the experience list this one
      // has no box to tick for having none.
      return solidesSkip(r, i18n::T("the profile has no education to add", "o perfil não tem formação para adicionar"));
    }
  }
  for (size_t i = 0; i < schools.size() && i < kMaxEntries && ctx.Err(); ++i) {
    const profile::Education& s = *schools[i];
    solidesEntryOf e = solidesCourse(level, s);
    std::optional<base::Error> err = e.err;
    if (!err) {
      if (base::Status st = addEntry(ctx, false, added.size() + 1, e.entry); !st) err = st.error();
    }
    if (!err) {
      added.push_back(e.entry.summary);
      continue;
    }
    failed.push_back(
        base::Sprintf("%s: %s", firstNonBlank({e.entry.summary, s.Field, s.Degree, s.School}), err->Message()));
  }
  return entriesResult(added, failed, r);
}

// Ticks the box that stands for an empty experience list. When the page has no such box, the list
// itself is reported as skipped, under the label of its add button.
FieldResult solidesRun::noExperience(const base::Context& ctx) {
  const std::string label = "Não possuo experiência";
  solidesHistory h = lookHistory(ctx);
  if (!h.None) {
    FieldResult r{.Label = "Adicionar experiência", .FieldType = "textarea", .Required = true};
    return solidesSkip(r, i18n::T("the profile has no experience to add", "o perfil não tem experiência para adicionar"));
  }
  FieldResult r{.Label = label, .FieldType = "checkbox", .Required = true, .Options = {label}};
  if (base::Status st = click(ctx, h.None->Click.empty() ? h.None->ID : h.None->Click); !st) {
    return solidesSkip(r, st.error().Message());
  }
  // A click can be accepted without any effect, so the box itself is checked before the answer is
  // reported as filled.
  if (!toggled(ctx, *f.choicesOn(), h.None->ID, true)) return solidesSkip(r, "did not toggle");
  r.Value = label;
  r.Source = "profile";
  return r;
}

// The name selects the field whose id is returned. Callers that pass an empty name use only the
// open state, the buttons and the alerts. A failed read looks like a closed dialog.
solidesDialog solidesRun::dialog(const base::Context& ctx, std::string_view name) const {
  base::json::Value w = base::json::Value::object();
  w["save"] = words.dialogSave;
  w["cancel"] = words.dialogCancel;
  return solidesRead<solidesDialog>(ctx, page, dialogScript(), {std::string(name), w});
}

// Cancels on a best effort: without a cancel button, or when the click fails, the dialog stays as
// it is. The wait gives it time to disappear before the next entry clicks an add button.
void solidesRun::closeDialog(const base::Context& ctx) {
  solidesDialog d = dialog(ctx, "");
  if (!d.Open || d.Cancel.empty()) return;
  if (!click(ctx, d.Cancel)) return;
  (void)solidesPoll(ctx, kDialogClose, kDialogPoll, [&] { return !dialog(ctx, "").Open; });
}

// Adds one entry from start to end: click add, wait for the form, set each field, wait for save,
// click it, and wait until the list shows the entry. Failures after the dialog was asked for try
// to close it, so that it does not stand in the way of the next entry.
base::Status solidesRun::addEntry(const base::Context& ctx, bool roles, size_t count, const solidesEntry& entry) {
  const auto sectionOf = [&](const solidesHistory& h) { return roles ? h.Exp : h.Edu; };
  std::optional<solidesSection> s = sectionOf(lookHistory(ctx));
  if (!s || s->Add.empty()) return base::Fail(base::Error::New("its button is gone"));
  TRY(click(ctx, s->Add));
  // The form names its fields by path: kind "courseAdd" and name "college" give
  // "experiences.courseAdd.college".
  const auto full = [&](const solidesEntryField& x) { return "experiences." + entry.kind + "." + x.name; };
  const std::string first = entry.fields.empty() ? std::string() : full(entry.fields.front());
  if (!solidesPoll(ctx, kDialogOpen, kDialogPoll, [&] { return !dialog(ctx, first).Field.empty(); })) {
    closeDialog(ctx);
    return base::Fail(base::Error::New("its form did not open"));
  }
  auto fail = [&](base::Error e) -> base::Status {
    closeDialog(ctx);
    return base::Fail(std::move(e));
  };
  for (const solidesEntryField& x : entry.fields) {
    if (base::Status st = setEntryField(ctx, full(x), x); !st) {
      return fail(base::Errorf("%s: %w", x.name, st.error()));
    }
  }
  solidesDialog d;
  // The script reports save only while it is enabled, so this waits for the form to accept the
  // values. d is assigned inside the check so that its last alerts are at hand for the error.
  if (!solidesPoll(ctx, kSaveReady, kDialogPoll, [&] { return !(d = dialog(ctx, "")).Save.empty(); })) {
    return fail(dialogSays("its form can't be saved", d));
  }
  if (base::Status st = click(ctx, d.Save); !st) return fail(st.error());
  const bool shown = solidesPoll(ctx, kEntryShown, kDialogPoll, [&] {
    d = dialog(ctx, "");
    std::optional<solidesSection> now = sectionOf(lookHistory(ctx));
    // Both signs are needed: a failed read also looks like a closed dialog, and the list must have
    // grown to the expected count.
    return !d.Open && now && now->Items.size() >= count;
  });
  if (!shown) return fail(dialogSays("the entry did not show in the list", d));
  return base::Ok();
}

// Sets one field according to its kind and confirms the result where the page can be asked. The
// element is looked up by name each time, so no id is carried over from an earlier state of the
// dialog.
base::Status solidesRun::setEntryField(const base::Context& ctx, const std::string& full,
                                       const solidesEntryField& x) {
  solidesDialog d = dialog(ctx, full);
  if (d.Field.empty()) return base::Fail(base::Error::New("field not found"));
  base::Result<element> e = el(ctx, page, f.destination, d.Field);
  if (!e) return base::Fail(e.error());
  if (x.kind == "check") {
    auto [c, cancel] = base::WithTimeout(ctx, kSolidesRead);
    base::Result<cdp::RemoteObject> box = e->page.CallFunctionOn(c, e->objectID, checkedScript());
    cancel();
    solidesBox b;
    if (box && box->Value.is_object()) (void)base::json::Unmarshal(box->Value.dump(), b);
    // A box that is already ticked is left alone, since a click would clear it. If its state could
    // not be read, b keeps its defaults and the field itself is clicked.
    if (b.Checked) return base::Ok();
    TRY(click(ctx, b.Click.empty() ? d.Field : b.Click));
    if (!toggled(ctx, *f.choicesOn(), d.Field, true)) return base::Fail(base::Error::New("did not toggle"));
    return base::Ok();
  }
  if (x.kind == "level") {
    auto [c, cancel] = base::WithTimeout(ctx, kSolidesRead);
    base::Result<cdp::RemoteObject> r = e->page.CallFunctionOn(c, e->objectID, levelScript(), {x.levels});
    cancel();
    if (r && r->Value.is_boolean() && r->Value.get<bool>()) return base::Ok();
    return base::Fail(base::Errorf("no option for %s", base::Join(x.levels, ", ")));
  }
  const auto holds = [&](std::string_view shown) {
    // Dates are compared by digits alone because an input mask may show other separators:
    // "03/2021" and "03-2021" both read as 032021.
    if (x.kind == "date") return digitsOf(shown) == digitsOf(x.value);
    return sameText(shown, x.value);
  };
  scrollTo(ctx, *e);
  TRY(focusEl(ctx, *e));
  clearText(ctx, *e);
  // Typing comes first, at the filler's key pace, and needs the focus and the emptied field from
  // the lines above; leftover text would mix with the new value.
  TRY(insert(ctx, page, keyPace{f.KeyMin, f.KeyMax}, x.value));
  (void)fireChange(ctx, *e, true);
  std::string shown = callOn(ctx, *e, valueScript());
  if (holds(shown)) return base::Ok();
  // The second way sets the value directly, for fields whose mask or script spoils typed text. It
  // is read back as well, and a value that still differs is reported with what the page shows.
  TRY(setNative(ctx, *e, x.value));
  shown = callOn(ctx, *e, valueScript());
  if (holds(shown)) return base::Ok();
  return base::Fail(base::Errorf("value did not stick (page shows %q)", shown));
}

}  // namespace kestrova::apply
