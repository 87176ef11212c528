/*
 * Finds controls in a kept tab's form and fills, clears, attaches to or reads them. Each operation
 * takes the tab with its lock held, builds a filler on its page, and acts before the lock goes.
 * Edits turn one marker into a control through fieldOf, while values lists the form once for a
 * batch of markers. KeptEditsFor and readKept instead read the whole form through readForm and the
 * records the run saved, giving numbered fields that keptDifferences can compare.
 */
#include "apply/run/kept_fields.h"


#include <algorithm>
#include <filesystem>

#include "apply/answers/label.h"
#include "apply/fields/dates.h"
#include "apply/fields/file_attach.h"
#include "apply/fields/kept_page.h"
#include "apply/page/errors.h"
#include "apply/page/pointer.h"
#include "apply/run/engine.h"
#include "apply/run/held_read.h"
#include "apply/step/drafts.h"
#include "base/json.h"
#include "base/hash.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// The limit counts bytes: 128 pass, 129 do not. A form feed is refused along with the line breaks,
// while spaces and single quotes pass.
bool validRef(const std::string& ref) {
  return !ref.empty() && ref.size() <= 128 && ref.find_first_of("\"\\\n\r\f") == std::string::npos;
}

bool choiceKind(std::string_view kind) { return kind == "radio" || kind == "checkbox" || kind == "buttons"; }

// The kinds the step filler sets (kindFiller and the text and date
// fillers); a board's widgets hook sets the kinds it adds itself.
bool fillable(std::string_view kind, bool widgets) {
  // With a widgets hook every kind passes, even one not named here, since the hook may have added
  // it.
  return widgets || kind == "text" || kind == "textarea" || kind == "select" || kind == "combobox" ||
         kind == "file" || choiceKind(kind);
}

controlRef refOf(const control& c) { return {.ID = c.ID, .Kind = c.Kind, .Type = c.Type, .Value = c.Value}; }

// Clears the pointer's label when the operation returns.
struct labelled {
  // Held by reference, so this must be declared after the keptTab that owns the context. It is
  // then destroyed first, and the label goes while the tab is still locked.
  const base::Context& ctx;
  labelled(const base::Context& c, std::string label) : ctx(c) { labelPointer(ctx, std::move(label)); }
  ~labelled() { labelPointer(ctx, ""); }
};

filler keptOn(const keptTab& kt) {
  return pageFiller(kt.ctx, kt.entry->g.tab, kt.entry->rs, kt.entry->scope);
}

// One field of a kept tab, with the tab's lock held and a filler on it.
struct keptField {
  // Declared first so that it is destroyed last: the lock outlives the filler and the control.
  keptTab kt;
  filler f;
  control c;
};

// The job's kept tab and its field `ref`.
base::Result<keptField> fieldOf(Engine& e, const base::Context& ctx, const std::string& jobID,
                                       const std::string& ref) {
  TRY_ASSIGN(keptTab kt, e.keptFiller(ctx, jobID));
  filler f = keptOn(kt);
  TRY_ASSIGN(control c, controlByRef(kt.ctx, f, ref));
  // Moving kt hands over the held lock without releasing it, so no other operation on the tab gets
  // in between finding the field and working on it.
  return keptField{std::move(kt), std::move(f), std::move(c)};
}

// The element with marker `ref` as the page describes it, for one that
// discovery does not list.
base::Result<control> describedControl(const base::Context& ctx, filler& f, const std::string& ref) {
  TRY_ASSIGN(std::string rec, describeRef(ctx, f.page, f.destination, ref));
  // An empty record means that no element carries the marker; it is caught here because empty text
  // would fail to decode as JSON and hide that cause.
  if (rec.empty()) return base::Fail(ErrFieldGone);
  control c;
  if (base::Status st = base::json::Unmarshal(rec, c); !st) {
    return base::Fail(base::Errorf("apply: decode fields: %w", st.error()));
  }
  return c;
}

}  // namespace

base::Result<control> controlByRef(const base::Context& ctx, filler& f, const std::string& ref) {
  if (!validRef(ref)) return base::Fail(ErrFieldGone);
  TRY_ASSIGN(std::vector<control> cs, f.discover(ctx));
  // An option's marker gives its whole group, so naming either radio of a pair yields the same
  // control. The first match in listing order wins.
  for (control& c : cs) {
    if (c.ID == ref) return std::move(c);
    for (const option& o : c.Options) {
      if (o.ID == ref || o.Click == ref) return std::move(c);
    }
  }
  return describedControl(ctx, f, ref);
}

