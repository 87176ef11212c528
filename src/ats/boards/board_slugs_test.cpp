// Boards whose slug cannot name a board are refused before any request.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/client.h"
#include "ats/boards/fakeboard_test.h"

namespace kestrova::ats {
namespace {

// The fallback answers any request with 200 and "{}", so a reader that did send something would
// get a normal reply and leave a trace in the server's log, which is checked last.
TEST(BoardSlugs, InvalidSlugsSendNothing) {
  auto srv = testing::StartServer();
  ASSERT_TRUE(srv);
  srv->SetFallback([](const testserver::Request&) { return testserver::Reply::JSON(200, "{}"); });
  auto t = testing::NewTestClient(*srv);
  // Each expected text is the source and slug as the caller gave them, then the reader's own
  // error. The slug is repeated unchanged, leading space included, as the " Acme" case shows.
  const std::pair<jobs::Board, std::string> cases[] = {
      {{"recruitee", "acme_co", ""}, "recruitee/acme_co: ats: recruitee company \"acme_co\" is not valid"},
      {{"recruitee", "-acme", ""}, "recruitee/-acme: ats: recruitee company \"-acme\" is not valid"},
      {{"recruitee", "acme.evil", ""}, "recruitee/acme.evil: ats: recruitee company \"acme.evil\" is not valid"},
      {{"teamtailor", "www", ""}, "teamtailor/www: ats: teamtailor career site \"www\" is not valid"},
      {{"teamtailor", "acme.com", ""}, "teamtailor/acme.com: ats: teamtailor career site \"acme.com\" is not valid"},
      {{"teamtailor", "acme/x", ""}, "teamtailor/acme/x: ats: teamtailor career site \"acme/x\" is not valid"},
      {{"smartrecruiters", " Acme", ""}, "smartrecruiters/ Acme: ats: smartrecruiters company id \" Acme\" is not valid"},
      {{"smartrecruiters", "a/b", ""}, "smartrecruiters/a/b: ats: smartrecruiters company id \"a/b\" is not valid"},
      {{"smartrecruiters", "_acme", ""}, "smartrecruiters/_acme: ats: smartrecruiters company id \"_acme\" is not valid"},
      {{"workday", "acme/External", ""}, "workday/acme/External: ats: workday slug \"acme/External\" is not {tenant}.{wdN}/{site}"},
      {{"workday", "evil.com#.wd5/X", ""}, "workday/evil.com#.wd5/X: ats: workday slug \"evil.com#.wd5/X\" is not {tenant}.{wdN}/{site}"},
  };
  for (const auto& [board, want] : cases) {
    ListOptions opts;
    opts.Queries = {"Nurse"};  // role searches change nothing here
    auto got = t.client->List(base::Background(), board, opts);
    // Stops the test on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(got) << board.Slug;
    EXPECT_EQ(got.error().Message(), want);
  }
  // Details takes the slug from the job record instead of a Board, so it needs its own cases. Only
  // the start of the message is compared, since here the prefix is the job's ID and the rest
  // differs by source.
  for (std::string source : {"workday", "smartrecruiters"}) {
    jobs::Job j;
    j.ID = source + ":bad slug:1";
    j.Source = source;
    j.BoardSlug = "bad slug";
    j.ExternalID = "1";
    j.DetailsPending = true;
    auto got = t.client->Details(base::Background(), j);
    ASSERT_FALSE(got) << source;
    EXPECT_TRUE(got.error().Message().starts_with(source + ":bad slug:1: ats: ")) << got.error().Message();
  }
  // Counted after both loops, so it covers List and Details alike.
  EXPECT_EQ(srv->Log().size(), 0u);
}

// Slugs are trimmed and lower-cased where they form part of the host, and ignored where the source
// has one fixed host. The last case shows that a tenant with an underscore never reaches the host
// name: that part stays empty.
TEST(BoardSlugs, BoardHostOfTheNewReaders) {
  auto c = NewClient();
  EXPECT_EQ(c->BoardHost({"teamtailor", " Acme.EU ", ""}), "acme.eu.teamtailor.com");
  EXPECT_EQ(c->BoardHost({"workable", "acme", ""}), "apply.workable.com");
  EXPECT_EQ(c->BoardHost({"smartrecruiters", "Acme", ""}), "api.smartrecruiters.com");
  EXPECT_EQ(c->BoardHost({"workday", " acme.wd5/External ", ""}), "acme.wd5.myworkdayjobs.com");
  EXPECT_EQ(c->BoardHost({"workday", "acme_x.wd5/External", ""}), ".myworkdayjobs.com");
}

}  // namespace
}  // namespace kestrova::ats
