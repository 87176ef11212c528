// Saved drafts over a reviewed dry run.
#include "pipeline/review_drafts.h"

#include <map>
#include <memory>
#include <set>

#include "apply/answers/label.h"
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

std::vector<store::Draft> keptCorrections(const store::ApplyRun& reviewed, std::span<const store::FieldResult> shown) {
  std::map<std::string, const store::FieldResult*> exact;
  std::map<std::string, const store::FieldResult*> loose;
  for (const std::vector<store::FieldResult>* list : {&reviewed.Fields, &reviewed.Unfilled}) {
    for (const store::FieldResult& f : *list) {
      exact.try_emplace(fieldKey(f), &f);
      loose.try_emplace(looseFieldKey(f), &f);
    }
  }
  std::vector<store::Draft> out;
  std::set<std::string> taken;
  for (const store::FieldResult& s : shown) {
    if (s.FieldType == "file" || base::TrimSpace(s.Label).empty()) continue;
    const store::FieldResult* r = nullptr;
    if (auto it = exact.find(fieldKey(s)); it != exact.end()) {
      r = it->second;
    } else if (auto lt = loose.find(looseFieldKey(s)); lt != loose.end()) {
      r = lt->second;
    }
    const std::string got(base::TrimSpace(s.Value));
    const std::string want(r != nullptr ? base::TrimSpace(r->Value) : std::string_view());
    const bool text = s.FieldType == "text" || s.FieldType == "textarea";
    if (text ? got == want : apply::normalize(got) == apply::normalize(want)) continue;
    const store::FieldResult& at = r != nullptr ? *r : s;
    store::Draft d{.FieldKey = fieldKey(at), .Label = at.Label, .FieldType = at.FieldType, .Value = got,
                   .Blank = got.empty()};
    // One control read twice (a radio group seen through two labels)
    // gives one draft: the first.
    if (!taken.insert(d.FieldKey).second) continue;
    out.push_back(std::move(d));
  }
  return out;
}

base::Status Service::reviewDrafts(store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  overlayDrafts(run, drafts);
  return base::Ok();
}

}  // namespace kestrova::pipeline
