// Saved drafts over a reviewed dry run.
#include "pipeline/review_drafts.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "apply/answers/label.h"
#include "apply/fields/value.h"
#include "base/context.h"
#include "base/hash.h"
#include "base/format.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "i18n/i18n.h"
#include "store/manual_answers.h"

namespace kestrova::pipeline {

std::string looseFieldKey(const store::FieldResult& f) {
  return store::QuestionKey(f.Label) + "|" + f.FieldType;
}

std::string fieldKey(const store::FieldResult& f) { return looseFieldKey(f) + "|" + f.Intent; }

draftFinder draftLookup(std::span<const store::Draft> drafts) {
  using index = std::map<std::string, store::Draft, std::less<>>;
  auto exact = std::make_shared<index>();
  auto loose = std::make_shared<index>();
  for (const store::Draft& d : drafts) {
    (*exact)[d.FieldKey] = d;
    const size_t bar = d.FieldKey.rfind('|');
    if (bar != std::string::npos && bar != 0) (*loose)[d.FieldKey.substr(0, bar)] = d;
  }
  return [exact, loose](const store::FieldResult& f) -> std::optional<store::Draft> {
    if (auto it = exact->find(fieldKey(f)); it != exact->end()) return it->second;
    if (auto it = loose->find(looseFieldKey(f)); it != loose->end()) return it->second;
    return std::nullopt;
  };
}

namespace {

// A draft's intent: its key after the last "|".
std::string intentOf(const store::Draft& d) {
  const size_t bar = d.FieldKey.rfind('|');
  return bar == std::string::npos ? std::string() : d.FieldKey.substr(bar + 1);
}

// Whether a file field of a dry run shows the file its draft chose: the
// dry run had the choice (saved before it started) and attached a file
// without an error, the chosen file's own name when the choice is a path.
bool fileShown(const store::FieldResult& f, const store::Draft& d, const base::Time& started) {
  if (d.FileChoice.empty() || !f.Err.empty() || base::TrimSpace(f.Value).empty()) return false;
  if (started.IsZero() || d.UpdatedAt.After(started)) return false;
  if (d.FileChoice.starts_with("/")) return std::filesystem::path(d.FileChoice).filename().string() == f.Value;
  return true;
}

// Lays the drafts over the run and gives, for every field whose shown
// value is a draft's, that draft keyed by the field, then each draft a
// field of its own shows.
std::vector<store::Draft> overlay(store::ApplyRun& run, std::span<const store::Draft> drafts) {
  std::vector<store::Draft> shown;
  if (drafts.empty()) return shown;
  const draftFinder find = draftLookup(drafts);
  // The keys of the run's fields, and of every field shown (loose ones
  // too), and the drafts a field took.
  std::set<std::string> listed;
  std::set<std::string> seen;
  std::set<std::string> taken;
  auto take = [&](store::FieldResult& f) {
    const std::string key = fieldKey(f);
    seen.insert(key);
    seen.insert(looseFieldKey(f));
    std::optional<store::Draft> d = find(f);
    if (f.FieldType == "file") {
      // A file field never takes a draft's value: it shows what the dry run
      // attached. The file chosen for it is given to the send when the dry
      // run had that choice and attached it, so the send attaches the file
      // the review shows.
      if (d && fileShown(f, *d, run.StartedAt) &&
          !std::ranges::any_of(shown, [&](const store::Draft& s) { return s.FieldKey == key; })) {
        d->FieldKey = key;
        d->Label = f.Label;
        d->FieldType = f.FieldType;
        shown.push_back(std::move(*d));
      }
      return;
    }
    if (!d) return;
    taken.insert(d->FieldKey);
    if (d->Value != f.Value) {
      f.Value = d->Value;
      f.Source = "draft";
      f.Err.clear();
      f.NeedsReview = f.Required && d->Value.empty();
    }
    if (!std::ranges::any_of(shown, [&](const store::Draft& s) { return s.FieldKey == key; })) {
      d->FieldKey = key;
      d->Label = f.Label;
      d->FieldType = f.FieldType;
      shown.push_back(std::move(*d));
    }
  };
  for (store::FieldResult& f : run.Fields) {
    take(f);
    listed.insert(fieldKey(f));
  }
  for (store::FieldResult f : run.Unfilled) {
    if (listed.contains(fieldKey(f))) continue;
    take(f);
    run.Fields.push_back(std::move(f));
  }
  run.Unfilled.clear();
  for (const store::FieldResult& f : run.Fields) {
    if (f.Required && base::TrimSpace(f.Value).empty()) run.Unfilled.push_back(f);
  }
  // The newest draft of each field the run never listed, in the drafts'
  // order.
  std::map<std::string, size_t> added;
  auto asField = [](const store::Draft& d) {
    return store::FieldResult{.Label = d.Label, .FieldType = d.FieldType, .Value = d.Value,
                              .Source = std::string(apply::SourceDraft), .Intent = intentOf(d)};
  };
  for (size_t i = 0; i < drafts.size(); ++i) {
    const store::Draft& d = drafts[i];
    if (taken.contains(d.FieldKey) || d.FieldType == "file" || base::TrimSpace(d.Label).empty() ||
        base::TrimSpace(d.Value).empty()) {
      continue;
    }
    const store::FieldResult f = asField(d);
    if (seen.contains(fieldKey(f)) || seen.contains(looseFieldKey(f))) continue;
    added[fieldKey(f)] = i;
  }
  for (size_t i = 0; i < drafts.size(); ++i) {
    const store::Draft& d = drafts[i];
    store::FieldResult f = asField(d);
    auto it = added.find(fieldKey(f));
    if (it == added.end() || it->second != i) continue;
    run.Fields.push_back(std::move(f));
    if (std::ranges::find(run.Added, d.Label) == run.Added.end()) run.Added.push_back(d.Label);
    shown.push_back(d);
  }
  return shown;
}

}  // namespace

void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts) { (void)overlay(run, drafts); }

