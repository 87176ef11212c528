/*
 * Runs the discovery stage end to end against a loopback HTTP server or stub readers, then tests
 * the board reader on its own. The stage tests save boards as settings, build a service from the
 * harness's options, call RunPipeline and check one run from several sides: the returned record,
 * the progress events, the store and the listing cache. The reader tests call Discover or
 * DiscoverStream directly, some with a scripted searcher and a recorded sleep in place of real
 * waiting. Options takes the readers as raw pointers, so the stage tests declare them before the
 * service, which is then destroyed first.
 */
#include "pipeline/discovery_stage.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "api/errors.h"
#include "ats/boards/check.h"
#include "ats/boards/client.h"
#include "pipeline/discoverer.h"
#include "pipeline/learned_boards_sync.h"
#include "pipeline/test_support.h"
#include "auth/session.h"
#include "platform/http/client.h"
#include "platform/testserver/server.h"
#include "store/job_records.h"
#include "store/queues.h"
#include "store/runs_usage.h"

namespace kestrova::pipeline {
namespace {

using testing::Harness;
using testing::kT0;

// Builds the JSON body of a board's reply. The number becomes the posting's id and so the last
// part of its stored id: 7 on board globex is stored as greenhouse:globex:7. An empty list gives
// {"jobs":[]}, a board that answers but has no postings.
std::string greenhouseBoard(std::initializer_list<std::pair<int, std::string>> jobs) {
  std::string out = R"({"jobs":[)";
  bool first = true;
  for (const auto& [id, title] : jobs) {
    if (!first) out += ",";
    first = false;
    out += base::Sprintf(
        R"({"id":%d,"title":%q,"absolute_url":"https://jobs.example/%d","content":"Build things.","updated_at":"2024-04-30T10:00:00Z","location":{"name":"Remote"}})",
        static_cast<int64_t>(id), title, static_cast<int64_t>(id));
  }
  return out + "]}";
}

// The request path of a greenhouse board under the base address. The same string registers a reply
// and counts requests, so both stay in step.
std::string path(std::string_view slug) { return "/v1/boards/" + std::string(slug) + "/jobs"; }

// A farm of loopback boards read by a real board client.
struct Farm {
  // Members are destroyed in reverse order, so the order here matters: disc holds a pointer to
  // client and has to go before it, and the server goes last.
  std::unique_ptr<testserver::Server> srv;
  std::unique_ptr<ats::Client> client;
  std::unique_ptr<ATSDiscoverer> disc;
  Farm() {
    auto s = testserver::Server::Start();
    EXPECT_TRUE(s.has_value());
    srv = std::move(*s);
    client = ats::NewClient();
    // Each source is pointed at the one loopback server, so no board read leaves the machine. A
    // test that needs a board out of reach overwrites a single entry afterwards.
    for (std::string_view src : jobs::BoardSources()) client->BaseURLs[std::string(src)] = srv->URL();
    // The client's waits return at once, which keeps the tests fast, yet still report a cancelled
    // context.
    client->Sleep = [](const base::Context& ctx, base::Duration) { return ctx.Err(); };
    disc = NewATSDiscoverer(client.get(), nullptr);
  }
};

// Replaces the stored settings with the defaults plus these greenhouse boards, all enabled. It has
// to return void because ASSERT_TRUE does a bare return, and that return leaves this helper only,
// not the calling test.
void saveBoards(Harness& h, std::vector<std::pair<std::string, std::string>> boards) {
  Settings s = defaultSettings();
  std::vector<BoardSetting> list;
  for (auto& [slug, company] : boards) {
    list.push_back(BoardSetting{.Source = "greenhouse", .Slug = slug, .Company = company, .Enabled = true});
  }
  s.Boards = list;
  ASSERT_TRUE(h.ts.store->SaveSettings(s).has_value());
}

TEST(DiscoveryStage, RunStoresBoardsFiltersAndSkipsRecentBoards) {
  Harness h;
  Farm farm;
  farm.srv->Reply("GET", path("acme"), {.body = greenhouseBoard({{1, "Backend Engineer"}, {2, "Data Engineer"}})});
  // The same posting under the same identity is stored once.
  farm.srv->Reply("GET", path("globex"), {.body = greenhouseBoard({{7, "Platform Engineer"}})});
  // A failing board sits beside two good ones to show that it neither fails the run nor gets a
  // read time.
  farm.srv->Reply("GET", path("gone"), {.status = 404, .body = "{}"});
  saveBoards(h, {{"acme", "Acme"}, {"globex", "Globex"}, {"gone", ""}});
  // The rule matches the company name saved with the board. Its posting is still stored, with the
  // filtered status, so it counts as new as well as filtered.
  h.prof.Preferences.ExcludedCompanies = {"Globex"};
  LearnedBoards learned{LearnedOptions{.Store = h.ts.store.get(), .Now = [&h] { return h.clock.Now(); }}};
  Options o = h.options();
  o.Boards = farm.disc.get();
  o.Learned = &learned;
  auto s = h.make(std::move(o));

  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  // The boards of the new jobs are learned, set aside or not.
  std::vector<std::string> seen;
  // Sorted before comparing, so the test does not depend on the order in which boards were
  // learned.
  for (const ats::PickLearned& b : learned.learnedForPicks()) seen.push_back(b.Source + ":" + b.Slug);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"greenhouse:acme", "greenhouse:globex"}));
  EXPECT_EQ(run->Boards, 3);
  // A board that failed still counts as done. Fetched is 2 from acme plus 1 from globex, and
  // NewJobs includes the one Globex posting that Filtered counts.
  EXPECT_EQ(run->BoardsDone, 3);
  EXPECT_EQ(run->Fetched, 3);
  EXPECT_EQ(run->NewJobs, 3);
  EXPECT_EQ(run->Filtered, 1);
  ASSERT_EQ(run->Errors.size(), 1u);
  EXPECT_TRUE(run->Errors[0].starts_with("greenhouse:gone: ")) << run->Errors[0];

  auto acme = store::Job(*h.ts.store, "greenhouse:acme:1");
  ASSERT_TRUE(acme.has_value());
  EXPECT_EQ(acme->Status, store::StatusNew);
  auto globex = store::Job(*h.ts.store, "greenhouse:globex:7");
  ASSERT_TRUE(globex.has_value());
  EXPECT_EQ(globex->Status, store::StatusFiltered);
  EXPECT_FALSE(globex->FilteredReason.empty());

  auto discover = h.progressOfStage("discover");
  ASSERT_GE(discover.size(), 1u);
  EXPECT_EQ(discover[0].Message, "Checking 3 boards");
  EXPECT_EQ(discover.size(), 3u);  // the opening line and two boards; the last gives way
  auto pre = h.progressOfStage("prefilter");
  ASSERT_EQ(pre.size(), 1u);
  EXPECT_EQ(pre[0].Message, "1 of 3 new jobs filtered out");
  EXPECT_EQ(h.progressOfStage("score").size(), 1u);

  // Read times are stored only for boards that answered without error.
  std::vector<std::string> keys = {"greenhouse:acme", "greenhouse:globex", "greenhouse:gone"};
  auto times = store::BoardFetches(*h.ts.store, keys);
  ASSERT_TRUE(times.has_value());
  EXPECT_EQ(times->size(), 2u);
  EXPECT_FALSE(times->contains("greenhouse:gone"));

  // Ten minutes later only the failed board is read again.
  h.clock.Advance(10 * base::Minute);
  {
    // The recorded events are guarded by h.mu. They are cleared so that discover[0] below is the
    // opening line of the second run, not of the first.
    std::lock_guard lock(h.mu);
    h.events.clear();
  }
  auto again = s->RunPipeline(base::Background());
  ASSERT_TRUE(again.has_value());
  // Boards counts only those to be read: 1 read and 2 skipped make up the 3 configured. Ten
  // minutes lies inside greenhouse's 30-minute window, and the failed board has no read time to be
  // measured against it.
  EXPECT_EQ(again->Boards, 1);
  EXPECT_EQ(again->BoardsSkipped, 2);
  EXPECT_EQ(again->NewJobs, 0);
  discover = h.progressOfStage("discover");
  ASSERT_GE(discover.size(), 1u);
  EXPECT_EQ(discover[0].Message, "Checking 1 boards (2 checked recently are skipped)");
  // Still the single request of the first run, which proves that a skipped board is not contacted
  // at all.
  EXPECT_EQ(farm.srv->Count("GET", path("acme")), 1);
}