// The control may have been listed before an edit, so choices and plain values are read from the
// page again; only a combo box answers from the listing in c.
std::string value(const base::Context& ctx, filler& f, const control& c) {
  if (choiceKind(c.Kind)) {
    std::vector<std::string> ids;
    for (const option& o : c.Options) ids.push_back(o.ID);
    base::Result<std::vector<bool>> on = tickedNow(ctx, f.page, f.destination, ids);
    if (!on) return "";
    control now = c;
    // Fresh ticks replace the listed ones in a copy, whose ticked labels shownValue then joins, as
    // in "C++, Go". The second bound covers an answer shorter than the options.
    for (size_t i = 0; i < now.Options.size() && i < on->size(); ++i) now.Options[i].Checked = (*on)[i];
    return shownValue(now);
  }
  if (c.Kind == "combobox") return base::TrimSpace(c.Value);
  return f.pageOps ? base::TrimSpace(f.pageOps->read(ctx, refOf(c))) : "";
}

base::Result<std::map<std::string, std::string>> values(const base::Context& ctx, filler& f,
                                                        const std::vector<std::string>& refs) {
  TRY_ASSIGN(std::vector<control> cs, f.discover(ctx));
  // The pointers lead into cs, which must not change while the map is in use.
  std::map<std::string, const control*> byID;
  for (const control& c : cs) byID.emplace(c.ID, &c);
  // A separate pass, so that every control's own id is in the map before any option's id; emplace
  // never replaces a key.
  for (const control& c : cs) {
    for (const option& o : c.Options) {
      if (!o.ID.empty()) byID.emplace(o.ID, &c);  // a control's own id keeps its key
    }
  }
  std::map<std::string, std::string> out;
  for (const std::string& ref : refs) {
    if (auto it = byID.find(ref); it != byID.end()) {
      // Options' Click markers are not in the map, so they take the next branch, as do elements
      // that discovery leaves out; each of those costs another discovery.
      out[ref] = value(ctx, f, *it->second);
    } else if (base::Result<control> c = controlByRef(ctx, f, ref); c) {
      out[ref] = value(ctx, f, *c);
    }
  }
  return out;
}

// An empty job id stands for the most recently kept tab.
base::Status Engine::FillKept(const base::Context& ctx, const std::string& ref, const std::string& val) {
  return FillKeptFor(ctx, "", ref, val);
}

base::Status Engine::FillKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref,
                                 const std::string& val) {
  TRY_ASSIGN(keptField k, fieldOf(*this, ctx, jobID, ref));
  keptTab& kt = k.kt;
  filler& f = k.f;
  const control& c = k.c;
  if (c.Kind == "file") return base::Fail(ErrFileTakesAttachment);
  auto [in, described] = f.describe(c);
  labelled shown(kt.ctx, described.Label);
  // Blank text means clearing, but only for text kinds; a list or a choice has to go through
  // ClearKeptFor.
  if (base::TrimSpace(val).empty()) {
    if (c.Kind != "text" && c.Kind != "textarea") return base::Fail(ErrNothingToFill);
    return clearBox(kt.ctx, f.page, f.destination, c.ID);
  }
  // Only a box standing alone takes on/off words: "on" becomes "Yes" for it, while a group of
  // several boxes gets "on" unchanged.
  const bool lone = c.Kind == "checkbox" && c.Options.size() == 1;
  const std::string answer = lone ? boxAnswer(val) : val;
  // The fillers below are not passed the answer; they find it here, so this must be set before
  // they run.
  f.cur = FieldResult{.Value = answer, .Source = std::string(SourceProfile)};
  if (in == "ignore" || in == "notice_period") in.clear();
  FieldResult r;
  // Tested before the text kinds, or a date held in a text control would be filled as plain text.
  if (dateFormat(c).isDate) {
    r = f.fillDate(kt.ctx, in, c, described);
  } else if (c.Kind == "text" || c.Kind == "textarea") {
    r = f.fillText(kt.ctx, in, c, described);
  } else if (f.otherKinds) {
    r = f.otherKinds(kt.ctx, f, in, c, described);
  } else {
    r = described;
    r.Err = "no filler for this kind of field";
  }
  // Checked before r.Err, so a cancelled operation is reported as cancelled and not as a fill
  // error it caused.
  TRY(kt.ctx.Err());
  if (!r.Err.empty()) return base::Fail(base::Errorf("apply: fill the field: %s", r.Err));
  if (!base::TrimSpace(r.Value).empty()) return base::Ok();
  // An empty value can be the right outcome for a lone box: "off" became "No" above, which leaves
  // it unticked.
  if (lone && polarityOf(normalize(answer)) == 2) return base::Ok();
  return base::Fail(ErrNoOptionMatches);
}

