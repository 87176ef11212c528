// Choosing the next automatic job: which queued jobs qualify and in what
// order, how many applications one company may receive, which jobs wait for
// the user's answers or are held back, and the review marks auto mode puts
// on answers the AI chose.
#include <algorithm>
#include <array>
#include <set>

#include "apply/answers/intents.h"
#include "apply/answers/scopes.h"
#include "apply/step/inbox.h"
#include "ats/text/disability_postings.h"
#include "ats/text/normalize.h"
#include "ats/text/residence.h"
#include "base/text.h"
#include "pipeline/auto_mode.h"
#include "pipeline/question_inbox.h"
#include "pipeline/screening_rules.h"
#include "pipeline/service.h"
#include "store/apply_runs.h"
#include "store/job_list.h"
#include "store/tailored.h"

namespace kestrova::pipeline {

namespace {

// Trailing legal-form words, tried in this order against the end of a
// normalised name; the first that leaves at least one word before it is cut
// and the search starts again.
constexpr std::array<std::string_view, 41> kCompanySuffixes = {
    "s a s", "s r l", "s p a", "l l c", "l l p", "s a",   "b v",         "n v",
    "l p",   "de cv", "pty ltd", "sas", "sa",    "ltda",  "llc",         "llp",
    "lp",    "inc",   "incorporated", "bv", "nv", "gmbh", "kg",          "ag",
    "se",    "plc",   "ltd",   "limited", "corp", "corporation", "co",   "company",
    "srl",   "spa",   "sarl",  "pbc",   "pty",   "me",    "epp",         "eireli",
    "mei"};

// These are the types where the answer is picked from given options and not typed freely.
bool isChoice(std::string_view type) {
  return type == "radio" || type == "select" || type == "buttons" || type == "checkbox" ||
         type == "combobox";
}

}  // namespace

// Two spellings of one company should give one key. For the normalised words "acme brasil ltda
// me", the first pass cuts "me", the second cuts "ltda", and the third finds nothing, leaving
// "acme brasil".
std::string companyKey(std::string_view name) {
  std::vector<std::string> words = base::Fields(ats::NormalizeCompany(name));
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view suffix : kCompanySuffixes) {
      std::vector<std::string> tail = base::Fields(suffix);
      // Keeps at least one word, so a company called just "sa" keeps its name. It also keeps the
      // iterator subtraction below within the vector.
      if (words.size() <= tail.size()) continue;
      if (!std::equal(tail.begin(), tail.end(), words.end() - tail.size())) continue;
      words.resize(words.size() - tail.size());
      cut = true;
      break;
    }
  }
  return base::Join(words, " ");
}

// The window maps job ids to company names. With a limit of 2, two other jobs whose names share
// this key make the company full; the job's own entry is not counted. A name that gives no key
// counts as full, so such a job is not chosen.
bool companyFull(const std::map<std::string, std::string>& window, std::string_view company,
                 std::string_view jobID, int64_t limit) {
  const std::string key = companyKey(company);
  if (key.empty()) return true;
  int64_t count = 0;
  for (const auto& [id, name] : window) {
    if (id != jobID && companyKey(name) == key) ++count;
  }
  return count >= limit;
}

bool unknownModelChoice(const store::FieldResult& f) {
  if (!f.Required || f.Source != "llm" || !isChoice(f.FieldType) || !f.Intent.empty()) {
    return false;
  }
  // The stored intent was empty, so the label is looked up afresh; the field is unknown only if
  // that finds no intent either.
  return apply::Describe(f.FieldType, f.Label).Intent.empty();
}

// Marks the fields in place and returns the same vector. It only ever sets NeedsReview, so a mark
// that is already there stays. Blank values and answers from the answer bank or profile are passed
// over.
std::vector<store::FieldResult>& flagModelAttestations(std::vector<store::FieldResult>& fields) {
  for (store::FieldResult& f : fields) {
    if (base::TrimSpace(f.Value).empty() || f.Source == "answer_bank" || f.Source == "profile") {
      continue;
    }
    std::string text = f.Label;
    // The options join the label because the words that make a field an attestation may stand in
    // an option.
    for (const std::string& o : f.Options) text += " " + o;
    if (apply::IsAttestation(f.FieldType, text) || unknownModelChoice(f)) f.NeedsReview = true;
  }
  return fields;
}

