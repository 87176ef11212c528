// Job store figures on a large store: listing pages, searching, the
// set-aside view with its kinds, the screening queue, the day's posting
// check's read of its candidates (next to the same rows read whole, as it
// read them before), and UpsertJobs of new and re-listed postings next to
// a raw prepared insert of the same rows, a re-run's look over the unscored
// jobs, and the tracker board's list.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/files.h"
#include "base/format.h"
#include "store/job_list.h"
#include "store/fast_screening.h"
#include "store/job_records.h"
#include "store/posting_checks.h"
#include "store/queues.h"
#include "store/sqlite.h"
#include "store/store.h"
#include "store/tracker.h"

namespace kestrova::store {
namespace {

const base::Time kT0 = base::Date(2024, 5, 1, 10, 0, 0, 0, base::Location::UTC());

// A realistic mix: several sources, a few-kilobyte description, about one
// in eight set aside, a third scored, some LinkedIn postings without details.
jobs::Job MakePosting(int64_t i, std::string_view prefix) {
  static constexpr std::string_view kSources[] = {"greenhouse", "lever", "ashby", "gupy",
                                                  "workday",    "linkedin"};
  std::string_view source = kSources[i % 6];
  jobs::Job j;
  j.Source = source;
  j.BoardSlug = base::Sprintf("company%d", i % 700);
  j.ExternalID = base::Sprintf("%s%d", prefix, i);
  j.ID = source == "linkedin" ? "linkedin:" + j.ExternalID : jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Company = base::Sprintf("Company %d Inc", i % 700);
  static constexpr std::string_view kTitles[] = {"Senior Software Engineer", "Data Analyst",
                                                 "Product Manager", "Account Executive",
                                                 "Engenheiro de Dados", "UX Designer"};
  j.Title = base::Sprintf("%s %d", kTitles[(i / 6) % 6], i % 97);
  j.Location = i % 3 == 0 ? "Remote" : "São Paulo, SP";
  j.WorkMode = i % 3 == 0 ? "remote" : "hybrid";
  std::string desc;
  for (int k = 0; k < 40; ++k) {
    desc += "We build reliable systems for customers across the region and value ownership. ";
  }
  j.DescriptionText = desc;
  j.URL = "https://jobs.example.test/" + j.ID;
  j.PostedAt = kT0.Add(-base::Minute * (i % 50000));
  j.FetchedAt = kT0;
  j.DetailsPending = source == "linkedin" && i % 2 == 0;
  return j;
}

std::vector<jobs::Job> MakePostings(int64_t n, std::string_view prefix) {
  std::vector<jobs::Job> out;
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) out.push_back(MakePosting(i, prefix));
  return out;
}

template <class R>
void Check(const R& s, const char* what) {
  if (!s) {
    std::fprintf(stderr, "%s: %s\n", what, s.error().Message().c_str());
    std::abort();
  }
}

struct Filled {
  base::TempDir dir;
  std::unique_ptr<Store> store;
};

// One filled store per size, built once.
Store& FilledStore(int64_t n) {
  static std::map<int64_t, std::unique_ptr<Filled>> stores;
  auto& slot = stores[n];
  if (slot) return *slot->store;
  auto dir = base::TempDir::Make("store-bench");
  if (!dir) std::abort();
  // KESTROVA_BENCH_DIR keeps the filled database for a look at its plans.
  const char* keep = std::getenv("KESTROVA_BENCH_DIR");
  std::string path = keep != nullptr ? base::Sprintf("%s/%d", keep, n) : dir->path();
  auto opened = Store::Open(path);
  if (!opened) std::abort();
  slot = std::make_unique<Filled>(Filled{std::move(*dir), std::move(*opened)});
  Store& s = *slot->store;
  Check(UpsertJobs(s, MakePostings(n, "x"), kT0), "fill");
  Check(s.Exec("UPDATE jobs SET status = 'scored', score = abs(random() % 100), "
               "relevance = abs(random() % 100) WHERE rowid % 3 = 0")
            ,
        "score");
  Check(s.Exec("UPDATE jobs SET status = 'filtered', filtered_reason = CASE rowid % 3 "
               "WHEN 0 THEN 'location Berlin is outside preferred locations' "
               "WHEN 1 THEN 'Filtered by AI: not a fit' ELSE 'excluded company: Foo' END "
               "WHERE rowid % 8 = 1")
            ,
        "filter");
  return s;
}

void BM_ListJobsDefaultPage(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  JobFilter f{.View = "matches", .Limit = 50};
  for (auto _ : state) {
    auto page = ListJobs(s, f);
    if (!page || page->Items.size() != 50) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListJobsDefaultPage)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ListJobsScoreSort(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  JobFilter f{.View = "matches", .Limit = 50, .Sort = "score"};
  for (auto _ : state) {
    auto page = ListJobs(s, f);
    if (!page) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListJobsScoreSort)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ListJobsSearch(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  JobFilter f{.Search = "data analyst 4", .Limit = 50};
  for (auto _ : state) {
    auto page = ListJobs(s, f);
    if (!page) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListJobsSearch)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ListJobsSetAsideWithKinds(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  JobFilter f{.View = "set_aside", .Kind = "location", .Limit = 50};
  for (auto _ : state) {
    auto page = ListJobs(s, f);
    if (!page || page->Kinds.empty()) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListJobsSetAsideWithKinds)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ScreenableBatch(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  for (auto _ : state) {
    auto jobs = Screenable(s, 50, {});
    if (!jobs) state.SkipWithError("queue failed");
    benchmark::DoNotOptimize(jobs);
  }
}
BENCHMARK(BM_ScreenableBatch)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A re-run's look over the unscored jobs, from their index.
void BM_PeekUnscored(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  for (auto _ : state) {
    auto peeks = PeekUnscored(s);
    if (!peeks || peeks->empty()) state.SkipWithError("peek failed");
    benchmark::DoNotOptimize(peeks);
  }
}
BENCHMARK(BM_PeekUnscored)->Arg(50000)->Unit(benchmark::kMillisecond);

// The tracker board's list: 40 of the jobs on the board, the rest not.
void BM_TrackerJobs(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  for (int64_t i = 0; i < 40; ++i) {
    Check(JoinVivizev(s, MakePosting(i * 997 % state.range(0), "x").ID, kT0), "join");
  }
  for (auto _ : state) {
    auto jobs = VivizevJobs(s);
    if (!jobs || jobs->size() != 40) state.SkipWithError("tracker list failed");
    benchmark::DoNotOptimize(jobs);
  }
}
BENCHMARK(BM_TrackerJobs)->Arg(50000)->Unit(benchmark::kMillisecond);

// The day's automatic posting check's candidates: every posting older than
// a week (about 40,000 of 50,000 here). "held_mb" is the text the records
// hold; BM_PostingCheckWhole reads the same rows with the postings whole.
double HeldMB(const std::vector<JobRecord>& records) {
  size_t bytes = 0;
  for (const JobRecord& r : records) {
    const jobs::Job& j = r.Job;
    for (const std::string* t : {&j.ID, &j.Source, &j.Company, &j.BoardSlug, &j.ExternalID,
                                 &j.Title, &j.Location, &j.WorkMode, &j.DescriptionText, &j.URL,
                                 &j.ApplyURL}) {
      bytes += t->size();
    }
  }
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

PostingCheckQuery AutoCheckQuery() {
  return PostingCheckQuery{.Statuses = {"new", "scored", "tailored", "tailor_failed", "queued",
                                        "failed"},
                           .ExcludeVivizev = true,
                           .OlderThan = kT0.AddDate(0, 0, -7)};
}

void BM_PostingCheckCandidates(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  std::vector<JobRecord> got;
  for (auto _ : state) {
    auto r = PostingCheckCandidates(s, AutoCheckQuery());
    if (!r) state.SkipWithError("candidates failed");
    got = std::move(r).value_or(std::vector<JobRecord>{});
  }
  state.counters["candidates"] = static_cast<double>(got.size());
  state.counters["held_mb"] = HeldMB(got);
}
BENCHMARK(BM_PostingCheckCandidates)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_PostingCheckWhole(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  std::vector<std::string> ids;
  {
    auto r = PostingCheckCandidates(s, AutoCheckQuery());
    if (r) {
      for (const JobRecord& rec : *r) ids.push_back(rec.Job.ID);
    }
  }
  std::vector<JobRecord> got;
  for (auto _ : state) {
    // The same rows, by id, in slices of the store's usual 500.
    got.clear();
    for (size_t at = 0; at < ids.size(); at += 500) {
      std::vector<Arg> args;
      for (size_t i = at; i < std::min(ids.size(), at + 500); ++i) args.emplace_back(ids[i]);
      std::string sql = base::Sprintf("SELECT %s FROM jobs WHERE jobs.id IN (%s)", jobColumns,
                                      placeholders(args.size()));
      auto r = queryJobs(s, sql, Args(args.data(), args.size()));
      if (!r) {
        state.SkipWithError("read failed");
        break;
      }
      for (auto& rec : *r) got.push_back(std::move(rec));
    }
  }
  state.counters["candidates"] = static_cast<double>(got.size());
  state.counters["held_mb"] = HeldMB(got);
}
BENCHMARK(BM_PostingCheckWhole)->Arg(50000)->Unit(benchmark::kMillisecond);

// 10,000 new postings into the filled store, then the same again (the
// no-change path of a re-listing).
void BM_UpsertJobsNew(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto postings = MakePostings(10000, base::Sprintf("n%d-", round++));
    state.ResumeTiming();
    auto ids = UpsertJobs(s, postings, kT0);
    if (!ids || ids->size() != 10000) state.SkipWithError("upsert failed");
    state.PauseTiming();
    Check(s.Exec("DELETE FROM jobs WHERE id IN (SELECT value FROM json_each(?))",
                 {marshal(*ids).value()})
              ,
          "cleanup");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_UpsertJobsNew)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpsertJobsRelisted(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  auto postings = MakePostings(10000, "x");
  for (auto _ : state) {
    auto ids = UpsertJobs(s, postings, kT0);
    if (!ids || !ids->empty()) state.SkipWithError("upsert failed");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_UpsertJobsRelisted)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: one statement prepared once and stepped per row, in one
// transaction, inserting the same rows into a table of the jobs layout (its
// columns and every index of the store's jobs table) holding as many rows as
// the store, in a database of the same settings, without the store's
// lookups, derived columns and upsert.
void rawInsert(sqlite::Conn& conn, const std::vector<jobs::Job>& postings, const std::string& at) {
  Check(conn.Exec("BEGIN"), "begin");
  // The engine's own API: prepared once, reset and re-bound per row.
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn.handle(),
                         "INSERT INTO jobs (id, json, posted_at, first_seen_at, updated_at, "
                         "dedupe_key, details_pending, is_linkedin) VALUES (?, ?, ?, ?, ?, '', ?, 0)",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    std::abort();
  }
  for (const jobs::Job& p : postings) {
    std::string json = marshal(p).value();
    std::string posted = ts(p.PostedAt);
    sqlite3_reset(stmt);
    sqlite3_bind_text(stmt, 1, p.ID.data(), static_cast<int>(p.ID.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, json.data(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, posted.data(), static_cast<int>(posted.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 4, at.data(), static_cast<int>(at.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 5, at.data(), static_cast<int>(at.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 6, p.DetailsPending ? 1 : 0);
    if (sqlite3_step(stmt) != SQLITE_DONE) std::abort();
  }
  sqlite3_finalize(stmt);
  Check(conn.Exec("COMMIT"), "commit");
}

void BM_RawPreparedInsert(benchmark::State& state) {
  Store& s = FilledStore(state.range(0));
  std::vector<std::string> schema;
  Check(s.Query("SELECT sql FROM sqlite_master WHERE tbl_name = 'jobs' AND sql IS NOT NULL "
                "ORDER BY type DESC",
                {},
                [&](const Row& row) -> base::Status {
                  schema.push_back(row.Text(0));
                  return base::Ok();
                }),
        "schema");
  auto conn = sqlite::Conn::Open(sqlite::FileURI(s.Dir() + "/raw.db"));
  if (!conn) std::abort();
  Check(conn->Script("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"), "pragmas");
  Check(conn->Script("DROP TABLE IF EXISTS jobs"), "raw table");
  for (const std::string& sql : schema) Check(conn->Script(sql), "raw schema");
  const std::string at = ts(kT0);
  rawInsert(*conn, MakePostings(state.range(0), "x"), at);
  int64_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string prefix = base::Sprintf("r%d-", round++);
    auto postings = MakePostings(10000, prefix);
    state.ResumeTiming();
    rawInsert(*conn, postings, at);
    state.PauseTiming();
    std::vector<std::string> ids;
    for (const jobs::Job& p : postings) ids.push_back(p.ID);
    Check(conn->Exec("DELETE FROM jobs WHERE id IN (SELECT value FROM json_each(?))",
                     {marshal(ids).value()}),
          "cleanup");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RawPreparedInsert)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kestrova::store