base::Status Engine::ClearKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref) {
  TRY_ASSIGN(keptField k, fieldOf(*this, ctx, jobID, ref));
  keptTab& kt = k.kt;
  filler& f = k.f;
  const control& c = k.c;
  if (c.Kind == "file") return base::Fail(ErrFileTakesAttachment);
  if (c.Kind == "text" || c.Kind == "textarea") {
    TRY(clearBox(kt.ctx, f.page, f.destination, c.ID));
  } else if (c.Kind == "select") {
    // The list's outcome is clearList's own; the closing value check is not reached.
    return clearList(kt.ctx, f.page, f.destination, c.ID);
  } else if (c.Kind == "checkbox" || c.Kind == "radio") {
    // The marker of one option clears the whole group: "cpp" unticks both C++ and Go.
    std::vector<std::string> ids;
    for (const option& o : c.Options) ids.push_back(o.ID);
    TRY_ASSIGN(std::vector<bool> on, tickedNow(kt.ctx, f.page, f.destination, ids));
    for (size_t i = 0; i < on.size(); ++i) {
      if (on[i]) TRY(untick(kt.ctx, f.page, f.destination, ids[i], c.Kind == "checkbox"));
    }
  } else {
    return base::Fail(ErrNothingToClear);
  }
  // Must precede the value check: with a cancelled context the page read could fail and give an
  // empty text, which would pass for a cleared field.
  TRY(kt.ctx.Err());
  // Reads the page again, so a page that put the value back is noticed.
  if (!value(kt.ctx, f, c).empty()) return base::Fail(ErrKeptItsValue);
  return base::Ok();
}

base::Status Engine::AttachKept(const base::Context& ctx, const std::string& ref, const std::string& path) {
  return AttachKeptFor(ctx, "", ref, path);
}

base::Status Engine::AttachKeptFor(const base::Context& ctx, const std::string& jobID, const std::string& ref,
                                   const std::string& path) {
  TRY_ASSIGN(keptField k, fieldOf(*this, ctx, jobID, ref));
  keptTab& kt = k.kt;
  filler& f = k.f;
  const control& c = k.c;
  if (c.Kind != "file") return base::Fail(ErrNotFileField);
  // Only a regular file is handed to the page, by its resolved path; when
  // the caller names the places the user's files live in, only from there.
  std::string file;
  if (const filePlaces* places = filePlacesOf(kt.ctx)) {
    TRY_ASSIGN(file, allowedFile(path, "", "", places));
  } else {
    std::error_code ec;
    // Resolves symbolic links and fails for a path that does not exist; a folder resolves but is
    // refused by the next test.
    std::filesystem::path p = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(p, ec)) return base::Fail(ErrFileNotAllowed);
    file = p.string();
  }
  labelled shown(kt.ctx, f.describe(c).second.Label);
  base::Status st = attachFile(kt.ctx, f.page, f.destination, refOf(c), file, AttachWait);
  // Only this error is exchanged for the kept tab's own; others pass through unchanged.
  if (!st && base::Is(st.error(), ErrFileNotAttached)) return base::Fail(ErrKeptFileNotAttached);
  return st;
}

base::Result<std::map<std::string, std::string>> Engine::KeptValues(const base::Context& ctx,
                                                                    const std::vector<std::string>& refs) {
  return KeptValuesFor(ctx, "", refs);
}

base::Result<std::map<std::string, std::string>> Engine::KeptValuesFor(const base::Context& ctx,
                                                                       const std::string& jobID,
                                                                       const std::vector<std::string>& refs) {
  TRY_ASSIGN(keptTab kt, keptFiller(ctx, jobID));
  filler f = keptOn(kt);
  return values(kt.ctx, f, refs);
}

