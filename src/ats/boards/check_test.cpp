/*
 * Runs the board client's CheckPostings against a local scripted server and compares the state and
 * sentence given for each posting, and often the order of answers and the number of requests. Most
 * cases follow one path: replies are registered on the server, saved postings are built by small
 * helpers, and a Collected object's callback gathers the answers. The server's request log then
 * shows whether a board was read once, several times or not at all. Several tests set the client
 * to one detail request at a time, because their expected order or counts depend on it. The
 * listing cache and the link keys are also tested directly, without a server.
 */
#include "ats/boards/check.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"
#include "base/context.h"
#include "base/format.h"
#include "jobs/job.h"
#include "platform/testserver/server.h"

namespace kestrova::ats {
namespace {

using testing::kFetched;
using testing::NewTestClient;
using testing::StartServer;
using testserver::Reply;

// The two ids differ in their first character alone, so a posting is told from its neighbour just
// by comparing the whole id. Tests that need a listed and an unlisted or hidden posting use the
// first for the listed one.
const std::string kUUID1 = "0f3c2a1b-4d5e-6f70-8192-a3b4c5d6e7f8";
const std::string kUUID2 = "1f3c2a1b-4d5e-6f70-8192-a3b4c5d6e7f8";

// Builds a posting as if saved from its own board. The slug goes into MakeID as written, and the
// tests expect its case to survive, as in "greenhouse:Acme:1". One link fills both URL and
// ApplyURL, so it yields a single link key, and an empty one yields none. FromLink is left alone;
// tests about pasted links set it themselves.
jobs::Job saved(std::string source, std::string slug, std::string ext, std::string url = "") {
  jobs::Job j;
  j.Source = std::move(source);
  j.BoardSlug = std::move(slug);
  j.ExternalID = std::move(ext);
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Company = "Acme";
  j.URL = std::move(url);
  j.ApplyURL = j.URL;
  return j;
}

// Builds a posting whose own source is not the board to ask: the board and the posting's id there
// have to come from the apply link. Answers are still reported under the "linkedin:jobs:<id>" ID
// made here. An empty apply link leaves just the LinkedIn view URL.
jobs::Job linkedIn(std::string id, std::string apply) {
  jobs::Job j;
  j.Source = "linkedin";
  j.BoardSlug = "jobs";
  j.ExternalID = std::move(id);
  j.ID = "linkedin:jobs:" + j.ExternalID;
  j.URL = "https://www.linkedin.com/jobs/view/" + j.ExternalID;
  j.ApplyURL = std::move(apply);
  return j;
}

// Results by posting ID, and the order they arrived in.
struct Collected {
  // A second answer for the same ID would overwrite the first here but add another entry to the
  // order list, so comparing the length of that list also catches repeats.
  std::map<std::string, PostingCheck> by_id;
  std::vector<std::string> order;
  // The returned callback holds a pointer to this object, so the object must stay in place and
  // outlive the CheckPostings call. It takes no lock, relying on callbacks never overlapping,
  // which a later test checks.
  std::function<void(const PostingCheck&)> fn() {
    return [this](const PostingCheck& c) {
      order.push_back(c.ID);
      by_id[c.ID] = c;
    };
  }
  PostingCheck operator[](const std::string& id) const {
    auto it = by_id.find(id);
    return it == by_id.end() ? PostingCheck{id, "<none>", ""} : it->second;
  }
};

// Compares the exact sentence as well as the state, since different reasons lead to the same
// state. Error texts that are known just by their beginning are compared in the tests themselves.
void expectCheck(const Collected& got, const std::string& id, std::string_view state,
                 std::string_view why) {
  PostingCheck c = got[id];
  EXPECT_EQ(c.State, state) << id << ": " << c.Why;
  EXPECT_EQ(c.Why, why) << id;
}

// Builds a Greenhouse listing body. For {1, 2} it holds two jobs with ids 1 and 2 and links ending
// in /acme/jobs/1 and /acme/jobs/2; for no ids it is {"jobs":[]}. The links name acme whichever
// board the body is served for.
std::string ghListing(std::initializer_list<int> ids) {
  std::string out = R"({"jobs":[)";
  bool first = true;
  for (int id : ids) {
    if (!first) out += ",";
    first = false;
    out += base::Sprintf(
        R"({"id":%d,"title":"Engineer %d","absolute_url":"https://boards.greenhouse.io/acme/jobs/%d"})",
        id, id, id);
  }
  return out + "]}";
}

// Requests whose path starts with the prefix.
int countUnder(const testserver::Server& srv, std::string_view prefix) {
  // A prefix ending in "/" leaves out the listing itself: "/v1/boards/acme/jobs/" counts requests
  // for /v1/boards/acme/jobs/8 but not for /v1/boards/acme/jobs.
  int n = 0;
  for (const testserver::Request& r : srv.Log()) n += r.path.starts_with(prefix) ? 1 : 0;
  return n;
}

TEST(CheckPostings, NothingToCheckReportsNothing) {
  auto srv = StartServer();
  auto tc = NewTestClient(*srv);
  Collected got;
  tc.client->CheckPostings(base::Background(), {}, {}, got.fn());
  EXPECT_TRUE(got.order.empty());
  EXPECT_TRUE(srv->Log().empty());
}

TEST(CheckPostings, PostingsThatCannotBeChecked) {
  auto srv = StartServer();
  auto tc = NewTestClient(*srv);
  jobs::Job blank;
  blank.ID = "blank";
  jobs::Job manual;
  manual.ID = "manual:pasted:1";
  manual.Source = "manual";
  manual.URL = "https://careers.acme.example/1";
  jobs::Job other;
  other.ID = "other";
  // The spaces around the source must not reach the sentence: the answer expected below names
  // plain google_jobs.
  other.Source = " google_jobs ";
  std::vector<jobs::Job> postings = {
      saved("remoteok", "all", "1"),
      saved("greenhouse", "acme", "1", "https://job-boards.eu.greenhouse.io/acme/jobs/1"),
      linkedIn("7", "https://jobs.eu.lever.co/acme/" + kUUID1),
      linkedIn("8", ""),
      linkedIn("9", "https://acme.gupy.io/jobs/1"),
      manual,
      blank,
      other,
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  expectCheck(got, "remoteok:all:1", "unknown", "remoteok has no way to check one posting");
  expectCheck(got, "greenhouse:acme:1", "unknown", "an EU-hosted board this app doesn't read");
  expectCheck(got, "linkedin:jobs:7", "unknown", "an EU-hosted board this app doesn't read");
  expectCheck(got, "linkedin:jobs:8", "unknown", "a LinkedIn job without a link to an ATS");
  expectCheck(got, "linkedin:jobs:9", "unknown", "a LinkedIn job without a link to an ATS");
  expectCheck(got, "manual:pasted:1", "unknown", "a pasted job without a link to an ATS");
  expectCheck(got, "blank", "unknown", "no way to check a job posting");
  expectCheck(got, "other", "unknown", "no way to check a google_jobs posting");
  // Eight distinct IDs are looked up above and eight answers are expected here, so each posting is
  // answered exactly once.
  EXPECT_EQ(got.order.size(), postings.size());
  // Nothing was asked for any of them, and each says so.
  for (const auto& [id, c] : got.by_id) EXPECT_TRUE(c.NotAsked) << id;
  EXPECT_TRUE(srv->Log().empty());
}

// Walks the ways a Greenhouse posting can be settled when the listing names just 1 and 2. Posting
// 1 is settled by the listing. Postings 3 and 4 are absent from it and are asked for alone, where
// 404 means expired and 200 means open. The id "4-x" is settled as expired without a confirmation,
// and an empty id can be neither matched nor asked for.
TEST(CheckPostings, GreenhouseListingThenConfirmations) {
  auto srv = StartServer();
  srv->Reply("GET", "/v1/boards/Acme/jobs", Reply::JSON(200, ghListing({1, 2})));
  srv->Reply("GET", "/v1/boards/acme/jobs/3", Reply::JSON(404, "{}"));
  srv->Reply("GET", "/v1/boards/acme/jobs/4", Reply::JSON(200, R"({"id":4})"));
  auto tc = NewTestClient(*srv);
  // With one confirmation at a time, 3 is answered before 4, which the exact order compared at the
  // end needs.
  tc.client->DetailConcurrency = 1;
  std::vector<jobs::Job> postings = {
      saved("greenhouse", "Acme", "1"),
      saved("greenhouse", "acme", "3"),
      saved("greenhouse", "acme", "4"),
      saved("greenhouse", "acme", "4-x"),
      saved("greenhouse", "acme", ""),
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  expectCheck(got, "greenhouse:Acme:1", "open", "listed on its board");
  expectCheck(got, "greenhouse:acme:3", "expired",
              "no longer listed, and the posting is gone or closed");
  expectCheck(got, "greenhouse:acme:4", "open", "the posting is open, though not listed");
  expectCheck(got, "greenhouse:acme:4-x", "expired", "no longer listed on its board");
  expectCheck(got, "greenhouse:acme:", "unknown", "the link names no posting");
  // One group, read once, under the slug as the first posting wrote it.
  EXPECT_EQ(srv->Count("GET", "/v1/boards/Acme/jobs"), 1);
  EXPECT_EQ(srv->Count("GET", "/v1/boards/acme/jobs"), 0);
  // Listing results first, then the confirmations in order.
  EXPECT_EQ(got.order, (std::vector<std::string>{"greenhouse:Acme:1", "greenhouse:acme:4-x",
                                                 "greenhouse:acme:", "greenhouse:acme:3",
                                                 "greenhouse:acme:4"}));
}

// Covers boards whose single read can prove a posting gone, and the limits of that proof: a
// posting known just through a link, an empty listing, a link shared by two postings, and a
// posting the board holds but hides.
TEST(CheckPostings, WholeListingsSavedPostingsAndLinks) {
  auto srv = StartServer();
  srv->Reply("GET", "/api/v1/widget/accounts/acme",
             Reply::JSON(200, R"({"name":"Acme","jobs":[
               {"title":"A","shortcode":"AB1","url":"https://apply.workable.com/acme/j/AB1/"},
               {"title":"B","shortcode":"AB2","url":"https://apply.workable.com/acme/j/SHARED/"},
               {"title":"C","shortcode":"AB3","url":"https://apply.workable.com/acme/j/SHARED"}]})"));
  // An empty listing proves nothing about a saved posting, because a listing must name at least
  // one posting before absence from it counts. The answer for this board is therefore unknown, not
  // expired.
  srv->Reply("GET", "/api/v1/widget/accounts/empty", Reply::JSON(200, R"({"jobs":[]})"));
  srv->Reply("GET", "/posting-api/job-board/acme",
             Reply::JSON(200, R"({"jobs":[
               {"id":")" + kUUID1 + R"(","title":"A","isListed":true},
               {"id":")" + kUUID2 + R"(","title":"Hidden","isListed":false}]})"));
  auto tc = NewTestClient(*srv);
  // The id ZZ1 is not in the listing, so just the link can match this posting, to the listed AB1.
  jobs::Job by_link = saved("workable", "acme", "ZZ1", "https://apply.workable.com/acme/j/AB1");
  // AB2 and AB3 both reduce to the key apply.workable.com/acme/j/shared, one with a trailing "/"
  // and one without, so that key is counted twice. The id ZZ2 is not listed either, which leaves
  // this posting with no match.
  jobs::Job shared = saved("workable", "acme", "ZZ2", "https://apply.workable.com/acme/j/SHARED");
  std::vector<jobs::Job> postings = {
      saved("workable", "acme", "AB9"),
      linkedIn("1", "https://apply.workable.com/acme/j/AB9"),
      by_link,
      shared,
      saved("workable", "empty", "AB1"),
      saved("ashby", "acme", "99999999-4d5e-6f70-8192-a3b4c5d6e7f8"),
      linkedIn("2", "https://jobs.ashbyhq.com/acme/99999999-4d5e-6f70-8192-a3b4c5d6e7f8"),
      linkedIn("3", "https://jobs.ashbyhq.com/acme/" + kUUID2),
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  expectCheck(got, "workable:acme:AB9", "expired", "no longer listed on its board");
  expectCheck(got, "linkedin:jobs:1", "unknown",
              "not listed on its board, but it came from a link: it may be open there");
  // Matched by its link key (trailing "/" ignored) though its id differs.
  expectCheck(got, "workable:acme:ZZ1", "open", "listed on its board");
  // A link two listed postings share identifies neither.
  expectCheck(got, "workable:acme:ZZ2", "expired", "no longer listed on its board");
  expectCheck(got, "workable:empty:AB1", "unknown", "not in the part of the board that was read");
  expectCheck(got, "ashby:acme:99999999-4d5e-6f70-8192-a3b4c5d6e7f8", "expired",
              "no longer listed on its board");
  // The same kind of absence that leaves the Workable link unknown is proof here: the Ashby reply
  // names hidden postings too, so an id missing from both sets is taken as gone.
  expectCheck(got, "linkedin:jobs:2", "expired", "no longer listed on its board");
  // Unlisted postings still exist.
  expectCheck(got, "linkedin:jobs:3", "open", "listed on its board");
  // Four postings concern the Workable board and three the Ashby board, some saved from it and
  // some reached through LinkedIn, yet each listing is read once.
  EXPECT_EQ(srv->Count("GET", "/api/v1/widget/accounts/acme"), 1);
  EXPECT_EQ(srv->Count("GET", "/posting-api/job-board/acme"), 1);
}

TEST(CheckPostings, BoardFailures) {
  auto srv = StartServer();
  srv->Reply("GET", "/v0/postings/acme", Reply::JSON(200, "[]"));
  srv->Reply("GET", "/v0/postings/acme/" + kUUID1, Reply::JSON(404, "{}"));
  srv->Reply("GET", "/v1/boards/gone/jobs", Reply::JSON(404, "{}"));
  srv->Reply("GET", "/v1/boards/down/jobs", Reply::JSON(500, "{}"));
  auto tc = NewTestClient(*srv);
  jobs::Job pasted = saved("lever", "acme", kUUID1);
  // This flag is what turns a missing posting from expired into unknown. A link may have named a
  // board or posting wrongly, so a 404 is weaker proof than it is for a posting once saved from
  // the board itself.
  pasted.FromLink = true;
  jobs::Job gone_link = saved("greenhouse", "gone", "2");
  gone_link.FromLink = true;
  std::vector<jobs::Job> postings = {pasted, saved("greenhouse", "gone", "1"), gone_link,
                                     saved("greenhouse", "down", "1")};
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  expectCheck(got, pasted.ID, "unknown", "Lever doesn't list this posting and won't show it alone");
  // The two postings of this board meet the same 404 and differ in FromLink alone: the saved one
  // is expired, while the linked one stays unknown and carries the error text.
  expectCheck(got, "greenhouse:gone:1", "expired", "the board is gone");
  PostingCheck from_link = got["greenhouse:gone:2"];
  EXPECT_EQ(from_link.State, "unknown");
  EXPECT_TRUE(from_link.Why.starts_with("greenhouse/gone: ")) << from_link.Why;
  PostingCheck down = got["greenhouse:down:1"];
  EXPECT_EQ(down.State, "unknown");
  // A 500 says nothing about the posting, so even one saved from the board stays unknown. Just the
  // "source/slug: " prefix is compared, as the rest is the text of the error.
  EXPECT_TRUE(down.Why.starts_with("greenhouse/down: ")) << down.Why;
  // These boards were asked: their unknown answers are not "nobody asked".
  for (const auto& [id, c] : got.by_id) EXPECT_FALSE(c.NotAsked) << id;
}

// An HTML page with status 200 where JSON is expected counts as a refusal. After the first one the
// board gets no more detail requests, and the postings still waiting are answered with a stock
// sentence. This is checked for a board asked posting by posting and for one whose listing was
// read before the confirmations began.
TEST(CheckPostings, OneRefusalStopsTheBoard) {
  auto srv = StartServer();
  srv->Reply("GET", "/v1/companies/Acme/postings/*",
             Reply::HTML(200, "<html><body>Are you a robot?</body></html>"));
  srv->Reply("GET", "/v1/boards/acme/jobs", Reply::JSON(200, ghListing({1})));
  srv->Reply("GET", "/v1/boards/acme/jobs/*", Reply::HTML(200, "<html>blocked</html>"));
  auto tc = NewTestClient(*srv);
  // One request at a time makes 101 and 7 the first to be refused and keeps the others waiting
  // behind them. With more at once, several requests could be out before the refusal is seen, and
  // the counts of 1 below would not hold.
  tc.client->DetailConcurrency = 1;
  std::vector<jobs::Job> postings = {
      saved("smartrecruiters", "Acme", "101"), saved("smartrecruiters", "Acme", "102"),
      saved("smartrecruiters", "Acme", "103"), saved("greenhouse", "acme", "7"),
      saved("greenhouse", "acme", "8"),
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  // The posting that met the refusal carries its own error text, prefixed with its ID; those after
  // it get the general sentence.
  PostingCheck first = got["smartrecruiters:Acme:101"];
  EXPECT_EQ(first.State, "unknown");
  EXPECT_TRUE(first.Why.starts_with("smartrecruiters:Acme:101: ")) << first.Why;
  expectCheck(got, "smartrecruiters:Acme:102", "unknown", "the board is rate limiting");
  expectCheck(got, "smartrecruiters:Acme:103", "unknown", "the board is rate limiting");
  EXPECT_EQ(countUnder(*srv, "/v1/companies/Acme/postings/"), 1);
  EXPECT_EQ(got["greenhouse:acme:7"].State, "unknown");
  expectCheck(got, "greenhouse:acme:8", "unknown",
              "the board is rate limiting, or the check timed out");
  // The trailing "/" leaves out the listing read, which succeeded, so the single request counted
  // is the refused confirmation of posting 7.
  EXPECT_EQ(countUnder(*srv, "/v1/boards/acme/jobs/"), 1);
}

TEST(CheckPostings, BoardTimeoutEndsWaitingPostings) {
  auto srv = StartServer();
  Reply stall;
  stall.fault = testserver::Fault::kStall;
  srv->Reply("GET", "/v1/companies/Acme/postings/*", stall);
  auto tc = NewTestClient(*srv);
  // Keeps 102 waiting behind the stalled request for 101, so that the board's timeout ends it
  // before it is ever sent.
  tc.client->DetailConcurrency = 1;
  std::vector<jobs::Job> postings = {saved("smartrecruiters", "Acme", "101"),
                                     saved("smartrecruiters", "Acme", "102")};
  CheckOptions opts;
  // Long enough for the first request to reach the stalled server on a busy
  // machine; the test waits it out in full.
  opts.BoardTimeout = 1 * base::Second;
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, opts, got.fn());
  EXPECT_EQ(got["smartrecruiters:Acme:101"].State, "unknown");
  expectCheck(got, "smartrecruiters:Acme:102", "unknown",
              "timed out: context deadline exceeded");
  // The timeout covers the whole board, not each request: 102 gets its answer without a request
  // and without a second full wait.
  EXPECT_EQ(countUnder(*srv, "/v1/companies/Acme/postings/"), 1);
}

// A link on the shared myworkdaysite.com domain has to be turned into the board's own request
// path. The locale, "recruiting" and a trailing "/apply" are dropped, and the tenant "ACME" is
// asked for as "acme", while "Careers" keeps its case. Both replies have status 200, so canApply
// decides between open and expired.
TEST(CheckPostings, WorkdayLinkOnTheSitesDomainIsCheckedOnItsBoard) {
  auto srv = StartServer();
  srv->Reply("GET", "/wday/cxs/acme/Careers/job/Lisbon/Data-Engineer_JR1",
             Reply::JSON(200, R"({"jobPostingInfo":{"title":"Data Engineer","canApply":true}})"));
  srv->Reply("GET", "/wday/cxs/acme/Careers/job/Porto/Gone_JR2",
             Reply::JSON(200, R"({"jobPostingInfo":{"title":"Gone","canApply":false}})"));
  auto tc = NewTestClient(*srv);
  jobs::Job pasted = saved("workday", "acme.wd3/Careers", "JR2",
                           "https://wd3.myworkdaysite.com/en-US/recruiting/acme/Careers/job/"
                           "Porto/Gone_JR2");
  pasted.FromLink = true;
  std::vector<jobs::Job> postings = {
      linkedIn("1", "https://wd3.myworkdaysite.com/en-US/recruiting/ACME/Careers/job/Lisbon/"
                    "Data-Engineer_JR1/apply"),
      pasted,
      linkedIn("2", "https://acme.wd3.myworkdayjobs.com/Careers"),
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  expectCheck(got, "linkedin:jobs:1", "open", "the posting is open");
  expectCheck(got, pasted.ID, "expired", "the posting is gone or closed");
  // This link leads to the board but holds no job path, so there is nothing to ask for.
  expectCheck(got, "linkedin:jobs:2", "unknown", "the link names no posting");
}

TEST(CheckPostings, InhirePostingReachedThroughALinkIsConfirmed) {
  auto srv = StartServer();
  srv->Reply("GET", "/job-posts/public/pages",
             Reply::JSON(200, R"({"tenantName":"Acme","jobsPage":[
               {"jobId":")" + kUUID1 + R"(","displayName":"Engineer","status":"published"}]})"));
  srv->Reply("GET", "/job-posts/public/pages/" + kUUID2,
             Reply::JSON(200, R"({"jobId":")" + kUUID2 +
                                  R"(","displayName":"Developer","status":"published"})"));
  // Differs from the other two ids in its first character alone. Its reply has status 200 like the
  // published one, so the "status" value in the body must decide that it is expired.
  const std::string closed = "2f3c2a1b-4d5e-6f70-8192-a3b4c5d6e7f8";
  srv->Reply("GET", "/job-posts/public/pages/" + closed,
             Reply::JSON(200, R"({"jobId":")" + closed +
                                  R"(","displayName":"Old","status":"closed"})"));
  auto tc = NewTestClient(*srv);
  tc.client->DetailConcurrency = 1;
  std::vector<jobs::Job> postings = {
      linkedIn("1", "https://acme.inhire.app/vagas/" + kUUID2 + "/developer"),
      linkedIn("2", "https://acme.inhire.app/vagas/" + closed),
      linkedIn("3", "https://acme.inhire.app/vagas/" + kUUID1),
  };
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, {}, got.fn());
  // The answer is matched with the posting's identity on the board, not
  // the saved LinkedIn id it is reported under.
  expectCheck(got, "linkedin:jobs:1", "open", "the posting is open, though not listed");
  expectCheck(got, "linkedin:jobs:2", "expired",
              "no longer listed, and the posting is gone or closed");
  expectCheck(got, "linkedin:jobs:3", "open", "listed on its board");
  EXPECT_EQ(srv->Count("GET", "/job-posts/public/pages"), 1);
}

