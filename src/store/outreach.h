#pragma once
// Outreach: the notes and follow-up messages to recruiters and job posters,
// each draft with its optional job link, its status and an event log of
// what happened when and by which way ("assist": through the in-app
// assistant, "manual": reported by the user). The log is what the daily,
// weekly and monthly invitation limits and the statistics count, so status
// moves keep it in step with the status: sending logs a "sent" event,
// taking a send back on its own day removes it, moving progress back
// removes the later progress events. Events are not tied to the draft row:
// deleting a draft keeps its events and its link row, and they keep
// counting.
//
// Also the poster of a job (the person who published a LinkedIn posting),
// kept until it is replaced or the job row is deleted.
//
// Every time is written in the fixed-width form (ts); unreadable time text
// reads as the zero time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"
#include "tasks/outreach.h"

namespace kestrova::store {

// The job an outreach draft is about; all empty when none.
struct OutreachJob {
  std::string JobID;
  std::string Title;
  std::string Company;

  friend bool operator==(const OutreachJob&, const OutreachJob&) = default;
};
KESTROVA_JSON(OutreachJob,
              M("jobId", &Self::JobID),
              M("title", &Self::Title),
              M("company", &Self::Company))

struct OutreachDraft {
  int64_t ID = 0;                // assigned by the database, never reused
  tasks::Recruiter Recruiter;    // kept as its JSON text
  std::string Note;              // the invitation note
  std::string Status;            // one of the outreach statuses
  base::Time CreatedAt;
  base::Time UpdatedAt;          // last change of note, status, message or messaged time
  OutreachJob Job;
  std::string Kind;              // chosen by the caller ("applied", ...); empty for a plain note
  std::string Message;           // the follow-up message
  bool WithoutNote = false;      // the invitation went without a note
  std::optional<base::Time> MessagedAt;  // when the follow-up was opened for sending
};
KESTROVA_JSON(OutreachDraft,
              M("id", &Self::ID),
              M("recruiter", &Self::Recruiter),
              M("note", &Self::Note),
              M("status", &Self::Status),
              M("createdAt", &Self::CreatedAt),
              M("updatedAt", &Self::UpdatedAt),
              M("job", &Self::Job),
              M("kind", &Self::Kind),
              M("message", &Self::Message),
              M("withoutNote", &Self::WithoutNote),
              M("messagedAt", &Self::MessagedAt))

// What a new draft may carry beside the recruiter and the note.
struct OutreachExtra {
  OutreachJob Job;
  std::string Kind;
  std::string Message;
};

struct OutreachStats {
  int64_t Contacted = 0;
  int64_t Accepted = 0;
  int64_t Replied = 0;
  double AcceptRate = 0;  // Accepted / Contacted; 0 when nobody was contacted
};
KESTROVA_JSON(OutreachStats,
              M("contacted", &Self::Contacted),
              M("accepted", &Self::Accepted),
              M("replied", &Self::Replied),
              M("acceptRate", &Self::AcceptRate))

// The person who published a job's posting.
struct JobPoster {
  std::string Name;
  std::string Headline;
  std::string ProfileURL;
  base::Time CapturedAt;  // when it was read

