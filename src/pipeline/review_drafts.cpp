// Saved drafts over a reviewed dry run.
#include "pipeline/review_drafts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "apply/answers/label.h"
#include "apply/fields/value.h"
#include "base/context.h"
#include "base/text.h"
#include "pipeline/service.h"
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
    if (f.FieldType == "file") return;
    std::optional<store::Draft> d = find(f);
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

bool sameShown(const store::FieldResult& f, std::string_view got, std::string_view want) {
  const bool text = f.FieldType == "text" || f.FieldType == "textarea";
  return text ? got == want : apply::normalize(got) == apply::normalize(want);
}

}  // namespace

std::vector<store::Draft> keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                                          std::span<const KeptEdit> edits, std::set<std::string>* pageChanged) {
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  const runFields filled(dryRun);
  const runFields shown(reviewed);
  const draftFinder find = draftLookup(drafts);
  std::vector<store::Draft> out;
  std::set<std::string> taken;
  for (const KeptEdit& e : edits) {
    const store::FieldResult& s = e.Field;
    if (s.FieldType == "file" || base::TrimSpace(s.Label).empty()) continue;
    const store::FieldResult* r = filled.find(s);
    const store::FieldResult& at = r != nullptr ? *r : s;
    // An answer given for this field since its last edit in the tab is
    // the newer word.
    if (std::optional<store::Draft> d = find(at); d && !d->UpdatedAt.Before(e.At)) continue;
    const store::FieldResult* w = shown.find(s);
    const std::string got(base::TrimSpace(s.Value));
    const std::string want(w != nullptr ? base::TrimSpace(w->Value) : std::string_view());
    if (sameShown(s, got, want)) continue;
    store::Draft d{.FieldKey = fieldKey(at), .Label = at.Label, .FieldType = at.FieldType, .Value = got,
                   .Blank = got.empty()};
    // One control read twice (a radio group seen through two labels)
    // gives one draft: the first.
    if (!taken.insert(d.FieldKey).second) continue;
    if (e.PageChanged && pageChanged != nullptr) pageChanged->insert(d.FieldKey);
    out.push_back(std::move(d));
  }
  return out;
}

bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  if (dryRun.Unfilled.empty()) return false;
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  return reviewed.Unfilled.empty();
}

void Service::noteTabCorrections(int64_t dryRunID, const std::string& jobID, std::span<const store::Draft> corrections,
                                 const std::set<std::string>& pageChanged) {
  std::lock_guard lock(tabCorrectedMu_);
  auto& [run, values] = tabCorrected_[jobID];
  if (run != dryRunID) values.clear();
  run = dryRunID;
  for (const store::Draft& d : corrections) values[d.FieldKey] = {d.Value, pageChanged.contains(d.FieldKey)};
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
  std::map<std::string, tabCorrection> values;
  {
    std::lock_guard lock(tabCorrectedMu_);
    auto it = tabCorrected_.find(run.JobID);
    if (it == tabCorrected_.end() || it->second.first != run.ID) return;
    values = it->second.second;
  }
  // Marked while the review still shows the value the tab gave (an answer
  // given since in the question inbox is no longer the tab's).
  for (const store::FieldResult& f : run.Fields) {
    auto it = values.find(fieldKey(f));
    if (f.Source != apply::SourceDraft || it == values.end() || it->second.value != f.Value ||
        std::ranges::find(run.Corrected, f.Label) != run.Corrected.end()) {
      continue;
    }
    run.Corrected.push_back(f.Label);
    if (it->second.pageChanged) run.PageChanged.push_back(f.Label);
  }
}

base::Status Service::reviewDrafts(store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  overlayDrafts(run, drafts);
  return base::Ok();
}

}  // namespace kestrova::pipeline