std::vector<store::Draft> shownDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  store::ApplyRun reviewed = dryRun;
  return overlay(reviewed, drafts);
}

namespace {

// A run's field by a shown field's exact key, else its loose key; the
// first of the run's fields, then of its unfilled ones, that has it.
class runFields {
 public:
  explicit runFields(const store::ApplyRun& run) {
    for (const std::vector<store::FieldResult>* list : {&run.Fields, &run.Unfilled}) {
      for (const store::FieldResult& f : *list) {
        exact_.try_emplace(fieldKey(f), &f);
        loose_.try_emplace(looseFieldKey(f), &f);
      }
    }
  }
  const store::FieldResult* find(const store::FieldResult& shown) const {
    if (auto it = exact_.find(fieldKey(shown)); it != exact_.end()) return it->second;
    if (auto it = loose_.find(looseFieldKey(shown)); it != loose_.end()) return it->second;
    return nullptr;
  }

 private:
  std::map<std::string, const store::FieldResult*> exact_;
  std::map<std::string, const store::FieldResult*> loose_;
};

}  // namespace

namespace {

bool sameShown(std::string_view fieldType, std::string_view got, std::string_view want) {
  const bool text = fieldType == "text" || fieldType == "textarea";
  return text ? got == want : apply::normalize(got) == apply::normalize(want);
}

// One text of the digest, its length first, so no two lists of texts give
// the same bytes.
void digestPart(base::Sha256Hasher& h, std::string_view text) {
  h.Write(std::to_string(text.size()));
  h.Write(":");
  h.Write(text);
}

}  // namespace

