#pragma once
// The one stored LinkedIn warning pause: how a warning LinkedIn showed
// becomes a pause that holds back the program's own LinkedIn work, how a new
// warning merges with the pause already stored, the tests other LinkedIn
// features ask of it, its texts, and acknowledging it. Also the month's
// count of invitation notes against the user's monthly budget, since
// LinkedIn's own monthly note quota reaches it as a pause.
//
// Every time-dependent function takes `now`, so callers pass their clock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::app {

inline constexpr std::string_view kAssistBlockKey = "linkedin.assist.blocked";
inline constexpr std::string_view kNoteBudgetKey = "linkedin.notes.monthly";

// The stored pause. Missing times are written null, never left out.
struct AssistBlock {
  std::string Kind;
  std::string Message;  // in the interface language current when recorded
  base::Time At;
  std::optional<base::Time> Until;      // recruiter notes wait until then
  std::optional<base::Time> HoldUntil;  // everything done for the user waits
  std::optional<base::Time> ResumeAt;   // cannot be acknowledged before
  bool Acknowledged = false;
};
KESTROVA_JSON(AssistBlock,
              M("kind", &Self::Kind),
              M("message", &Self::Message),
              M("at", &Self::At),
              M("until", &Self::Until),
              M("holdUntil", &Self::HoldUntil),
              M("resumeAt", &Self::ResumeAt),
              M("acknowledged", &Self::Acknowledged))

// The tests of a pause at `now`; no pause gives false to each.
// Recruiter notes must wait.
bool pausesNotes(const std::optional<AssistBlock>& b, const base::Time& now);
// The program must not act for the user (saving edits, recruiter searches).
bool pausesAutomation(const std::optional<AssistBlock>& b, const base::Time& now);
// Invitations without a note must wait. A plain monthly note-quota pause
// limits notes only.
bool pausesBareInvites(const std::optional<AssistBlock>& b, const base::Time& now);
// A note-quota pause whose end is still ahead.
bool noteQuotaHolds(const std::optional<AssistBlock>& b, const base::Time& now);

// When recruiter notes may go on after a warning of `kind` at `now`; none
// for kinds that set no note end. Midnights and days are those of now's zone.
std::optional<base::Time> notesUntil(std::string_view kind, bool weekly, const base::Time& now);

// The warning text of `kind` in the current interface language; `name` (the
// recruiter's) is used only by "email" and defaults to "this person".
std::string blockMessage(std::string_view kind, std::string_view name);
// The text of LinkedIn's weekly invitation limit.
std::string weeklyLimitMessage();

// When `t` is, relative to `now`, in the current interface language:
// "today at 09:05", "tomorrow at 09:05" or "Thu, Mar 6 at 09:05".
std::string whenWord(const base::Time& t, const base::Time& now);

// The current pause at `now`: none when nothing is stored, the kind is
// empty, or an acknowledged pause has run out. A store or decoding error
// is returned.
base::Result<std::optional<AssistBlock>> assistBlock(store::Store& s, const base::Time& now);

// Records a warning as the pause, merged with a still-running older one.
// The read, the merge and the write are one transaction, so two warnings
// recorded at once both count. A failure is logged, never returned.
void saveAssistBlock(store::Store& s, std::string_view kind, bool weekly,
                     std::string_view message, const base::Time& now);

// Marks the current pause acknowledged; refused while its resume time is
// ahead for a pause not yet acknowledged. No pause stores nothing.
base::Status acknowledgeAssistBlock(store::Store& s, const base::Time& now);

// The monthly budget of invitations with a note: 5 when absent, unreadable
// or negative; at most 500.
int64_t noteBudget(store::Store& s);

// The month's note state.
struct NotesMonth {
  int64_t Used = 0;
  int64_t Budget = 0;
  bool UsedUp = false;
};
base::Result<NotesMonth> notesMonth(store::Store& s, const base::Time& now);

}  // namespace kestrova::app