// One run over the boards, read through the farm's client.
base::Result<store::PipelineRun> runOnBoards(Harness& h, Farm& farm, std::vector<BoardSetting> boards) {
  // A failed save comes back as the run's own error, so callers need one check for both. The
  // service ends with this function; what outlives it is read through the harness and its store.
  Settings st = defaultSettings();
  st.Boards = std::move(boards);
  if (auto saved = h.ts.store->SaveSettings(st); !saved) return base::Fail(saved.error());
  Options o = h.options();
  o.Boards = farm.disc.get();
  auto s = h.make(std::move(o));
  return s->RunPipeline(base::Background());
}

// A board that gives nothing is counted by why, from its real error, in
// the record and in the last progress event; a board that answered is not.
TEST(DiscoveryStage, BoardsThatCouldNotBeReadAreCountedByWhy) {
  Harness h;
  Farm farm;
  farm.srv->Reply("GET", path("acme"), {.body = greenhouseBoard({{1, "Backend Engineer"}})});
  farm.srv->Reply("GET", path("gone"), {.status = 404, .body = "{}"});
  // Nothing listens on the lever address: no connection.
  farm.client->BaseURLs["lever"] = "http://127.0.0.1:1";
  auto run = runOnBoards(h, farm,
                         {BoardSetting{.Source = "greenhouse", .Slug = "acme", .Company = "Acme", .Enabled = true},
                          BoardSetting{.Source = "greenhouse", .Slug = "gone", .Company = "Gone", .Enabled = true},
                          BoardSetting{.Source = "lever", .Slug = "globex", .Company = "Globex", .Enabled = true}});
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  EXPECT_EQ(run->Fetched, 1);
  // The map holds reasons, not boards: the 404 from gone falls under "other", the refused lever
  // connection under "offline", and acme adds no entry.
  EXPECT_EQ(run->BoardsFailed, (std::map<std::string, int64_t>{{"offline", 1}, {"other", 1}}));
  auto last = h.progressOfStage("done");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].BoardsFailed, run->BoardsFailed);
  auto stored = store::LastPipelineRun(*h.ts.store);
  // Two layers: the outer value says the store could be read, the inner one that a run was
  // recorded.
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->BoardsFailed, run->BoardsFailed);
  // The board that answered 404 is a crash record; the one out of reach is
  // not, though the run shows both.
  EXPECT_EQ(run->Errors.size(), 2u);
  std::lock_guard lock(h.mu);
  // One record, and the next check rules out lever, so it belongs to the board that answered 404.
  ASSERT_EQ(h.runErrors.size(), 1u);
  EXPECT_EQ(h.runErrors[0].find("lever"), std::string::npos) << h.runErrors[0];
}

