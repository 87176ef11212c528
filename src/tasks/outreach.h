#pragma once
// The backend task that drafts a note or message to a recruiter.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::tasks {

// The person to write to. The store keeps it with the draft.
struct Recruiter {
  std::string Name;
  std::string Headline;
  std::string Company;
  std::string ProfileURL;  // address of their LinkedIn profile

  friend bool operator==(const Recruiter&, const Recruiter&) = default;
};
KESTROVA_JSON(Recruiter,
    M("name", &Self::Name),
    M("headline", &Self::Headline),
    M("company", &Self::Company),
    M("profileUrl", &Self::ProfileURL))

// The posting a draft is about.
struct OutreachJob {
  std::string Title;
  std::string Company;
  std::vector<std::string> FitReasons;  // why the user fits
  bool Applied = false;                 // the user applied
  std::string AppliedOn;                // when, as text
};
KESTROVA_JSON(OutreachJob,
    M("title", &Self::Title),
    M("company", &Self::Company),
    M("fitReasons", &Self::FitReasons, OmitEmpty),
    M("applied", &Self::Applied),
    M("appliedOn", &Self::AppliedOn, OmitEmpty))

struct DraftOutreachRequest {
  profile::Profile Profile;
  tasks::Recruiter Recruiter;
  std::string Kind;  // the kind of text wanted; the backend's default when empty
  std::optional<OutreachJob> Job;
  std::string Language;
};
KESTROVA_JSON(DraftOutreachRequest,
    M("profile", &Self::Profile),
    M("recruiter", &Self::Recruiter),
    M("kind", &Self::Kind, OmitEmpty),
    M("job", &Self::Job, OmitEmpty),
    M("language", &Self::Language, OmitEmpty))

struct DraftOutreachResponse {
  std::string Note;     // the invitation note
  std::string Message;  // a longer message, when one was asked for
};
KESTROVA_JSON(DraftOutreachResponse,
    M("note", &Self::Note),
    M("message", &Self::Message, OmitEmpty))

}  // namespace kestrova::tasks
