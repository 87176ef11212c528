#pragma once
// Work the user does by hand beside the program's own applying: the
// questions of a job's form with their written answers, jobs typed in or
// linked from elsewhere, the answer sheet to copy from, and the job cards
// read from LinkedIn.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/job_views.h"
#include "store/manual_answers.h"

namespace kestrova::pipeline {

// ---- written answers ----

// A job keeps at most this many questions; an answer has at most this many
// characters.
inline constexpr size_t kMaxManualQuestions = 50;
inline constexpr int64_t kMaxManualAnswer = 20000;
// Questions answered at once within one writing round.
inline constexpr int kAnswerSlots = 3;

struct AnswerFailure {
  int64_t ID = 0;
  std::string Question;
  std::string Error;  // may be shown to the user
};
KESTROVA_JSON(AnswerFailure, M("id", &Self::ID), M("question", &Self::Question),
              M("error", &Self::Error))

// What one writing round did.
struct WriteAnswersResult {
  std::vector<store::ManualAnswer> Answers;  // the job's whole list afterwards
  int64_t Written = 0;                       // answers stored by this round
  int64_t Blank = 0;                         // of those, the empty ones
  std::vector<AnswerFailure> Failed;         // never null
  std::string Stopped;  // why the round ended early; "" when it ran through
};
KESTROVA_JSON(WriteAnswersResult, M("answers", &Self::Answers), M("written", &Self::Written),
              M("blank", &Self::Blank), M("failed", &Self::Failed),
              M("stopped", &Self::Stopped))

// Whether a question or field label asks for a salary figure (the desired
// or the current one).
bool salaryQuestion(std::string_view label);

// The refusal of a second round for a job whose answers are being written.
const base::Error& errAnswersBusy();

// The three common questions in English, for a company ("here" when blank).
std::vector<store::ManualQuestion> CommonQuestions(std::string_view company);
// The same in the job's language: Portuguese for the Brazilian boards.
std::vector<store::ManualQuestion> commonQuestionsForJob(const jobs::Job& job);
// The text cut to `limit` code points: after the last sentence end that
// fits, else before the last white space that fits (trailing punctuation
// dropped), else hard.
std::string truncateToMaxLength(std::string_view text, int64_t limit);
// Whether one failed answer ends the whole round: sign-in, payment, rights,
// rate and availability statuses of the backend, and a backend that cannot
// be reached for any reason but a time-out.
bool stopsRound(const base::Error& err);
// The text shown for a failed answer: the backend's own text for 401, 402
// and 403, the public failure record for everything else.
std::string safeAnswerError(const base::Status& err);

// ---- jobs by hand ----

struct ManualJobInput {
  std::string Title;
  std::string Company;
  std::string URL;
  std::string Location;
  std::string Description;
};
KESTROVA_JSON(ManualJobInput, M("title", &Self::Title), M("company", &Self::Company),
              M("url", &Self::URL), M("location", &Self::Location),
              M("description", &Self::Description))

struct ManualJobResult {
  store::JobView Job;
  bool Existing = false;  // the posting was already stored; nothing added
};
KESTROVA_JSON(ManualJobResult, M("job", &Self::Job), M("existing", &Self::Existing))

// One line of a job's answer sheet.
struct AnswerItem {
  std::string Question;
  std::string Answer;
  std::string Source;  // "profile", "answer_bank", "suggestion", "llm", "user"
  bool NeedsReview = false;
  std::string LabelKey;
  bool DefaultValue = false;
  bool AnnualSalary = false;
  bool SalaryReview = false;
};
KESTROVA_JSON(AnswerItem, M("question", &Self::Question), M("answer", &Self::Answer),
              M("source", &Self::Source), M("needsReview", &Self::NeedsReview),
              M("labelKey", &Self::LabelKey, OmitEmpty),
              M("defaultValue", &Self::DefaultValue, OmitEmpty),
              M("annualSalary", &Self::AnnualSalary, OmitEmpty),
              M("salaryReview", &Self::SalaryReview, OmitEmpty))

// Limits of a job typed by hand.
inline constexpr size_t kMaxManualField = 200;       // title, company, location (code points)
inline constexpr size_t kMinDescription = 40;        // code points
inline constexpr size_t kMaxDescription = 100000;    // bytes
inline constexpr size_t kMaxPostingURL = 2048;       // bytes

// White space runs collapsed to single spaces, ends trimmed.
std::string oneLine(std::string_view text);
// A full https address in its normal form ("" for a blank text), or the one
// refusal "the link must be a full https:// address": nothing else may reach
// the desktop opener.
base::Result<std::string> checkPostingURL(std::string_view text);
// The job's address to open: its apply link, else its posting link.
base::Result<std::string> PostingURL(const jobs::Job& job);
// The job record of a posting typed by hand (checked; a known board's
// posting address gives that board's id).
base::Result<jobs::Job> manualJob(const base::Time& now, std::string_view title,
                                  std::string_view company, std::string_view address,
                                  std::string_view location, std::string_view description);

// ---- LinkedIn cards ----

struct LinkedInCard {
  std::string JobID;
  std::string Title;
  std::string Company;
  std::string Location;
  std::string WorkMode;
  bool EasyApply = false;
  base::Time PostedAt;
};
KESTROVA_JSON(LinkedInCard, M("jobId", &Self::JobID), M("title", &Self::Title),
              M("company", &Self::Company), M("location", &Self::Location),
              M("workMode", &Self::WorkMode), M("easyApply", &Self::EasyApply),
              M("postedAt", &Self::PostedAt))

// A LinkedIn posting page as read.
struct LinkedInPosting {
  std::string JobID;
  std::string Title;
  std::string Company;
  std::string Location;
  std::string Description;
  std::string ApplyURL;
  bool EasyApply = false;
};

struct LinkedInImport {
  int64_t Read = 0, Added = 0, Known = 0, Filtered = 0, Waiting = 0;
};
KESTROVA_JSON(LinkedInImport, M("read", &Self::Read), M("added", &Self::Added),
              M("known", &Self::Known), M("filtered", &Self::Filtered),
              M("waiting", &Self::Waiting))

struct LinkedInNext {
  std::string ID;
  std::string JobID;
  bool EasyApply = false;
};
KESTROVA_JSON(LinkedInNext, M("id", &Self::ID), M("jobId", &Self::JobID),
              M("easyApply", &Self::EasyApply))

struct LinkedInUpgrade {
  ManualJobResult Result;
  std::string ATS;
  bool Filtered = false;
};
KESTROVA_JSON(LinkedInUpgrade, M("result", &Self::Result), M("ats", &Self::ATS),
              M("filtered", &Self::Filtered))

// The remembered pipeline job of one LinkedIn job id.
struct linkedInRec {
  std::string Job;
  bool EasyApply = false;
  std::string At;  // RFC 3339
};
KESTROVA_JSON(linkedInRec, M("job", &Self::Job), M("easyApply", &Self::EasyApply, OmitEmpty),
              M("at", &Self::At))

// 3 to 20 ASCII digits.
bool validLinkedInID(std::string_view id);
// The LinkedIn job page of an id.
std::string linkedInJobURL(std::string_view id);
// The card's job, details pending; false for a bad id or a card without
// title or company.
bool linkedInJob(const base::Time& now, const LinkedInCard& card, jobs::Job& out);

}  // namespace kestrova::pipeline