// With no board reached the run still succeeds: both failures are shown to the user in Errors and
// BoardsFailed, while the crash records stay empty. Being offline is a state of the user's
// connection, not an error worth recording.
TEST(DiscoveryStage, AFirstSearchWithEveryBoardOutOfReachRecordsNoCrash) {
  Harness h;
  Farm farm;
  // Nothing listens on either address.
  farm.client->BaseURLs["greenhouse"] = "http://127.0.0.1:1";
  farm.client->BaseURLs["lever"] = "http://127.0.0.1:1";
  auto run = runOnBoards(h, farm,
                         {BoardSetting{.Source = "greenhouse", .Slug = "acme", .Company = "Acme", .Enabled = true},
                          BoardSetting{.Source = "lever", .Slug = "globex", .Company = "Globex", .Enabled = true}});
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  EXPECT_EQ(run->BoardsFailed, (std::map<std::string, int64_t>{{"offline", 2}}));
  EXPECT_EQ(run->Errors.size(), 2u);
  std::lock_guard lock(h.mu);
  EXPECT_TRUE(h.runErrors.empty()) << h.runErrors.size() << ": " << (h.runErrors.empty() ? "" : h.runErrors[0]);
  EXPECT_TRUE(h.crashes.empty());
}

// The kind has to be found through the wrapping, since each cause sits behind a board prefix added
// with %w. For HTTP errors the status decides: 401 gives "sign_in" while 503 gives "other". A
// plain text error carries no kind and also ends as "other", even with a status in its message.
TEST(DiscoveryStage, BoardFailureReadsTheErrorsKind) {
  api::HTTPError refused{.Status = 401, .Message = "unauthorized"};
  api::HTTPError busy{.Status = 503, .Message = "unavailable"};
  const struct {
    const char* name;
    base::Error err;
    std::string want;
  } cases[] = {
      {"no connection", base::Errorf("lever:x: %w", http::ErrNoConnection), "offline"},
      {"network time-out", base::Errorf("lever:x: %w (gave up after 30s)", http::ErrTimedOut), "timeout"},
      {"deadline", base::Errorf("lever:x: %w", base::DeadlineExceeded), "timeout"},
      {"not signed in", base::Errorf("google_jobs:q=x: %w", auth::errNotSignedIn), "sign_in"},
      {"session ended", base::Errorf("google_jobs:q=x: %w", auth::ErrSessionEnded), "sign_in"},
      {"backend refused the sign-in", base::Errorf("google_jobs:q=x: %w", api::NewHTTPError(refused)), "sign_in"},
      {"backend busy", base::Errorf("google_jobs:q=x: %w", api::NewHTTPError(busy)), "other"},
      {"board gone", base::Error::New("greenhouse:gone: HTTP 404"), "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(boardFailure(c.err), c.want) << c.name;
}

TEST(DiscoveryStage, ABoardsListingIsKeptForThePostingChecks) {
  Harness h;
  Farm farm;
  farm.srv->Reply("GET", path("acme"), {.body = greenhouseBoard({{1, "Backend Engineer"}, {2, "Data Engineer"}})});
  // A successful reply without postings, as opposed to the 404 below; neither may leave a listing.
  farm.srv->Reply("GET", path("empty"), {.body = greenhouseBoard({})});
  farm.srv->Reply("GET", path("gone"), {.status = 404, .body = "{}"});
  saveBoards(h, {{"acme", "Acme"}, {"empty", "Empty"}, {"gone", "Gone"}});
  Options o = h.options();
  o.Boards = farm.disc.get();
  auto s = h.make(std::move(o));
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value()) << run.error().Message();

  auto acme = s->autoListings()->get(ats::listingKey("greenhouse", "acme"), h.clock.Now());
  ASSERT_NE(acme, nullptr);
  // The listing holds the board's own ids, "1" and "2", not the stored form greenhouse:acme:1, so
  // a posting check has to look up the external id.
  EXPECT_EQ(acme->ids, (std::set<std::string>{"1", "2"}));
  EXPECT_TRUE(acme->whole);  // a board that lists every open posting
  // Nothing is kept of a board that listed nothing or failed.
  EXPECT_EQ(s->autoListings()->get(ats::listingKey("greenhouse", "empty"), h.clock.Now()), nullptr);
  EXPECT_EQ(s->autoListings()->get(ats::listingKey("greenhouse", "gone"), h.clock.Now()), nullptr);
  // The same cache serves every later caller.
  EXPECT_EQ(s->autoListings(), s->autoListings());
}

// The window depends on the source alone. A remoteok board read at 09:00 still counts as recent at
// 20:00, while a greenhouse board read at 09:00 no longer does at 09:40.
TEST(DiscoveryStage, BoardWindows) {
  EXPECT_EQ(boardWindow("remoteok"), 12 * base::Hour);
  EXPECT_EQ(boardWindow("weworkremotely"), 12 * base::Hour);
  EXPECT_EQ(boardWindow("greenhouse"), 30 * base::Minute);
}

// A read time can lie ahead of the clock, for instance after the clock was set back. Here the age
// at kT0 is minus one hour; a bare "age below 30 minutes" test would take that as recent and skip
// the board until the clock caught up.
TEST(DiscoveryStage, BoardReadInTheFutureIsReadAgain) {
  Harness h;
  Farm farm;
  farm.srv->Reply("GET", path("acme"), {.body = greenhouseBoard({{1, "Backend Engineer"}})});
  saveBoards(h, {{"acme", "Acme"}});
  ASSERT_TRUE(store::SetBoardFetched(*h.ts.store, "greenhouse:acme", kT0.Add(base::Hour)).has_value());
  Options o = h.options();
  o.Boards = farm.disc.get();
  auto s = h.make(std::move(o));
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->Boards, 1);
  EXPECT_EQ(run->NewJobs, 1);
}

