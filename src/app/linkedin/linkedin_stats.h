#pragma once
// What the user interface receives of the LinkedIn outreach and profile
// numbers: the acceptance check over the connections page, and the stored
// statistics snapshots with what the latest fresh read left out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/linkedin_stats.h"

namespace kestrova::app {

inline constexpr std::string_view kStatsAutoAttemptKey = "linkedin.stats.autoAttempt";
inline constexpr std::string_view kLinkedInStatusEvent = "linkedin:status";

// The result of CheckAcceptances; every member is always written.
struct AcceptanceCheck {
  std::string Page;  // "connections", or "sent" for a page of sent invitations
  int64_t Seen = 0;
  std::vector<int64_t> Accepted;  // marked by this check, in draft-list order
  int64_t Pending = 0;            // sent drafts listed on a "sent" page
  std::vector<int64_t> Messages;  // drafts whose follow-up message is due
};
KESTROVA_JSON(AcceptanceCheck, M("page", &Self::Page), M("seen", &Self::Seen),
              M("accepted", &Self::Accepted), M("pending", &Self::Pending),
              M("messages", &Self::Messages))

// The statistics view: the last calendar year of snapshots, the newest
// snapshot's time of any age, and after a fresh read the numbers it missed
// and the message of an error that came with its numbers.
struct LinkedInStats {
  std::vector<store::StatsSnapshot> Snapshots;
  std::optional<base::Time> LastAt;  // null without any snapshot
  std::vector<std::string> Missing;
  std::string Note;
};
KESTROVA_JSON(LinkedInStats, M("snapshots", &Self::Snapshots), M("lastAt", &Self::LastAt),
              M("missing", &Self::Missing), M("note", &Self::Note))

// "LinkedIn is being read right now: wait for it to finish"
extern const base::Error ErrBackgroundBusy;
// "LinkedIn took too long to answer; try again in a while"
extern const base::Error ErrLinkedInTooLong;
// "couldn't find your numbers on LinkedIn's analytics page; LinkedIn may
// have changed it"
extern const base::Error ErrNoStatsNumbers;
// The same with the hint that a diagnostic was saved.
extern const base::Error ErrNoStatsDiagnostic;

}  // namespace kestrova::app