std::string reviewDigest(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  store::ApplyRun reviewed = dryRun;
  const std::vector<store::Draft> sent = overlay(reviewed, drafts);
  base::Sha256Hasher h;
  digestPart(h, std::to_string(dryRun.ID));
  digestPart(h, dryRun.String());
  for (const store::FieldResult& f : reviewed.Fields) {
    const std::string key = fieldKey(f);
    digestPart(h, key);
    digestPart(h, f.Value);
    digestPart(h, f.Source);
    std::string file;
    if (f.FieldType == "file") {
      auto d = std::ranges::find(sent, key, &store::Draft::FieldKey);
      if (d != sent.end()) file = d->FileChoice;
    }
    digestPart(h, file);
  }
  return h.SumHex();
}

keptReadBack keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                             std::span<const KeptEdit> form, const keptReads& before) {
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  const runFields filled(dryRun);
  const runFields shown(reviewed);
  keptReadBack out;
  for (const KeptEdit& e : form) {
    const store::FieldResult& c = e.Field;
    if (c.FieldType == "file" || base::TrimSpace(c.Label).empty()) continue;
    const store::FieldResult* r = filled.find(c);
    const store::FieldResult& at = r != nullptr ? *r : c;
    const std::string key = fieldKey(at);
    // One control read twice (a radio group seen through two labels)
    // counts once: the first.
    if (out.reads.contains(key)) continue;
    const store::FieldResult* w = shown.find(c);
    const std::string now(base::TrimSpace(c.Value));
    const std::string fill(r != nullptr ? base::TrimSpace(r->Value) : std::string_view());
    const std::string review(w != nullptr ? base::TrimSpace(w->Value) : std::string_view());
    auto same = [&](std::string_view a, std::string_view b) { return sameShown(c.FieldType, a, b); };
    auto prev = before.find(key);
    const keptRead* last = prev != before.end() ? &prev->second : nullptr;
    // What the form held at the last read, and the review's value it stood
    // with then; never read, both are the run's fill.
    const std::string& was = last != nullptr ? last->form : fill;
    const std::string& agreed = last != nullptr ? last->agreed : fill;
    keptRead read{.label = at.Label, .fieldType = at.FieldType, .form = now, .agreed = review, .filled = fill,
                  .listed = r != nullptr, .taken = last != nullptr && last->taken && same(last->form, now)};
    const bool formMoved = !same(now, was);
    const bool reviewMoved = !same(review, agreed);
    if (same(now, review)) {
      // The review shows the form: nothing to take.
    } else if (formMoved && !reviewMoved) {
      out.corrections.push_back(store::Draft{
          .FieldKey = key, .Label = at.Label, .FieldType = at.FieldType, .Value = now, .Blank = now.empty()});
      read.taken = true;
      read.agreed = now;
    } else if (!formMoved && !reviewMoved) {
      // Nothing moved since the user chose the review's value over the
      // form's.
      read.agreed = agreed;
    } else if (!formMoved && same(now, fill) && !read.taken) {
      // The form still holds the run's fill: the answer given since stands.
    } else {
      // The form holds a value of its own and the review another, newer
      // one: neither is taken until the user picks.
      read.agreed = agreed;
      read.answer = review;
      out.disagree.push_back(at.Label);
    }
    out.reads.emplace(key, std::move(read));
  }
  return out;
}

void markFormChanges(store::ApplyRun& review, const keptReads& reads) {
  for (store::FieldResult& f : review.Fields) {
    auto it = reads.find(fieldKey(f));
    if (it == reads.end()) continue;
    const keptRead& m = it->second;
    const std::string shown(base::TrimSpace(f.Value));
    if (m.answer && sameShown(f.FieldType, shown, *m.answer) && !sameShown(f.FieldType, m.form, shown)) {
      f.FormChange = "differs";
      f.FormValue = m.form;
      f.FilledValue = m.filled;
    } else if (m.taken && f.Source == apply::SourceDraft && sameShown(f.FieldType, shown, m.form)) {
      f.FormChange = m.listed ? "changed" : "added";
      f.FilledValue = m.filled;
      if (std::ranges::find(review.Corrected, f.Label) == review.Corrected.end()) review.Corrected.push_back(f.Label);
    }
  }
}

