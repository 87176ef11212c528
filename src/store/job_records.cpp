/*
 * Turns postings into rows of the jobs table and those rows back into job records. On the way in,
 * a posting is brought to its stored form, marshalled, given a print and written in batches by
 * upsertIn, which UpsertJobs wraps in a transaction. On the way out, queries select jobColumns and
 * scanJob reads the result by position. The SQL texts and the code that fills or reads them are
 * tied together only by order, so a column added to one side must be added at the same place on
 * the other.
 */
#include "store/job_records.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "ats/text/dedupe.h"
#include "ats/text/gupy_text.h"
#include "base/format.h"
#include "base/json.h"

namespace kestrova::store {

namespace {

// The size is written out, so it has to change with the list: with fewer entries than 10, the rest
// would be empty views and IsJobStatus("") would become true.
constexpr std::array<std::string_view, 10> kStatuses = {
    StatusNew,     StatusFiltered, StatusScored, StatusTailored, StatusQueued,
    StatusApplying, StatusApplied, StatusFailed, StatusSkipped,  StatusTailorFailed,
};

// A clean dry run of the job in the outer row: no error, nothing unfilled,
// review not invalidated.
#define CLEAN_DRY_RUN                                               \
  "r.job_id = jobs.id AND r.mode = 'dry_run' AND r.error = '' AND " \
  KESTROVA_RUN_NOTHING_UNFILLED " AND " KESTROVA_RUN_NOT_INVALIDATED

// The latest run of the job that was not cancelled.
#define LATEST_RUN                                                                  \
  "FROM apply_runs r WHERE r.job_id = jobs.id AND r.error != 'cancelled' "          \
  "ORDER BY r.id DESC LIMIT 1"

// scanJob reads these by number, 0 to 20, so a new column belongs at the end. COALESCE turns a
// sub-query that finds no row, or yields NULL, into '' or 0. For example, a latest run without
// error whose unfilled value is not JSON gives NULL for "nothing unfilled", and so 0 for
// LastApplyOK. The LEFT JOIN does the same for a clean dry run without metadata, which counts as
// not pinned.
constexpr std::string_view kJobColumns =
    "jobs.id, jobs.json, jobs.status, jobs.score, jobs.dealbreaker, jobs.reasons, "
    "jobs.concerns, jobs.filtered_reason, jobs.skip_reason, jobs.first_seen_at, "
    "jobs.updated_at, "
    "EXISTS (SELECT 1 FROM tailored t WHERE t.job_id = jobs.id), "
    "COALESCE((SELECT r.mode " LATEST_RUN "), ''), "
    "COALESCE((SELECT r.error = '' AND " KESTROVA_RUN_NOTHING_UNFILLED " " LATEST_RUN "), 0), "
    "jobs.fail_reason, "
    "COALESCE(jobs.submit_clicked_at, ''), "
    "COALESCE((SELECT MAX(r.finished_at) FROM apply_runs r WHERE " CLEAN_DRY_RUN "), ''), "
    "COALESCE((SELECT t.created_at FROM tailored t WHERE t.job_id = jobs.id), ''), "
    "COALESCE((SELECT m.adapter_id != '' AND m.adapter_version != '' AND "
    "m.adapter_digest != '' AND m.adapter_variant != '' AND m.adapter_policy != '' "
    "FROM apply_runs r LEFT JOIN apply_run_meta m ON m.run_id = r.id WHERE " CLEAN_DRY_RUN
    " ORDER BY r.finished_at DESC, r.id DESC LIMIT 1), 0), "
    "COALESCE((SELECT v.vivizev_at FROM job_vivizev v WHERE v.job_id = jobs.id), ''), "
    "COALESCE((SELECT v.saved_at FROM job_vivizev v WHERE v.job_id = jobs.id), '')";

#undef CLEAN_DRY_RUN
#undef LATEST_RUN

// Rows per insert statement of UpsertJobs: 12 parameters each, well under
// the engine's parameter limit, so a large listing costs few statements.
constexpr size_t kUpsertRows = 64;

// The twelve columns stand in the order in which upsertIn appends its arguments. Columns not named
// here, such as status, take the table's defaults in a new row. On a conflict first_seen_at is not
// assigned, so it keeps the time of the first listing. Every "jobs." value in the conflict part is
// the one from before the update, so assigning details_pending there does not disturb the other
// CASE tests.
constexpr std::string_view kUpsertHead =
    "INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at, dedupe_key, "
    "details_pending, is_linkedin, search_title, search_company, json_hash, json_size) VALUES ";
// A listing without details never replaces a stored posting that had them;
// the pipeline state columns are never named, so a re-fetch keeps them.
constexpr std::string_view kUpsertTail =
    " ON CONFLICT(id) DO UPDATE SET "
    "updated_at = excluded.updated_at, "
    "json = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.json ELSE excluded.json END, "
    "posted_at = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.posted_at ELSE excluded.posted_at END, "
    "dedupe_key = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.dedupe_key ELSE excluded.dedupe_key END, "
    "search_title = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.search_title ELSE excluded.search_title END, "
    "search_company = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.search_company ELSE excluded.search_company END, "
    "json_hash = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.json_hash ELSE excluded.json_hash END, "
    "json_size = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.json_size ELSE excluded.json_size END, "
    "details_pending = CASE WHEN excluded.details_pending = 1 AND jobs.details_pending = 0 "
    "THEN jobs.details_pending ELSE excluded.details_pending END";

// The insert of 1..kUpsertRows rows, built once per size.
const std::string& upsertSQL(size_t rows) {
  // A function-local static is built on first use, once even with several threads, and lives to
  // the end of the program, so the returned reference stays valid. Entry 0 stays an empty string:
  // callers must pass 1 to kUpsertRows.
  static const std::array<std::string, kUpsertRows + 1> texts = [] {
    std::array<std::string, kUpsertRows + 1> out;
    for (size_t n = 1; n <= kUpsertRows; ++n) {
      std::string sql(kUpsertHead);
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) sql += ',';
        sql += "(?,?,?,?,?,?,?,?,?,?,?,?)";
      }
      sql += kUpsertTail;
      out[n] = std::move(sql);
    }
    return out;
  }();
  return texts[rows];
}

}  // namespace