// A reader that only answers Discover: nothing is skipped or recorded.
struct plainDiscoverer : Discoverer {
  // Counts calls, not boards: the test expects a single call that carries both boards.
  int calls = 0;
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>& boards) override {
    ++calls;
    std::vector<jobs::Job> out;
    for (const auto& b : boards) {
      jobs::Job j = store::testing::Posting("greenhouse:" + b.Slug + ":1");
      j.BoardSlug = b.Slug;
      j.ExternalID = "1";
      j.Company = b.Company;
      // Built from the company so that the postings of two boards do not share a title.
      j.Title = b.Company + " Engineer";
      out.push_back(j);
    }
    // The error comes along with the jobs and names a board that is not configured, so the stage
    // has to keep both halves of the answer and cannot tie the error to a board.
    return {out, {base::Error::New("greenhouse:x: broke")}};
  }
};

// Covers the path for a reader that does not implement StreamDiscoverer. It returns one combined
// answer, so the stage cannot tell which board was read and neither uses nor writes read times.
TEST(DiscoveryStage, DiscovererWithoutStreaming) {
  Harness h;
  plainDiscoverer d;
  saveBoards(h, {{"acme", "Acme"}, {"initech", "Initech"}});
  // With a streaming reader this read time would make acme a skipped board; here Boards must still
  // be 2 and BoardsSkipped 0.
  ASSERT_TRUE(store::SetBoardFetched(*h.ts.store, "greenhouse:acme", kT0).has_value());
  Options o = h.options();
  o.Boards = &d;
  auto s = h.make(std::move(o));
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(run->Boards, 2);
  EXPECT_EQ(run->BoardsSkipped, 0);
  EXPECT_EQ(run->NewJobs, 2);
  EXPECT_EQ(run->Errors, std::vector<std::string>{"greenhouse:x: broke"});
  // Only initech is looked up, because acme already has the read time stored above.
  std::vector<std::string> keys = {"greenhouse:initech"};
  auto times = store::BoardFetches(*h.ts.store, keys);
  ASSERT_TRUE(times.has_value());
  EXPECT_TRUE(times->empty());
  // Without a board's own result there is no listing to keep.
  EXPECT_EQ(s->autoListings()->get(ats::listingKey("greenhouse", "initech"), h.clock.Now()), nullptr);
}