  friend bool operator==(const JobPoster&, const JobPoster&) = default;
};
KESTROVA_JSON(JobPoster,
              M("name", &Self::Name),
              M("headline", &Self::Headline),
              M("profileUrl", &Self::ProfileURL),
              M("capturedAt", &Self::CapturedAt))

// The outreach statuses in order of progress; "skipped" ranks 0 like
// "drafted" (not contacted).
inline constexpr std::string_view kOutreachStatuses[] = {
    "drafted", "sent", "accepted", "replied", "interviewing", "closed", "skipped"};

// "assist" or "manual"; anything else fails with
// "unknown source "x" (want assist or manual)". Also used by the applied
// LinkedIn suggestions.
base::Status checkVia(std::string_view via);

// A new draft with status "drafted", created and updated at `at`; the
// stored draft read back.
base::Result<OutreachDraft> AddOutreachDraft(Store& s, const tasks::Recruiter& recruiter,
                                             std::string_view note, const base::Time& at);
// The same with a job link row holding the extra, written in the same
// transaction when any of its five texts is not empty. A failure of the
// read-back after the commit is returned although the draft is stored.
base::Result<OutreachDraft> AddOutreachDraftFor(Store& s, const tasks::Recruiter& recruiter,
                                                std::string_view note, const OutreachExtra& extra,
                                                const base::Time& at);

// (Named Get… because the records have the operations' names.)
// One draft with its job link; ErrNotFound when there is none. A stored
// recruiter that does not decode fails with "outreach draft <id>: <error>",
// here and in the lists.
base::Result<OutreachDraft> GetOutreachDraft(Store& s, int64_t id);
// Every draft, newest first (creation time, then id, descending).
base::Result<std::vector<OutreachDraft>> OutreachDrafts(Store& s);
// The drafts linked to the job, newest first.
base::Result<std::vector<OutreachDraft>> OutreachDraftsForJob(Store& s, std::string_view job_id);

// Sets the note and the update time; ErrNotFound when there is no draft.
base::Status UpdateOutreachNote(Store& s, int64_t id, std::string_view note, const base::Time& at);
// Deletes the draft row only (its link row and events stay); no error when
// there is none.
base::Status DeleteOutreachDraft(Store& s, int64_t id);

// SetOutreachStatusVia with via "manual".
base::Status SetOutreachStatus(Store& s, int64_t id, std::string_view status, const base::Time& at);
// Moves the draft to the status (any status from any other) and keeps the
// event log in step, in one transaction. The status and via are checked
// before anything is read: "unknown outreach status "x"", or checkVia's
// error. ErrNotFound when there is no draft. Setting the status a draft
// already has only refreshes its update time.
base::Status SetOutreachStatusVia(Store& s, int64_t id, std::string_view status,
                                  std::string_view via, const base::Time& at);

// The follow-up message; the update time becomes `at`.
base::Status UpdateOutreachMessage(Store& s, int64_t id, std::string_view message,
                                   const base::Time& at);
// The without-note flag; the update time stays.
base::Status SetOutreachWithoutNote(Store& s, int64_t id, bool without_note);
// The messaged time and the update time both become `at`.
base::Status SetOutreachMessaged(Store& s, int64_t id, const base::Time& at);

// Logs one event after checking the via; a kind outside the event kinds
// ("opened", "sent", "skipped", "accepted", "replied", "interviewing",
// "closed") is refused by the database. The draft id is not checked.
base::Status AddOutreachEvent(Store& s, int64_t id, std::string_view kind, std::string_view via,
                              const base::Time& at);

// Distinct drafts with a "sent" event at or after `since`.
base::Result<int64_t> OutreachSentSince(Store& s, const base::Time& since);
// The same, leaving out drafts sent without a note.
base::Result<int64_t> OutreachNotesSince(Store& s, const base::Time& since);
// The latest "opened" event; the zero time when there is none.
base::Result<base::Time> LastOutreachOpened(Store& s);
// Midnight at the start of the first day of t's month, in t's own zone.
base::Time StartOfMonth(const base::Time& t);
// Contacted, accepted and replied drafts, each counted once whether its
// events or its current status qualify; events of deleted drafts count.
base::Result<OutreachStats> GetOutreachStats(Store& s);

// Inserts the job's poster or replaces all four of its values. The job
// must exist (the poster goes with the job row).
base::Status SaveJobPoster(Store& s, std::string_view job_id, const JobPoster& poster);
// The job's poster; nullopt, and no error, when there is none.
base::Result<std::optional<JobPoster>> GetJobPoster(Store& s, std::string_view job_id);

}  // namespace kestrova::store