std::vector<std::string> filesChosenSince(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  std::vector<std::string> out;
  if (drafts.empty() || dryRun.StartedAt.IsZero()) return out;
  const draftFinder find = draftLookup(drafts);
  for (const store::FieldResult& f : dryRun.Fields) {
    if (f.FieldType != "file") continue;
    std::optional<store::Draft> d = find(f);
    if (d && !d->FileChoice.empty() && d->UpdatedAt.After(dryRun.StartedAt)) out.push_back(f.Label);
  }
  return out;
}

bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  if (dryRun.Unfilled.empty()) return false;
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  return reviewed.Unfilled.empty();
}

std::optional<keptReads> Service::keptReadsOf(const std::string& jobID, int64_t dryRunID) {
  std::lock_guard lock(keptReadMu_);
  auto it = keptRead_.find(jobID);
  if (it == keptRead_.end() || it->second.first != dryRunID) return std::nullopt;
  return it->second.second;
}

void Service::noteKeptReads(const std::string& jobID, int64_t dryRunID, keptReads reads) {
  std::lock_guard lock(keptReadMu_);
  keptRead_[jobID] = {dryRunID, std::move(reads)};
}

void Service::showKept(const base::Context& ctx, store::ApplyRun& run) {
  if (run.Mode != store::ModeDryRun || run.ID == 0) return;
  if (o_.Applier != nullptr) {
    // A browser slow to answer makes the tab count as not open, never the
    // review wait.
    auto [c, cancel] = base::WithTimeout(ctx, 2 * base::Second);
    run.KeptOpen = o_.Applier->KeptOpen(c, run.JobID, run.ID);
    cancel();
  }
  if (std::optional<keptReads> reads = keptReadsOf(run.JobID, run.ID)) markFormChanges(run, *reads);
}

base::Status Service::reviewDrafts(store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  if (run.Mode == store::ModeDryRun && run.Error.empty() && run.ID != 0) run.ReviewDigest = reviewDigest(run, drafts);
  overlayDrafts(run, drafts);
  return base::Ok();
}

base::Status Service::PickReviewValue(const base::Context& ctx, std::string_view jobID, std::string_view label,
                                      std::string_view value) {
  (void)ctx;
  auto nothing = [&] {
    return base::Fail(base::Error::New(base::Sprintf(
        std::string(i18n::T("there is nothing to choose for %q in this review; check the review again",
                            "n\u00e3o h\u00e1 o que escolher para %q nesta revis\u00e3o; confira a revis\u00e3o de "
                            "novo")),
        label)));
  };
  TRY_ASSIGN(std::optional<store::ApplyRun> run, store::LatestFilledDryRun(*o_.Store, jobID));
  if (!run) return nothing();
  const std::string id(jobID);
  std::optional<keptReads> reads = keptReadsOf(id, run->ID);
  if (!reads) return nothing();
  const std::string chosen(base::TrimSpace(value));
  for (auto& [key, m] : *reads) {
    if (m.label != label || !m.answer) continue;
    const bool form = sameShown(m.fieldType, chosen, m.form);
    if (!form && !sameShown(m.fieldType, chosen, *m.answer)) return nothing();
    const std::string kept = form ? m.form : *m.answer;
    const store::Draft d{.FieldKey = key, .Label = m.label, .FieldType = m.fieldType, .Value = kept,
                         .Blank = kept.empty()};
    TRY(store::SaveDrafts(*o_.Store, jobID, std::vector<store::Draft>{d}, now()));
    // The form's value stays as read; the review now stands with the
    // choice, so only a later change in either shows again.
    m.agreed = kept;
    m.taken = form;
    m.answer.reset();
    noteKeptReads(id, run->ID, std::move(*reads));
    changed();
    return base::Ok();
  }
  return nothing();
}

}  // namespace kestrova::pipeline