// Streams fixed results: one board's search still pending, one board with
// an empty company name.
struct pendingStream : Discoverer, StreamDiscoverer {
  // Returns nothing, so jobs seen in the test can only have come through DiscoverStream, which the
  // stage must prefer.
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>&) override {
    return {};
  }
  void DiscoverStream(const base::Context&, const std::vector<jobs::Board>& boards,
                      const DiscoverOptions&, const ResultFunc& on_result) override {
    for (const auto& b : boards) {
      ats::BoardResult r{.Board = b};
      if (b.Slug == "search") {
        // The pending error is wrapped under the board's key, so it is recognised by its kind and
        // not by its text.
        r.Err = base::Errorf("%s: %w", ats::boardKey(b), newPendingError(base::Second));
      } else {
        jobs::Job j = store::testing::Posting("greenhouse:" + b.Slug + ":1");
        j.BoardSlug = b.Slug;
        j.ExternalID = "1";
        r.Jobs.push_back(j);
      }
      // Reports once per board, in the given order and on the calling thread, which gives the
      // progress events a fixed order to check.
      on_result(r);
    }
  }
};

// A pending search is neither a failure nor a finished read: it gets its own progress line, adds
// nothing to Errors and leaves no read time, so the next run asks for it again.
TEST(DiscoveryStage, PendingBoardIsNamedAndNotMarkedRead) {
  Harness h;
  pendingStream d;
  saveBoards(h, {{"search", "Searches"}, {"noname", ""}, {"last", "Last"}});
  Options o = h.options();
  o.Boards = &d;
  auto s = h.make(std::move(o));
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->Errors.empty()) << run->Errors[0];
  auto discover = h.progressOfStage("discover");
  // The opening line, then search and noname. The board called last is there to take the final
  // place, whose line gives way, so that the two under test keep theirs.
  ASSERT_EQ(discover.size(), 3u);
  EXPECT_EQ(discover[1].Message,
            "Searches: results are on their way, they come in a few minutes after this run");
  // With an empty company name the line falls back to the slug; the line above uses the company.
  EXPECT_EQ(discover[2].Message, "noname: 1 jobs, 1 new");
  std::vector<std::string> keys = {"greenhouse:search", "greenhouse:noname"};
  auto times = store::BoardFetches(*h.ts.store, keys);
  ASSERT_TRUE(times.has_value());
  EXPECT_FALSE(times->contains("greenhouse:search"));
  EXPECT_TRUE(times->contains("greenhouse:noname"));
  EXPECT_NE(s->autoListings()->get(ats::listingKey("greenhouse", "noname"), h.clock.Now()), nullptr);
}

