#pragma once
// The achievement interview: the backend asks about the user's work one
// question at a time and drafts achievement-bank entries from the answers.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/achievement.h"
#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::tasks {

struct InterviewTurn {
  std::string Question;  // the question asked
  std::string Answer;    // the user's answer
  bool Skipped = false;  // the user skipped it
};
KESTROVA_JSON(InterviewTurn,
    M("question", &Self::Question),
    M("answer", &Self::Answer),
    M("skipped", &Self::Skipped))

struct InterviewExperienceRequest {
  profile::Profile Profile;
  std::vector<bank::Achievement> Bank;  // the achievement bank as it stands
  std::vector<InterviewTurn> Turns;     // the interview so far, oldest first
  bool Finish = false;                  // ask the interviewer to wrap up
  std::string Language;
};
KESTROVA_JSON(InterviewExperienceRequest,
    M("profile", &Self::Profile),
    M("bank", &Self::Bank),
    M("turns", &Self::Turns),
    M("finish", &Self::Finish),
    M("language", &Self::Language, OmitEmpty))

// What the next question is about.
struct InterviewFocus {
  std::string Company;
  std::string Title;  // the role's title
  std::string Project;
  std::string Reason;  // why this is asked
};
KESTROVA_JSON(InterviewFocus,
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("project", &Self::Project),
    M("reason", &Self::Reason))

// A part of the answers left out of a draft.
struct DroppedPart {
  std::string Field;  // the achievement part: "situation", "skill", "metric", ...
  std::string Text;   // the text left out
  std::optional<bank::Metric> Metric;  // the metric left out, for that part
};
KESTROVA_JSON(DroppedPart,
    M("field", &Self::Field),
    M("text", &Self::Text),
    M("metric", &Self::Metric, OmitEmpty))

// The kinds of an interview reply.
inline constexpr std::string_view InterviewKindQuestion = "question";
inline constexpr std::string_view InterviewKindDraft = "draft";
inline constexpr std::string_view InterviewKindDone = "done";

struct InterviewExperienceResponse {
  std::string Kind;      // "question", "draft" or "done"
  std::string Question;  // the next question (kind "question")
  InterviewFocus Focus;
  std::optional<bank::Achievement> Draft;  // the drafted entry (kind "draft")
  std::vector<std::string> Removed;        // texts left out (older form of Dropped)
  std::vector<DroppedPart> Dropped;
  std::string DuplicateOf;  // id of a bank entry the draft repeats
};
KESTROVA_JSON(InterviewExperienceResponse,
    M("kind", &Self::Kind),
    M("question", &Self::Question, OmitEmpty),
    M("focus", &Self::Focus),
    M("draft", &Self::Draft, OmitEmpty),
    M("removed", &Self::Removed, OmitEmpty),
    M("dropped", &Self::Dropped, OmitEmpty),
    M("duplicateOf", &Self::DuplicateOf, OmitEmpty))

}  // namespace kestrova::tasks