bool Service::autoEligible(const store::JobRecord& rec, const profile::Automation& settings) {
  if (rec.Status != store::StatusQueued || !tailorActivity(rec.Job.ID).empty()) return false;
  // A job without a score is out; one exactly at the threshold is in.
  if (!rec.Score || *rec.Score < settings.AutoThreshold) return false;
  if (rec.Dealbreaker || !rec.HasTailored) return false;
  // The user's own untailored résumé is never sent on their behalf; a
  // tailoring that cannot be read is judged by the send's own checks.
  base::Result<std::optional<store::Tailored>> t = store::GetTailored(*o_.Store, rec.Job.ID);
  if (t && t->has_value() && (*t)->Untailored) return false;
  if (rec.SubmitClickedAt) return false;
  if (!o_.CanAutoApply || !o_.CanAutoApply(rec.Job)) return false;
  // Without AutoReady the CanAutoApply test stands in for it, while a missing CanAutoApply has
  // already ruled out every job above.
  const JobPredicate& ready = o_.AutoReady ? o_.AutoReady : o_.CanAutoApply;
  return ready(rec.Job);
}

// Returns the reason for holding the job back, or an empty string for none. An eligibility doubt
// comes before a requirements reason, and requirements are not judged while the job's details are
// pending.
std::string Service::autoHold(const store::JobRecord& rec, const profile::Profile& p) {
  std::string doubt = ats::EligibilityDoubt(rec.Job, screenPrefs(p));
  if (!doubt.empty()) return doubt;
  if (rec.Job.DetailsPending) return "";
  return ats::RequirementsReason(rec.Job, p);
}

std::string Service::eligibilityDoubt(const std::string& jobID, const profile::Profile& p) {
  base::Result<store::JobRecord> rec = store::Job(*o_.Store, jobID);
  if (!rec) return "";
  return autoHold(*rec, p);
}

// Builds an inbox from this one run, so questions from other jobs cannot hold this one back.
bool Service::openQuestions(const profile::Profile& p, const store::JobRecord& rec,
                            const store::ApplyRun& run) {
  apply::InboxRun in;
  in.Job = rec.Job;
  for (const store::FieldResult& f : run.Fields) in.Fields.push_back(fillerField(f));
  return !apply::Inbox({in}, p).empty();
}

bool Service::waitingForAnswers(const profile::Profile& p, const store::JobRecord& rec) {
  const std::string ids[] = {rec.Job.ID};
  base::Result<std::map<std::string, store::ApplyRun>> runs = store::LatestDryRuns(*o_.Store, ids);
  // A failed read counts as waiting, so the job is passed over; having no dry run at all does not.
  if (!runs) return true;
  auto it = runs->find(rec.Job.ID);
  if (it == runs->end()) return false;
  const store::ApplyRun& run = it->second;
  // A dry run that ended before the latest tailoring is out of date, so its questions no longer
  // hold the job.
  if (run.FinishedAt < rec.TailoredAt) return false;
  if (cleanDryRun(run)) return false;
  return openQuestions(p, rec, run);
}

// Returns the first job, by score order, that passes every check. An empty result means either
// that none did or that one of the lists could not be read. Jobs in `tried` are passed over, so
// the caller can move past one it has already attempted.
std::optional<store::JobRecord> Service::nextAutoJob(const base::Context& ctx,
                                                     const std::set<std::string>& tried,
                                                     const profile::Profile& p) {
  (void)ctx;
  const profile::Automation settings = autoSettings(p);
  store::JobFilter f{.Statuses = {std::string(store::StatusQueued)},
                     .MinScore = settings.AutoThreshold,
                     .Sort = "score"};
  base::Result<store::JobPage> page = store::ListJobs(*o_.Store, f);
  if (!page) return std::nullopt;
  base::Result<std::map<std::string, std::string>> marks = yourselfMarks();
  if (!marks) return std::nullopt;
  base::Result<std::map<std::string, std::string>> window =
      store::CompaniesAppliedSince(*o_.Store, now().Add(-30 * 24 * base::Hour));
  if (!window) return std::nullopt;
  for (const store::JobView& v : page->Items) {
    auto mark = marks->find(v.ID);
    // A review mark is lifted once the update it waited for is active. The local map is changed
    // too, and since erase invalidates the iterator, it is set to end so that the check below sees
    // an unmarked job.
    if (mark != marks->end() && mark->second == kYourselfReview && updateActiveNow(v.ID)) {
      unmarkYourself(v.ID, kYourselfReview);
      marks->erase(mark);
      mark = marks->end();
    }
    if (tried.contains(v.ID) || mark != marks->end()) continue;
    // The checks need the full record, which is read anew here; autoEligible tests its status
    // again, so a job that has left the queue since the listing is skipped.
    base::Result<store::JobRecord> rec = store::Job(*o_.Store, v.ID);
    if (!rec || !autoEligible(*rec, settings)) continue;
    if (companyFull(*window, rec->Job.Company, v.ID, settings.CompanyLimit)) continue;
    if (waitingForAnswers(p, *rec)) continue;
    if (!autoHold(*rec, p).empty()) continue;
    return std::move(*rec);
  }
  return std::nullopt;
}

}  // namespace kestrova::pipeline
