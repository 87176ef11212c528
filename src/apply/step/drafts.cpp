#include "apply/step/drafts.h"

#include <filesystem>

#include "apply/answers/label.h"
#include "apply/fields/file_attach.h"
#include "apply/page/errors.h"
#include "apply/page/run_context.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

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
  for (const Draft& d : drafts) (*idx)[Key(d)] = d;
  return idx;
}

void useDrafts(filler& f) {
  std::shared_ptr<const draftIndexOf> idx = draftIndex(f.app.Drafts);
  if (!idx) {
    f.draftFor = nullptr;
    return;
  }
  f.draftFor = [idx](std::string_view label, std::string_view field_type, std::string_view in) -> const Draft* {
    auto it = idx->find(DraftKey(label, field_type, in));
    return it == idx->end() ? nullptr : &it->second;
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
    if (c.Kind == "checkbox" && c.Options.size() == 1 && ticked.size() == 1) return "Yes";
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
  return s;
}

base::Result<std::vector<SnapshotField>> snapshot(const base::Context& ctx, filler& f) {
  TRY_ASSIGN(std::vector<control> cs, f.discover(ctx));
  f.surname = hasSurname(cs);
  std::vector<SnapshotField> out;
  for (const control& c : cs) {
    if (std::optional<SnapshotField> s = snapshotOf(f, c)) out.push_back(std::move(*s));
  }
  return out;
}

std::string snapshotMismatch(std::span<const Draft> drafts, std::span<const SnapshotField> snap) {
  std::shared_ptr<const draftIndexOf> idx = draftIndex(drafts);
  for (const SnapshotField& s : snap) {
    const Draft* d = nullptr;
    if (idx) {
      if (auto it = idx->find(Key(s)); it != idx->end()) d = &it->second;
    }
    const bool content = d != nullptr && (!blank(d->Value) || !d->FileChoice.empty());
    const bool empty = blank(s.Value);
    if (s.FieldType == "file") {
      if ((s.Required && empty) || (!empty && !content)) return s.Label;
      continue;
    }
    if (d != nullptr && !blank(d->Value)) {
      if (normalize(s.Value) != normalize(d->Value)) return s.Label;
      continue;
    }
    if ((!empty && !content) || (s.Required && empty)) return s.Label;
  }
  return "";
}

}  // namespace kestrova::apply