// Three outcomes: no list when the job has no tab tied to this run, a list (possibly empty) when
// the form was read, and an error when reading failed.
base::Result<std::optional<std::vector<KeptEdit>>> Engine::KeptEditsFor(const base::Context& ctx,
                                                                        const std::string& jobID, int64_t runID) {
  using none = std::optional<std::vector<KeptEdit>>;
  // 0 marks a tab not yet tied, so without this test it would match any untied tab.
  if (runID == 0) return none();
  {
    // The block releases keptMu before keptFiller is called, so the table is not locked while the
    // tab is awaited and read.
    std::lock_guard<std::mutex> l(keptMu);
    auto it = keptJobs.find(jobID);
    if (it == keptJobs.end() || it->second->runID != runID) return none();
  }
  base::Result<keptTab> got = keptFiller(ctx, jobID);
  if (!got && base::Is(got.error(), ErrNoKeptTab)) return none();
  if (!got) return base::Fail(got.error());
  keptTab& kt = *got;
  // The tab may have been replaced between the two looks.
  if (kt.entry->runID != runID) return none();
  filler f = keptOn(kt);
  TRY_ASSIGN(std::vector<KeptEdit> read, readKept(kt.ctx, *kt.entry, f));
  // Despite the alias's name, this is the optional that holds the list.
  return none(std::move(read));
}

base::Result<std::vector<KeptEdit>> readKept(const base::Context& ctx, const keptEntry& e, filler& f,
                                             std::vector<heldField>* held) {
  // A tab kept without a run has no world of its own yet; a fresh name
  // serves the same (nothing was noted there).
  const std::string world = e.world.empty() ? "kestrova-read-" + base::RandomHex(8) : e.world;
  TRY_ASSIGN(formRead read, readForm(ctx, e.g.tab, f.destination, world,
                                     {.Root = f.form.Root, .ChoiceButtons = f.form.ChoiceButtons}, e.listed));
  // Taken once, after the form is read, and shared by every control without noted input.
  const base::Time now = base::Now();
  std::vector<control> cs;
  if (base::Status st = base::json::Unmarshal(read.Records, cs); !st) {
    return base::Fail(base::Errorf("apply: decode fields: %w", st.error()));
  }
  if (f.form.Widgets) cs = f.form.Widgets->controls(f, std::move(cs));
  // Needs the full list, so it is set before the loop hands the filler to snapshotOf.
  f.surname = hasSurname(cs);
  readNumbering numbering(readStep(ctx, f, e.rs));
  std::vector<KeptEdit> out;
  heldRead posted;
  // Every control the form holds now, each as it reads now: the ones the
  // form held when the run ended (by their markers; one the page drew anew
  // as the element now there), and any that appeared since. None is left
  // out for what happened to it before (an event the page stopped, a
  // re-render, a control the page made read-only).
  for (const control& c : cs) {
    std::optional<SnapshotField> s = snapshotOf(f, c);
    if (!s) continue;
    // Numbered only after the skip, so a control without a snapshot uses up no ordinal: two
    // "Company" boxes get 0 and 1.
    numbering.number(*s);
    // Comes after the numbering and before the snapshot is moved into the KeptEdit below.
    posted.add(c, *s);
    // The value is still reported: a disabled box reading "site.example" keeps it and is only
    // marked as not settable.
    if (read.Apart.contains(c.ID) || !fillable(c.Kind, f.form.Widgets != nullptr)) s->Settable = false;
    KeptEdit k{.Field = std::move(*s), .At = now};
    if (auto it = read.NotedAt.find(c.ID); it != read.NotedAt.end()) k.At = base::UnixMilli(it->second);
    for (const option& o : c.Options) k.Options.push_back(o.Label);
    out.push_back(std::move(k));
  }
  // Reached only on success; after an error the caller's list is as it was.
  if (held != nullptr) *held = std::move(posted).take();
  return out;
}

base::Result<std::vector<SnapshotField>> readKeptFields(const base::Context& ctx, const keptEntry& e, filler& f,
                                                        std::vector<heldField>* held) {
  TRY_ASSIGN(std::vector<KeptEdit> read, readKept(ctx, e, f, held));
  std::vector<SnapshotField> out;
  out.reserve(read.size());
  for (KeptEdit& k : read) out.push_back(std::move(k.Field));
  return out;
}

std::vector<FormDifference> keptDifferences(std::span<const SnapshotField> shown, std::span<const SnapshotField> now) {
  // What was shown stands as the user's drafts, each for its own control.
  std::vector<Draft> drafts(shown.begin(), shown.end());
  // With nothing shown, the step comes from the present read, so that controls which appeared
  // since are compared under their own step; -1 is used when both reads are empty.
  const int64_t step = shown.empty() ? (now.empty() ? -1 : now.front().Step) : shown.front().Step;
  return formDifferences(drafts, now, step, true);
}

}  // namespace kestrova::apply
