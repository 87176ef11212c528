/*
 * Checks the cleaning of role queries and the top-up searches that follow a partial listing. Most
 * listSearched tests hand the client a scripted FakeReader in place of a real board reader; it
 * logs the options of each call and answers from its maps, so a test can check both the merged
 * jobs and which calls were made. Coverage is the second result under test: it has to describe the
 * listing itself, with the searches counted separately. The last test goes through List against a
 * local test server instead, to cover the same path over HTTP.
 */
#include "ats/boards/role_search.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "base/format.h"
#include "base/json.h"

namespace kestrova::ats {
namespace {

// "data engineer" and the tabbed upper-case form fold to the key of the first entry, so the first
// spelling stays. After "Product Manager" three are held and the loop ends before "Nurse".
TEST(CleanQueries, CollapsesSpacingAndDropsRepeats) {
  const std::vector<std::string> in = {"  Data   Engineer ", "data engineer", "", "   ",
                                       "DATA\tENGINEER", "Designer", "Product Manager",
                                       "Nurse"};
  EXPECT_EQ(cleanQueries(in),
            (std::vector<std::string>{"Data Engineer", "Designer", "Product Manager"}));
}

// listSearched recognises repeats by ID, so equal ids passed here must yield equal IDs. ExternalID
// keeps the short form that the tests compare.
jobs::Job Posting(const std::string& id) {
  jobs::Job j;
  j.ID = "workday:acme.wd5/X:" + id;
  j.ExternalID = id;
  return j;
}

// A reader that records how it was called and answers from a script.
struct FakeReader {
  // Options are noted as plain values, not kept by reference, because the ListOptions of a search
  // and the fallback coverage are locals of listSearched and are gone when the test looks.
  struct Call {
    std::string search;
    int64_t limit;
    bool coverage;
    size_t queries;
    bool since;
  };
  std::vector<Call> calls;
  // Partial by default, 2 of 500 listed, which is the state that lets listSearched go on to
  // search.
  ListCoverage listing{.Known = true, .Total = 500, .Listed = 2, .Complete = false};
  std::vector<std::string> listed = {"a", "b"};
  // Postings by search text. The key must be the cleaned query, with single spaces and the letter
  // case of its first form.
  std::map<std::string, std::vector<std::string>> found;
  std::map<std::string, std::string> failing;
  std::optional<base::Error> listing_error;

