#pragma once
// Outreach to recruiters and job posters as the page sees it: the draft
// record it receives, the follow-up view of one job, and the clean-up every
// outreach operation shares (recruiter details, white space squashed, texts
// cut to their limits in code points; the LinkedIn address check is in
// linkedin_limits.h). The bindings themselves are members of App
// (linkedin_outreach.cpp, linkedin_followup.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "app/linkedin/linkedin_assist.h"
#include "store/outreach.h"
#include "tasks/outreach.h"

namespace kestrova::app {

// Limits of what is stored for a recruiter and sent to LinkedIn, in code
// points.
inline constexpr size_t kRecruiterNameMax = 200;
inline constexpr size_t kRecruiterHeadlineMax = 500;
inline constexpr size_t kRecruiterCompanyMax = 200;
inline constexpr size_t kNoteMax = 300;
inline constexpr size_t kMessageMax = 2000;

// An outreach draft as the page receives it: the store's record as it is.
using OutreachDraft = store::OutreachDraft;

// The follow-up view of one job: whether and when the user applied, who
// posted it, and the drafts made for it (newest first; never null).
struct JobFollowUp {
  std::string JobID;
  std::string Title;
  std::string Company;
  bool Applied = false;
  std::optional<base::Time> AppliedAt;
  std::optional<store::JobPoster> Poster;
  std::vector<OutreachDraft> Drafts;
};
KESTROVA_JSON(JobFollowUp,
              M("jobId", &Self::JobID),
              M("title", &Self::Title),
              M("company", &Self::Company),
              M("applied", &Self::Applied),
              M("appliedAt", &Self::AppliedAt),
              M("poster", &Self::Poster),
              M("drafts", &Self::Drafts))

// Every run of white space made one blank, none at either end.
std::string squash(std::string_view text);
// The text when it holds at most `limit` code points, else its first
// `limit` trimmed again.
std::string cutTo(std::string_view text, size_t limit);

// The recruiter's details squashed, cut to their limits and checked: a
// name and a headline are required, the address must pass
// checkLinkedInURL.
base::Result<tasks::Recruiter> cleanRecruiter(std::string_view name, std::string_view headline,
                                              std::string_view company,
                                              std::string_view profile_url);

// The ids of the drafts whose follow-up message is due (accepted, linked
// to a job, a message drafted and not yet sent), in list order.
std::vector<int64_t> pendingMessages(const std::vector<store::OutreachDraft>& drafts);

// "accepted", "replied" and "interviewing": the invitation was accepted.
bool acceptedForMessaging(std::string_view status);

// The end of a message step that ran to its end and was sent: "sent" with
// its text once the sending is recorded, "error" saying so when recording
// it failed.
stepEnd messageSentEnd(const base::Status& recorded);

}  // namespace kestrova::app
