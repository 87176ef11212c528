// Outreach drafts, their job links and event log, and job posters.
#include "store/outreach.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "store/job_records.h"

namespace kestrova::store {
namespace {

// The rank orders progress; 0 means not contacted.
int rank(std::string_view status) {
  // Callers compare these numbers to tell forward moves from backward ones: "replied" (3) to
  // "accepted" (2) is a step back. Text that matches no line falls through to 0, so an unexpected
  // stored status is treated as not contacted.
  if (status == "sent") return 1;
  if (status == "accepted") return 2;
  if (status == "replied") return 3;
  if (status == "interviewing") return 4;
  if (status == "closed") return 5;
  return 0;  // "drafted", "skipped"
}

// Exact, case-sensitive match against the list in the header. It has to run before rank is relied
// on, since rank gives 0 for an unknown word just as it does for "drafted".
bool knownStatus(std::string_view status) {
  return std::find(std::begin(kOutreachStatuses), std::end(kOutreachStatuses), status) !=
         std::end(kOutreachStatuses);
}

// scanDraft reads these columns by position, so both must change together. The LEFT JOIN keeps
// drafts that have no link row, and COALESCE turns their NULL columns into empty text or 0. The
// trailing space lets queryDrafts append its condition directly.
constexpr std::string_view kSelectDraft =
    "SELECT d.id, d.recruiter, d.note, d.status, d.created_at, d.updated_at, "
    "COALESCE(j.job_id, ''), COALESCE(j.job_title, ''), COALESCE(j.job_company, ''), "
    "COALESCE(j.kind, ''), COALESCE(j.message, ''), COALESCE(j.without_note, 0), "
    "COALESCE(j.messaged_at, '') "
    "FROM outreach_drafts d LEFT JOIN outreach_jobs j ON j.draft_id = d.id ";

// Turns one row of kSelectDraft into a draft. A recruiter text that does not decode fails the row
// and names the draft, so a caller reading a list can tell which one it was.
base::Result<OutreachDraft> scanDraft(const Row& r) {
  OutreachDraft d;
  d.ID = r.Int(0);
  base::Status decoded = base::json::Unmarshal(r.TextView(1), d.Recruiter);
  if (!decoded) return base::Fail(base::Errorf("outreach draft %d: %w", d.ID, decoded.error()));
  d.Note = r.Text(2);
  d.Status = r.Text(3);
  d.CreatedAt = parseTime(r.TextView(4));
  d.UpdatedAt = parseTime(r.TextView(5));
  d.Job.JobID = r.Text(6);
  d.Job.Title = r.Text(7);
  d.Job.Company = r.Text(8);
  d.Kind = r.Text(9);
  d.Message = r.Text(10);
  d.WithoutNote = r.Bool(11);
  // Empty text means the follow-up was never opened. It must stay nullopt, because parseTime would
  // turn it into a zero time that looks like a set value.
  if (std::string_view messaged = r.TextView(12); !messaged.empty()) {
    d.MessagedAt = parseTime(messaged);
  }
  return d;
}

// Shared by the single read and both lists, so they decode and sort alike. The condition becomes
// part of the SQL text, so it must be a fixed fragment with its values passed in args. The id
// breaks ties between drafts created at the same instant.
base::Result<std::vector<OutreachDraft>> queryDrafts(Store& s, std::string_view where, Args args) {
  std::vector<OutreachDraft> out;
  const std::string sql =
      std::string(kSelectDraft) + std::string(where) + " ORDER BY d.created_at DESC, d.id DESC";
  TRY(s.Query(sql, args, [&](const Row& r) -> base::Status {
    // The first row that fails to scan ends the query with its error. One unreadable draft
    // therefore fails the whole list instead of being left out.
    TRY_ASSIGN(OutreachDraft d, scanDraft(r));
    out.push_back(std::move(d));
    return base::Ok();
  }));
  return out;
}

// The columns of the job link row an existing draft's extras write. Fixed
// names: never outside text.
enum class ExtraColumn { kMessage, kWithoutNote, kMessagedAt };

// The result is pasted into SQL, where a column name cannot be a bound parameter. Going through
// the enum keeps it to these three words.
std::string_view columnName(ExtraColumn c) {
  switch (c) {
    case ExtraColumn::kMessage: return "message";
    case ExtraColumn::kWithoutNote: return "without_note";
    case ExtraColumn::kMessagedAt: return "messaged_at";
  }
  return "message";
}

// Writes one column of the draft's job link row, creating the row when
// there is none, in one transaction with the draft's existence check (and
// its update time, when touching).
base::Status setOutreachExtra(Store& s, int64_t id, ExtraColumn column, Arg value,
                              const base::Time* touch) {
  const std::string col(columnName(column));
  // For kMessage this reads INSERT INTO outreach_jobs (draft_id, message) VALUES (?, ?) ON
  // CONFLICT (draft_id) DO UPDATE SET message = excluded.message. Only the named column is
  // overwritten, so an existing row keeps its job, kind and other extras.
  const std::string upsert = "INSERT INTO outreach_jobs (draft_id, " + col +
                             ") VALUES (?, ?) ON CONFLICT (draft_id) DO UPDATE SET " + col +
                             " = excluded." + col;
  return s.WithTx([&](Tx& tx) -> base::Status {
    // The draft is updated before the link row is written. execOne fails with ErrNotFound when no
    // draft matches, which ends the transaction before a link row can appear for a missing draft.
    if (touch != nullptr) {
      TRY(tx.execOne("UPDATE outreach_drafts SET updated_at = ? WHERE id = ?", {ts(*touch), id}));
    } else {
      // Changes nothing; only tells whether the draft exists.
      TRY(tx.execOne("UPDATE outreach_drafts SET id = id WHERE id = ?", {id}));
    }
    const Arg args[] = {Arg(id), value};
    TRY(tx.Exec(upsert, Args(args)));
    return base::Ok();
  });
}

// Runs a query whose first column is a single count. The SQL must be an aggregate without
// grouping, which yields one row even when nothing matches.
base::Result<int64_t> countOne(Store& s, std::string_view sql, Args args) {
  int64_t n = 0;
  TRY(s.QueryRow(sql, args, [&](const Row& r) {
    n = r.Int(0);
    return base::Ok();
  }));
  return n;
}

}  // namespace

// An empty via is refused too. The %q in the message quotes and escapes the value, so a line break
// in it shows up as \n.
base::Status checkVia(std::string_view via) {
  if (via == "assist" || via == "manual") return base::Ok();
  return base::Fail(base::Errorf("unknown source %q (want assist or manual)", via));
}

base::Result<OutreachDraft> AddOutreachDraft(Store& s, const tasks::Recruiter& recruiter,
                                             std::string_view note, const base::Time& at) {
  return AddOutreachDraftFor(s, recruiter, note, OutreachExtra{}, at);
}

base::Result<OutreachDraft> AddOutreachDraftFor(Store& s, const tasks::Recruiter& recruiter,
                                                std::string_view note, const OutreachExtra& extra,
                                                const base::Time& at) {
  // Encoding comes before the transaction, so a recruiter that cannot be encoded fails with
  // nothing written.
  TRY_ASSIGN(std::string who, marshal(recruiter));
  // Formatted once and bound twice, so created_at and updated_at of a new draft are identical.
  const std::string when = ts(at);
  int64_t id = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(ExecResult r,
               tx.Exec("INSERT INTO outreach_drafts (recruiter, note, status, created_at, "
                       "updated_at) VALUES (?, ?, 'drafted', ?, ?)",
                       {who, note, when, when}));
    // The id leaves the lambda through the captured variable: the link row needs it inside the
    // transaction and the read-back needs it afterwards.
    id = r.last_insert_id;
    // One non-empty text is enough, so a kind without any job still gets a link row. A plain draft
    // gets none, and kSelectDraft fills in the blanks when it is read.
    const bool linked = !extra.Job.JobID.empty() || !extra.Job.Title.empty() ||
                        !extra.Job.Company.empty() || !extra.Kind.empty() ||
                        !extra.Message.empty();
    if (linked) {
      // The empty messaged_at is what scanDraft reads as "not messaged". A failure here rolls back
      // the draft row as well.
      TRY(tx.Exec("INSERT INTO outreach_jobs (draft_id, job_id, job_title, job_company, kind, "
                  "message, without_note, messaged_at) VALUES (?, ?, ?, ?, ?, ?, 0, '')",
                  {id, extra.Job.JobID, extra.Job.Title, extra.Job.Company, extra.Kind,
                   extra.Message}));
    }
    return base::Ok();
  }));
  return GetOutreachDraft(s, id);
}

