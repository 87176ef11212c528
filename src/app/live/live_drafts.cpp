/*
 * Compares an application page, as read back from its tab, with what the tab was filled with and
 * with the job's stored drafts, then saves and learns what differs. savePage drives this: it reads
 * the page, builds a draft for each field, lets changedFields pick the edits, learns new answers,
 * and writes the drafts last. The judgement sits in standOf, which the change list, the unshown
 * answers and both kinds of save share, so they agree on a field. panelFills keeps, per job and
 * ref, the values standOf needs from earlier fills and saves. Drafts and snapshot fields are
 * paired by index throughout.
 */
#include "app/live/live_drafts.h"

#include "apply/answers/label.h"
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

// The key is compared with the FieldKey of drafts already stored, so changing the order of the
// parts or the separator would leave those drafts unmatched.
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

// Text as typed; a choice by its words (case and punctuation aside), as
// the page reads its options' labels.
bool sameValue(std::string_view fieldType, std::string_view a, std::string_view b) {
  // For text, " Ana " equals "Ana" but "ana" does not, since trimming is the one thing forgiven.
  if (fieldType == "text" || fieldType == "textarea") return base::TrimSpace(a) == base::TrimSpace(b);
  return apply::normalize(a) == apply::normalize(b);
}

}  // namespace

void panelFills::put(records& to, const std::string& jobID, const apply::FieldResult& field, std::string_view value) {
  // Records are found by ref alone, so a field without one could never be told apart from another
  // and is not recorded.
  if (field.Ref.empty()) return;
  // A later value for the same ref replaces the earlier one. The planned value is kept beside it
  // so that holding can tell whether the run still plans the field the same way.
  to[jobID][field.Ref] = fill{.label = field.Label, .planned = field.Value, .value = std::string(value)};
}

std::map<std::string, std::string> panelFills::holding(const records& from, const std::string& jobID,
                                                       const std::vector<apply::FieldResult>& fields) {
  std::map<std::string, std::string> out;
  auto job = from.find(jobID);
  if (job == from.end()) return out;
  for (const apply::FieldResult& f : fields) {
    auto it = job->second.find(f.Ref);
    if (f.Ref.empty() || it == job->second.end()) continue;
    // With a record made while the plan was "Lisbon", a run that now plans "Porto" skips it, and
    // the plan counts as the fill again. The record stays in the map until put overwrites it.
    if (it->second.label != f.Label || it->second.planned != f.Value) continue;
    out.try_emplace(f.Ref, it->second.value);
  }
  return out;
}

void panelFills::note(const std::string& jobID, const apply::FieldResult& field, std::string_view value) {
  std::lock_guard lock(mu_);
  put(byJob_, jobID, field, value);
}

void panelFills::noteSaved(const std::string& jobID, const apply::FieldResult& field, std::string_view value) {
  std::lock_guard lock(mu_);
  put(savedByJob_, jobID, field, value);
}

// Returns a copy made under the lock, so the caller can keep using it while other threads add
// records.
std::map<std::string, std::string> panelFills::of(const std::string& jobID,
                                                  const std::vector<apply::FieldResult>& fields) const {
  std::lock_guard lock(mu_);
  return holding(byJob_, jobID, fields);
}

std::map<std::string, std::string> panelFills::savedOf(const std::string& jobID,
                                                       const std::vector<apply::FieldResult>& fields) const {
  std::lock_guard lock(mu_);
  return holding(savedByJob_, jobID, fields);
}

namespace {

// What the tab was filled with in the field: the live panel's last fill
// there, else the run's planned value; none when neither knows it.
std::optional<std::string> filledWith(const apply::SnapshotField& f, const apply::FieldResult* plan,
                                      const savedRun& run) {
  // An empty panel value still counts as a fill: the result then holds "", which standOf treats
  // differently from no result at all.
  if (auto it = run.panel.find(f.Ref); !f.Ref.empty() && it != run.panel.end()) return it->second;
  if (plan != nullptr) return plan->Value;
  return std::nullopt;
}

// The job's stored answer to the field: kept under the run's field, which
// the page may read with another intent. Never a blank mark or a file's.
std::optional<store::Draft> storedAnswer(const apply::SnapshotField& f, const apply::FieldResult* plan,
                                         const pipeline::draftFinder& stored) {
  store::FieldResult key{.Label = f.Label, .FieldType = f.FieldType, .Intent = f.Intent};
  if (plan != nullptr) {
    // The plan's label, type and intent replace the page's as the lookup key, so a page that reads
    // another intent still reaches the draft stored for the run's field.
    key = store::FieldResult{.Label = plan->Label, .FieldType = plan->FieldType, .Intent = plan->Intent};
  }
  std::optional<store::Draft> d = stored(key);
  if (!d || d->Blank || !d->FileChoice.empty() || base::TrimSpace(d->Value).empty()) return std::nullopt;
  return d;
}

}  // namespace

