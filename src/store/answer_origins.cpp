/*
 * Keeps one row per answer key and job, and reads them back grouped by key. Forgotten keys are
 * cleared before the origins are written, so a key in both lists ends with its new records.
 */
#include "store/answer_origins.h"

namespace kestrova::store {

base::Status RecordAnswerOrigins(Store& s, std::span<const AnswerOrigin> origins,
                                 std::span<const std::string> forgotten) {
  // With nothing to record, no transaction is opened.
  if (origins.empty() && forgotten.empty()) return base::Ok();
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const std::string& key : forgotten) {
      TRY(tx.Exec("DELETE FROM answer_origins WHERE answer_key = ?", {key}));
    }
    for (const AnswerOrigin& o : origins) {
      // If a key holds text A for two jobs, giving B for a third deletes both rows, while giving A
      // again keeps them.
      TRY(tx.Exec("DELETE FROM answer_origins WHERE answer_key = ? AND answer <> ?", {o.Key, o.Answer}));
      TRY(tx.Exec("INSERT INTO answer_origins (answer_key, job_id, company, answer, at) "
                  "VALUES (?, ?, ?, ?, ?) ON CONFLICT (answer_key, job_id) DO UPDATE SET "
                  "company = excluded.company, answer = excluded.answer, at = excluded.at",
                  {o.Key, o.JobID, o.Company, o.Answer, ts(o.At)}));
    }
    return base::Ok();
  });
}

base::Result<std::map<std::string, std::vector<AnswerOrigin>>> AnswerOrigins(Store& s) {
  std::map<std::string, std::vector<AnswerOrigin>> out;
  TRY(s.Query("SELECT answer_key, job_id, company, answer, at FROM answer_origins ORDER BY rowid", {},
              [&](const Row& row) {
                AnswerOrigin o{.Key = row.Text(0), .JobID = row.Text(1), .Company = row.Text(2),
                               .Answer = row.Text(3), .At = parseTime(row.TextView(4))};
                // std::move alone moves nothing: o.Key is still whole when the map looks it up.
                out[o.Key].push_back(std::move(o));
                return base::Ok();
              }));
  return out;
}

}  // namespace kestrova::store
