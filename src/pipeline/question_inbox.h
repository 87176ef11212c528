#pragma once
// The question inbox across the jobs waiting to be sent, what the profile
// would answer now for a job's fields, and an AI-written first version of
// one answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/step/inbox.h"
#include "base/json.h"
#include "store/apply_runs.h"
#include "store/job_views.h"

namespace kestrova::pipeline {

struct QuestionInbox {
  std::vector<apply::InboxQuestion> Questions;
  std::vector<store::JobView> Jobs;  // the jobs the questions come from; never null
};
KESTROVA_JSON(QuestionInbox, M("questions", &Self::Questions), M("jobs", &Self::Jobs))

struct DraftRequest {
  std::string JobID;
  std::string Question;
  std::string FieldType;  // "textarea" when empty
  std::vector<std::string> Options;
  int64_t MaxLength = 0;
};
KESTROVA_JSON(DraftRequest, M("jobId", &Self::JobID, OmitEmpty), M("question", &Self::Question),
              M("fieldType", &Self::FieldType, OmitEmpty), M("options", &Self::Options),
              M("maxLength", &Self::MaxLength))

struct Draft {
  std::string Answer;
  bool NeedsReview = false;
};
KESTROVA_JSON(Draft, M("answer", &Self::Answer), M("needsReview", &Self::NeedsReview))

// Whether a job's review may still be sent from its Apply tab: not sent,
// not being sent, no submit click on record. Whatever else its status (a
// job added by hand starts "new"), the question inbox asks what its review
// calls open, and an answer given there completes that review.
bool reviewWaits(std::string_view status, bool clicked);

// A stored field result as the form filler's (the step number kept).
apply::FieldResult fillerField(const store::FieldResult& f);

}  // namespace kestrova::pipeline