// The header's extern declaration gives this constant external linkage. It is initialised from a
// constexpr value, so it is ready before any dynamic initialisation runs.
const std::string_view jobColumns = kJobColumns;

std::span<const std::string_view> JobStatuses() { return kStatuses; }

bool IsJobStatus(std::string_view status) {
  return std::find(kStatuses.begin(), kStatuses.end(), status) != kStatuses.end();
}

// Takes its own copy, so the caller's posting stays as it was. The JSON, print and dedupe key must
// all be made from the result, or they would describe a text that is not stored.
jobs::Job storedPosting(jobs::Job posting) {
  if (posting.Source == "gupy") posting.DescriptionText = ats::GupyText(posting.DescriptionText);
  return posting;
}

std::string textList(const std::vector<std::string>& list) {
  base::Result<std::string> text = marshal(list);
  // A list that cannot be marshalled is stored as an empty one instead of failing the caller.
  return text ? *text : std::string("[]");
}

std::vector<std::string> readTextList(std::string_view text) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  // Clearing drops anything a failed decode may have left, so the result is the full list or
  // nothing.
  if (!base::json::Unmarshal(text, out)) out.clear();
  return out;
}

// Builds the ten values in the order of the question marks in kSaveDetailsSQL, with the id last
// for the WHERE clause; appendPrintArgs supplies two of them.
base::Result<std::vector<Arg>> saveDetailsArgs(const jobs::Job& given, std::string_view when) {
  jobs::Job p = storedPosting(given);
  TRY_ASSIGN(std::string json, marshal(p));
  // Taken before the text is moved into the arguments below.
  const PostingPrint print = printOf(json);
  std::vector<Arg> args;
  args.reserve(10);
  args.emplace_back(std::move(json));
  args.emplace_back(ts(p.PostedAt));
  // The key is made from the whole posting, so it has to come before Title, Company and ID are
  // moved out of it.
  args.emplace_back(ats::DedupeKey(p));
  args.emplace_back(p.DetailsPending);
  args.emplace_back(std::move(p.Title));
  args.emplace_back(std::move(p.Company));
  appendPrintArgs(args, print);
  args.emplace_back(std::string(when));
  args.emplace_back(std::move(p.ID));
  return args;
}

