/*
 * Stores apply signals and the user's answers, and works out from both which jobs still need
 * asking about. AddApplySignal and SetConfirmation write rows that PendingConfirmations later
 * joins. The decision is made on read, so no row has to change when a snooze ends or a signal
 * grows too old. Times are written with ts and read with parseTime, and the query relies on those
 * texts sorting in time order.
 */
#include "store/signals.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/format.h"

namespace kestrova::store {

namespace {

constexpr std::array<std::string_view, 5> kSignalKinds = {
    SignalOpenSite, SignalCopyAnswers, SignalCopyLetter, SignalOpenResume, SignalOpenLetter};

bool knownSignal(std::string_view kind) {
  return std::find(kSignalKinds.begin(), kSignalKinds.end(), kind) != kSignalKinds.end();
}

// One signal of the window with its job's answer.
struct SignalRow {
  std::string job_id;
  ApplySignal signal;
  std::string state;
  base::Time snooze_until;
  base::Time updated_at;
};

}  // namespace

base::Status AddApplySignal(Store& s, std::string_view job_id, std::string_view kind,
                            const base::Time& at) {
  if (!knownSignal(kind)) return base::Fail(base::Errorf("store: unknown apply signal %q", kind));
  // One text serves both rows, so a job boarded by this signal joins at exactly the signal's time.
  std::string when = ts(at);
  return s.WithTx([&](Tx& tx) -> base::Status {
    TRY(tx.Exec("INSERT INTO apply_signals (job_id, kind, at) VALUES (?, ?, ?)",
                {job_id, kind, when}));
    // Boarding keeps an existing entry and its join time.
    TRY(
        tx.Exec("INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES (?, ?, '') "
                "ON CONFLICT (job_id) DO NOTHING",
                {job_id, when}));
    return base::Ok();
  });
}

base::Result<std::vector<Confirmation>> PendingConfirmations(Store& s, const base::Time& now) {
  // With now at noon on 2 May this is noon on 25 April; the >= in the query keeps a signal made at
  // that very moment.
  std::string since = ts(now.Add(-kSignalWindow));
  std::vector<SignalRow> rows;
  // The LEFT JOIN keeps jobs without an answer, whose missing columns become ''. The id breaks
  // ties between equal times, later insert first; the loop below depends on this order.
  TRY(
      s.Query("SELECT sg.job_id, sg.kind, sg.at, COALESCE(c.state, ''), "
              "COALESCE(c.snooze_until, ''), COALESCE(c.updated_at, '') "
              "FROM apply_signals sg "
              "JOIN jobs j ON j.id = sg.job_id "
              "LEFT JOIN apply_confirmations c ON c.job_id = sg.job_id "
              "WHERE sg.at >= ? AND j.status NOT IN ('applied', 'applying') "
              "AND NOT EXISTS (SELECT 1 FROM applications a WHERE a.job_id = sg.job_id) "
              "ORDER BY sg.at DESC, sg.id DESC",
              {since}, [&](const Row& row) {
                SignalRow r;
                r.job_id = row.Text(0);
                r.signal.Kind = row.Text(1);
                r.signal.At = parseTime(row.TextView(2));
                r.state = row.Text(3);
                r.snooze_until = parseTime(row.TextView(4));
                r.updated_at = parseTime(row.TextView(5));
                rows.push_back(std::move(r));
                return base::Ok();
              }));

  std::vector<Confirmation> out;
  // Per job seen so far: its index in out, or -1 when it is left out.
  std::map<std::string, int64_t, std::less<>> decided;
  for (SignalRow& r : rows) {
    auto it = decided.find(r.job_id);
    if (it == decided.end()) {
      // The job's first row holds its newest signal: decide once.
      bool dismissed = r.state == ConfirmationDismissed && !r.signal.At.After(r.updated_at);
      // A snooze that ends exactly at now is over, so the job is asked about again.
      bool snoozed = r.state == ConfirmationSnoozed && r.snooze_until.After(now);
      if (dismissed || snoozed) {
        decided.emplace(r.job_id, -1);
        continue;
      }
      out.push_back(Confirmation{.JobID = r.job_id});
      // An index is kept rather than a pointer because out may reallocate as later jobs are added.
      it = decided.emplace(r.job_id, static_cast<int64_t>(out.size()) - 1).first;
    }
    if (it->second < 0) continue;
    Confirmation& c = out[static_cast<size_t>(it->second)];
    // Signals up to a dismissal were answered already; they do not move
    // the start of the question, though they are still listed.
    if (!(r.state == ConfirmationDismissed && !r.signal.At.After(r.updated_at))) {
      // Rows come newest first, so each counted one overwrites the last and the earliest remains.
      // This runs before the cap below, so FirstAt can be older than every listed signal.
      c.FirstAt = r.signal.At;
    }
    if (c.Signals.size() < kSignalsListed) c.Signals.push_back(std::move(r.signal));
  }
  return out;
}

// On conflict all three columns are replaced, so dismissing after a snooze also wipes the snooze
// time. PendingConfirmations compares signals with updated_at to see which ones a dismissal
// covers.
base::Status SetConfirmation(Store& s, std::string_view job_id, std::string_view state,
                             const base::Time& snooze_until, const base::Time& at) {
  std::string snooze = snooze_until.IsZero() ? std::string() : ts(snooze_until);
  TRY(
      s.Exec("INSERT INTO apply_confirmations (job_id, state, snooze_until, updated_at) "
             "VALUES (?, ?, ?, ?) "
             "ON CONFLICT (job_id) DO UPDATE SET state = excluded.state, "
             "snooze_until = excluded.snooze_until, updated_at = excluded.updated_at",
             {job_id, state, snooze, ts(at)}));
  return base::Ok();
}

// With the row gone the state reads as '' again, so signals still in the window reopen the
// question.
base::Status ClearConfirmation(Store& s, std::string_view job_id) {
  TRY(s.Exec("DELETE FROM apply_confirmations WHERE job_id = ?", {job_id}));
  return base::Ok();
}

}  // namespace kestrova::store