base::Result<OutreachDraft> GetOutreachDraft(Store& s, int64_t id) {
  const Arg args[] = {Arg(id)};
  // The id matches at most one draft, so the list holds zero or one entry, and an empty list is
  // turned into ErrNotFound.
  TRY_ASSIGN(std::vector<OutreachDraft> found, queryDrafts(s, "WHERE d.id = ?", Args(args)));
  if (found.empty()) return base::Fail(ErrNotFound);
  return std::move(found.front());
}

base::Result<std::vector<OutreachDraft>> OutreachDrafts(Store& s) {
  return queryDrafts(s, "", {});
}

base::Result<std::vector<OutreachDraft>> OutreachDraftsForJob(Store& s, std::string_view job_id) {
  const Arg args[] = {Arg(job_id)};
  // The condition tests the raw joined column, not the COALESCE value. A draft without a link row
  // has NULL there and never matches, not even for an empty job id.
  return queryDrafts(s, "WHERE j.job_id = ?", Args(args));
}

base::Status UpdateOutreachNote(Store& s, int64_t id, std::string_view note,
                                const base::Time& at) {
  // One statement does both the existence check and the write: when no row matches, execOne
  // reports ErrNotFound.
  return s.execOne("UPDATE outreach_drafts SET note = ?, updated_at = ? WHERE id = ?",
                   {note, ts(at), id});
}