base::Error jobNotFound(std::string_view id) { return base::Wrapf(ErrNotFound, "job %s", id); }

std::string placeholders(size_t n) {
  std::string out;
  // Two characters per parameter are enough: three give "?,?,?", 5 of the 6 reserved. Zero gives
  // an empty string.
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

// Reads a row of jobColumns by position. The posting is decoded last, so on a decode error the
// other fields of rec are already filled and the caller should drop the record.
base::Status scanJob(const Row& row, JobRecord& rec) {
  std::string id = row.Text(0);
  rec.Status = row.Text(2);
  rec.Score = row.OptInt(3);
  rec.Dealbreaker = row.Bool(4);
  rec.Reasons = readTextList(row.TextView(5));
  rec.Concerns = readTextList(row.TextView(6));
  rec.FilteredReason = row.Text(7);
  rec.SkipReason = row.Text(8);
  rec.FirstSeenAt = parseTime(row.TextView(9));
  rec.UpdatedAt = parseTime(row.TextView(10));
  rec.HasTailored = row.Bool(11);
  rec.LastApplyMode = row.Text(12);
  rec.LastApplyOK = row.Bool(13);
  rec.FailReason = row.Text(14);
  rec.SubmitClickedAt = parseOptTime(row.TextView(15));
  rec.DryRunOKAt = parseTime(row.TextView(16));
  rec.TailoredAt = parseTime(row.TextView(17));
  rec.DryRunPinned = row.Bool(18);
  rec.VivizevAt = parseTime(row.TextView(19));
  rec.SavedAt = parseTime(row.TextView(20));
  // Starts from an empty posting, so a record used for several rows keeps nothing of the row
  // before when the JSON lacks a member.
  rec.Job = jobs::Job{};
  base::Status decoded = base::json::Unmarshal(row.TextView(1), rec.Job);
  if (!decoded) return base::Fail(base::Wrapf(decoded.error(), "job %s", id));
  return base::Ok();
}

base::Result<JobRecord> Job(Store& s, std::string_view id) {
  // Only the fixed select list is formatted into the text; the id is bound. There is no condition
  // on erased jobs here, unlike in the lists.
  std::string sql = base::Sprintf("SELECT %s FROM jobs WHERE jobs.id = ?", jobColumns);
  JobRecord rec;
  TRY_ASSIGN(bool found, s.QueryRow(sql, {id}, [&](const Row& row) -> base::Status {
    return scanJob(row, rec);
  }));
  if (!found) return base::Fail(jobNotFound(id));
  return rec;
}

base::Result<int64_t> inTx(Store& s, const std::function<base::Result<int64_t>(Tx&)>& fn,
                           std::string_view id) {
  int64_t changed = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(changed, fn(tx));
    return base::Ok();
  }));
  // A count of 0 can mean a missing job or one that needed no change. Job tells them apart: its
  // error is passed on, while the record it finds is discarded and 0 returned.
  if (changed == 0) {
    TRY(Job(s, id));
    return 0;
  }
  return changed;
}

// Covers the exact bytes, so it must be given the same marshalled text that goes into the json
// column.
PostingPrint printOf(std::string_view json) {
  return {std::hash<std::string_view>{}(json), json.size()};
}

void appendPrintArgs(std::vector<Arg>& args, const PostingPrint& print) {
  // The columns are signed: the hash is kept by its bits.
  args.emplace_back(static_cast<int64_t>(print.Hash));
  // The size always follows the hash, as in both statements. A hash of 2^64 - 1 is stored as -1,
  // and the cast in storedPrint turns it back into 2^64 - 1.
  args.emplace_back(static_cast<int64_t>(print.Size));
}

std::optional<PostingPrint> storedPrint(const Row& row, int hash, int size) {
  // Either column being NULL means no print; reading it as 0 would pass for a real one.
  if (row.IsNull(hash) || row.IsNull(size)) return std::nullopt;
  return PostingPrint{static_cast<uint64_t>(row.Int(hash)), static_cast<uint64_t>(row.Int(size))};
}

