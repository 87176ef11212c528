#pragma once
// Backend tasks that answer application-form questions, one at a time or
// many in one call.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bank/achievement.h"
#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "resume/resume.h"

namespace kestrova::tasks {

struct AnswerQuestionRequest {
  profile::Profile Profile;
  std::optional<jobs::Job> Job;  // the posting, when known
  std::string Question;          // the field's label or question
  std::string FieldType;         // the kind of form field, in the form filler's words
  std::vector<std::string> Options;  // the choices of a choice field
  int64_t MaxLength = 0;             // the field's length limit in characters
  bool Optional = false;             // the field may stay empty
  std::optional<resume::Resume> Resume;         // the résumé of the application, when known
  std::vector<bank::Achievement> Achievements;  // bank entries that fit the question
};
KESTROVA_JSON(AnswerQuestionRequest,
    M("profile", &Self::Profile),
    M("job", &Self::Job, OmitEmpty),
    M("question", &Self::Question),
    M("fieldType", &Self::FieldType),
    M("options", &Self::Options, OmitEmpty),
    M("maxLength", &Self::MaxLength, OmitEmpty),
    M("optional", &Self::Optional, OmitEmpty),
    M("resume", &Self::Resume, OmitEmpty),
    M("achievements", &Self::Achievements, OmitEmpty))

struct AnswerQuestionResponse {
  std::string Answer;
  double Confidence = 0;     // the backend's confidence in it
  bool NeedsReview = false;  // the user should check it
};
KESTROVA_JSON(AnswerQuestionResponse,
    M("answer", &Self::Answer),
    M("confidence", &Self::Confidence),
    M("needsReview", &Self::NeedsReview))

// One question of a many-at-once request.
struct AnswerField {
  std::string ID;  // the caller's id of the field; its answer comes back under it
  std::string Question;
  std::string FieldType;
  std::vector<std::string> Options;
  int64_t MaxLength = 0;
  bool Optional = false;
  std::vector<std::string> Achievements;  // ids of the bank entries that fit this field
};
KESTROVA_JSON(AnswerField,
    M("id", &Self::ID),
    M("question", &Self::Question),
    M("fieldType", &Self::FieldType),
    M("options", &Self::Options, OmitEmpty),
    M("maxLength", &Self::MaxLength, OmitEmpty),
    M("optional", &Self::Optional, OmitEmpty),
    M("achievements", &Self::Achievements, OmitEmpty))

struct AnswerQuestionsRequest {
  profile::Profile Profile;
  std::optional<jobs::Job> Job;
  std::optional<resume::Resume> Resume;
  std::vector<bank::Achievement> Achievements;  // bank entries for all the fields
  std::vector<AnswerField> Fields;
  bool Split = false;  // passed through to the backend as the caller sets it
};
KESTROVA_JSON(AnswerQuestionsRequest,
    M("profile", &Self::Profile),
    M("job", &Self::Job, OmitEmpty),
    M("resume", &Self::Resume, OmitEmpty),
    M("achievements", &Self::Achievements, OmitEmpty),
    M("fields", &Self::Fields),
    M("split", &Self::Split, OmitEmpty))

struct FieldAnswer {
  std::string ID;  // the field's id from the request
  std::string Answer;
  double Confidence = 0;
  bool NeedsReview = false;
  bool Answered = false;  // the backend did answer; an answer without it is not used
  std::string Reason;     // the backend's explanation
};
KESTROVA_JSON(FieldAnswer,
    M("id", &Self::ID),
    M("answer", &Self::Answer),
    M("confidence", &Self::Confidence),
    M("needsReview", &Self::NeedsReview),
    M("answered", &Self::Answered),
    M("reason", &Self::Reason, OmitEmpty))

struct AnswerQuestionsResponse {
  std::vector<FieldAnswer> Answers;  // one per answered field
};
KESTROVA_JSON(AnswerQuestionsResponse, M("answers", &Self::Answers))

}  // namespace kestrova::tasks