// Streams nothing and keeps the role queries each call was given.
struct queryStream : Discoverer, StreamDiscoverer {
  // One entry per DiscoverStream call, so comparing the whole list also proves that the boards
  // were streamed in a single call.
  std::vector<std::vector<std::string>> queries;
  std::pair<std::vector<jobs::Job>, std::vector<base::Error>> Discover(
      const base::Context&, const std::vector<jobs::Board>&) override {
    return {};
  }
  void DiscoverStream(const base::Context&, const std::vector<jobs::Board>& boards,
                      const DiscoverOptions& options, const ResultFunc& on_result) override {
    queries.push_back(options.Queries);
    // Each board gets an empty result without an error, so the stage sees all of them answered.
    for (const auto& b : boards) on_result(ats::BoardResult{.Board = b});
  }
};

TEST(DiscoveryStage, TheBoardsAreSearchedForThePicksRoleQueries) {
  Harness h;
  queryStream d;
  saveBoards(h, {{"acme", "Acme"}});
  Options o = h.options();
  o.Boards = &d;
  // Stands in for the choice of boards and returns fixed queries, which must reach the reader's
  // options unchanged and in this order.
  o.Picks = [](const base::Context&, const profile::Profile&, const Settings&, BoardPicks*) {
    pickSet p;
    p.queries = {"data engineer", "analytics engineer"};
    return p;
  };
  auto s = h.make(std::move(o));
  auto run = s->RunPipeline(base::Background());
  ASSERT_TRUE(run.has_value()) << run.error().Message();
  EXPECT_EQ(d.queries, (std::vector<std::vector<std::string>>{{"data engineer", "analytics engineer"}}));
}

// ---- the board discoverer ----

