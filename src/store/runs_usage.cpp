/*
 * Keeps the rows of pipeline_runs and the usage log. A NULL finished_at is what marks a run as
 * open: StartPipelineRun leaves it so, and FinishPipelineRun fills it together with the JSON
 * record. InterruptUnfinishedRuns closes leftover runs through that same function, and
 * LastPipelineRun reads closed rows alone.
 */
#include "store/runs_usage.h"

namespace kestrova::store {

base::Result<int64_t> StartPipelineRun(Store& s, const base::Time& start) {
  TRY_ASSIGN(ExecResult r,
             s.Exec("INSERT INTO pipeline_runs (started_at, finished_at, json) VALUES (?, NULL, '{}')",
                    {ts(start)}));
  return r.last_insert_id;
}

base::Status FinishPipelineRun(Store& s, PipelineRun run) {
  // The times go into the JSON as well as the columns: queries filter and sort on the columns, but
  // LastPipelineRun builds its record from the JSON alone.
  TRY_ASSIGN(std::string json, marshal(run));
  return s.execOne("UPDATE pipeline_runs SET started_at = ?, finished_at = ?, json = ? WHERE id = ?",
                   {ts(run.StartedAt), ts(run.FinishedAt), json, run.ID});
}

// Call it before opening a run of one's own: a run in progress looks just like an abandoned one
// and would be closed too.
base::Result<int64_t> InterruptUnfinishedRuns(Store& s, const base::Time& now) {
  std::vector<PipelineRun> open;
  TRY(s.Query("SELECT id, started_at, json FROM pipeline_runs WHERE finished_at IS NULL ORDER BY id",
              {}, [&](const Row& row) -> base::Status {
                PipelineRun run;
                run.ID = row.Int(0);
                (void)base::json::Unmarshal(row.TextView(2), run);  // unreadable: counters stay 0
                // Taken from the column after the JSON is read, because a newly opened row holds
                // '{}' and so no start time.
                run.StartedAt = parseTime(row.TextView(1));
                open.push_back(std::move(run));
                return base::Ok();
              }));
  for (PipelineRun& run : open) {
    run.FinishedAt = now;
    run.Interrupted = true;
    TRY(FinishPipelineRun(s, run));
  }
  return static_cast<int64_t>(open.size());
}

base::Result<std::optional<PipelineRun>> LastPipelineRun(Store& s) {
  std::string json;
  // Invalid JSON counts as "not a follow-up" here, so an unreadable latest row is selected and
  // fails in Unmarshal instead of being passed over.
  TRY_ASSIGN(bool found,
             s.QueryRow("SELECT json FROM pipeline_runs WHERE finished_at IS NOT NULL AND "
                        "COALESCE(json_extract(CASE WHEN json_valid(json) THEN json END, "
                        "'$.followUp'), 0) IN (0, false) "
                        "ORDER BY started_at DESC, id DESC LIMIT 1",
                        {}, [&](const Row& row) -> base::Status {
                          json = row.Text(0);
                          return base::Ok();
                        }));
  if (!found) return std::optional<PipelineRun>();
  PipelineRun run;
  TRY(base::json::Unmarshal(json, run));
  return std::optional<PipelineRun>(std::move(run));
}

base::Status AddUsage(Store& s, const Usage& usage) {
  TRY(s.Exec("INSERT INTO usage (task, at) VALUES (?, ?)", {usage.Task, ts(usage.At)}));
  return base::Ok();
}

base::Result<int64_t> CallsSince(Store& s, const base::Time& since) {
  int64_t n = 0;
  // Compares text, so ts() must write times whose text order is their time order.
  TRY(s.QueryRow("SELECT COUNT(*) FROM usage WHERE at >= ?", {ts(since)},
                 [&](const Row& row) -> base::Status {
                   n = row.Int(0);
                   return base::Ok();
                 }));
  return n;
}

}  // namespace kestrova::store
