/*
 * Keeps each job's pasted questions and their answers in manual_answers, and tells the caller what
 * happened from the number of rows a statement changed. The readers share one column list and one
 * row scanner. Update and delete turn a count of zero into ErrNotFound, while saving an answer
 * turns it into false. Every statement filters on job_id or writes it, so a question id alone
 * reaches nothing.
 */
#include "store/manual_answers.h"

#include "base/format.h"
#include "base/text.h"

namespace kestrova::store {

namespace {

// scanManualAnswer reads these by index, so a change of order here needs the same change there.
// qkey and position are left out because ManualAnswer has no field for them.
constexpr std::string_view kManualColumns =
    "id, job_id, question, kind, max_length, answer, source, needs_review, confidence, "
    "created_at, updated_at";

}  // namespace

// SalaryQuestion has no column and is not touched, so it keeps whatever out held before the call.
void scanManualAnswer(const Row& row, ManualAnswer& out) {
  out.ID = row.Int(0);
  out.JobID = row.Text(1);
  out.Question = row.Text(2);
  out.Kind = row.Text(3);
  out.MaxLength = row.Int(4);
  out.Answer = row.Text(5);
  out.Source = row.Text(6);
  out.NeedsReview = row.Bool(7);
  out.Confidence = row.Float(8);
  out.CreatedAt = parseTime(row.TextView(9));
  out.UpdatedAt = parseTime(row.TextView(10));
}

// The error is tested first because result-> may only be used on a success. SQLite counts a
// matched row as changed even when the new values equal the old ones, so an update that alters
// nothing still gives Ok.
base::Status oneRow(const base::Result<ExecResult>& result) {
  if (!result) return base::Fail(result.error());
  if (result->changes == 0) return base::Fail(ErrNotFound);
  return base::Ok();
}

base::Result<int64_t> AddManualQuestions(Store& s, std::string_view job_id,
                                         std::span<const ManualQuestion> questions,
                                         const base::Time& at) {
  std::string when = ts(at);
  int64_t added = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    // Set inside the callback, so that if it were run again the count would start from zero.
    added = 0;
    int64_t highest = 0;
    // MAX is NULL for a job without questions; COALESCE makes it 0, so the first position is 1.
    TRY(tx.QueryRow("SELECT COALESCE(MAX(position), 0) FROM manual_answers WHERE job_id = ?",
                    {job_id}, [&](const Row& row) {
                      highest = row.Int(0);
                      return base::Ok();
                    }));
    for (const ManualQuestion& q : questions) {
      // ON CONFLICT names the duplicate-key rule alone, so a bad kind or an
      // unknown job still fails the statement (OR IGNORE would swallow it).
      TRY_ASSIGN(ExecResult r,
                 tx.Exec("INSERT INTO manual_answers (job_id, question, qkey, kind, max_length, "
                         "position, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                         "ON CONFLICT (job_id, qkey) DO NOTHING",
                         {job_id, q.Question, QuestionKey(q.Question), q.Kind, q.MaxLength,
                          highest + added + 1, when, when}));
      // A skipped duplicate adds 0 and so uses up no position. With highest at 3, a new, a
      // duplicate and a new question get 4, nothing and 5.
      added += r.changes;
    }
    return base::Ok();
  }));
  return added;
}

base::Result<std::vector<ManualAnswer>> ManualAnswers(Store& s, std::string_view job_id) {
  std::vector<ManualAnswer> out;
  TRY(s.Query(base::Sprintf("SELECT %s FROM manual_answers WHERE job_id = ? "
                            "ORDER BY position, id",
                            kManualColumns),
              {job_id}, [&](const Row& row) {
                ManualAnswer a;
                scanManualAnswer(row, a);
                out.push_back(std::move(a));
                return base::Ok();
              }));
  return out;
}

base::Result<ManualAnswer> GetManualAnswer(Store& s, std::string_view job_id, int64_t id) {
  ManualAnswer a;
  TRY_ASSIGN(bool found,
             s.QueryRow(base::Sprintf("SELECT %s FROM manual_answers WHERE job_id = ? AND id = ?",
                                      kManualColumns),
                        {job_id, id}, [&](const Row& row) {
                          scanManualAnswer(row, a);
                          return base::Ok();
                        }));
  // Without a matching row the callback never runs and a still holds its defaults, so found has to
  // decide.
  if (!found) return base::Fail(ErrNotFound);
  return a;
}

base::Status UpdateManualQuestion(Store& s, std::string_view job_id, int64_t id,
                                  std::string_view kind, int64_t max_length, const base::Time& at) {
  return oneRow(
      s.Exec("UPDATE manual_answers SET kind = ?, max_length = ?, updated_at = ? "
             "WHERE job_id = ? AND id = ?",
             {kind, max_length, ts(at), job_id, id}));
}

base::Result<bool> SaveManualAnswer(Store& s, std::string_view job_id, int64_t id,
                                    const ManualAnswer& answer, bool only_if_empty,
                                    const base::Time& at) {
  // The emptiness test is part of the UPDATE itself, so no other write can come between the check
  // and the change. All four answer columns are overwritten together.
  TRY_ASSIGN(ExecResult r, s.Exec(base::Sprintf("UPDATE manual_answers SET answer = ?, source = ?, "
                                                "needs_review = ?, confidence = ?, updated_at = ? "
                                                "WHERE job_id = ? AND id = ?%s",
                                                only_if_empty ? " AND answer = ''" : ""),
                                  {answer.Answer, answer.Source, answer.NeedsReview,
                                   answer.Confidence, ts(at), job_id, id}));
  return r.changes > 0;
}

base::Status DeleteManualQuestion(Store& s, std::string_view job_id, int64_t id) {
  return oneRow(s.Exec("DELETE FROM manual_answers WHERE job_id = ? AND id = ?", {job_id, id}));
}

}  // namespace kestrova::store
