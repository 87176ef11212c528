#pragma once
// Whom a saved answer was given for: the jobs (and their employers) the user
// answered a form's question for, beside the answer's key in the profile.
// The profile keeps one answer per key for every form; this record lets the
// answer sheet tell an answer written for one employer from one meant for
// any form.
//
// A record holds the answer's text as it was given: once the answer under
// the key is another text (rewritten in the profile, or given again for
// another job), the records of the old text stand for nothing and are
// passed over. Answers saved before there were records have none.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

// One answer key given for one job.
struct AnswerOrigin {
  std::string Key;      // the answer's key in the profile
  std::string JobID;
  std::string Company;  // the job's employer when the answer was given
  std::string Answer;   // the answer as saved, trimmed
  base::Time At;
};

// Records answers given for jobs, in one transaction: each origin's key
// loses the records of any other answer text, then the origin is written
// (replacing that key and job's record). Keys in `forgotten` (answers given
// for no job) lose every record.
base::Status RecordAnswerOrigins(Store& s, std::span<const AnswerOrigin> origins,
                                 std::span<const std::string> forgotten);

// Every record, by answer key, in the order written.
base::Result<std::map<std::string, std::vector<AnswerOrigin>>> AnswerOrigins(Store& s);

}  // namespace kestrova::store
