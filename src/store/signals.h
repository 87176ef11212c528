#pragma once
// Apply signals: things the user does in the program that suggest they are
// applying to a job by themselves (opening the employer's site, copying the
// prepared answers or the cover letter, opening a document file). For a week
// after a signal the tracker asks whether they applied; their answer
// (dismissed, or snoozed until a time) is kept per job.
//
// A signal also puts the job on the tracker board; an existing board entry
// keeps its join time.
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

// The signal kinds, the only ones AddApplySignal accepts.
inline constexpr std::string_view SignalOpenSite = "open_site";
inline constexpr std::string_view SignalCopyAnswers = "copy_answers";
inline constexpr std::string_view SignalCopyLetter = "copy_letter";
inline constexpr std::string_view SignalOpenResume = "open_resume";
inline constexpr std::string_view SignalOpenLetter = "open_letter";

// The states of a confirmation in use (the store keeps any text).
inline constexpr std::string_view ConfirmationDismissed = "dismissed";
inline constexpr std::string_view ConfirmationSnoozed = "snoozed";

// How long a signal keeps the question open.
inline constexpr base::Duration kSignalWindow = 7 * 24 * base::Hour;
// At most this many signals are listed per pending job.
inline constexpr size_t kSignalsListed = 5;

struct ApplySignal {
  std::string Kind;
  base::Time At;
};

// One job to ask about.
struct Confirmation {
  std::string JobID;
  std::vector<ApplySignal> Signals;  // newest first, at most five, all in the window
  base::Time FirstAt;  // the earliest signal in the window that counts
};

// Records a signal at `at` and boards the job, in one transaction. A kind
// outside the five fails with "store: unknown apply signal <kind quoted>"
// and writes nothing; an unknown job is refused by the database.
base::Status AddApplySignal(Store& s, std::string_view job_id, std::string_view kind,
                            const base::Time& at);
// The jobs to ask about at `now`, the one with the newest signal first: a
// job with a signal in the last seven days, neither "applied" nor
// "applying", without an application, not dismissed since its newest signal
// and not snoozed past `now`. A dismissal hides the signals up to it from
// FirstAt, though they stay listed.
base::Result<std::vector<Confirmation>> PendingConfirmations(Store& s, const base::Time& now);
// Stores or replaces the job's answer; a zero snooze_until stores none.
base::Status SetConfirmation(Store& s, std::string_view job_id, std::string_view state,
                             const base::Time& snooze_until, const base::Time& at);
// Forgets the job's answer; no error when there is none.
base::Status ClearConfirmation(Store& s, std::string_view job_id);

}  // namespace kestrova::store