base::Status DeleteOutreachDraft(Store& s, int64_t id) {
  // Plain Exec instead of execOne, so deleting a missing draft succeeds and the call can be
  // repeated.
  TRY(s.Exec("DELETE FROM outreach_drafts WHERE id = ?", {id}));
  return base::Ok();
}

base::Status SetOutreachStatus(Store& s, int64_t id, std::string_view status,
                               const base::Time& at) {
  return SetOutreachStatusVia(s, id, status, "manual", at);
}

base::Status SetOutreachStatusVia(Store& s, int64_t id, std::string_view status,
                                  std::string_view via, const base::Time& at) {
  // This check comes first because rank would take an unknown word for "not contacted" and the
  // code below would then remove log entries.
  if (!knownStatus(status)) return base::Fail(base::Errorf("unknown outreach status %q", status));
  TRY(checkVia(via));
  const std::string when = ts(at);
  const int to = rank(status);
  return s.WithTx([&](Tx& tx) -> base::Status {
    std::string current;
    // The old status is read in the same transaction that changes it, so the log changes below are
    // worked out from the status that is really being replaced.
    TRY_ASSIGN(bool found, tx.QueryRow("SELECT status FROM outreach_drafts WHERE id = ?", {id},
                                       [&](const Row& r) {
                                         current = r.Text(0);
                                         return base::Ok();
                                       }));
    if (!found) return base::Fail(ErrNotFound);
    // Written before the comparison with the old status, because setting the same status again
    // must still refresh updated_at.
    TRY(tx.Exec("UPDATE outreach_drafts SET status = ?, updated_at = ? WHERE id = ?",
                {status, when, id}));
    // Without this return, repeating "accepted" would log a second "accepted" event.
    if (current == status) return base::Ok();

    const int from = rank(current);
    // The first move out of rank 0 implies a send, even when "sent" itself is skipped over. Going
    // from "drafted" straight to "replied" (0 to 3) logs "sent" here and "replied" at the end.
    if (to > 0 && from == 0) {
      TRY(tx.Exec("INSERT INTO outreach_events (draft_id, kind, via, at) VALUES (?, 'sent', ?, ?)",
                  {id, via, when}));
    } else if (to == 0 && from > 0) {
      // Only a send of the same day is taken back; an earlier day's send
      // stays in the log (and in that day's limits).
      TRY(tx.Exec("DELETE FROM outreach_events WHERE draft_id = ? AND kind = 'sent' AND at >= ?",
                  {id, ts(at.StartOfDay())}));
    }
    // Moving back drops the later progress. "replied" to "accepted" gives to = 2, so "replied"
    // (3), "interviewing" (4) and "closed" (5) events go, while "accepted" stays. "skipped" also
    // ranks 0 and would wipe all four, so it is left out: ending a contact does not undo what
    // happened before.
    if (status != "closed" && status != "skipped") {
      static constexpr std::string_view kProgress[] = {"accepted", "replied", "interviewing",
                                                       "closed"};
      for (std::string_view kind : kProgress) {
        if (rank(kind) <= to) continue;
        TRY(tx.Exec("DELETE FROM outreach_events WHERE draft_id = ? AND kind = ?", {id, kind}));
      }
    }
    // "sent" was already logged above when it was a first contact, and "drafted" is not something
    // that happened. The rest are logged on each real change, so returning to "accepted" adds a
    // second "accepted" event.
    if (status != "drafted" && status != "sent") {
      TRY(tx.Exec("INSERT INTO outreach_events (draft_id, kind, via, at) VALUES (?, ?, ?, ?)",
                  {id, status, via, when}));
    }
    return base::Ok();
  });
}

