#pragma once
// Which fields of a reviewed dry run keep it from being sent, and the
// message that names them. The Apply tab offers Send by the same rule
// (frontend/src/screens/jobs/apply-data.ts, openFields), so a review that
// offers Send is one the send takes, and one that does not names what is
// still to answer.
#include <string>
#include <vector>

#include "jobs/job.h"
#include "profile/profile.h"
#include "store/apply_runs.h"

namespace kestrova::pipeline {

// The labels, each once in field order, of the required fields the send
// could not fill: blank ones, and ones whose value waits for the user's
// confirmation (an AI draft marked for review). The reviewed run carries
// the job's drafts already; a field the profile or the answer bank answers
// now (the answer the send's fill takes) is not open.
std::vector<std::string> openReviewFields(const store::ApplyRun& reviewed, const profile::Profile& p,
                                          const jobs::Job& job);

// The refusal of a send whose review has open fields, in the interface
// language: the fields and where to answer them.
std::string openFieldsMessage(const std::vector<std::string>& labels);

}  // namespace kestrova::pipeline
