#pragma once
// Backend tasks that judge a posting against the profile: its score, and
// the reasons for and against it.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty. A "language" member asks for the texts of the
// reply in that language: "pt-BR" for Brazilian Portuguese, omitted for
// English (see NormalizeLanguage).
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::tasks {

struct ScoreJobRequest {
  profile::Profile Profile;  // the working profile
  jobs::Job Job;             // the posting
  bool SkipReasons = false;  // ask for the score alone, without reasons and concerns
  std::string Language;      // language of the texts in the reply
};
KESTROVA_JSON(ScoreJobRequest,
    M("profile", &Self::Profile),
    M("job", &Self::Job),
    M("skipReasons", &Self::SkipReasons, OmitEmpty),
    M("language", &Self::Language, OmitEmpty))

struct ScoreJobResponse {
  int64_t Score = 0;  // how well the posting fits the profile
  std::vector<std::string> Reasons;
  std::vector<std::string> Concerns;
  bool Dealbreaker = false;  // the posting hits one of the user's dealbreakers
};
KESTROVA_JSON(ScoreJobResponse,
    M("score", &Self::Score),
    M("reasons", &Self::Reasons),
    M("concerns", &Self::Concerns),
    M("dealbreaker", &Self::Dealbreaker))

struct JobReasonsRequest {
  profile::Profile Profile;
  jobs::Job Job;
  std::string Language;
};
KESTROVA_JSON(JobReasonsRequest,
    M("profile", &Self::Profile),
    M("job", &Self::Job),
    M("language", &Self::Language, OmitEmpty))

struct JobReasonsResponse {
  std::vector<std::string> Reasons;
  std::vector<std::string> Concerns;
};
KESTROVA_JSON(JobReasonsResponse,
    M("reasons", &Self::Reasons),
    M("concerns", &Self::Concerns))

}  // namespace kestrova::tasks
