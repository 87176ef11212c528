#include "apply/step/drafts.h"

#include <filesystem>
#include <set>
#include <tuple>

#include "apply/answers/label.h"
#include "apply/fields/file_attach.h"
#include "apply/fields/text_field.h"
#include "apply/page/errors.h"
#include "apply/page/run_context.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

// How closely a draft's place fits a control's: -1 when it is for another
// control, else how many of its members name this one.
int fit(const Draft& d, const controlPlace& at) {
  int n = 0;
  for (auto [want, have] : {std::pair{d.Step, at.Step}, std::pair{d.Ordinal, at.Ordinal}}) {
    if (want < 0 || have < 0) continue;
    if (want != have) return -1;
    ++n;
  }
  return n;
}

const Draft* lookup(const filler& f, std::string_view in, std::string_view label, const control& c) {
  if (!f.draftFor) return nullptr;
  return f.draftFor(label, fieldTypeOf(c.Kind), in);
}

}  // namespace

std::string DraftKey(std::string_view label, std::string_view field_type, std::string_view in) {
  std::string l = base::TrimRight(base::ToLower(base::CollapseSpace(label)), " *:");
  l.push_back('|');
  l.append(field_type);
  l.push_back('|');
  l.append(in);
  return l;
}

std::string Key(const Draft& d) { return DraftKey(d.Label, d.FieldType, d.Intent); }

std::shared_ptr<const draftIndexOf> draftIndex(std::span<const Draft> drafts) {
  if (drafts.empty()) return nullptr;
  auto idx = std::make_shared<draftIndexOf>();
  for (const Draft& d : drafts) (*idx)[Key(d)].push_back(d);
  return idx;
}

const Draft* draftAt(const draftIndexOf& idx, std::string_view key, const controlPlace& at) {
  auto it = idx.find(key);
  if (it == idx.end()) return nullptr;
  const Draft* best = nullptr;
  int bestFit = -1;
  for (const Draft& d : it->second) {
    if (int n = fit(d, at); n >= bestFit && n >= 0) {
      best = &d;
      bestFit = n;
    }
  }
  return best;
}

void readNumbering::number(SnapshotField& s) {
  s.Step = step_;
  s.Ordinal = seen_[Key(s)]++;
}

void numberReads(std::span<SnapshotField> read, int64_t step) {
  readNumbering n(step);
  for (SnapshotField& s : read) n.number(s);
}

int64_t readStep(const base::Context& ctx, const filler& f, const runStatePtr& rs) {
  if (rs && rs->step > 0) return rs->step - 1;
  return f.page0(ctx);
}

std::string documentOf(const base::Context& ctx, const cdp::Page& page) {
  base::Result<base::json::Value> r = page.Call(ctx, "Page.getFrameTree");
  if (!r || !r->is_object()) return "";
  const base::json::Value* tree = r->contains("frameTree") ? &(*r)["frameTree"] : nullptr;
  const base::json::Value* frame = tree && tree->is_object() && tree->contains("frame") ? &(*tree)["frame"] : nullptr;
  if (frame == nullptr || !frame->is_object() || !frame->contains("loaderId") || !(*frame)["loaderId"].is_string()) {
    return "";
  }
  return (*frame)["loaderId"].get<std::string>();
}

void useDrafts(filler& f) {
  std::shared_ptr<const draftIndexOf> idx = draftIndex(f.app.Drafts);
  if (!idx) {
    f.draftFor = nullptr;
    return;
  }
  std::shared_ptr<const controlPlace> at = f.place;
  f.draftFor = [idx, at](std::string_view label, std::string_view field_type, std::string_view in) -> const Draft* {
    return draftAt(*idx, DraftKey(label, field_type, in), *at);
  };
}

std::pair<std::string, bool> draft(const filler& f, std::string_view in, std::string_view label, const control& c) {
  const Draft* d = lookup(f, in, label, c);
  if (d == nullptr || blank(d->Value)) return {"", false};
  return {d->Value, true};
}

bool draftBlank(const filler& f, std::string_view in, std::string_view label, const control& c) {
  const Draft* d = lookup(f, in, label, c);
  return d != nullptr && d->Blank && blank(d->Value) && d->FileChoice.empty();
}

