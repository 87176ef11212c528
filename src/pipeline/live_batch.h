#pragma once
// A live batch: an apply batch that the live browser view opens once and
// feeds job by job, several at a time, while the user keeps live tabs open.
// Every job it runs is a dry run; it holds the batch lock and the "apply"
// lease from BeginLiveBatch until its first End, so no other batch, auto
// send or running copy applies meanwhile.
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/context.h"
#include "base/errors.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "store/apply_runs.h"

namespace kestrova::pipeline {

class Service;

class LiveBatch {
 public:
  // Made only by Service::BeginLiveBatch.
  LiveBatch(Service& s, base::Context ctx, std::function<void()> release, profile::Profile p);
  // A batch dropped without End is ended: its lock and lease never outlive it.
  ~LiveBatch();
  LiveBatch(const LiveBatch&) = delete;
  LiveBatch& operator=(const LiveBatch&) = delete;

  // The batch context: done once the batch is cancelled, its lease lost or
  // its parent ended. Each tab's run context derives from it.
  const base::Context& Context() const { return ctx_; }
  // The job's posting as stored; the store's error unchanged.
  base::Result<jobs::Job> Job(std::string_view id);
  // One dry run of one job; failures are inside the run record. A run
  // whose context, or the batch's, is already done is refused as
  // "cancelled".
  store::ApplyRun Run(const base::Context& ctx, std::string_view id);
  // A copy of the batch's profile.
  profile::Profile Profile();
  // Reads the working profile again for the runs that start later; on
  // failure the old one stays.
  base::Status Reload(const base::Context& ctx);
  // Releases the lock and the lease; only the first call does anything,
  // from whichever thread.
  void End();

 private:
  Service& s_;
  base::Context ctx_;
  std::mutex mu_;
  std::function<void()> release_;  // emptied by the first End
  profile::Profile profile_;
};

}  // namespace kestrova::pipeline
