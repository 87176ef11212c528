#pragma once
// Questions the user pasted from an application form the program cannot
// fill by itself, with their answers (drafted by the backend or written by
// the user), kept per job in the order they were pasted and without
// duplicates: two questions with the same QuestionKey are one question.
//
// Every operation that names a question takes the job id and the question
// id; a question id of another job matches nothing. The database refuses a
// kind other than "short" / "long", a source other than "", "llm" / "user",
// and a question for a job that does not exist.
//
// The single-record reader is named GetManualAnswer because the record type
// takes the plain name.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

inline constexpr std::string_view ManualKindShort = "short";  // a one-line answer
inline constexpr std::string_view ManualKindLong = "long";    // a text answer

inline constexpr std::string_view ManualSourceLLM = "llm";    // drafted by the backend
inline constexpr std::string_view ManualSourceUser = "user";  // written by the user

// A question to add.
struct ManualQuestion {
  std::string Question;  // as pasted
  std::string Kind;      // "short" or "long"
  int64_t MaxLength = 0;  // the form's character limit, 0 for none
};
KESTROVA_JSON(ManualQuestion,
    M("question", &Self::Question),
    M("kind", &Self::Kind),
    M("maxLength", &Self::MaxLength))

// A stored question with its answer.
struct ManualAnswer {
  int64_t ID = 0;  // unique over all jobs
  std::string JobID;
  std::string Question;  // as first pasted
  std::string Kind;
  int64_t MaxLength = 0;
  std::string Answer;  // empty until answered
  std::string Source;  // "", "llm" or "user"
  bool NeedsReview = false;
  bool SalaryQuestion = false;  // not stored: set when the answer is handed out
  double Confidence = 0;        // the backend's confidence; 0 for the user's own
  base::Time CreatedAt;
  base::Time UpdatedAt;
};
KESTROVA_JSON(ManualAnswer,
    M("id", &Self::ID),
    M("jobId", &Self::JobID),
    M("question", &Self::Question),
    M("kind", &Self::Kind),
    M("maxLength", &Self::MaxLength),
    M("answer", &Self::Answer),
    M("source", &Self::Source),
    M("needsReview", &Self::NeedsReview),
    M("salaryQuestion", &Self::SalaryQuestion, OmitEmpty),
    M("confidence", &Self::Confidence),
    M("createdAt", &Self::CreatedAt),
    M("updatedAt", &Self::UpdatedAt))

// The de-duplication key of a pasted question (not the answer key of the
// profile model): white space runs become one space and the ends are
// trimmed, then lower case, then trailing spaces, "*" and ":" are cut. A
// trailing "?" or "." is kept and makes a different key.
std::string QuestionKey(std::string_view question);

// Appends, in one transaction, the questions whose key the job does not
// have yet (duplicates within the list too: the first text wins), at the
// positions after the job's highest one, with created and updated time
// `at`. The number added. A refused row (bad kind, unknown job) rolls the
// whole call back.
base::Result<int64_t> AddManualQuestions(Store& s, std::string_view job_id,
                                         std::span<const ManualQuestion> questions,
                                         const base::Time& at);
// The job's questions by position, then id; empty when none.
base::Result<std::vector<ManualAnswer>> ManualAnswers(Store& s, std::string_view job_id);
// One question of the job; ErrNotFound when the job has none with that id.
base::Result<ManualAnswer> GetManualAnswer(Store& s, std::string_view job_id, int64_t id);
// Changes kind and limit; ErrNotFound when no row matched.
base::Status UpdateManualQuestion(Store& s, std::string_view job_id, int64_t id,
                                  std::string_view kind, int64_t max_length,
                                  const base::Time& at);
// Stores the answer's Answer, Source, NeedsReview and Confidence with
// updated time `at`; with only_if_empty, only when the stored answer is
// empty. True when a row changed; false (no error) for a question that does
// not exist or, with the flag, is already answered.
base::Result<bool> SaveManualAnswer(Store& s, std::string_view job_id, int64_t id,
                                    const ManualAnswer& answer, bool only_if_empty,
                                    const base::Time& at);
// Deletes one question; ErrNotFound when no row matched.
base::Status DeleteManualQuestion(Store& s, std::string_view job_id, int64_t id);

// Reads the columns id, job_id, question, kind, max_length, answer, source,
// needs_review, confidence, created_at, updated_at (times that do not parse
// read as the zero time).
void scanManualAnswer(const Row& row, ManualAnswer& out);
// A statement's outcome as an error: its own error, else ErrNotFound when
// it changed no row.
base::Status oneRow(const base::Result<ExecResult>& result);

}  // namespace kestrova::store