base::Result<std::string> draftFile(const base::Context& ctx, const filler& f, std::string_view in,
                                    std::string_view label, const control& c) {
  const Draft* d = lookup(f, in, label, c);
  if (d == nullptr || d->FileChoice.empty()) return std::string();
  if (d->FileChoice == "letter") return f.app.CoverLetterPath;
  if (d->FileChoice == "resume") return f.app.ResumePath;
  // A chosen path is attached only from the places the user's own files
  // live, so a path that reached the draft from page content cannot make
  // the form upload any other file of the machine.
  base::Result<std::string> ok = base::Fail(ErrFileNotAllowed);
  if (d->FileChoice.starts_with('/')) {
    ok = allowedFile(d->FileChoice, f.app.ResumePath, f.app.CoverLetterPath, filePlacesOf(ctx));
  }
  if (!ok) {
    return base::Fail(
        base::Errorf("%w: %s", ErrFileNotAllowed, std::filesystem::path(d->FileChoice).filename().string()));
  }
  return ok;
}

std::string shownValue(const control& c) {
  if (c.Kind == "radio" || c.Kind == "checkbox" || c.Kind == "buttons") {
    std::vector<std::string> ticked;
    for (const option& o : c.Options) {
      if (o.Checked) ticked.push_back(o.Label);
    }
    return base::Join(ticked, ", ");
  }
  return base::TrimSpace(c.Value);
}

filler pageFiller(const base::Context& ctx, const cdp::Page& page, const runStatePtr& rs,
                  const destinationTest& destination) {
  Applicant app;
  if (rs) app.Job = rs->job;
  // The run's own form, so that what is read back is what the run filled.
  const formSpec form = rs && rs->form ? *rs->form : formSpec{};
  filler f = newFiller(ctx, page, nullptr, false, form, app);  // paced by the context's Pace
  // On the run's step, so that what it reads is numbered as the run's
  // fields were, also where the context carries no run.
  if (rs && rs->step > 0) f.pages = rs->step;
  f.destination = destination;
  f.pageOps = newFieldPage(page, destination, f.KeyMin, f.KeyMax);
  return f;
}

std::optional<SnapshotField> snapshotOf(filler& f, const control& c) {
  auto [in, r] = f.describe(c);
  if (r.Label.empty()) return std::nullopt;
  SnapshotField s;
  s.Label = r.Label;
  s.FieldType = r.FieldType;
  s.Intent = in;
  s.Value = shownValue(c);
  s.Required = c.Required;
  s.Ref = c.ID;
  s.Kind = c.Kind;
  s.Name = c.Name;
  s.MaxLength = c.MaxLength;
  return s;
}

base::Result<std::vector<SnapshotField>> snapshot(const base::Context& ctx, filler& f) {
  TRY_ASSIGN(std::vector<control> cs, f.discover(ctx));
  f.surname = hasSurname(cs);
  std::vector<SnapshotField> out;
  for (const control& c : cs) {
    if (std::optional<SnapshotField> s = snapshotOf(f, c)) out.push_back(std::move(*s));
  }
  numberReads(out, f.page0(ctx));
  return out;
}

