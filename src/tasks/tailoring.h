#pragma once
// Backend tasks that tailor the résumé and cover letter to a posting, or
// translate a tailoring made earlier.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <optional>
#include <string>
#include <vector>

#include "bank/achievement.h"
#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "resume/resume.h"

namespace kestrova::tasks {

struct TailorResumeResponse {
  resume::Resume Resume;    // the tailored résumé
  std::string CoverLetter;  // the cover letter
};
KESTROVA_JSON(TailorResumeResponse,
    M("resume", &Self::Resume),
    M("coverLetter", &Self::CoverLetter))

// An existing tailoring to translate instead of making a new one.
struct TailoringTranslation {
  std::string Language;         // the language to translate into
  TailorResumeResponse Source;  // the tailored résumé and cover letter to translate
};
KESTROVA_JSON(TailoringTranslation,
    M("language", &Self::Language),
    M("source", &Self::Source))

struct TailorResumeRequest {
  profile::Profile Profile;
  jobs::Job Job;
  std::vector<bank::Achievement> Achievements;  // bank entries chosen for the posting
  std::optional<TailoringTranslation> Translation;
};
KESTROVA_JSON(TailorResumeRequest,
    M("profile", &Self::Profile),
    M("job", &Self::Job),
    M("achievements", &Self::Achievements, OmitEmpty),
    M("translation", &Self::Translation, OmitEmpty))

}  // namespace kestrova::tasks
