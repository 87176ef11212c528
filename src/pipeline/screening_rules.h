#pragma once
// The user's own screening rules as the pipeline derives them from the
// profile, their use on new and fully read postings, and the refilter of
// stored jobs after the profile changed. A job set aside by these rules is
// "filtered" with the same reason in its prefilter record; only such jobs
// are ever judged again or lifted here.
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ats/text/relevance.h"
#include "ats/text/title_families.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "store/fast_screening.h"
#include "store/prefilter.h"
#include "store/store.h"

namespace kestrova::pipeline {

class Service;
struct runState;

// The profile's preferences with its own location added when no entry of
// Locations names a place (a copy; the profile is not changed).
profile::Preferences screenPrefs(const profile::Profile& p);
// The screening preferences with the profile's own roles as TargetRoles when
// no target role is given.
profile::Preferences filterPrefs(const profile::Profile& p, const ats::Classifier* classes);

// Sets aside the new jobs the rules exclude, in one batch; the number set aside.
int64_t prefilterJobs(runState& rs, const std::vector<jobs::Job>& postings,
                      const profile::Preferences& rules);
// The reason a fully read posting is set aside, or empty.
std::string postingReason(const base::Time& now, const jobs::Job& job, const profile::Profile& p,
                          const profile::Preferences& rules, const ats::Classifier* classes);
// The reason a stored job is set aside, or empty; the requirements are read
// only once its description is in.
std::string rulesReason(const base::Time& now, const jobs::Job& job, const profile::Profile& p,
                        const profile::Preferences& rules, const ats::Classifier* classes);
// One batch, or change by change when the batch fails; the ids that changed.
std::pair<std::set<std::string>, base::Status> applyPrefilter(
    store::Store& st, std::span<const store::PrefilterChange> changes);

// The scorer of local relevance for the profile.
ats::Relevance newRelevance(const profile::Profile& p, const ats::Classifier* classes);
// The relevance storeRelevance gives a posting (jobs added by hand: 100).
int64_t relevanceOf(const ats::Relevance& rel, const jobs::Job& j, const base::Time& now);
// Scores and stores the relevance of the jobs (jobs added by hand: 100).
base::Status storeRelevance(store::Store& st, const ats::Relevance& rel,
                            std::span<const jobs::Job> postings, const base::Time& now);

// The first instant after now at which a time rule (the stale posting, the
// recency of relevance) could judge the posting otherwise; zero: never.
base::Time timeTurn(const jobs::Job& j, const base::Time& now);

// What a run's verdicts on new postings were worked out from: the profile
// (its stored form), the title book's generation the rules and the scorer
// were made at, and the visibility preferences.
struct verdictBasis {
  std::string profile;
  uint64_t classes = 0;
  profile::Preferences screen;
};
// The basis of rules made from `p` at the book's generation `classes`;
// nullptr when the profile has no stored form.
std::shared_ptr<const verdictBasis> newVerdictBasis(const profile::Profile& p, uint64_t classes);

// Keeps what the refilter would conclude about postings just stored with
// their verdicts (marks, worked out on `postings` at `now` under `basis`),
// so that it need not read them again while their stored text (`prints`),
// the profile, the title classes and the time rules stay as they were.
// Only ids in both marks.Covered and prints, with a rating, are kept.
void keepNewVerdicts(Service& s, const verdictBasis& basis, std::span<const jobs::Job> postings,
                     const store::NewJobMarks& marks,
                     const std::map<std::string, store::PostingPrint>& prints, const base::Time& now);

// Re-screens stored jobs against the profile: the number of jobs changed,
// also when a failure ended it early. When nothing it reads changed since
// its last complete pass (the profile, the title classes, the stored jobs
// with their verdicts and ratings, and no time rule turned), it changes
// nothing and does no work. An unscored job whose stored text, profile,
// classes and time rules match a verdict kept by keepNewVerdicts or by an
// earlier pass is judged by that verdict without decoding its posting.
std::pair<int64_t, base::Status> refilter(Service& s, const base::Context& ctx,
                                          const profile::Profile& p);

}  // namespace kestrova::pipeline
