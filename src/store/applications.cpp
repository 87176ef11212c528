/*
 * Stores one application per job and counts what was sent, drawing on two sources: the
 * applications table and the clicked submit runs in apply_runs. One send can show up in both, so
 * the queries that join the sources take care to count or list it once. Times are compared as text
 * in SQL, which works because ts() writes UTC at a fixed width; a bound time must go through it
 * too.
 */
#include "store/applications.h"

#include <array>

#include "base/format.h"

namespace kestrova::store {

namespace {

constexpr std::array<std::string_view, 6> kAppStatuses = {
    AppApplied, AppReplied, AppInterview, AppOffer, AppRejected, AppGhosted,
};

// A clicked submit run started at or after ?1.
constexpr std::string_view kClickedSince =
    "r.mode = 'submit' AND r.clicked = 1 AND r.started_at >= ?1";

// The query must give a row even when nothing matches, as COUNT without GROUP BY does.
base::Result<int64_t> countOne(Store& s, std::string_view sql, std::initializer_list<Arg> args) {
  int64_t n = 0;
  TRY(s.QueryRow(sql, args, [&](const Row& row) -> base::Status {
    n = row.Int(0);
    return base::Ok();
  }));
  return n;
}

}  // namespace

std::span<const std::string_view> AppStatuses() { return kAppStatuses; }

// Columns are read by position, so a query that uses this must select them in exactly this order.
// Each c++ stands in a statement of its own, which fixes the order of the reads.
void scanApplication(const Row& row, Application& app) {
  int c = 0;
  app.JobID = row.Text(c++);
  app.Company = row.Text(c++);
  app.Title = row.Text(c++);
  app.URL = row.Text(c++);
  app.AppliedAt = parseTime(row.TextView(c++));
  app.Status = row.Text(c++);
  app.Notes = row.Text(c++);
  app.UpdatedAt = parseTime(row.TextView(c++));
  app.Method = row.Text(c++);
  app.RecordedAt = parseTime(row.TextView(c++));
}

base::Status SaveApplication(Store& s, Application app) {
  // The defaults go into the function's own copy; the caller's application keeps its empty fields.
  if (app.Method.empty()) app.Method = MethodEngine;
  if (app.RecordedAt.IsZero()) app.RecordedAt = app.UpdatedAt;
  return s.WithTx([&](Tx& tx) -> base::Status {
    // An upsert, never a delete and insert: the stages, interviews and
    // recorded time that refer to the application stay attached.
    TRY(tx.Exec("INSERT INTO applications (job_id, company, title, url, applied_at, status, "
                "notes, updated_at, method) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT (job_id) DO UPDATE SET company = excluded.company, "
                "title = excluded.title, url = excluded.url, applied_at = excluded.applied_at, "
                "status = excluded.status, notes = excluded.notes, "
                "updated_at = excluded.updated_at, method = excluded.method",
                {app.JobID, app.Company, app.Title, app.URL, ts(app.AppliedAt), app.Status,
                 app.Notes, ts(app.UpdatedAt), app.Method}));
    // Written second, and in the same transaction: if the database refuses the application, no
    // recorded time is left behind without one.
    TRY(tx.Exec("INSERT INTO application_recorded (job_id, recorded_at) VALUES (?, ?) "
                "ON CONFLICT (job_id) DO UPDATE SET recorded_at = excluded.recorded_at",
                {app.JobID, ts(app.RecordedAt)}));
    return base::Ok();
  });
}

base::Result<std::vector<Application>> Applications(Store& s) {
  std::vector<Application> out;
  // The left join keeps applications that have no recorded time, and COALESCE gives them the
  // applied time.
  TRY(s.Query("SELECT a.job_id, a.company, a.title, a.url, a.applied_at, a.status, a.notes, "
              "a.updated_at, a.method, COALESCE(rec.recorded_at, a.applied_at) "
              "FROM applications a LEFT JOIN application_recorded rec ON rec.job_id = a.job_id "
              "ORDER BY a.applied_at DESC",
              {}, [&](const Row& row) -> base::Status {
                Application app;
                scanApplication(row, app);
                out.push_back(std::move(app));
                return base::Ok();
              }));
  return out;
}

base::Status SetApplicationStatus(Store& s, std::string_view job_id, std::string_view status,
                                  std::string_view notes, const base::Time& at) {
  base::Status st = s.execOne(
      "UPDATE applications SET status = ?, notes = ?, updated_at = ? WHERE job_id = ?",
      {status, notes, ts(at), job_id});
  // Only the not-found case gets the job id added. %w keeps ErrNotFound inside the new error, so
  // base::Is still finds it.
  if (!st && base::Is(st.error(), ErrNotFound)) {
    return base::Fail(base::Errorf("application %s: %w", job_id, ErrNotFound));
  }
  return st;
}

base::Result<std::map<std::string, int64_t>> ApplicationsByStatus(Store& s) {
  std::map<std::string, int64_t> counts;
  // GROUP BY gives no row for a status without applications, so the zeros have to be there first.
  for (std::string_view st : kAppStatuses) counts[std::string(st)] = 0;
  TRY(s.Query("SELECT status, COUNT(*) FROM applications GROUP BY status", {},
              [&](const Row& row) -> base::Status {
                counts[row.Text(0)] = row.Int(1);
                return base::Ok();
              }));
  return counts;
}

base::Time StartOfDay(const base::Time& t) { return t.StartOfDay(); }

// The two subqueries count different things and are added. Clicked runs at 09:00 and 10:00 with an
// application of 09:01 for the same job give 2 + 0 = 2. An application of 00:01 whose run was
// clicked at 23:59 the day before gives 0 + 1 = 1.
base::Result<int64_t> AppliedToday(Store& s, const base::Time& now) {
  const std::string start = ts(StartOfDay(now));
  // A run the program clicked today counts itself; an application dated
  // today counts only when no clicked run of today already stands for it,
  // and never when the user recorded it by hand.
  return countOne(
      s,
      base::Sprintf(
          "SELECT (SELECT COUNT(*) FROM apply_runs r WHERE %s) + "
          "(SELECT COUNT(*) FROM applications a WHERE a.applied_at >= ?1 AND "
          "a.method <> 'manual' AND NOT EXISTS (SELECT 1 FROM apply_runs r WHERE "
          "r.job_id = a.job_id AND %s))",
          kClickedSince, kClickedSince),
      {start});
}

base::Result<std::map<std::string, std::string>> CompaniesAppliedSince(Store& s,
                                                                        const base::Time& since) {
  std::map<std::string, std::string> out;
  // Both halves share the one bound time through ?1. json_valid comes first because json_extract
  // raises an error on malformed JSON, which would fail the whole query.
  TRY(s.Query(
      base::Sprintf(
          "SELECT a.job_id, a.company FROM applications a WHERE a.applied_at >= ?1 "
          "UNION ALL "
          "SELECT r.job_id, COALESCE(CASE WHEN json_valid(j.json) THEN "
          "json_extract(j.json, '$.company') END, '') "
          "FROM apply_runs r JOIN jobs j ON j.id = r.job_id WHERE %s",
          kClickedSince),
      {ts(since)}, [&](const Row& row) -> base::Status {
        std::string job = row.Text(0);
        std::string company = row.Text(1);
        // The company is passed as a copy, since the next line may still need it.
        auto [it, added] = out.try_emplace(std::move(job), company);
        // A job can come up several times. An application with no company followed by a run whose
        // posting says "Acme" ends as "Acme"; a name already set is not replaced.
        if (!added && it->second.empty()) it->second = std::move(company);
        return base::Ok();
      }));
  return out;
}

base::Result<int64_t> AutoSentSince(Store& s, const base::Time& since) {
  return countOne(s,
                  "SELECT COUNT(*) FROM applications WHERE method = 'auto' AND applied_at >= ?",
                  {ts(since)});
}

base::Result<base::Time> LastSubmitClick(Store& s) {
  base::Time out;
  TRY(s.QueryRow("SELECT MAX(started_at) FROM apply_runs WHERE mode = 'submit' AND clicked = 1",
                 {}, [&](const Row& row) -> base::Status {
                   // MAX over no rows still returns one row, holding NULL, so this check is what
                   // leaves the time at zero when there was no click.
                   if (!row.IsNull(0)) out = parseTime(row.TextView(0));
                   return base::Ok();
                 }));
  return out;
}

}  // namespace kestrova::store