base::Status UpdateOutreachMessage(Store& s, int64_t id, std::string_view message,
                                   const base::Time& at) {
  // Passing the time's address makes setOutreachExtra move updated_at. SetOutreachWithoutNote
  // passes nullptr, which leaves it alone.
  return setOutreachExtra(s, id, ExtraColumn::kMessage, Arg(message), &at);
}

base::Status SetOutreachWithoutNote(Store& s, int64_t id, bool without_note) {
  return setOutreachExtra(s, id, ExtraColumn::kWithoutNote, Arg(without_note), nullptr);
}

base::Status SetOutreachMessaged(Store& s, int64_t id, const base::Time& at) {
  return setOutreachExtra(s, id, ExtraColumn::kMessagedAt, Arg(ts(at)), &at);
}

base::Status AddOutreachEvent(Store& s, int64_t id, std::string_view kind, std::string_view via,
                              const base::Time& at) {
  TRY(checkVia(via));
  // Adds to the log only: the draft's status and update time stay as they are, and the same event
  // may be logged more than once.
  TRY(s.Exec("INSERT INTO outreach_events (draft_id, kind, via, at) VALUES (?, ?, ?, ?)",
             {id, kind, via, ts(at)}));
  return base::Ok();
}

base::Result<int64_t> OutreachSentSince(Store& s, const base::Time& since) {
  const Arg args[] = {Arg(ts(since))};
  // Times are compared as text. That works because the fixed-width form sorts in time order.
  // DISTINCT keeps a draft with several "sent" events from using up the limit more than once.
  return countOne(s,
                  "SELECT COUNT(DISTINCT draft_id) FROM outreach_events "
                  "WHERE kind = 'sent' AND at >= ?",
                  Args(args));
}

base::Result<int64_t> OutreachNotesSince(Store& s, const base::Time& since) {
  const Arg args[] = {Arg(ts(since))};
  // NOT EXISTS instead of a join, so a draft without a link row counts as sent with a note. The
  // link row outlives its draft, so a deleted draft sent without a note stays excluded.
  return countOne(s,
                  "SELECT COUNT(DISTINCT e.draft_id) FROM outreach_events e "
                  "WHERE e.kind = 'sent' AND e.at >= ? AND NOT EXISTS ("
                  "SELECT 1 FROM outreach_jobs j WHERE j.draft_id = e.draft_id "
                  "AND j.without_note != 0)",
                  Args(args));
}

