// "My Experience": the résumé upload and the repeatable sections, filled
// from the profile one item per entry in profile order. Items the site
// already shows are reused, missing ones added and extra ones deleted;
// after the step's filler pass every item is checked again and repaired,
// deleted or reported while a required field is empty. Nothing here stops
// the run: every failure becomes an entry's error.
#include <algorithm>
#include <utility>

#include "apply/adapters/workday/experience_script.h"
#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/widgets.h"
#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "apply/fields/answerer.h"
#include "apply/fields/value.h"
#include "apply/page/element.h"
#include "apply/step/combo_field.h"
#include "base/format.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/cdp/dom.h"
#include "profile/levels.h"

namespace kestrova::apply {

namespace {

// A list showing one of these prompts counts as having no choice made. Text after the prompt is
// allowed, as in "Select One (required)".
const base::Regex& experiencePlaceholder() {
  static const base::Regex re = base::Regex::MustCompile(R"((?i)^\s*(select one|selecione|seleccione)\b)");
  return re;
}

// Works on a copy, so the label, type, Required and Options gathered so far survive while the
// value is dropped. An empty err with review false marks a field left blank on purpose.
FieldResult skippedEntry(FieldResult r, const std::string& err, bool review) {
  r.Value.clear();
  r.Source = "skipped";
  r.Err = err;
  r.NeedsReview = review;
  return r;
}

// A failed script call, a null and JSON of the wrong shape all give nullopt, so callers cannot
// tell "not there" from "could not be read" and must treat both alike.
template <typename T>
std::optional<T> decoded(const base::Result<base::json::Value>& v) {
  if (!v || v->is_null()) return std::nullopt;
  T out;
  if (!base::json::Unmarshal(v->dump(), out)) return std::nullopt;
  return out;
}

std::string baseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The colon and space after the item are part of the match, so "Education 1" takes "Education 1:
// Degree" but not "Education 10: Degree".
bool startsWithItem(const std::string& label, const std::string& item) {
  return label.size() > item.size() + 1 && label.compare(0, item.size() + 2, item + ": ") == 0;
}

// Replaces the first entry with the result's label, or appends it.
void replaceOrAppend(std::vector<FieldResult>& entries, FieldResult r) {
  for (FieldResult& e : entries) {
    if (e.Label == r.Label) {
      e = std::move(r);
      return;
    }
  }
  entries.push_back(std::move(r));
}

}  // namespace

// The name goes into the entry labels that drafts and reviewed answers are matched by, so changing
// it would break that match. The patterns go to the page script and cover English, Portuguese and
// Spanish headings.
const wdSection& wdWorkSection() {
  static const wdSection s{"Work Experience", "workExperience",
                           R"(^\s*(work experience|experi[eê]ncia profissional|experiencia laboral)\s*$)"};
  return s;
}
const wdSection& wdEducationSection() {
  static const wdSection s{"Education", "education",
                           R"(^\s*(education|forma[cç][aã]o( acad[eê]mica)?|educa[cç][aã]o|educaci[oó]n)\s*$)"};
  return s;
}
const wdSection& wdWebsiteSection() {
  static const wdSection s{"Websites", "web(?:sites?|Address(?:es)?)", R"(^\s*(websites?|sites?|social network urls?)\s*$)"};
  return s;
}
const wdSection& wdLanguageSection() {
  static const wdSection s{"Languages", "languages?", R"(^\s*(languages?|idiomas?|l[ií]nguas?)\s*$)"};
  return s;
}

// Positions count from 1, so callers add one to their index.
std::string itemLabel(const std::string& section, int64_t position) {
  return base::Sprintf("%s %d", section, position);
}
std::string itemFieldLabel(const std::string& section, int64_t position, const std::string& field) {
  return base::Sprintf("%s %d: %s", section, position, field);
}

// ---- rows from the profile, or from the plan ----

std::optional<std::string> wdRun::planned(const std::string& label, const std::string& fieldType) const {
  // Label and type must both match, and the first draft wins. A draft with an empty value is
  // returned as an empty string, which itemField handles differently from nullopt, a field that
  // the plan does not list.
  for (const Draft& d : a.Drafts) {
    if (d.Label == label && d.FieldType == fieldType) return d.Value;
  }
  return std::nullopt;
}

// The number of rows is the highest item number found in the draft labels, so a lone "Education 2:
// Degree" gives two rows. Each hit moves the search window, which reaches 50 numbers past the
// highest found so far; a label further away is not counted. Every row is a copy of the given
// fields, without values.
std::vector<wdRow> wdRun::plannedRows(const wdSection& s, const wdRow& fields) const {
  int64_t items = 0;
  for (const Draft& d : a.Drafts) {
    for (int64_t n = items + 1; n <= items + 50; ++n) {
      const std::string item = itemLabel(s.name, n);
      if (d.Label == item || startsWithItem(d.Label, item)) items = n;
    }
  }
  return std::vector<wdRow>(static_cast<size_t>(items), fields);
}

std::vector<wdRow> wdRun::workEntries() const {
  // The plan's rows name fields only; itemField looks up each value among the drafts.
  if (a.PlanOnly) {
    return plannedRows(wdWorkSection(), {{.meta = "jobTitle", .label = "Job Title"},
                                         {.meta = "companyName", .label = "Company"},
                                         {.meta = "location", .label = "Location"},
                                         {.meta = "currentlyWorkHere", .label = "I currently work here"},
                                         {.meta = "startDate", .label = "From", .date = true},
                                         {.meta = "endDate", .label = "To", .date = true},
                                         {.meta = "roleDescription", .label = "Role Description"}});
  }
  std::vector<wdRow> out;
  for (const profile::Experience& e : a.Profile.Experience) {
    // A job without an end date counts as current even if the profile does not say so. It gets
    // "Yes" in the checkbox and no To field.
    const bool current = e.Current || base::TrimSpace(e.End).empty();
    wdRow row = {{.meta = "jobTitle", .label = "Job Title", .value = e.Title},
                 {.meta = "companyName", .label = "Company", .value = e.Company},
                 {.meta = "location", .label = "Location", .value = e.Location},
                 {.meta = "currentlyWorkHere", .label = "I currently work here", .value = current ? "Yes" : "No"},
                 {.meta = "startDate", .label = "From", .value = e.Start, .date = true}};
    if (!current) row.push_back({.meta = "endDate", .label = "To", .value = e.End, .date = true});
    if (!e.Highlights.empty()) {
      std::string text;
      // Highlights "A" and "B" become two lines, "• A" and "• B", with no line break at the end.
      for (const std::string& h : e.Highlights) text += (text.empty() ? "" : "\n") + std::string("\u2022 ") + h;
      row.push_back({.meta = "roleDescription", .label = "Role Description", .value = text});
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<wdRow> wdRun::schoolEntries() const {
  if (a.PlanOnly) {
    return plannedRows(wdEducationSection(),
                       {{.meta = "school", .label = "School or University"},
                        {.meta = "schoolName", .label = "School or University"},
                        {.meta = "degree", .label = "Degree"},
                        {.meta = "fieldOfStudy", .label = "Field of Study"},
                        {.meta = "firstYearAttended", .label = "From", .date = true},
                        {.meta = "lastYearAttended", .label = "To (Actual or Expected)", .date = true}});
  }
  std::vector<wdRow> out;
  for (const profile::Education& e : a.Profile.Education) {
    // The school is listed under two names because items differ in which one they have; itemField
    // returns nothing for a field the item lacks. The dates are cut to the year, so "2019-03" is
    // typed as "2019", and an empty date stays empty.
    out.push_back({{.meta = "school", .label = "School or University", .value = e.School},
                   {.meta = "schoolName", .label = "School or University", .value = e.School},
                   {.meta = "degree", .label = "Degree", .value = e.Degree},
                   {.meta = "fieldOfStudy", .label = "Field of Study", .value = e.Field},
                   {.meta = "firstYearAttended", .label = "From", .value = e.Start.substr(0, 4), .date = true},
                   {.meta = "lastYearAttended", .label = "To (Actual or Expected)", .value = e.End.substr(0, 4),
                    .date = true}});
  }
  return out;
}

std::vector<wdRow> wdRun::siteEntries() const {
  if (a.PlanOnly) return plannedRows(wdWebsiteSection(), {{.meta = "url", .label = "URL"}});
  std::vector<wdRow> out;
  for (const profile::Link& l : a.Profile.Basics.Links) {
    // Blank links are dropped before the rows are numbered, so "Websites 2" is the second usable
    // link, not always the second in the profile.
    const std::string url = base::TrimSpace(l.URL);
    if (!url.empty()) out.push_back({{.meta = "url", .label = "URL", .value = url}});
  }
  return out;
}

// ---- the résumé ----

std::optional<wdResume> wdRun::resumeBox(const base::Context& ctx) {
  return decoded<wdResume>(page.CallFunction(ctx, wdResumeBoxScript()));
}

// Waits until the number of items stops changing: three equal reads in a row, 300 ms apart, or 6
// seconds at most. The -1 keeps the first read from counting as a repeat. A read that fails counts
// as 0.
void wdRun::settleItems(const base::Context& ctx) {
  const base::Time end = base::Now().Add(6 * base::Second);
  int64_t prev = -1;
  int same = 0;
  while (base::Now() < end) {
    base::Result<base::json::Value> v = page.CallFunction(ctx, wdItemCountScript(), {kWDItemPattern});
    const int64_t n = v && v->is_number_integer() ? v->get<int64_t>() : 0;
    same = n == prev ? same + 1 : 0;
    prev = n;
    if (same >= 2 || !sleep(ctx, 300 * base::Millisecond)) return;
  }
}

// Returns nothing when the step has no résumé box. Otherwise there is one entry, whether the file
// was already there, was uploaded or failed.
std::optional<FieldResult> wdRun::uploadResume(const base::Context& ctx) {
  std::optional<wdResume> box = resumeBox(ctx);
  if (!box) return std::nullopt;
  FieldResult r{.Label = "Resume/CV", .FieldType = "file", .Required = box->Required, .Intent = "resume"};
  // Without a résumé file, the user is asked to look at it only if the site requires one.
  if (a.ResumePath.empty()) return skippedEntry(r, "", r.Required);
  const std::string name = baseName(a.ResumePath);
  auto listed = [&](const wdResume& b) {
    return std::any_of(b.Items.begin(), b.Items.end(),
                       [&](const std::string& item) { return item.find(name) != std::string::npos; });
  };
  // A file with this name is already on the page, so uploading again would add a second copy.
  if (listed(*box)) {
    r.Value = name;
    r.Source = "profile";
    return r;
  }
  progress(ctx, "uploading", "Resume/CV");
  const destinationTest dest = f ? f->destination : destinationTest{};
  for (int i = 0; i < 3; ++i) {
    // The start of this attempt is kept so that only requests dropped since then can justify
    // another one.
    const base::Time t = base::Now();
    int64_t before = 0;
    if (i > 0) {
      net.quiet(ctx, times.calm);
      (void)page.CallFunction(ctx, wdRemoveFailedScript());
      (void)sleep(ctx, 500 * base::Millisecond);
      // The box is read again because its input may have been replaced. Its failure count is taken
      // after the clean-up, so that an error still on the page is not mistaken for a new one.
      box = resumeBox(ctx);
      if (!box) return skippedEntry(r, "upload failed: the resume box is gone", true);
      before = box->Fails;
    }
    base::Result<element> input = el(ctx, page, dest, box->Input);
    if (!input) return skippedEntry(r, input.error().Message(), true);
    if (base::Status st = cdp::SetFileInputFiles(ctx, page, input->objectID, {a.ResumePath}); !st) {
      return skippedEntry(r, st.error().Message(), true);
    }
    std::string failure;
    const base::Time end = base::Now().Add(30 * base::Second);
    for (;;) {
      // ctx.Err() converts to true while the context is live, so this branch is the cancelled run.
      // It ends with no error text, only the review mark.
      if (!ctx.Err()) return skippedEntry(r, "", true);
      std::optional<wdResume> now = resumeBox(ctx);
      // Both signs are needed: the box reports success and our file name is in its list. The wait
      // that follows lets items settle before the sections are counted.
      if (now && now->OK && listed(*now)) {
        settleItems(ctx);
        r.Value = name;
        r.Source = "profile";
        return r;
      }
      // With one old failure left on the page, before is 1 and a new failure needs a count of 2.
      if (now && !now->Failed.empty() && now->Fails > before) {
        failure = "upload failed: " + now->Failed;
        break;
      }
      if (base::Now() >= end) {
        failure = "upload did not finish";
        break;
      }
      if (!sleep(ctx, 200 * base::Millisecond)) return skippedEntry(r, "", true);
    }
    // Another attempt is made only when a request was dropped during this one, at most twice. A
    // file the site refused by itself is reported at once, since sending it again would not help.
    if (i < 2 && net.dropped(t) > 0 && ctx.Err()) {
      wdTrace(base::Sprintf("upload: again after a dropped request (%s)", failure));
      continue;
    }
    return skippedEntry(r, failure, true);
  }
  return skippedEntry(r, "upload did not finish", true);
}

// ---- sections and items ----

std::optional<wdSectionInfo> wdRun::sectionInfo(const base::Context& ctx, const wdSection& s) {
  return decoded<wdSectionInfo>(page.CallFunction(ctx, wdSectionInfoScript(), {s.heading, s.origin}));
}

// Makes sure that index n exists in info, which is refreshed in place so the caller can use
// Items[n] afterwards. Nothing returned means success. One call adds one item at most, so callers
// must go through the indexes in order.
std::optional<FieldResult> wdRun::ensureItem(const base::Context& ctx, const wdSection& s, wdSectionInfo& info,
                                             size_t n) {
  if (n < info.Items.size()) return std::nullopt;
  FieldResult entry{.Label = itemLabel(s.name, static_cast<int64_t>(n) + 1), .FieldType = "text"};
  const destinationTest dest = f ? f->destination : destinationTest{};
  if (info.Add.empty() || !click(ctx, page, dest, info.Add)) return skippedEntry(entry, "could not add an item", true);
  // The button is clicked once and then only the list is polled, because a second click on a slow
  // page could add two items. A failed read keeps the previous list.
  const base::Time end = base::Now().Add(20 * base::Second);
  while (base::Now() < end) {
    if (n < info.Items.size()) return std::nullopt;
    (void)sleep(ctx, 150 * base::Millisecond);
    if (std::optional<wdSectionInfo> again = sectionInfo(ctx, s)) info = std::move(*again);
  }
  // The last read in the loop may have brought the item just as time ran out.
  if (n < info.Items.size()) return std::nullopt;
  return skippedEntry(entry, "the added item did not show", true);
}

// The page may take a moment to accept typed text, so the field is read for up to 1.5 seconds,
// with at least one read. Spaces at either end are ignored.
bool wdRun::itemHolds(const base::Context& ctx, const std::string& item, const std::string& meta,
                      const std::string& text) {
  const base::Time end = base::Now().Add(1500 * base::Millisecond);
  for (;;) {
    std::optional<wdItemField> got = decoded<wdItemField>(page.CallFunction(ctx, wdItemFieldScript(), {item, meta}));
    if (got && base::TrimSpace(got->Value) == base::TrimSpace(text)) return true;
    if (base::Now() >= end) return false;
    (void)sleep(ctx, 150 * base::Millisecond);
  }
}

// Any choice other than a placeholder counts; whether it is the option that was clicked is not
// compared.
bool wdRun::itemPicked(const base::Context& ctx, const std::string& item, const std::string& meta) {
  const base::Time end = base::Now().Add(1500 * base::Millisecond);
  for (;;) {
    std::optional<wdItemField> got = decoded<wdItemField>(page.CallFunction(ctx, wdItemFieldScript(), {item, meta}));
    if (got && !base::TrimSpace(got->Value).empty() && !experiencePlaceholder().Match(got->Value)) return true;
    if (base::Now() >= end) return false;
    (void)sleep(ctx, 150 * base::Millisecond);
  }
}

bool wdRun::itemHasText(const base::Context& ctx, const std::string& item, const std::string& meta) {
  std::optional<wdItemField> got = decoded<wdItemField>(page.CallFunction(ctx, wdItemFieldScript(), {item, meta}));
  return got && (got->Kind == "text" || got->Kind == "textarea");
}

// An empty list means the item is complete, while nullopt means it could not be read. The repair
// leaves the item alone in both cases.
std::optional<std::vector<std::string>> wdRun::itemEmpty(const base::Context& ctx, const std::string& item) {
  return decoded<std::vector<std::string>>(page.CallFunction(ctx, wdItemEmptyScript(), {item}));
}

// True means the page confirmed that the item is gone. A failed read is not taken as gone, and an
// item still there after 3 seconds counts as not deleted.
bool wdRun::deleteItem(const base::Context& ctx, const std::string& item) {
  base::Result<base::json::Value> b = page.CallFunction(ctx, wdDeleteButtonScript(), {item});
  if (!b || !b->is_string() || b->get<std::string>().empty()) return false;
  if (!click(ctx, page, f ? f->destination : destinationTest{}, b->get<std::string>())) return false;
  const base::Time end = base::Now().Add(3 * base::Second);
  for (;;) {
    base::Result<base::json::Value> there = page.CallFunction(ctx, wdExistsScript(), {item});
    if (there && there->is_boolean() && !there->get<bool>()) return true;
    if (base::Now() >= end) return false;
    (void)sleep(ctx, 150 * base::Millisecond);
  }
}

// Brings back what an answerer chose in the reviewed run, so the submit repeats it. Entries from
// the profile are left out, as are blank ones and ones still marked for review.
std::optional<std::string> wdRun::reviewedAnswer(const std::string& label, const std::string& fieldType) const {
  if (mode != apply::Mode::Submit) return std::nullopt;
  for (const FieldResult& r : a.Reviewed) {
    if (r.Label == label && r.FieldType == fieldType && r.Source == "llm" && !base::TrimSpace(r.Value).empty() &&
        !r.NeedsReview) {
      return r.Value;
    }
  }
  return std::nullopt;
}

// Fills one field of one item and reports it. Nothing returned means that the item lacks the
// field, or that the plan does not list it and it is empty. An entry with an empty value means the
// field was skipped or failed. The field is read from the page on each call, so the method can be
// repeated, which the retry below and repairItems rely on.
std::optional<FieldResult> wdRun::itemField(const base::Context& ctx, wdWidgets& w, size_t n, const std::string& item,
                                            const wdSection& s, const wdField& want) {
  std::optional<wdItemField> got =
      decoded<wdItemField>(page.CallFunction(ctx, wdItemFieldScript(), {item, want.meta}));
  if (!got || got->ID.empty()) return std::nullopt;
  const int64_t position = static_cast<int64_t>(n) + 1;
  FieldResult r{.Label = itemFieldLabel(s.name, position, got->Label.empty() ? want.label : got->Label),
                .Required = got->Required};
  // Dates are reported as "text", and prompts and lists both as "select". Drafts and reviewed
  // answers are looked up by this type together with the label, so the mapping has to stay the
  // same between a review and its submit.
  r.FieldType = got->Kind == "date" || got->Kind == "text" ? "text"
                : got->Kind == "textarea"                  ? "textarea"
                : got->Kind == "checkbox"                  ? "checkbox"
                                                           : "select";
  std::string v = base::TrimSpace(want.value);
  if (a.PlanOnly) {
    std::optional<std::string> p = planned(r.Label, r.FieldType);
    if (!p) {
      // A field the confirmed review did not show is typed nothing; one
      // that holds a value anyway is not the form the user confirmed.
      const std::string held = got->Kind == "checkbox" ? (got->Checked ? "Yes" : "") : base::TrimSpace(got->Value);
      // An unticked checkbox or a list still showing its placeholder holds nothing, so it is not
      // reported as a difference from the plan.
      if (held.empty() || experiencePlaceholder().Match(held)) return std::nullopt;
      unplanned.push_back({.Label = r.Label, .FieldType = r.FieldType, .Have = held, .Reason = "unlisted"});
      return skippedEntry(r, "", false);
    }
    v = base::TrimSpace(*p);
  }
  if (v.empty()) return skippedEntry(r, "", r.Required);
  const destinationTest dest = f ? f->destination : destinationTest{};
  std::shared_ptr<choicePage> cp = f->choicesOn();
  // Changes r itself and returns a copy. NeedsReview is left alone on purpose, so a mark set by
  // the answerer survives a successful pick.
  auto done = [&](std::string value, std::string source) {
    r.Value = std::move(value);
    r.Source = std::move(source);
    r.Err.clear();
    return r;
  };
  if (got->Kind == "date") {
    std::optional<wdDate> d = parseDate(v, base::Now());
    if (!d) return skippedEntry(r, base::Sprintf("%q is not a date", v), true);
    base::Result<std::string> shown = w.typeDate(ctx, *f, got->ID, *d);
    if (!shown) return skippedEntry(r, shown.error().Message(), true);
    // The entry reports what typeDate returned, not the profile's own spelling of the date.
    return done(*shown, "profile");
  }
  if (got->Kind == "text" || got->Kind == "textarea") {
    // The text is cut before typing, and the check below compares with the cut text; comparing
    // with the full one would fail for every value over the limit.
    const std::string text = got->MaxLength > 0 ? truncate(v, got->MaxLength) : v;
    base::Status st = base::Ok();
    if (base::Result<element> e = el(ctx, page, dest, got->ID); !e) {
      st = base::Fail(e.error());
    } else {
      st = f->pageOps->typeText(ctx, controlRef{got->ID, got->Kind, got->Kind, got->Value}, text, true,
                                shownAs::text, "");
    }
    // A typing error is overruled when the field turns out to hold the text after all. When typing
    // reports success, the field is not read again.
    if (!st && !itemHolds(ctx, item, want.meta, text)) return skippedEntry(r, st.error().Message(), true);
    return done(text, "profile");
  }
  if (got->Kind == "checkbox") {
    // A click toggles the box, so it is made only when the state differs: "No" on an unticked box
    // compares false with false and clicks nothing.
    if ((v == "Yes") != got->Checked) {
      if (base::Status st = click(ctx, page, dest, got->ID); !st) return skippedEntry(r, st.error().Message(), true);
    }
    return done(v, "profile");
  }
  if (got->Kind == "prompt") {
    control c{.ID = got->ID, .Kind = "combobox", .Name = want.meta};
    // When the item also has schoolName as a plain text box, the row's next field types the school
    // there, so this prompt is not the one place for it.
    base::Result<std::string> picked =
        want.meta == "school" && itemHasText(ctx, item, "schoolName") ? w.promptPickWith(ctx, *f, v, nullptr, c, "")
                                                                       : w.promptPick(ctx, *f, v, c, "");
    (void)cp->press(ctx, "Escape");
    if (!picked) return skippedEntry(r, picked.error().Message(), true);
    return done(*picked, "profile");
  }
  // A list.
  if (base::Result<element> e = el(ctx, page, dest, got->ID); !e) return skippedEntry(r, e.error().Message(), true);
  control c{.ID = got->ID, .Kind = "combobox", .Type = "wd-select"};
  // Placeholders are removed before labels are taken, so an index into labels is also the right
  // index into opts.
  auto real = [](std::vector<shownOption> opts) {
    std::erase_if(opts, [](const shownOption& o) { return experiencePlaceholder().Match(o.Label); });
    return opts;
  };
  base::Result<std::vector<shownOption>> opened = openCombo(ctx, *cp, c);
  if (!opened) return skippedEntry(r, opened.error().Message(), true);
  std::vector<shownOption> opts = real(*opened);
  // A list may open before its options have loaded. Up to three rounds wait 900 ms, then close the
  // list, pause for half a second and open it again.
  for (int i = 0; i < 3 && opts.empty(); ++i) {
    opts = real(waitOptions(ctx, *cp, got->ID, "", 900 * base::Millisecond));
    if (!opts.empty()) break;
    (void)cp->press(ctx, "Escape");
    if (!sleep(ctx, 500 * base::Millisecond)) break;
    if (base::Result<std::vector<shownOption>> again = openCombo(ctx, *cp, c)) opts = real(*again);
  }
  const std::vector<std::string> labels = labelsOf(opts);
  // Recorded before the choice is made, so that an entry that fails to match still shows what the
  // site offered.
  r.Options = labels;
  int64_t pick = -1;
  std::string source = "profile";
  if (a.PlanOnly) {
    // The option the review showed, by its whole label.
    for (size_t i = 0; i < labels.size() && pick < 0; ++i) {
      // Runs of spaces are evened out, but case must match, and a close match is not accepted as
      // it would be for a profile value.
      if (base::CollapseSpace(base::TrimSpace(labels[i])) == base::CollapseSpace(v)) pick = static_cast<int64_t>(i);
    }
  } else if (want.level) {
    // With rank 3 and options naming 1, 2 and 4, best goes from 0 to 1 to 2 and the second option
    // is picked; 4 is passed over, so the level is not overstated. A rank of 0 skips the loop and
    // ends as "matches no option".
    const int64_t rank = profile::LanguageRank(v);
    int64_t best = 0;
    // The option naming the rank, else the one naming the highest rank
    // below it (the first of equal ones).
    for (size_t i = 0; rank > 0 && i < labels.size() && best != rank; ++i) {
      const profile::RankSet named = profile::LanguageRanks(labels[i]);
      if (named.contains(rank)) {
        best = rank;
        pick = static_cast<int64_t>(i);
        break;
      }
      for (int64_t has : named) {
        if (has < rank && has > best) {
          best = has;
          pick = static_cast<int64_t>(i);
        }
      }
    }
  } else if (want.strict) {
    // The same name wins first, then another name for the same language. The looser matching and
    // the answerer below are not used here, so an absent language is reported instead of replaced
    // by a similar one.
    for (size_t i = 0; i < labels.size() && pick < 0; ++i) {
      if (normalize(labels[i]) == normalize(v)) pick = static_cast<int64_t>(i);
    }
    const std::string lang = profile::LanguageOf(v);
    // Without the check for an empty lang, two names that are both unknown would count as the same
    // language.
    for (size_t i = 0; !lang.empty() && i < labels.size() && pick < 0; ++i) {
      if (profile::LanguageOf(labels[i]) == lang) pick = static_cast<int64_t>(i);
    }
  } else {
    pick = chooseOption(v, labels);
    if (pick < 0) {
      // A reviewed answer takes the place of asking: if it no longer matches an option, the field
      // fails and the answerer is not consulted.
      if (std::optional<std::string> reviewed = reviewedAnswer(r.Label, r.FieldType)) {
        pick = chooseOption(*reviewed, labels);
        source = "llm";
      } else if (ans && !labels.empty()) {
        // The profile's value goes into the question in brackets, as in "Degree (BSc)", so the
        // answerer knows what to match with the options.
        Question q{.Label = (got->Label.empty() ? want.label : got->Label) + " (" + v + ")", .FieldType = "select",
                   .Options = labels, .Required = got->Required};
        base::Result<Answer> answer = ans->Answer(ctx, q);
        if (answer && !answer->Text.empty()) {
          // The answer is matched against the options too, so a text that fits none of them is not
          // used.
          pick = chooseOption(answer->Text, labels);
          r.NeedsReview = answer->NeedsReview;
          source = "llm";
        }
      }
    }
  }
  // Nothing was chosen, so the open list is closed before leaving; otherwise it would still be
  // open when the next field is handled.
  if (pick < 0 || static_cast<size_t>(pick) >= opts.size()) {
    (void)cp->press(ctx, "Escape");
    return skippedEntry(r, base::Sprintf("%q matches no option", v), true);
  }
  const shownOption chosen = opts[static_cast<size_t>(pick)];
  if (base::Status st = cp->click(ctx, chosen.ID); !st) return skippedEntry(r, st.error().Message(), true);
  // Gives the list up to 1.5 seconds to close before the field is read for its new value.
  const base::Time end = base::Now().Add(1500 * base::Millisecond);
  while (base::Now() < end && !cp->options(ctx, got->ID, "").empty()) {
    if (!sleep(ctx, 100 * base::Millisecond)) break;
  }
  if (itemPicked(ctx, item, want.meta)) return done(chosen.Label, source);
  // One more try with a fresh read of the field. The flag is set on a copy, so the recursion goes
  // one level deep and the caller's row keeps its own setting.
  if (!want.again) {
    wdField again = want;
    again.again = true;
    return itemField(ctx, w, n, item, s, again);
  }
  return skippedEntry(r, base::Sprintf("selection %q did not stick", chosen.Label), true);
}

// Fills one section, an item per row. A section that is absent, or for which the profile has no
// rows, is left alone, so the site's own items are not deleted in that case.
std::vector<FieldResult> wdRun::section(const base::Context& ctx, wdWidgets& w, const std::vector<wdRow>& rows,
                                        const wdSection& s) {
  std::vector<FieldResult> out;
  std::optional<wdSectionInfo> info = sectionInfo(ctx, s);
  if (!info || rows.empty()) return out;
  // Recorded before any filling, so repairItems also knows about a section that breaks off
  // halfway. The count is taken before items are added: an item at or past it was added by this
  // run.
  filled.push_back({s, static_cast<int64_t>(info->Items.size()), rows, false});
  for (size_t i = 0; i < rows.size(); ++i) {
    if (std::optional<FieldResult> failed = ensureItem(ctx, s, *info, i)) {
      out.push_back(std::move(*failed));
      // Later rows would need the missing item first, so the section stops here and repairItems
      // tries the rest again.
      filled.back().missed = true;
      return out;
    }
    for (const wdField& want : rows[i]) {
      if (std::optional<FieldResult> r = itemField(ctx, w, i, info->Items[i].ID, s, want)) out.push_back(std::move(*r));
    }
  }
  // Extra items go from the last to the first, so a deletion does not shift the ones still to
  // come. With 4 items and 2 rows, indexes 3 and 2 are deleted.
  for (size_t j = info->Items.size(); j-- > rows.size();) {
    if (deleteItem(ctx, info->Items[j].ID)) continue;
    out.push_back(skippedEntry(
        FieldResult{.Label = itemLabel(s.name, static_cast<int64_t>(j) + 1), .FieldType = "text"},
        "an item the profile doesn't have could not be deleted", true));
  }
  return out;
}

// Languages need their own method because the level fields are read from the page after the
// language has been chosen, so a row cannot be built in full beforehand.
std::vector<FieldResult> wdRun::languages(const base::Context& ctx, wdWidgets& w) {
  std::vector<FieldResult> out;
  std::vector<profile::Language> wanted;
  const wdSection& s = wdLanguageSection();
  if (a.PlanOnly) {
    // As many rows as the plan lists; every field of a row is typed with
    // its draft (itemField), whatever the row is made with here.
    wanted.assign(plannedRows(s, {}).size(), profile::Language{.Name = "(planned)"});
  } else {
    for (const profile::Language& l : a.Profile.Languages) {
      if (!base::TrimSpace(l.Name).empty()) wanted.push_back(l);
    }
  }
  std::optional<wdSectionInfo> info = sectionInfo(ctx, s);
  if (!info || wanted.empty()) return out;
  auto rowsOf = [&](const wdSectionInfo& in) {
    std::vector<std::string> ids;
    for (const wdItem& it : in.Items) ids.push_back(it.ID);
    return decoded<std::vector<wdLangRow>>(page.CallFunction(ctx, wdLangRowsScript(), {ids}))
        .value_or(std::vector<wdLangRow>{});
  };
  // One row that already holds something is enough to leave the whole section. This returns before
  // the section is recorded, so repairItems does not touch it either.
  for (const wdLangRow& row : rowsOf(*info)) {
    if (row.Held) return out;  // the site's own rows are left as they are
  }
  filled.push_back({s, static_cast<int64_t>(info->Items.size()), {}, false});
  const size_t open = info->Items.size();
  // Counts items, not languages: it stays put when a row is removed. If the row added at index 1
  // is deleted, the next language goes to index 1 as well.
  size_t i = 0;
  for (const profile::Language& lang : wanted) {
    if (std::optional<FieldResult> failed = ensureItem(ctx, s, *info, i)) {
      out.push_back(std::move(*failed));
      filled.back().missed = true;
      return out;
    }
    if (i >= open) settle(ctx, 2 * base::Second);
    const int64_t rank = profile::LanguageRank(lang.Level);
    const wdField nameField{.meta = "language", .label = "Language", .value = lang.Name, .strict = true};
    wdRow row = {nameField};
    // The name is recorded before it is filled, so a repair has at least that field to work with
    // if the rest fails.
    if (filled.back().rows.size() <= i) filled.back().rows.resize(i + 1);
    filled.back().rows[i] = row;
    std::optional<FieldResult> r = itemField(ctx, w, i, info->Items[i].ID, s, nameField);
    if (r) {
      // A row added here that took no language would be an empty item blocking the step, so it is
      // deleted. Its entry stays for the user to see but is no longer required.
      if (r->Value.empty() && i >= open && deleteItem(ctx, info->Items[i].ID)) {
        r->Required = false;
        r->Err = base::TrimSpace(r->Err + " (the row was removed)");
        out.push_back(std::move(*r));
        // The record must shrink with the page, or the rows after it would be matched with the
        // wrong items.
        filled.back().rows.resize(i);
        if (std::optional<wdSectionInfo> again = sectionInfo(ctx, s)) info = std::move(*again);
        continue;
      }
      // Reached when the row was already on the page or could not be deleted. Without a language
      // its levels are not filled, and the next language moves on to the next item.
      const bool empty = r->Value.empty();
      out.push_back(std::move(*r));
      if (empty) {
        ++i;
        continue;
      }
    }
    // Choosing a language can change the row's fields, so the page is left to settle and the level
    // fields are read afresh.
    settle(ctx, 2 * base::Second);
    std::vector<wdLangRow> rows = rowsOf(*info);
    // Rank 4 and above count as fluent: a level of rank 3 gives "No". In a plan run itemField
    // replaces this with the draft's value.
    row.push_back({.meta = "native", .label = "I am fluent in this language", .value = rank >= 4 ? "Yes" : "No"});
    if (i < rows.size()) {
      for (const std::string& meta : rows[i].Levels) row.push_back({.meta = meta, .value = lang.Level, .level = true});
    }
    filled.back().rows[i] = row;
    // Starts at 1 because index 0 is the language itself, which is already filled.
    for (size_t k = 1; k < row.size(); ++k) {
      if (std::optional<FieldResult> lr = itemField(ctx, w, i, info->Items[i].ID, s, row[k])) out.push_back(std::move(*lr));
    }
    ++i;
  }
  return out;
}

// The résumé goes first, because items may appear after an upload; the sections then count and
// reuse them. Clearing the records keeps repairItems from working on an earlier pass.
std::vector<FieldResult> wdRun::experience(const base::Context& ctx) {
  filled.clear();
  std::vector<FieldResult> out;
  if (std::optional<FieldResult> resume = uploadResume(ctx)) out.push_back(std::move(*resume));
  wdWidgets w(*this, "");
  for (auto [rows, s] : {std::pair{workEntries(), &wdWorkSection()}, std::pair{schoolEntries(), &wdEducationSection()},
                         std::pair{siteEntries(), &wdWebsiteSection()}}) {
    for (FieldResult& r : section(ctx, w, rows, *s)) out.push_back(std::move(r));
  }
  for (FieldResult& r : languages(ctx, w)) out.push_back(std::move(r));
  return out;
}

// Works from the sections recorded in filled and returns the entries brought up to date. Each item
// with an empty required field is filled again, then deleted if this run added it, or else
// reported. Sections that broke off are continued at the end.
std::vector<FieldResult> wdRun::repairItems(const base::Context& ctx, std::vector<FieldResult> entries) {
  wdWidgets w(*this, "");
  for (wdFilled& rec : filled) {
    std::optional<wdSectionInfo> info = sectionInfo(ctx, rec.s);
    if (!info) continue;
    // From last to first, because deleting an item moves the ones after it, and those have been
    // dealt with by then.
    for (size_t m = info->Items.size(); m-- > 0;) {
      const std::string item = info->Items[m].ID;
      std::optional<std::vector<std::string>> empty = itemEmpty(ctx, item);
      if (!empty || empty->empty()) continue;
      const std::string label = itemLabel(rec.s.name, static_cast<int64_t>(m) + 1);
      auto mine = [&](const FieldResult& e) { return e.Label == label || startsWithItem(e.Label, label); };
      if (m < rec.rows.size()) {
        // If some field of the item took a value, only the ones listed as empty are filled again,
        // and good values are not retyped. If none did, the whole row is repeated.
        const bool anyValue = std::any_of(entries.begin(), entries.end(), [&](const FieldResult& e) {
          return startsWithItem(e.Label, label) && !e.Value.empty();
        });
        for (const wdField& want : rec.rows[m]) {
          if (anyValue && std::find(empty->begin(), empty->end(), want.meta) == empty->end()) continue;
          if (std::optional<FieldResult> r = itemField(ctx, w, m, item, rec.s, want)) replaceOrAppend(entries, std::move(*r));
        }
        settle(ctx, 2 * base::Second);
        empty = itemEmpty(ctx, item);
        if (!empty || empty->empty()) {
          // The item is complete now, so an earlier error about the item as a whole no longer
          // holds and is dropped.
          std::erase_if(entries, [&](const FieldResult& e) { return e.Label == label && e.Value.empty(); });
          continue;
        }
      }
      // Items that were on the page before the run are not deleted here, even if incomplete. An
      // added item that cannot be deleted is treated as kept.
      const bool kept = static_cast<int64_t>(m) < rec.open || !deleteItem(ctx, item);
      if (kept) {
        // An empty required field that already has its entry is not reported a second time for the
        // item.
        const bool reported = std::any_of(entries.begin(), entries.end(), [&](const FieldResult& e) {
          return mine(e) && e.Required && e.Value.empty();
        });
        if (!reported) {
          FieldResult e{.Label = label, .FieldType = "text", .Required = true};
          entries.push_back(skippedEntry(e, "a required field of the item is empty", true));
        }
        continue;
      }
      bool any = false;
      for (FieldResult& e : entries) {
        // The item is gone from the page, so its entries must not claim values any more. They
        // become optional, because a field that no longer exists cannot hold up the step, but they
        // stay marked for review.
        if (!mine(e)) continue;
        any = true;
        e.Required = false;
        e.NeedsReview = true;
        e.Value.clear();
        e.Source = "skipped";
        if (e.Err.find("the row was removed") == std::string::npos) e.Err = base::TrimSpace(e.Err + " (the row was removed)");
      }
      // The item had no entry at all, so one is made; otherwise the removal would go unnoticed.
      if (!any) {
        FieldResult e{.Label = label, .FieldType = "text"};
        entries.push_back(skippedEntry(e, "a required field of the item was empty (the row was removed)", true));
      }
    }
    if (rec.missed) {
      // The repairs above may have deleted items, so the section is counted again. The loop starts
      // at the first row without an item, so rows that have one are not added twice.
      if (std::optional<wdSectionInfo> again = sectionInfo(ctx, rec.s)) info = std::move(*again);
      for (size_t k = info->Items.size(); k < rec.rows.size(); ++k) {
        const std::string label = itemLabel(rec.s.name, static_cast<int64_t>(k) + 1);
        // The earlier report about adding this item is dropped before the new attempt, which
        // writes its own if it fails too.
        std::erase_if(entries, [&](const FieldResult& e) { return e.Label == label && e.Value.empty(); });
        if (std::optional<FieldResult> failed = ensureItem(ctx, rec.s, *info, k)) {
          entries.push_back(std::move(*failed));
          // Items can be added only in order, so later rows have no chance once one fails.
          break;
        }
        for (const wdField& want : rec.rows[k]) {
          if (std::optional<FieldResult> r = itemField(ctx, w, k, info->Items[k].ID, rec.s, want)) {
            replaceOrAppend(entries, std::move(*r));
          }
        }
      }
    }
  }
  return entries;
}

}  // namespace kestrova::apply
