/*
 * Saves, reads and deletes interview rows through the SQL handed to Store. The list and single
 * reads share one select list and one row scanner, so the column order of the first and the
 * indexes of the second must change together. A save checks its values and the application before
 * it writes, then reads the row back, so the caller gets the stored values with the joined company
 * and title. Times are kept as text, the empty text meaning not scheduled, and both the ordering
 * and the upcoming filter rest on that.
 */
#include "store/interviews.h"

#include <array>

#include "base/format.h"

namespace kestrova::store {

namespace {

// The leading empty entry is what lets a kind that was not given pass the plain membership check
// in SaveInterview.
constexpr std::array<std::string_view, 9> kKinds{
    "",           "phone_screen",   "technical", "system_design", "behavioral",
    "onsite",     "hiring_manager", "final",     "other",
};
constexpr std::array<std::string_view, 4> kOutcomes{"pending", "passed", "failed", "cancelled"};

bool contains(std::span<const std::string_view> list, std::string_view v) {
  for (std::string_view x : list) {
    if (x == v) return true;
  }
  return false;
}

// The select list every interview read uses: the interview's columns, then
// its application's company and title.
constexpr std::string_view kInterviewSelect =
    "SELECT i.id, i.job_id, i.scheduled_at, i.kind, i.interviewer, i.notes, i.outcome, "
    "i.created_at, i.updated_at, COALESCE(a.company, ''), COALESCE(a.title, '') "
    "FROM interviews i LEFT JOIN applications a ON a.job_id = i.job_id";

// Scheduled ones first by time, then unscheduled ones, ties by id.
constexpr std::string_view kScheduleOrder = "i.scheduled_at = '', i.scheduled_at, i.id";

// Reads by position: a column added in the middle of kInterviewSelect shifts every index after it.
void scanInterview(const Row& row, Interview& iv) {
  iv.ID = row.Int(0);
  iv.JobID = row.Text(1);
  iv.ScheduledAt = parseOptTime(row.TextView(2));
  iv.Kind = row.Text(3);
  iv.Interviewer = row.Text(4);
  iv.Notes = row.Text(5);
  iv.Outcome = row.Text(6);
  iv.CreatedAt = parseTime(row.TextView(7));
  iv.UpdatedAt = parseTime(row.TextView(8));
  iv.Company = row.Text(9);
  iv.Title = row.Text(10);
}

base::Result<std::vector<Interview>> queryInterviews(Store& s, std::string_view sql, Args args) {
  std::vector<Interview> out;
  TRY(s.Query(sql, args, [&](const Row& row) {
    Interview iv;
    scanInterview(row, iv);
    out.push_back(std::move(iv));
    return base::Ok();
  }));
  return out;
}

}  // namespace

std::span<const std::string_view> InterviewKinds() { return kKinds; }
std::span<const std::string_view> InterviewOutcomes() { return kOutcomes; }

base::Result<Interview> interview(Store& s, int64_t id) {
  Interview iv;
  TRY_ASSIGN(bool found, s.QueryRow(base::Sprintf("%s WHERE i.id = ?", kInterviewSelect), {id},
                                    [&](const Row& row) {
                                      scanInterview(row, iv);
                                      return base::Ok();
                                    }));
  if (!found) return base::Fail(ErrNotFound);
  return iv;
}

base::Result<Interview> SaveInterview(Store& s, const Interview& iv, const base::Time& now) {
  if (!contains(kKinds, iv.Kind)) {
    return base::Fail(base::Errorf("unknown interview type %q", iv.Kind));
  }
  // The default goes in before the check, because kOutcomes has no empty entry and would refuse
  // "".
  std::string outcome = iv.Outcome.empty() ? std::string(OutcomePending) : iv.Outcome;
  if (!contains(kOutcomes, outcome)) {
    return base::Fail(base::Errorf("unknown interview outcome %q", outcome));
  }
  std::string scheduled;
  // An absent time and a zero time both leave the text empty, which kScheduleOrder sorts last.
  if (iv.ScheduledAt && !iv.ScheduledAt->IsZero()) scheduled = ts(*iv.ScheduledAt);
  // Only whether a row exists matters here, so the callback reads nothing from it.
  TRY_ASSIGN(bool has_app, s.QueryRow("SELECT 1 FROM applications WHERE job_id = ?", {iv.JobID},
                                      [](const Row&) { return base::Ok(); }));
  if (!has_app) return base::Fail(base::Errorf("application %s: %w", iv.JobID, ErrNotFound));
  std::string when = ts(now);
  int64_t id = iv.ID;
  if (id == 0) {
    TRY_ASSIGN(ExecResult r,
               s.Exec("INSERT INTO interviews (job_id, scheduled_at, kind, interviewer, notes, "
                      "outcome, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      {iv.JobID, scheduled, iv.Kind, iv.Interviewer, iv.Notes, outcome, when,
                       when}));
    id = r.last_insert_id;
  } else {
    // The job id is matched, not set, so an update cannot move an interview to another job: a
    // wrong pair matches no row and ends as ErrNotFound.
    TRY(s.execOne("UPDATE interviews SET scheduled_at = ?, kind = ?, interviewer = ?, notes = ?, "
                  "outcome = ?, updated_at = ? WHERE id = ? AND job_id = ?",
                  {scheduled, iv.Kind, iv.Interviewer, iv.Notes, outcome, when, id, iv.JobID}));
  }
  return interview(s, id);
}

base::Status DeleteInterview(Store& s, int64_t id) {
  // Uses Exec, not execOne, so that deleting no row still succeeds.
  TRY(s.Exec("DELETE FROM interviews WHERE id = ?", {id}));
  return base::Ok();
}

base::Result<std::vector<Interview>> Interviews(Store& s, std::string_view job_id) {
  Arg args[] = {job_id};
  return queryInterviews(
      s, base::Sprintf("%s WHERE i.job_id = ? ORDER BY %s", kInterviewSelect, kScheduleOrder),
      args);
}

base::Result<std::vector<Interview>> AllInterviews(Store& s) {
  return queryInterviews(
      s, base::Sprintf("%s ORDER BY i.job_id, %s", kInterviewSelect, kScheduleOrder), {});
}

base::Result<std::vector<Interview>> UpcomingInterviews(Store& s, const base::Time& from,
                                                        int64_t limit) {
  if (limit == 0) return std::vector<Interview>{};
  // SQLite takes a negative LIMIT as no bound, so -5 and -1 act alike.
  Arg args[] = {ts(from), limit < 0 ? int64_t{-1} : limit};
  // Times are compared as text, so ts must write them in a form that sorts in time order. The test
  // against '' keeps unscheduled rows out whatever text from becomes.
  return queryInterviews(s,
                         base::Sprintf("%s WHERE i.outcome = 'pending' AND i.scheduled_at <> '' "
                                       "AND i.scheduled_at >= ? ORDER BY i.scheduled_at, i.id "
                                       "LIMIT ?",
                                       kInterviewSelect),
                         args);
}

}  // namespace kestrova::store