// A cached listing may prove a posting open, but a posting missing from it makes the board be read
// again before an answer is given. The test follows one cache through a seeded listing, the read
// that replaces it, a call served wholly from the cache, and expiry.
TEST(CheckPostings, CachedListings) {
  auto srv = StartServer();
  srv->Reply("GET", "/v1/boards/acme/jobs", Reply::JSON(200, ghListing({1, 2})));
  auto tc = NewTestClient(*srv);
  auto cache = NewListingCache(10 * base::Minute);
  std::vector<jobs::Job> seeded = {saved("greenhouse", "acme", "1")};
  // Five minutes old under a TTL of ten, the seeded listing is still fresh. It names just posting
  // 1, and its slug "ACME" must land under the same lower-cased key as the postings' "acme".
  cache->Seed({"greenhouse", "ACME", "Acme"}, seeded, true, kFetched.Add(-5 * base::Minute));
  CheckOptions opts;
  opts.Listings = cache;
  tc.client->DetailConcurrency = 1;
  std::vector<jobs::Job> postings = {saved("greenhouse", "acme", "2"),
                                     saved("greenhouse", "acme", "1")};
  Collected got;
  tc.client->CheckPostings(base::Background(), postings, opts, got.fn());
  expectCheck(got, "greenhouse:acme:1", "open", "listed on its board");
  expectCheck(got, "greenhouse:acme:2", "open", "listed on its board");
  // Posting 2 is first in the input but second here: posting 1 is answered from the cache at once,
  // while posting 2 has to wait for the new read.
  EXPECT_EQ(got.order, (std::vector<std::string>{"greenhouse:acme:1", "greenhouse:acme:2"}));
  EXPECT_EQ(srv->Count("GET", "/v1/boards/acme/jobs"), 1);

  // The fresh read replaced the seeded listing: both are named now.
  Collected again;
  tc.client->CheckPostings(base::Background(), postings, opts, again.fn());
  expectCheck(again, "greenhouse:acme:2", "open", "listed on its board");
  EXPECT_EQ(srv->Count("GET", "/v1/boards/acme/jobs"), 1);

  // Ten minutes later the listing is stale and read again.
  *tc.clock = kFetched.Add(10 * base::Minute);
  Collected later;
  tc.client->CheckPostings(base::Background(), postings, opts, later.fn());
  // The stored listing is now exactly ten minutes old. Fresh means younger than the TTL, so an age
  // equal to it already forces another read.
  EXPECT_EQ(srv->Count("GET", "/v1/boards/acme/jobs"), 2);
}

