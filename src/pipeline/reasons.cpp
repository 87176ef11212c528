/*
 * Fetches the missing reasons of a job that already has a score, and filters a job out once the AI
 * has failed to score it twice. A request claims the job in a mutex-guarded map, loads its record,
 * asks the brain, stores the answer and only then marks the job done; the claim's destructor
 * writes the closing state when the call returns. The map is in memory only, while reasons,
 * concerns and failure counts go through the store.
 */
#include "pipeline/reasons.h"

#include <algorithm>

#include "api/errors.h"
#include "pipeline/brain.h"
#include "pipeline/service.h"
#include "pipeline/triage.h"
#include "store/job_status.h"
#include "store/triage.h"

namespace kestrova::pipeline {

namespace {

constexpr base::Duration kReasonsTimeout = 45 * base::Second;

}  // namespace

reasonState scoreRequests::scoreRequestState(const std::string& id) {
  std::lock_guard lock(mu_);
  auto it = reasons_.find(id);
  return it == reasons_.end() ? reasonState::none : it->second;
}

// The check and the move to running share one lock, so of two callers with the same id just one
// gets true. That caller keeps the previous state, to put back if its work fails.
std::pair<reasonState, bool> scoreRequests::startScoreRequest(const std::string& id,
                                                              bool refuse_done) {
  std::lock_guard lock(mu_);
  auto it = reasons_.find(id);
  reasonState prev = it == reasons_.end() ? reasonState::none : it->second;
  if (prev == reasonState::running || (prev == reasonState::done && refuse_done)) {
    return {prev, false};
  }
  reasons_[id] = reasonState::running;
  return {prev, true};
}

void scoreRequests::finishScoreRequest(const std::string& id, reasonState state) {
  std::lock_guard lock(mu_);
  if (state == reasonState::none) {
    reasons_.erase(id);
  } else {
    reasons_[id] = state;
  }
}

bool Service::needsReasons(const store::JobRecord& rec) {
  if (!rec.Score || !rec.Reasons.empty() || !o_.Brain) return false;
  auto pending = store::ReasonsPending(*o_.Store, rec.Job.ID);
  // A marker that is false or can't be read leaves the choice to the concerns: with some stored
  // the job gets no offer, with none it does.
  if (pending && *pending) return true;
  return rec.Concerns.empty();
}

bool Service::canRequestReasons(const store::JobRecord& rec) {
  // An answer may bring neither reasons nor concerns, and needsReasons can then still be true; the
  // done state ends the offer.
  return requests_.scoreRequestState(rec.Job.ID) != reasonState::done && needsReasons(rec);
}

base::Status Service::RequestJobReasons(const base::Context& parent, std::string_view id) {
  std::string jid(id);
  auto [previous, started] = requests_.startScoreRequest(jid, true);
  if (!started) return base::Ok();
  // Made only after a granted start: its destructor writes the state, which would otherwise
  // overwrite that of the request still running.
  scoreClaim claim(requests_, jid, previous);

  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jid));
  if (!needsReasons(rec)) return base::Ok();
  auto [ctx, cancel] = base::WithTimeout(parent, kReasonsTimeout);
  struct cancelOnExit {
    base::CancelFunc& f;
    ~cancelOnExit() { f(); }
  } stop{cancel};
  if (!o_.Profiles) return base::Fail(ErrNoProfile);
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  TRY_ASSIGN(rec, readyForAI(o_, ctx, std::move(rec)));
  TRY_ASSIGN(tasks::JobReasonsResponse answer, o_.Brain->JobReasons(ctx, p, rec.Job));
  recordUsage(kReasonsTask, nullptr);
  std::vector<std::string> concerns = rec.Concerns;
  for (const std::string& c : answer.Concerns) {
    if (std::find(concerns.begin(), concerns.end(), c) == concerns.end()) concerns.push_back(c);
  }
  TRY(store::SetReasons(*o_.Store, jid, answer.Reasons, concerns));
  // Set after the save, so a failure before this point restores the previous state and the job can
  // be asked for again.
  claim.finish = reasonState::done;
  changed();
  return base::Ok();
}

bool Service::noteScoreFailure(const base::Error& err, const store::JobRecord& rec) {
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  // Other errors say nothing about this job and don't count towards its two failures.
  if (he == nullptr || (he->Status != 422 && he->Status != 502)) return false;
  auto count = store::AddScoreFailure(*o_.Store, rec.Job.ID, err.Message(), now());
  if (!count || *count < 2) return false;
  // Moves the job only while it is still new, so a status given to it in the meantime stands.
  const std::string from[] = {std::string(store::StatusNew)};
  auto moved = store::SetJobStatusIf(*o_.Store, rec.Job.ID, from, store::StatusFiltered,
                                     kScoreFailedReason);
  if (!moved || !*moved) return false;
  changed();
  return true;
}

}  // namespace kestrova::pipeline
