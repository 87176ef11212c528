// Saved drafts over a reviewed dry run.
#include "pipeline/review_drafts.h"

#include <map>
#include <memory>
#include <set>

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

void takeDraft(store::FieldResult& f, const draftFinder& find) {
  if (f.FieldType == "file") return;
  std::optional<store::Draft> d = find(f);
  if (!d || d->Value == f.Value) return;
  f.Value = d->Value;
  f.Source = "draft";
  f.Err.clear();
  f.NeedsReview = f.Required && d->Value.empty();
}

}  // namespace

void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts) {
  if (drafts.empty()) return;
  const draftFinder find = draftLookup(drafts);
  std::set<std::string> seen;
  for (store::FieldResult& f : run.Fields) {
    takeDraft(f, find);
    seen.insert(fieldKey(f));
  }
  for (store::FieldResult f : run.Unfilled) {
    if (seen.contains(fieldKey(f))) continue;
    takeDraft(f, find);
    run.Fields.push_back(std::move(f));
  }
  run.Unfilled.clear();
  for (const store::FieldResult& f : run.Fields) {
    if (f.Required && base::TrimSpace(f.Value).empty()) run.Unfilled.push_back(f);
  }
}

base::Status Service::reviewDrafts(store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  overlayDrafts(run, drafts);
  return base::Ok();
}

}  // namespace kestrova::pipeline
