#pragma once
// The screening thread of a run: in rounds, batches of new jobs go to AI
// triage, missing descriptions are read, the posting rules that need the
// full text are applied, and jobs are scored one at a time, most relevant
// first, until the run's scoring limit.
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "pipeline/run.h"
#include "pipeline/service.h"
#include "store/job_records.h"

namespace kestrova::pipeline {

class stageSignals;

// The AI side of screening: triage of a batch and scoring of one job.
class Scorer {
 public:
  virtual ~Scorer() = default;
  // Whether a triager is configured.
  virtual bool Triages() const = 0;
  // The number of jobs triage kept; an error switches triage off for the run.
  virtual base::Result<int64_t> triageBatch(const base::Context& ctx, runState& rs,
                                            const std::vector<store::JobRecord>& batch,
                                            const profile::Profile& p) = 0;
  // A failure for want of sign-in (signedOut) ends the run's scoring.
  virtual base::Status scoreOne(const base::Context& ctx, runState& rs,
                                const store::JobRecord& job, const profile::Profile& p,
                                int64_t done, int64_t total) = 0;
};

// The screening thread's record of one run.
struct screenProgress {
  int64_t done = 0;
  int64_t total = 0;
  std::set<std::string> skip;
  std::set<std::string> triaged;
  int64_t failed = 0;
  std::optional<base::Error> firstErr;
};

inline constexpr int64_t kTriageBatch = 20;
inline constexpr size_t kDetailReaders = 16;

// Twice the scoring limit, within 20..200.
int64_t triageCap(int64_t max_score);

void screen(const base::Context& ctx, runState& rs, stageSignals& signals,
            const profile::Profile& p, const Settings& settings);
// The records that may go on, in their order, with the descriptions read.
std::vector<store::JobRecord> withDetails(const base::Context& ctx, runState& rs,
                                          screenProgress& sp, std::vector<store::JobRecord> recs,
                                          const profile::Profile& p);
// The record with its description, when it could be read within 15 s.
store::JobRecord ensureDetails(Service& s, const base::Context& ctx, store::JobRecord rec);

}  // namespace kestrova::pipeline