  Client::listFunc fn() {
    // The function captures this, so the reader must stay alive and in place while the function is
    // in use.
    return [this](const base::Context&, const jobs::Board&,
                  const ListOptions& o) -> base::Result<std::vector<jobs::Job>> {
      // Logged before any return, so failed calls count in calls too.
      calls.push_back({o.SearchText, o.limit, o.Coverage != nullptr, o.Queries.size(),
                       !o.Since.IsZero()});
      // An empty search text marks the listing call; anything else is a search.
      if (o.SearchText.empty()) {
        if (listing_error) return base::Fail(*listing_error);
        // Replaces the whole struct, so counts left from before the call do not survive it.
        if (o.Coverage != nullptr) *o.Coverage = listing;
        std::vector<jobs::Job> out;
        for (const auto& id : listed) out.push_back(Posting(id));
        return out;
      }
      if (auto f = failing.find(o.SearchText); f != failing.end()) {
        return base::Fail(base::Error::New(f->second));
      }
      std::vector<jobs::Job> out;
      // A query without a script gets an empty but successful answer, which still counts as a
      // search done.
      for (const auto& id : found[o.SearchText]) out.push_back(Posting(id));
      return out;
    };
  }
};

// Keeps the order, so comparisons also pin that listed jobs come before searched ones.
std::vector<std::string> IDs(const std::vector<jobs::Job>& jobs) {
  std::vector<std::string> out;
  for (const auto& j : jobs) out.push_back(j.ExternalID);
  return out;
}

const jobs::Board kBoard{"workday", "acme.wd5/X", ""};

TEST(ListSearched, AddsSearchResultsToAPartialListing) {
  auto c = NewClient();
  FakeReader r;
  r.found["Data Engineer"] = {"b", "c", "d"};
  r.found["designer"] = {"d", "e"};
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  // "Designer" repeats "designer", and "Chef" would be a fourth query after "Nurse", so three
  // searches remain.
  opts.Queries = {"Data  Engineer", "designer", "Designer", "Nurse", "Chef"};
  opts.Since = base::Date(2026, 1, 1, 0, 0, 0, 0, base::Location::UTC());
  auto got = c->listSearched(base::Background(), kBoard, opts, r.fn());
  ASSERT_TRUE(got) << got.error().Message();
  // "b" was already listed and "d" was already found by the first search, so each appears once.
  EXPECT_EQ(IDs(*got), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  ASSERT_EQ(r.calls.size(), 4u);
  // The listing call receives the caller's options as given, with all five uncleaned queries.
  EXPECT_EQ(r.calls[0].queries, 5u);
  EXPECT_TRUE(r.calls[0].since);
  // Each search starts from fresh options: its own limit, no date cut-off, no nested queries, and
  // no coverage pointer, so it can't overwrite the listing's figures.
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(r.calls[i].limit, 60);
    EXPECT_FALSE(r.calls[i].coverage);
    EXPECT_EQ(r.calls[i].queries, 0u);
    EXPECT_FALSE(r.calls[i].since);
  }
  EXPECT_EQ(r.calls[1].search, "Data Engineer");
  EXPECT_EQ(r.calls[2].search, "designer");
  EXPECT_EQ(r.calls[3].search, "Nurse");
  EXPECT_EQ(cov.Searches, 3);
  EXPECT_FALSE(cov.SearchErr);
  EXPECT_EQ(cov.Total, 500);
  // Still 2 although five jobs came back: Listed counts the listing alone.
  EXPECT_EQ(cov.Listed, 2);
}

TEST(ListSearched, NoSearchWhenNotNeeded) {
  auto c = NewClient();
  struct Case {
    std::string name;
    ListCoverage listing;
    std::vector<std::string> queries;
    std::string search_text;
  };
  // The first two cases are decided after the listing, from its coverage. The last two return
  // before coverage is looked at, since there is no usable query or the caller already searches
  // for a text.
  const Case cases[] = {
      {"complete", {.Known = true, .Total = 2, .Listed = 2, .Complete = true}, {"Nurse"}, ""},
      {"total unknown", {}, {"Nurse"}, ""},
      {"no queries", {.Known = true, .Total = 9, .Listed = 2}, {" ", ""}, ""},
      {"own search text", {.Known = true, .Total = 9, .Listed = 2}, {"Nurse"}, "chef"},
  };
  for (const Case& k : cases) {
    FakeReader r;
    r.listing = k.listing;
    ListCoverage cov;
    ListOptions opts;
    opts.Coverage = &cov;
    opts.Queries = k.queries;
    opts.SearchText = k.search_text;
    auto got = c->listSearched(base::Background(), kBoard, opts, r.fn());
    ASSERT_TRUE(got) << k.name;
    EXPECT_EQ(r.calls.size(), 1u) << k.name;
    EXPECT_EQ(r.calls[0].search, k.search_text) << k.name;
    EXPECT_EQ(cov.Searches, 0) << k.name;
  }

  // When the listing itself fails, its error comes back unwrapped and no search is tried.
  FakeReader failing;
  failing.listing_error = base::Error::New("boom");
  ListOptions opts;
  opts.Queries = {"Nurse"};
  auto got = c->listSearched(base::Background(), kBoard, opts, failing.fn());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Message(), "boom");
  EXPECT_EQ(failing.calls.size(), 1u);
}

TEST(ListSearched, FailedSearchesAreReportedOnePerLine) {
  auto c = NewClient();
  FakeReader r;
  r.failing["Nurse"] = "ats: board not found";
  r.failing["Chef"] = "ats: x returned HTTP 500";
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  opts.Queries = {"Nurse", "Chef"};
  auto got = c->listSearched(base::Background(), kBoard, opts, r.fn());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(IDs(*got), (std::vector<std::string>{"a", "b"}));
  // Only searches that succeeded are counted; the failures show in SearchErr, and the listing is
  // still returned.
  EXPECT_EQ(cov.Searches, 0);
  ASSERT_TRUE(cov.SearchErr);
  EXPECT_EQ(cov.SearchErr->Message(),
            "search \"Nurse\": ats: board not found\nsearch \"Chef\": ats: x returned HTTP 500");
}

TEST(ListSearched, WithoutCallerCoverageStillSearches) {
  auto c = NewClient();
  FakeReader r;
  r.found["Nurse"] = {"z"};
  ListOptions opts;
  opts.Queries = {"Nurse"};
  auto got = c->listSearched(base::Background(), kBoard, opts, r.fn());
  ASSERT_TRUE(got);
  EXPECT_EQ(IDs(*got), (std::vector<std::string>{"a", "b", "z"}));
  // listSearched puts in a coverage of its own when the caller gives none, because it needs to
  // know whether the listing was partial.
  EXPECT_TRUE(r.calls[0].coverage);
}

TEST(ListSearched, CancelledContextStopsSearching) {
  auto c = NewClient();
  auto [ctx, cancel] = base::WithCancel(base::Background());
  FakeReader r;
  r.failing["Nurse"] = "context canceled";
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  opts.Queries = {"Nurse", "Chef"};
  auto fn = r.fn();
  auto got = c->listSearched(ctx, kBoard, opts,
                             [&](const base::Context& x, const jobs::Board& b, const ListOptions& o) {
                               // Cancels during the first search, not during the listing, so the
                               // context is already done when the failure of "Nurse" is handled
                               // and "Chef" is never asked for.
                               if (!o.SearchText.empty()) cancel();
                               return fn(x, b, o);
                             });
  // Cancelling midway is not an error of the whole call: the listed jobs come back and the failure
  // goes to SearchErr.
  ASSERT_TRUE(got);
  EXPECT_EQ(r.calls.size(), 2u);
  ASSERT_TRUE(cov.SearchErr);
  EXPECT_EQ(cov.SearchErr->Message(), "search \"Nurse\": context canceled");
}

// Through List: a Workday board cut short at its limit is searched on the
// site itself with the role query.
TEST(ListSearched, WorkdayListingRunsTheSearchOnTheSite) {
  auto srv = testing::StartServer();
  ASSERT_TRUE(srv);
  std::vector<std::string> searches;
  srv->Handle("POST", "/wday/cxs/acme/External/jobs", [](const testserver::Request& r) {
    // Listing and search use the same endpoint, so only the request body tells them apart.
    bool search = r.body.find(R"("searchText":"Nurse")") != std::string::npos;
    std::string list;
    for (int i = 0; i < 20; ++i) {
      // The N and R paths differ, so the search's postings are new ones; with equal paths they
      // would be dropped as repeats and the total would stay at 20.
      list += base::Sprintf(R"(%s{"title":"Job","externalPath":"/job/X/Job_%s%d"})", i ? "," : "",
                            search ? "N" : "R", i);
    }
    return testserver::Reply::JSON(200, base::Sprintf(R"({"total":%d,"jobPostings":[%s]})",
                                                      search ? 20 : 900, list));
  });
  auto t = testing::NewTestClient(*srv);
  // Equal to one page, so the listing stops at 20 of the 900 reported and counts as partial.
  t.client->MaxJobsPerBoard = 20;
  ListCoverage cov;
  ListOptions opts;
  opts.Coverage = &cov;
  opts.Queries = {"Nurse"};
  auto got = t.client->List(base::Background(), {"workday", "acme.wd5/External", ""}, opts);
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->size(), 40u);
  EXPECT_EQ(cov.Searches, 1);
  EXPECT_EQ(cov.Listed, 20);
  EXPECT_EQ(cov.Total, 900);
  // The last job came from the search, so this shows that searched jobs are stamped like listed
  // ones.
  EXPECT_EQ(got->back().FetchedAt, testing::kFetched);
  ASSERT_EQ(srv->Log().size(), 2u);
}

}  // namespace
}  // namespace kestrova::ats