// The order of the checks matters: a newer stored answer is looked for before the page is compared
// with the fill. With fill "5" and stored "7", a page showing "7" is storedShown, while "5" or "6"
// is unshown with answer "7". Without a differing stored answer, "5" is asFilled and "6" is
// changed.
fieldStand standOf(const apply::SnapshotField& f, const apply::FieldResult* plan, const pipeline::draftFinder& stored,
                   const savedRun& run) {
  fieldStand out{.filled = filledWith(f, plan, run)};
  if (f.FieldType == "file") return out;
  std::optional<store::Draft> d = storedAnswer(f, plan, stored);
  // A draft this tab's own save stored from the page is the page's word.
  const auto own = run.own.find(f.Ref);
  // Say the fill was "5", the user typed "6" and a save stored it. Without this check the stored
  // "6" would pass for an answer given elsewhere, and typing "8" next would be reported as unshown
  // instead of changed.
  const bool pages = d && !f.Ref.empty() && own != run.own.end() && sameValue(f.FieldType, d->Value, own->second);
  if (d && !pages && out.filled && !sameValue(f.FieldType, d->Value, *out.filled)) {
    // An answer the fill did not have: the user's, given since.
    if (sameValue(f.FieldType, f.Value, d->Value)) {
      out.stand = pageStand::storedShown;
    } else {
      out.stand = pageStand::unshown;
      out.answer = std::move(d);
    }
    return out;
  }
  // A field with no known fill counts as untouched while it is blank. One that was filled with "5"
  // and then cleared is changed.
  if (out.filled ? sameValue(f.FieldType, f.Value, *out.filled) : base::TrimSpace(f.Value).empty()) return out;
  // This can hold only for a field without a known fill. With one, a stored answer that gets this
  // far equals the fill, and a page showing it has already returned above.
  if (d && !pages && sameValue(f.FieldType, f.Value, d->Value)) {
    out.stand = pageStand::storedShown;
    return out;
  }
  out.stand = pageStand::changed;
  return out;
}

std::optional<store::Draft> unshownAnswer(const apply::SnapshotField& f, const apply::FieldResult* plan,
                                          const pipeline::draftFinder& stored, const savedRun& run) {
  fieldStand st = standOf(f, plan, stored, run);
  if (st.stand != pageStand::unshown) return std::nullopt;
  return std::move(st.answer);
}

namespace {

// Each field of the page with how it stands, in page order.
void eachStand(const std::vector<apply::SnapshotField>& snap, const std::vector<store::Draft>& stored,
               const savedRun& run, const std::function<void(const apply::SnapshotField&, fieldStand)>& visit) {
  // Holds pointers into run.fields, which must stay in place until the loop below is done.
  const plannedFields planned(run.fields);
  const pipeline::draftFinder find = pipeline::draftLookup(stored);
  for (const apply::SnapshotField& f : snap) visit(f, standOf(f, planned.find(f), find, run));
}

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

}  // namespace

std::vector<pageChange> pageChanges(const std::vector<apply::SnapshotField>& snap,
                                    const std::vector<store::Draft>& stored, const savedRun& run) {
  std::vector<pageChange> out;
  eachStand(snap, stored, run, [&](const apply::SnapshotField& f, fieldStand st) {
    if (st.stand != pageStand::changed) return;
    // Filled is "" both for an unknown field and for one planned empty; Added tells the two apart.
    out.push_back(pageChange{.Ref = f.Ref, .Label = trimmed(f.Label), .Value = trimmed(f.Value),
                             .Filled = trimmed(st.filled.value_or("")), .Added = !st.filled.has_value()});
  });
  return out;
}

std::vector<pageAnswer> unshownAnswers(const std::vector<apply::SnapshotField>& snap,
                                       const std::vector<store::Draft>& stored, const savedRun& run) {
  std::vector<pageAnswer> out;
  eachStand(snap, stored, run, [&](const apply::SnapshotField& f, fieldStand st) {
    if (st.stand != pageStand::unshown || !st.answer) return;
    out.push_back(pageAnswer{.Ref = f.Ref, .Label = trimmed(f.Label), .Value = trimmed(f.Value),
                             .Answer = trimmed(st.answer->Value)});
  });
  return out;
}

