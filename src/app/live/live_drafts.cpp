#include "app/live/live_drafts.h"

#include "apply/answers/scopes.h"
#include "apply/fields/learn.h"
#include "apply/step/inbox.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"
#include "store/manual_answers.h"

namespace kestrova::app {

const base::Error& errSaveForLater() {
  static const base::Error e =
      i18n::E("couldn't save the form for later", "não foi possível salvar o formulário para depois");
  return e;
}

std::mutex& liveAnswersLock() {
  static std::mutex mu;
  return mu;
}

std::string liveDraftKey(std::string_view label, std::string_view fieldType, std::string_view intent) {
  std::string k = store::QuestionKey(label);
  k += '|';
  k += fieldType;
  k += '|';
  k += intent;
  return k;
}

namespace {

std::string keyOf(const apply::SnapshotField& f) { return liveDraftKey(f.Label, f.FieldType, f.Intent); }

}  // namespace

pageDrafts draftsFromSnapshot(const std::vector<apply::SnapshotField>& snap,
                              const std::vector<store::Draft>& stored) {
  std::map<std::string, std::string> files;
  for (const store::Draft& d : stored) files[d.FieldKey] = d.FileChoice;
  pageDrafts out;
  std::set<std::string> seen;
  for (const apply::SnapshotField& f : snap) {
    store::Draft d{.FieldKey = keyOf(f), .Label = f.Label, .FieldType = f.FieldType,
                   .Value = std::string(base::TrimSpace(f.Value))};
    if (auto it = files.find(d.FieldKey); it != files.end()) d.FileChoice = it->second;
    if (d.Value.empty() && d.FileChoice.empty()) {
      if (!f.Required) {
        d.Blank = true;
      } else if (seen.insert(d.FieldKey).second) {
        out.missing.push_back(d.FieldKey);
      }
    }
    out.drafts.push_back(std::move(d));
  }
  return out;
}

plannedFields::plannedFields(const std::vector<apply::FieldResult>& results) {
  for (const apply::FieldResult& r : results) {
    byKey_.try_emplace(liveDraftKey(r.Label, r.FieldType, r.Intent), &r);
    if (!r.Ref.empty()) byRef_.try_emplace(r.Ref, &r);
  }
}

const apply::FieldResult* plannedFields::find(const apply::SnapshotField& f) const {
  if (auto it = byKey_.find(keyOf(f)); it != byKey_.end()) return it->second;
  if (f.Ref.empty()) return nullptr;
  auto it = byRef_.find(f.Ref);
  if (it == byRef_.end()) return nullptr;
  const apply::FieldResult& r = *it->second;
  if (r.FieldType != f.FieldType || store::QuestionKey(r.Label) != store::QuestionKey(f.Label)) return nullptr;
  return &r;
}

bool pageOpen(const std::vector<apply::SnapshotField>& snap) {
  for (const apply::SnapshotField& f : snap) {
    if (f.Required && f.FieldType != "file" && base::TrimSpace(f.Value).empty()) return true;
  }
  return false;
}

learnCandidates changedFields(const std::vector<apply::SnapshotField>& snap, const pageDrafts& drafts,
                              const std::vector<store::Draft>& stored, const plannedFields& planned,
                              const std::set<std::string>& carried,
                              const std::function<bool(const std::string& ref)>& remembered, const savedRun& run) {
  std::map<std::string, const store::Draft*> storedByKey;
  for (const store::Draft& d : stored) storedByKey[d.FieldKey] = &d;
  learnCandidates out;
  for (size_t i = 0; i < snap.size() && i < drafts.drafts.size(); ++i) {
    const apply::SnapshotField& f = snap[i];
    const store::Draft& d = drafts.drafts[i];
    const apply::FieldResult* plan = planned.find(f);
    if (f.FieldType == "file" || d.Value.empty()) continue;
    bool changed = false;
    if (auto it = storedByKey.find(d.FieldKey); it != storedByKey.end()) {
      changed = it->second->Value != d.Value;
    } else {
      changed = d.Value != (plan ? base::TrimSpace(plan->Value) : std::string_view());
    }
    if (!changed) continue;
    out.changed.push_back(d);
    // A value carried from another tab was the user's answer there, not
    // here; a field the user asked not to remember stays a draft only.
    if (carried.contains(f.Ref) || (remembered && !remembered(f.Ref))) continue;
    apply::LearnedAnswer a{.Label = f.Label, .FieldType = f.FieldType, .Intent = f.Intent, .Value = d.Value,
                           .JobID = run.jobID};
    if (plan) {
      a.Intent = plan->Intent;
      a.Country = plan->Country;
      a.Currency = plan->Currency;
      a.Company = plan->Company;
    }
    if (a.Country.empty() && a.Currency.empty() && a.Company.empty()) {
      apply::fieldContext c = apply::Context(a.FieldType, a.Label, a.Intent, run.job, run.profile);
      a.Country = c.Country;
      a.Currency = c.Currency;
      a.Company = c.Company;
    }
    if (!apply::ReusablePageAnswer(a)) continue;
    apply::FieldResult desc{.Label = f.Label, .FieldType = f.FieldType, .Required = f.Required, .Intent = a.Intent};
    if (plan) desc.Options = plan->Options;
    out.answers.push_back(std::move(a));
    out.described.push_back(std::move(desc));
  }
  return out;
}

base::Result<savedPage> savePage(const base::Context& ctx, const pageSaver& s, bool forLater, const savedRun& run) {
  std::lock_guard lock(liveAnswersLock());
  const std::string phase = s.live->Phase(run.jobID);
  if (phase.empty() || phase == "saved" || phase == "sent" || (forLater && phase == "sending")) {
    return base::Fail(livebrowser::errLiveBusy());
  }
  base::Result<std::vector<apply::SnapshotField>> snap = s.snapshot(ctx, run.jobID);
  if (!snap) return base::Fail(livebrowser::errNoLivePage());
  savedPage out{.requiredLeft = pageOpen(*snap), .page = *snap};
  if (s.store == nullptr) {
    if (forLater) s.live->SetPhase(run.jobID, "saved", "", "");
    return out;
  }
  base::Result<std::vector<store::Draft>> stored = store::Drafts(*s.store, run.jobID);
  if (!stored) return base::Fail(errSaveForLater());
  const pageDrafts drafts = draftsFromSnapshot(*snap, *stored);

  std::set<std::string> carried;
  for (const livebrowser::Field& f : s.live->Fields(run.jobID)) {
    if (f.OnPage && f.Origin) carried.insert(f.Ref);
  }
  learnCandidates c =
      changedFields(*snap, drafts, *stored, plannedFields(run.fields), carried,
                    [&](const std::string& ref) { return s.live->Remembered(run.jobID, ref); }, run);

  // Only answers the bank cannot give yet are learned; without the merged
  // profile nothing can be told, so nothing is learned.
  if (!c.answers.empty()) {
    base::Result<profile::Profile> merged = s.merged();
    if (merged) {
      const std::vector<bool> known = apply::UserAnswered(c.described, *merged, run.job);
      for (size_t i = 0; i < c.answers.size(); ++i) {
        if (i >= known.size() || !known[i]) out.learned.push_back(c.answers[i]);
      }
    }
  }
  if (!out.learned.empty()) {
    if (!s.learn(out.learned)) return base::Fail(errSaveForLater());
    s.emit("answers:changed");
  }
  const base::Time at = s.now();
  if (forLater) {
    if (!store::SaveFormDrafts(*s.store, run.jobID, drafts.drafts, at, drafts.missing)) {
      return base::Fail(errSaveForLater());
    }
    s.live->SetPhase(run.jobID, "saved", "", "");
  } else if (!c.changed.empty()) {
    if (!store::SaveDrafts(*s.store, run.jobID, c.changed, at)) return base::Fail(errSaveForLater());
  }
  if (forLater || !c.changed.empty()) s.emit("jobs:changed");
  return out;
}

}  // namespace kestrova::app