// First looks up which ids are stored, then writes all postings in order and collects the new ids
// on the way. It must run inside the caller's transaction: batches written before a failing one
// are undone only by its rollback.
base::Result<std::vector<std::string>> upsertIn(Tx& tx, std::span<const jobs::Job> postings,
                                                const std::string& at,
                                                std::map<std::string, PostingPrint>* prints) {
  std::vector<std::string> added;
  // Which of the ids are stored already, at most 500 per lookup.
  std::vector<std::string> ids;
  ids.reserve(postings.size());
  for (const jobs::Job& p : postings) ids.push_back(p.ID);
  // Starts with the ids found in the table and also takes in each id as it is processed, so a
  // posting given twice counts as new only the first time.
  std::unordered_set<std::string> known;
  TRY(inChunks(ids, [&](std::string_view marks, Args args) -> base::Status {
    return tx.Query(base::Sprintf("SELECT id FROM jobs WHERE id IN (%s)", marks), args,
                    [&](const Row& row) -> base::Status {
                      known.insert(row.Text(0));
                      return base::Ok();
                    });
  }));

  // The rows, in input order, written a batch of rows per statement.
  std::vector<Arg> args;
  args.reserve(kUpsertRows * 12);
  // The connection keeps the statement of each batch size.
  size_t rows = 0;
  // Writes the collected rows and empties the batch. 150 postings make three statements of 64, 64
  // and 22 rows. The arguments are passed as a view of the vector, so they are cleared only after
  // the statement has run.
  auto flush = [&]() -> base::Status {
    if (rows == 0) return base::Ok();
    TRY(tx.Exec(upsertSQL(rows), Args(args.data(), args.size())));
    args.clear();
    rows = 0;
    return base::Ok();
  };
  // Lives outside the loop body so that the pointer to it stays valid for the whole pass; the next
  // "gupy" posting replaces its content.
  std::optional<jobs::Job> cleaned;
  for (const jobs::Job& given : postings) {
    // Only a "gupy" posting changes on the way in: the others are stored
    // without a copy.
    const jobs::Job* stored = &given;
    if (given.Source == "gupy") stored = &cleaned.emplace(storedPosting(given));
    const jobs::Job& p = *stored;
    // insert reports true only for an id seen neither in the table nor earlier in this input.
    const bool fresh = known.insert(p.ID).second;
    if (fresh) added.push_back(p.ID);
    TRY_ASSIGN(std::string json, marshal(p));
    const PostingPrint print = printOf(json);
    if (prints != nullptr) {
      // A second listing of the same id in one batch may replace the text.
      if (fresh && stored == &given) {
        prints->insert_or_assign(p.ID, print);
      } else {
        prints->erase(p.ID);
      }
    }
    // Arg keeps a view of an lvalue string: give it owned copies.
    args.emplace_back(std::string(p.ID));
    args.emplace_back(std::move(json));
    args.emplace_back(ts(p.PostedAt));
    // The same time serves as first_seen_at and updated_at. It can be passed as a view, because
    // the caller's string outlives every flush, unlike the loop's own strings.
    args.emplace_back(at);
    args.emplace_back(at);
    args.emplace_back(ats::DedupeKey(p));
    args.emplace_back(int64_t{p.DetailsPending ? 1 : 0});
    args.emplace_back(int64_t{jobs::IsLinkedInID(p.ID) ? 1 : 0});
    args.emplace_back(std::string(p.Title));
    args.emplace_back(std::string(p.Company));
    appendPrintArgs(args, print);
    // Counts the row once its twelve values are complete. If an id occurs twice in one statement,
    // SQLite handles the rows in turn, so the second meets the first as a conflict and follows the
    // same rules for details.
    if (++rows == kUpsertRows) TRY(flush());
  }
  // Writes the last, partly filled batch; without it up to 63 postings would be lost.
  TRY(flush());
  return added;
}

base::Result<std::vector<std::string>> UpsertJobs(Store& s, std::span<const jobs::Job> postings,
                                                  const base::Time& now) {
  std::vector<std::string> added;
  // An empty listing opens no transaction.
  if (postings.empty()) return added;
  // Formatted once, so all postings of one call carry the same time.
  const std::string at = ts(now);
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    TRY_ASSIGN(added, upsertIn(tx, postings, at));
    return base::Ok();
  }));
  return added;
}

}  // namespace kestrova::store