namespace {

bool choiceKind(std::string_view kind) {
  return kind == "radio" || kind == "checkbox" || kind == "buttons" || kind == "select" || kind == "combobox";
}

// Whether the form's value is the drafted one. Exact (a confirmed plan):
// the same text, runs of blanks aside, a choice the same option labels as
// the fill picked and the run read them; or, in a box the fill typed the
// drafted text into, the very text the box showed right after (its own
// formatting). No other likeness counts: a shorter number, an option that
// differs by a sign. Not exact (drafts kept without a confirmed plan): also
// the same normalized words, and a phone number with the same digits, a
// country code the box drops or adds aside.
bool sameValue(const SnapshotField& s, std::string_view want, bool exact) {
  const std::string have = base::CollapseSpace(base::TrimSpace(s.Value));
  const std::string wanted = base::CollapseSpace(base::TrimSpace(want));
  if (have == wanted) return true;
  if (s.Typed && base::CollapseSpace(base::TrimSpace(s.Typed->Typed)) == wanted &&
      base::CollapseSpace(base::TrimSpace(s.Typed->Shown)) == have) {
    return true;
  }
  if (exact) return false;
  if (normalize(have) == normalize(wanted)) return true;
  if (s.Intent == "phone") {
    const std::string a = digitsOf(have), b = digitsOf(wanted);
    return a.size() >= 7 && b.size() >= 7 && (a.ends_with(b) || b.ends_with(a));
  }
  return false;
}

// A text the box holds beyond its maxlength.
bool overLong(const SnapshotField& s, std::string_view text) {
  return s.MaxLength > 0 && !choiceKind(s.Kind) && base::RuneCount(text) > static_cast<size_t>(s.MaxLength);
}

FormDifference differenceOf(const SnapshotField& s, const Draft* d, std::string reason) {
  std::string have = base::TrimSpace(s.Value);
  if (reason == "cut" && overLong(s, have)) have = base::TruncateRunes(have, static_cast<size_t>(s.MaxLength));
  return {.Label = s.Label,
          .FieldType = s.FieldType,
          .Intent = s.Intent,
          .Step = s.Step,
          .Ordinal = s.Ordinal,
          .Want = d != nullptr ? (d->FileChoice.empty() ? d->Value : d->FileChoice) : std::string(),
          .Have = std::move(have),
          .Reason = std::move(reason)};
}

// Why the control differs from its draft (null: the review did not list
// it); empty when it does not.
std::string whyDiffers(const SnapshotField& s, const Draft* d, bool exact) {
  const bool empty = blank(s.Value);
  const bool content = d != nullptr && (!blank(d->Value) || !d->FileChoice.empty());
  if (d == nullptr) return !empty || s.Required ? "unlisted" : "";
  if (!content) {
    if (!empty) return "rewritten";
    return s.Required ? "not_set" : "";
  }
  // A file widget the page draws itself may show no name for a file it
  // holds; only a required one left showing nothing is surely unset.
  if (empty) return s.FieldType == "file" && !s.Required ? "" : "not_set";
  // What a file field shows is the file's name, which the draft's choice
  // ("resume", a path) does not spell: a file is there.
  if (s.FieldType == "file") return "";
  const std::string have = base::TrimSpace(s.Value), want = base::TrimSpace(d->Value);
  if (sameValue(s, d->Value, exact)) return overLong(s, have) ? "cut" : "";
  if (!choiceKind(s.Kind) && have.size() < want.size() && want.starts_with(have)) return "cut";
  return "rewritten";
}

}  // namespace

std::vector<FormDifference> formDifferences(std::span<const Draft> drafts, std::span<const SnapshotField> read,
                                            int64_t step, bool exact) {
  return formDifferences(drafts, read, std::set<int64_t>{step}, exact);
}

std::vector<FormDifference> formDifferences(std::span<const Draft> drafts, std::span<const SnapshotField> read,
                                            const std::set<int64_t>& steps, bool exact) {
  std::vector<FormDifference> out;
  std::shared_ptr<const draftIndexOf> idx = draftIndex(drafts);
  std::set<std::tuple<std::string, int64_t, int64_t>> present;
  for (const SnapshotField& s : read) {
    present.insert({Key(s), s.Step, s.Ordinal});
    const Draft* d = idx ? draftAt(*idx, Key(s), {.Step = s.Step, .Ordinal = s.Ordinal}) : nullptr;
    if (std::string why = whyDiffers(s, d, exact); !why.empty()) out.push_back(differenceOf(s, d, std::move(why)));
  }
  if (!idx) return out;
  for (const auto& [key, ds] : *idx) {
    for (const Draft& d : ds) {
      if (!steps.contains(d.Step) || d.Ordinal < 0 || present.contains({key, d.Step, d.Ordinal})) continue;
      if (blank(d.Value) && d.FileChoice.empty()) continue;  // an empty field gone sends nothing unshown
      out.push_back({.Label = d.Label,
                     .FieldType = d.FieldType,
                     .Intent = d.Intent,
                     .Step = d.Step,
                     .Ordinal = d.Ordinal,
                     .Want = d.FileChoice.empty() ? d.Value : d.FileChoice,
                     .Reason = "missing"});
    }
  }
  return out;
}

std::string snapshotMismatch(std::span<const Draft> drafts, std::span<const SnapshotField> snap) {
  const int64_t step = snap.empty() ? -1 : snap.front().Step;
  std::vector<FormDifference> d = formDifferences(drafts, snap, step);
  return d.empty() ? "" : d.front().Label;
}

}  // namespace kestrova::apply