struct fakeSearcher : JobSearcher {
  // Searches may run on several threads at once, so the script and the call count change under one
  // lock.
  std::mutex mu;
  std::map<std::string, std::vector<int64_t>> retries;  // by query: answers in turn; -1 gives jobs
  int calls = 0;
  base::Result<tasks::SearchJobsResponse> SearchJobs(const base::Context&,
                                                     const ats::GoogleJobsSearch& search) override {
    std::lock_guard lock(mu);
    ++calls;
    tasks::SearchJobsResponse r;
    // Indexing creates an empty list for a query without a script, and an empty list means jobs at
    // once. With {40, 3} the first call is pending for 40 seconds, the second for 3, and the third
    // gives the jobs.
    auto& turns = retries[search.Q];
    int64_t next = turns.empty() ? -1 : turns.front();
    if (!turns.empty()) turns.erase(turns.begin());
    if (next >= 0) {
      r.Pending = true;
      r.RetryAfterSeconds = next;
    } else {
      jobs::Job j = store::testing::Posting("google_jobs:x:" + search.Q);
      r.Jobs.push_back(j);
    }
    return r;
  }
};

// Turns a plain query into the slug a google_jobs board carries. The reader parses it back, so the
// query reappears as search.Q, the key that fakeSearcher looks up in retries.
std::string searchSlug(std::string_view q) {
  ats::GoogleJobsSearch s;
  s.Q = std::string(q);
  auto [n, err] = s.Normalized();
  EXPECT_TRUE(err.has_value());
  return n.Slug();
}

// Only "0", with spaces around it ignored, turns fast discovery off; an empty value and even
// "false" leave it on. The second half checks that the fast limits go to a client the discoverer
// makes itself.
TEST(BoardDiscoverer, FastDiscoverySwitch) {
  struct Case {
    const char* value;  // nullptr: unset
    bool fast;
  } cases[] = {{nullptr, true}, {"", true}, {" 0 ", false}, {"false", true}};
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      unsetenv("KESTROVA_FAST_DISCOVERY");
    } else {
      // The last argument makes setenv overwrite the value left by the previous case.
      setenv("KESTROVA_FAST_DISCOVERY", c.value, 1);
    }
    EXPECT_EQ(fastDiscoveryEnabled(), c.fast) << (c.value ? c.value : "unset");
  }
  setenv("KESTROVA_FAST_DISCOVERY", "1", 1);
  ats::Client given;
  auto over_given = NewATSDiscoverer(&given, nullptr);
  // Zero although the switch is on: the caller's client comes with its own setup, so the fast
  // limit is not applied over it.
  EXPECT_EQ(over_given->Concurrency, 0);
  auto own = NewATSDiscoverer(nullptr, nullptr);
  EXPECT_EQ(own->Concurrency, 48);
  EXPECT_EQ(own->PerHost, 8);
  EXPECT_EQ(own->client->PerHost, 8);
  EXPECT_EQ(own->client->DetailConcurrency, 12);
  // The environment belongs to the whole process, so the variable is removed before later tests
  // run.
  unsetenv("KESTROVA_FAST_DISCOVERY");
}

TEST(BoardDiscoverer, PendingSearchesAreParkedAndReadAgain) {
  Farm farm;
  fakeSearcher search;
  auto disc = NewATSDiscoverer(farm.client.get(), &search);
  std::vector<base::Duration> slept;
  // Records each wait and returns at once, so two minutes of waiting take no real time.
  disc->sleep = [&](const base::Context&, base::Duration d) {
    slept.push_back(d);
    return base::Ok();
  };
  search.retries["slow"] = {40, 3};    // pending twice, then jobs
  search.retries["fast"] = {5};        // pending once
  // Ten pending answers outlast the time allowed: 40 s and then 15 s a round reach 115 s after six
  // waits, so this search is still pending when the budget runs out.
  search.retries["never"] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  std::vector<jobs::Board> boards = {{"google_jobs", searchSlug("slow"), ""},
                                     {"google_jobs", searchSlug("fast"), ""},
                                     {"google_jobs", searchSlug("never"), ""}};
  std::vector<ats::BoardResult> got;
  disc->DiscoverStream(base::Background(), boards, {}, [&](ats::BoardResult r) { got.push_back(r); });
  // One result per board, however many times it was read: a parked search is reported only when it
  // is answered or given up.
  ASSERT_EQ(got.size(), 3u);
  // 40 s first (largest retry), then at least 15 s per round up to 120 s.
  ASSERT_GE(slept.size(), 2u);
  EXPECT_EQ(slept[0], 40 * base::Second);
  // In the second round slow asks for 3 s and never for 1 s; the larger, 3, is raised to the 15 s
  // minimum.
  EXPECT_EQ(slept[1], 15 * base::Second);
  base::Duration total{};
  for (auto d : slept) total += d;
  EXPECT_LE(total, 120 * base::Second);
  EXPECT_FALSE(got[0].Err.has_value());  // "fast" after the first round
  // The search that never finishes comes last and carries the pending error, under its board's
  // key, rather than vanishing from the results.
  const ats::BoardResult& last = got.back();
  ASSERT_TRUE(last.Err.has_value());
  EXPECT_TRUE(base::Is(*last.Err, ErrSearchPending));
  EXPECT_TRUE(last.Err->Message().starts_with("google_jobs:")) << last.Err->Message();
}