TEST(ListingCache, Freshness) {
  const base::Duration ttl = 10 * base::Minute;
  struct Case {
    std::string name;
    base::Duration age;  // now minus the listing's time
    bool fresh;
  } cases[] = {
      {"just read", base::Duration{}, true},
      {"9m59s old", 9 * base::Minute + 59 * base::Second, true},
      {"10m old", 10 * base::Minute, false},
      {"stamped in the future", -base::Second, false},
  };
  std::vector<jobs::Job> postings = {saved("lever", "acme", kUUID1)};
  for (const Case& c : cases) {
    ListingCache cache(ttl);
    // The listing is stamped at now minus the age. An age of minus one second puts the stamp one
    // second after now, which must not count as fresh.
    cache.Seed({"lever", "Acme", ""}, postings, true, kFetched.Add(-c.age));
    // A failed lookup also removes the entry. The lookup after this one asks at the listing's own
    // time, where its age is zero, so a null there can come just from the removal and not from
    // staleness.
    EXPECT_EQ(cache.get("lever:acme", kFetched) != nullptr, c.fresh) << c.name;
    // A stale entry is gone once found stale.
    EXPECT_EQ(cache.get("lever:acme", kFetched.Add(-c.age)) != nullptr, c.fresh) << c.name;
  }
  ListingCache cache(ttl);
  // Neither of these two seeds may store anything: the first has a blank slug, the second no
  // postings.
  cache.Seed({"lever", " ", ""}, postings, true, kFetched);
  cache.Seed({"lever", "none", ""}, {}, true, kFetched);
  EXPECT_EQ(cache.get("lever: ", kFetched), nullptr);
  EXPECT_EQ(cache.get("lever:none", kFetched), nullptr);
  // A new listing drops entries a TTL older than it.
  cache.Seed({"lever", "old", ""}, postings, true, kFetched.Add(-ttl));
  cache.Seed({"lever", "new", ""}, postings, true, kFetched);
  // The old entry is looked up at its own time, where it would be fresh if it were still stored.
  // Null therefore shows that storing the new listing dropped it, at an age gap of exactly one
  // TTL.
  EXPECT_EQ(cache.get("lever:old", kFetched.Add(-ttl)), nullptr);
  EXPECT_NE(cache.get("lever:new", kFetched), nullptr);
}

