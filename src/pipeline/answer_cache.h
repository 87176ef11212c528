#pragma once
// The form-answer cache of a job: the AI's clean answers kept so that a
// submit, or a second dry run, gives the answers the user reviewed rather
// than a new wording. A cached answer is valid only while what produced it
// is unchanged (the profile, whose saved answers may only grow; the job;
// its tailoring) and only for a question that the job's latest dry run
// answered cleanly by AI.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "profile/profile.h"
#include "store/apply_runs.h"
#include "store/tailored.h"
#include "store/triage.h"

namespace kestrova::pipeline {

// The identity of a question within a job's cache.
struct formQuestion {
  std::string label;
  std::string fieldType;
  std::vector<std::string> options;
  int64_t maxLength = 0;

  // Same label, field type, maximum length and options in the same order.
  bool is(const store::CachedAnswer& a) const;
};

// What may be reused for a job: its cached answers and the fields of its
// latest dry run that the AI answered cleanly.
struct reuse {
  std::vector<store::CachedAnswer> cached;
  std::vector<store::FieldResult> prev;

  // The cached text for a question the dry run answered cleanly by AI.
  std::optional<std::string> answer(const formQuestion& q) const;
};

// The input fingerprint ("<profile digest>|<job id>|<tailoring time>") and
// the sorted digests of the profile's saved answers.
std::pair<std::string, std::vector<std::string>> answerInputs(const std::string& jobID,
                                                              const profile::Profile& p,
                                                              const store::Tailored& t);
// Every string of list is in the sorted list.
bool subset(const std::vector<std::string>& list, const std::vector<std::string>& sorted);

// The run's fields that the AI answered cleanly: source "llm", no review
// asked, no error, a value that is not blank.
std::vector<store::FieldResult> cleanAIFields(const std::vector<store::FieldResult>& fields);

// A dry run that sending may rely on as reviewed: no error, nothing
// unfilled, and every field either fine or an optional one left blank for
// a harmless reason; no required field blank.
bool cleanDryRun(const store::ApplyRun& run);

}  // namespace kestrova::pipeline