pageDrafts draftsFromSnapshot(const std::vector<apply::SnapshotField>& snap,
                              const std::vector<store::Draft>& stored) {
  std::map<std::string, std::string> files;
  // When stored drafts share a key, the last one's file choice wins.
  for (const store::Draft& d : stored) files[d.FieldKey] = d.FileChoice;
  pageDrafts out;
  std::set<std::string> seen;
  for (const apply::SnapshotField& f : snap) {
    // Exactly one draft is pushed per snapshot field, even an empty one, because changedFields and
    // savePage match drafts to fields by index.
    store::Draft d{.FieldKey = keyOf(f), .Label = f.Label, .FieldType = f.FieldType,
                   .Value = std::string(base::TrimSpace(f.Value))};
    if (auto it = files.find(d.FieldKey); it != files.end()) d.FileChoice = it->second;
    // A stored file choice counts as an answer, so a field with one is neither blank nor missing
    // even if the page shows no value.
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

// Keeps pointers to the results, so the vector must outlive this object and not be resized
// meanwhile. For a repeated key or ref the first result wins.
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
  // The fallback by ref serves a field whose intent alone now reads differently. The type and
  // label check keeps a ref that now belongs to another question from picking up the wrong plan.
  if (r.FieldType != f.FieldType || store::QuestionKey(r.Label) != store::QuestionKey(f.Label)) return nullptr;
  return &r;
}

bool pageOpen(const std::vector<apply::SnapshotField>& snap) {
  for (const apply::SnapshotField& f : snap) {
    // Whitespace counts as empty. The missing list of draftsFromSnapshot does include required
    // file fields, so it can hold keys while this returns false.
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
  const pipeline::draftFinder find = pipeline::draftLookup(stored);
  learnCandidates out;
  for (size_t i = 0; i < snap.size() && i < drafts.drafts.size(); ++i) {
    const apply::SnapshotField& f = snap[i];
    const store::Draft& d = drafts.drafts[i];
    const apply::FieldResult* plan = planned.find(f);
    // A cleared field produces no changed draft here; a save for later still writes it as part of
    // the whole form.
    if (f.FieldType == "file" || d.Value.empty()) continue;
    // What the tab was filled with is not the user's; where the job holds
    // an answer newer than the fill, whatever the page shows stays out of
    // its place until the user chooses.
    if (standOf(f, plan, find, run).stand != pageStand::changed) continue;
    // After an earlier save of the same edit the field still stands as changed, since the fill is
    // the same. This exact comparison keeps it from being stored and learned again.
    if (auto it = storedByKey.find(d.FieldKey); it != storedByKey.end() && it->second->Value == d.Value) continue;
    out.changed.push_back(d);
    // Pushed for null plans too, so that both lists keep the same length and index.
    out.changedPlans.push_back(plan);
    // A value carried from another tab was the user's answer there, not
    // here; a field the user asked not to remember stays a draft only.
    if (carried.contains(f.Ref) || (remembered && !remembered(f.Ref))) continue;
    apply::LearnedAnswer a{.Label = f.Label, .FieldType = f.FieldType, .Intent = f.Intent, .Value = d.Value,
                           .JobID = run.jobID};
    if (plan) {
      // Only the learned answer takes the plan's intent; the draft d keeps the key built from the
      // page's.
      a.Intent = plan->Intent;
      a.Country = plan->Country;
      a.Currency = plan->Currency;
      a.Company = plan->Company;
    }
    // The context is worked out only when the plan gave none of the three. A plan with just a
    // country keeps its empty currency and company.
    if (a.Country.empty() && a.Currency.empty() && a.Company.empty()) {
      apply::fieldContext c = apply::Context(a.FieldType, a.Label, a.Intent, run.job, run.profile);
      a.Country = c.Country;
      a.Currency = c.Currency;
      a.Company = c.Company;
    }
    // The draft was already added above, so an answer not fit for reuse is still saved for this
    // job.
    if (!apply::ReusablePageAnswer(a)) continue;
    apply::FieldResult desc{.Label = f.Label, .FieldType = f.FieldType, .Required = f.Required, .Intent = a.Intent};
    if (plan) desc.Options = plan->Options;
    // desc copied a.Intent above, so a can be moved from only now. The two lists grow together
    // because savePage matches them by index.
    out.answers.push_back(std::move(a));
    out.described.push_back(std::move(desc));
  }
  return out;
}

base::Result<savedPage> savePage(const base::Context& ctx, const pageSaver& s, bool forLater, const savedRun& run) {
  // Held until return, through the callbacks as well. The mutex is not recursive, so none of them
  // may call savePage or take this lock on the same thread.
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
  // Read before anything is written, so the comparisons below see the drafts as they were before
  // this save.
  base::Result<std::vector<store::Draft>> stored = store::Drafts(*s.store, run.jobID);
  if (!stored) return base::Fail(errSaveForLater());
  const plannedFields planned(run.fields);
  const pageDrafts drafts = draftsFromSnapshot(*snap, *stored);

  std::set<std::string> carried;
  for (const livebrowser::Field& f : s.live->Fields(run.jobID)) {
    if (f.OnPage && f.Origin) carried.insert(f.Ref);
  }
  learnCandidates c =
      changedFields(*snap, drafts, *stored, planned, carried,
                    [&](const std::string& ref) { return s.live->Remembered(run.jobID, ref); }, run);

  // Only answers the bank cannot give yet are learned; without the merged
  // profile nothing can be told, so nothing is learned.
  if (!c.answers.empty()) {
    // A failed profile read does not fail the save: learning is skipped and the drafts are still
    // written.
    base::Result<profile::Profile> merged = s.merged();
    if (merged) {
      const std::vector<bool> known = apply::UserAnswered(c.described, *merged, run.job);
      for (size_t i = 0; i < c.answers.size(); ++i) {
        // An answer beyond the end of known counts as not yet known and is learned.
        if (i >= known.size() || !known[i]) out.learned.push_back(c.answers[i]);
      }
    }
  }
  if (!out.learned.empty()) {
    // Learning comes before the draft writes, so a failure here leaves the job's drafts and the
    // tab's phase as they were.
    if (!s.learn(out.learned)) return base::Fail(errSaveForLater());
    s.emit("answers:changed");
  }
  const base::Time at = s.now();
  if (forLater) {
    // A field whose stored answer the page does not show keeps that answer:
    // the fill's words there were never the user's.
    const pipeline::draftFinder find = pipeline::draftLookup(*stored);
    pageDrafts form;
    std::set<std::string> kept;
    for (size_t i = 0; i < drafts.drafts.size() && i < snap->size(); ++i) {
      if (unshownAnswer((*snap)[i], planned.find((*snap)[i]), find, run)) {
        kept.insert(drafts.drafts[i].FieldKey);
      } else {
        form.drafts.push_back(drafts.drafts[i]);
      }
    }
    for (const std::string& k : drafts.missing) {
      // A required field left empty on the page is in drafts.missing even when the job holds an
      // unshown answer for it. Listing it would call an answered question missing.
      if (!kept.contains(k)) form.missing.push_back(k);
    }
    if (!store::SaveFormDrafts(*s.store, run.jobID, form.drafts, at, form.missing)) {
      return base::Fail(errSaveForLater());
    }
    // Reported only after the store took the drafts. Fields that kept their stored answer are
    // skipped, as the page's value was not stored for them.
    if (s.noted) {
      for (size_t i = 0; i < drafts.drafts.size() && i < snap->size(); ++i) {
        const apply::FieldResult* plan = planned.find((*snap)[i]);
        if (plan != nullptr && !kept.contains(drafts.drafts[i].FieldKey)) {
          s.noted(run.jobID, *plan, drafts.drafts[i].Value);
        }
      }
    }
    // Set last, because a tab marked "saved" is refused by the phase check above; after a failed
    // write the save can still be tried again.
    s.live->SetPhase(run.jobID, "saved", "", "");
  } else if (!c.changed.empty()) {
    // Writes the changed fields alone, so drafts of other fields keep their stored state.
    if (!store::SaveDrafts(*s.store, run.jobID, c.changed, at)) return base::Fail(errSaveForLater());
    for (size_t i = 0; s.noted && i < c.changed.size() && i < c.changedPlans.size(); ++i) {
      if (c.changedPlans[i] != nullptr) s.noted(run.jobID, *c.changedPlans[i], c.changed[i].Value);
    }
  }
  if (forLater || !c.changed.empty()) s.emit("jobs:changed");
  return out;
}

}  // namespace kestrova::app