// The table fixes details that matching relies on. Job ids in the query are decoded, trimmed and
// lower-cased, so "%2012A%20" becomes "12a", and a value that is blank after trimming counts as
// not set. The space inside "A%20B" is written back as "+". The gh_jid part comes before ashby_jid
// whatever their order in the link, and other parameters such as x=1 are dropped.
TEST(LinkKey, Table) {
  struct Case {
    std::string link, want;
  } cases[] = {
      {" https://Careers.Acme.example:8443/Jobs/Eng/ ", "careers.acme.example/jobs/eng"},
      {"https://acme.example/jobs?gh_jid=%2012A%20&x=1", "acme.example/jobs?gh_jid=12a"},
      {"https://acme.example/?ashby_jid=A%20B&gh_jid=7", "acme.example?gh_jid=7?ashby_jid=a+b"},
      {"https://acme.example/jobs?gh_jid=%20", "acme.example/jobs"},
      {"/relative/path", ""},
      {"http://a b/", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(linkKey(c.link), c.want) << c.link;
  jobs::Job j;
  j.URL = "https://acme.example/1/";
  j.ApplyURL = "https://ACME.example/1";
  // Both links reduce to acme.example/1, so the key is kept once. Repeating it would make one
  // posting look like two that share a link.
  EXPECT_EQ(linkKeys(j), (std::vector<std::string>{"acme.example/1"}));
  EXPECT_TRUE(ListingIsWhole("recrutei"));
  EXPECT_FALSE(ListingIsWhole("quickin"));
}

TEST(CheckPostings, CallbackIsNeverEnteredTwiceAtOnce) {
  auto srv = StartServer();
  // The pattern also matches the paths for single postings, so a confirmation of posting 2 gets
  // this listing body as well. That does no harm here, since just the number and overlap of the
  // callbacks are checked.
  srv->Handle("GET", "/v1/boards/*", [](const testserver::Request&) {
    return Reply::JSON(200, ghListing({1}));
  });
  auto tc = NewTestClient(*srv);
  std::vector<jobs::Job> postings;
  for (int b = 0; b < 16; ++b) {
    for (int p = 1; p <= 2; ++p) postings.push_back(saved("greenhouse", "b" + std::to_string(b),
                                                          std::to_string(p)));
  }
  CheckOptions opts;
  // Lets up to eight of the sixteen boards be checked at once, so that results from different
  // boards compete for the callback.
  opts.Concurrency = 8;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  int calls = 0;
  tc.client->CheckPostings(base::Background(), postings, opts, [&](const PostingCheck&) {
    // fetch_add returns the value before the addition, so anything but zero means another callback
    // has entered and not yet left.
    if (inside.fetch_add(1) != 0) overlapped = true;
    ++calls;  // unguarded: overlapping calls would also be a data race
    // Holding each callback open for a millisecond gives a second one time to enter, which makes a
    // lack of serialization far likelier to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inside.fetch_sub(1);
  });
  EXPECT_FALSE(overlapped);
  // Sixteen boards with two postings each give 32 answers, one for each posting.
  EXPECT_EQ(calls, 32);
}

TEST(CheckPostings, AnEndedCallerContextGetsNoResults) {
  auto srv = StartServer();
  srv->Reply("GET", "/v1/boards/acme/jobs", Reply::JSON(200, ghListing({1})));
  auto tc = NewTestClient(*srv);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // The context ends before the call, so no board may be read. The remoteok posting, which
  // normally gets its answer without a request, must go unreported too.
  cancel();
  std::vector<jobs::Job> postings = {saved("greenhouse", "acme", "1"), saved("remoteok", "all", "1")};
  Collected got;
  tc.client->CheckPostings(ctx, postings, {}, got.fn());
  EXPECT_TRUE(got.order.empty());
  EXPECT_EQ(srv->Count("GET", "/v1/boards/acme/jobs"), 0);
}

}  // namespace
}  // namespace kestrova::ats