base::Result<base::Time> LastOutreachOpened(Store& s) {
  base::Time last;
  // MAX without grouping returns one row even for an empty log, with NULL in it. The NULL check
  // then leaves last at the zero time.
  TRY(s.QueryRow("SELECT MAX(at) FROM outreach_events WHERE kind = 'opened'", {},
                 [&](const Row& r) {
                   if (!r.IsNull(0)) last = parseTime(r.TextView(0));
                   return base::Ok();
                 }));
  return last;
}

base::Time StartOfMonth(const base::Time& t) {
  return base::Date(t.Year(), t.Month(), 1, 0, 0, 0, 0, t.Location());
}

base::Result<OutreachStats> GetOutreachStats(Store& s) {
  static constexpr std::string_view kContacted[] = {"sent", "accepted", "replied", "interviewing",
                                                    "closed"};
  // "closed" is missing here because a contact can be closed without ever accepting. A draft
  // closed after an acceptance still counts through its logged "accepted" or later event.
  static constexpr std::string_view kAccepted[] = {"accepted", "replied", "interviewing"};
  static constexpr std::string_view kReplied[] = {"replied", "interviewing"};

  // One figure: the distinct drafts among the events of the kinds and the
  // drafts whose current status is one of them.
  auto figure = [](std::span<const std::string_view> kinds, std::vector<Arg>& args) {
    const std::string ph = placeholders(kinds.size());
    for (int pass = 0; pass < 2; ++pass) {
      for (std::string_view k : kinds) args.emplace_back(k);
    }
    return "(SELECT COUNT(*) FROM (SELECT draft_id FROM outreach_events WHERE kind IN (" + ph +
           ") UNION SELECT id FROM outreach_drafts WHERE status IN (" + ph + ")))";
  };
  // The figures are built one after the other: their arguments must be
  // bound in the order of the text.
  std::vector<Arg> args;
  std::string sql = "SELECT " + figure(kContacted, args);
  sql += ", " + figure(kAccepted, args);
  sql += ", " + figure(kReplied, args);
  OutreachStats out;
  TRY(s.QueryRow(sql, args, [&](const Row& r) {
    out.Contacted = r.Int(0);
    out.Accepted = r.Int(1);
    out.Replied = r.Int(2);
    return base::Ok();
  }));
  // Guards the division: with nobody contacted the rate keeps its default of 0.
  if (out.Contacted > 0) {
    out.AcceptRate = static_cast<double>(out.Accepted) / static_cast<double>(out.Contacted);
  }
  return out;
}

base::Status SaveJobPoster(Store& s, std::string_view job_id, const JobPoster& poster) {
  // The upsert on job_id keeps one poster per job. All four values are replaced, so an empty
  // headline overwrites an earlier one.
  TRY(s.Exec("INSERT INTO job_posters (job_id, name, headline, profile_url, captured_at) "
             "VALUES (?, ?, ?, ?, ?) ON CONFLICT (job_id) DO UPDATE SET name = excluded.name, "
             "headline = excluded.headline, profile_url = excluded.profile_url, "
             "captured_at = excluded.captured_at",
             {job_id, poster.Name, poster.Headline, poster.ProfileURL, ts(poster.CapturedAt)}));
  return base::Ok();
}

base::Result<std::optional<JobPoster>> GetJobPoster(Store& s, std::string_view job_id) {
  // Stays nullopt unless the row callback runs, so a missing poster is a normal result and an
  // error means that the query failed.
  std::optional<JobPoster> out;
  TRY(s.QueryRow("SELECT name, headline, profile_url, captured_at FROM job_posters "
                 "WHERE job_id = ?",
                 {job_id}, [&](const Row& r) {
                   JobPoster p;
                   p.Name = r.Text(0);
                   p.Headline = r.Text(1);
                   p.ProfileURL = r.Text(2);
                   p.CapturedAt = parseTime(r.TextView(3));
                   out = std::move(p);
                   return base::Ok();
                 }));
  return out;
}

}  // namespace kestrova::store