TEST(BoardDiscoverer, PendingWaitLimits) {
  Farm farm;
  // Ten seconds is too short for even one round: the 1 s asked for is raised to 15 s. A negative
  // wait allows none at all. Either way the search is asked once and reported as pending without
  // sleeping.
  for (base::Duration wait : {10 * base::Second, -1 * base::Second}) {
    fakeSearcher search;
    search.retries["q"] = {1};
    auto disc = NewATSDiscoverer(farm.client.get(), &search);
    disc->PendingWait = wait;
    int sleeps = 0;
    disc->sleep = [&](const base::Context&, base::Duration) {
      ++sleeps;
      return base::Ok();
    };
    std::vector<ats::BoardResult> got;
    disc->DiscoverStream(base::Background(), {{"google_jobs", searchSlug("q"), ""}}, {},
                         [&](ats::BoardResult r) { got.push_back(r); });
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0].Err.has_value());
    EXPECT_TRUE(got[0].Err->Message().ends_with("search results are on their way"));
    EXPECT_EQ(sleeps, 0);
    EXPECT_EQ(search.calls, 1);
  }
}

TEST(BoardDiscoverer, GoogleJobsErrorsAndHost) {
  Farm farm;
  // Without a searcher a google_jobs board yields an ordinary error for that board, which leaves
  // the reader usable for the other sources.
  auto no_backend = NewATSDiscoverer(farm.client.get(), nullptr);
  auto [jobs, errs] = no_backend->Discover(base::Background(), {{"google_jobs", searchSlug("q"), ""}});
  EXPECT_TRUE(jobs.empty());
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_TRUE(errs[0].Message().ends_with("google_jobs: searches need the backend account"))
      << errs[0].Message();
  fakeSearcher search;
  auto disc = NewATSDiscoverer(farm.client.get(), &search);
  auto bad = disc->Discover(base::Background(), {{"google_jobs", "not a search", ""}});
  ASSERT_EQ(bad.second.size(), 1u);
  // A slug that cannot be parsed is turned down before the backend is asked.
  EXPECT_EQ(search.calls, 0);
  // Search boards have no address of their own, so they share one host name whatever their slug.
  EXPECT_EQ(disc->fetcher->BoardHost({"google_jobs", "anything", ""}), "google_jobs");
}

// Jobs follow the order of the boards given, not the order in which replies arrive, and the
// failing board in the middle costs neither neighbour its postings.
TEST(BoardDiscoverer, DiscoverKeepsBoardOrderAndPrefixesErrors) {
  Farm farm;
  farm.srv->Reply("GET", path("a"), {.body = greenhouseBoard({{1, "One"}})});
  farm.srv->Reply("GET", path("b"), {.status = 404, .body = "{}"});
  farm.srv->Reply("GET", path("c"), {.body = greenhouseBoard({{3, "Three"}})});
  auto [jobs, errs] = farm.disc->Discover(
      base::Background(), {{"greenhouse", "a", "A"}, {"greenhouse", "b", "B"}, {"greenhouse", "c", "C"}});
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].Title, "One");
  EXPECT_EQ(jobs[1].Title, "Three");
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_TRUE(errs[0].Message().starts_with("greenhouse:b: ")) << errs[0].Message();
}

}  // namespace
}  // namespace kestrova::pipeline
