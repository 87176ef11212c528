#pragma once
// The limits the program keeps on the user's behalf before it opens a
// recruiter in the user's LinkedIn window: invitation notes per local day
// (the profile's "outreachDailyCap", 15 when unset or not positive, never
// more than 30), 80 in the last 7 days, 45 s between two recruiters opened,
// and the pause a LinkedIn warning left. The counters read the outreach
// event log, so drafts deleted after they were sent keep counting.
//
// Also the checks every LinkedIn outreach step shares: the LinkedIn profile
// address of a recruiter and loading a draft for a step.
//
// Every time-dependent function takes `now`, so callers pass their clock.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/time.h"
#include "store/outreach.h"
#include "store/store.h"

namespace kestrova::app {

inline constexpr int64_t kDefaultOutreachDailyCap = 15;
inline constexpr int64_t kMaxOutreachDailyCap = 30;
inline constexpr int64_t kOutreachWeekCap = 80;
inline constexpr int64_t kMinGapSeconds = 45;
inline constexpr base::Duration kMinOpenGap = kMinGapSeconds * base::Second;

// The daily cap a profile setting stands for: 15 for zero or less, at most 30.
int64_t dailyCapOf(int64_t setting);

// Drafts with a "sent" event since the start of now's local day, and the
// daily cap of the merged profile (15 when there is no profile yet).
struct OutreachToday {
  int64_t Sent = 0;
  int64_t Cap = kDefaultOutreachDailyCap;
};
base::Result<OutreachToday> outreachToday(store::Store& s, const base::Time& now);

// Drafts with a "sent" event since now minus 7 calendar days.
base::Result<int64_t> outreachWeek(store::Store& s, const base::Time& now);

// How long the next recruiter must still wait after the opening at `last`:
// zero when none was ever opened (the zero time); otherwise the smaller of
// 45 s and the time from now to 45 s after `last`. Zero or less means the
// next one may be opened; an opening stamped in the future (the clock moved
// back) never makes the wait longer than 45 s.
base::Duration openWait(const base::Time& last, const base::Time& now);

// openWait from the latest "opened" outreach event.
base::Result<base::Duration> nextOpenWait(store::Store& s, const base::Time& now);

// A wait as whole seconds, halves rounded away from zero.
int64_t waitSeconds(base::Duration wait);

// The word for a draft status in the current interface language: the
// Brazilian Portuguese status words, or the status itself.
std::string outreachStatusWord(std::string_view status);

// Whether an invitation to the draft's recruiter may be opened now, checked
// in this order: the pause (for notes, or with `bare` for invitations
// without a note), the draft (a store error, not-found included, as it
// comes), still "drafted", the daily cap, the weekly cap, the gap. The
// monthly note budget is not part of it.
base::Status inviteAdmit(store::Store& s, int64_t draft_id, const base::Time& now, bool bare);

// Whether a follow-up message may be opened now: not while a pause holds
// what the program does for the user, and not within 45 s of the latest
// opening (the same clamped wait as invitations). Messages count against
// no cap.
base::Status messageAdmit(store::Store& s, const base::Time& now);

// A recruiter's LinkedIn profile address: empty is accepted; otherwise at
// most 500 bytes, no blank or backslash, https on LinkedIn's main domain
// or its www host, without user information, port or opaque form. The path
// is left to the assistant's own step check.
base::Status checkLinkedInURL(std::string_view address);

// The draft for a LinkedIn step: "outreach draft %d not found" when it is
// missing, refused without a recruiter profile address or with one that
// checkLinkedInURL refuses; other store errors as they come.
base::Result<store::OutreachDraft> draftForStep(store::Store& s, int64_t id);

// "outreach draft %d not found" (English only): the draft does not exist.
base::Error draftNotFound(int64_t id);
// "add the recruiter's LinkedIn profile address first".
base::Error errNoProfileAddress();
// "this note is already marked %s" with the status word.
base::Error errAlreadyMarked(std::string_view status);

}  // namespace kestrova::app
