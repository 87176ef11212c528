// LinkedIn cards stored as waiting jobs, the queue of them, and their
// completion from the posting page, over a real store.
#include <gtest/gtest.h>

#include "base/json.h"
#include "pipeline/manual.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/queues.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// Plays the intake from cards to stored jobs: importing stores a card as a waiting job or
// recognises one already held, the queue picks the next card to open, and the posting's text then
// completes the card or replaces it with a board's job. The fixture's wrappers check that the
// service call succeeded and hand back its plain value. A record kept per LinkedIn id says which
// job stands for a card, so tests read it beside the job table. A card must be imported before it
// can be upgraded.
LinkedInCard card(std::string id, std::string title = "Engineer", std::string company = "Acme",
                  bool easy = false) {
  return LinkedInCard{.JobID = std::move(id), .Title = std::move(title),
                      .Company = std::move(company), .Location = "Lisbon",
                      .EasyApply = easy, .PostedAt = kT0.Add(-base::Hour)};
}

// Has no spaces at either end, so a test can pad it and expect exactly this text back.
const std::string kText = "The posting text: we build rockets and need someone to fly them.";

// Members are destroyed in reverse order, so the service goes before the harness it was made from.
struct LinkedInIntakeTest : ::testing::Test {
  Harness h;
  std::unique_ptr<Service> svc;
  base::Context ctx = base::Background();
  store::Store& st() { return *h.ts.store; }
  void SetUp() override {
    svc = h.make();
    // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences a null
    // service.
    ASSERT_NE(svc, nullptr);
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function. The counts come back beside
  // the error rather than inside a result, so they are returned even after a failure.
  LinkedInImport import(const std::vector<LinkedInCard>& cards) {
    auto [out, err] = svc->ImportLinkedInJobs(ctx, cards);
    EXPECT_TRUE(err.has_value()) << (err ? "" : err.error().Message());
    return out;
  }
  // A failed read gives an empty map, and a missing id then yields a blank record that fails the
  // caller's comparison. The map is a copy: indexing it writes nothing to the store.
  std::map<std::string, linkedInRec> recs() {
    auto r = svc->linkedInRecs();
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::map<std::string, linkedInRec>{};
  }
  // The answer has two levels: an error, or an optional that is empty when no waiting card
  // matches. This wrapper demands both, so tests that expect nothing found call the service
  // directly.
  LinkedInUpgrade upgrade(const LinkedInPosting& p, bool chosen) {
    auto r = svc->UpgradeLinkedInJob(ctx, p, chosen);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    EXPECT_TRUE(r && r->has_value());
    return r && *r ? **r : LinkedInUpgrade{};
  }
};

TEST(LinkedInIDs, OnlyThreeToTwentyDigits) {
  for (std::string_view ok : {"123", "12345678901234567890"}) EXPECT_TRUE(validLinkedInID(ok));
  // The last entry is three Arabic-Indic digits, six bytes in UTF-8. Its length would pass, so it
  // shows that the digits must be ASCII.
  for (std::string_view bad : {"12", "123456789012345678901", "12a4", "", " 123", "١٢٣"}) {
    EXPECT_FALSE(validLinkedInID(bad)) << bad;
  }
  jobs::Job j;
  // The id is good, but a title of two spaces counts as empty and the card is refused.
  EXPECT_FALSE(linkedInJob(kT0, card("4001", "  "), j));
  LinkedInCard later = card("4001");
  // A posting time one hour ahead of the clock is brought back to now, so the job gets kT0.
  later.PostedAt = kT0.Add(base::Hour);
  ASSERT_TRUE(linkedInJob(kT0, later, j));
  EXPECT_EQ(j.ID, "linkedin:jobs:4001");
  EXPECT_EQ(j.PostedAt, kT0);
  EXPECT_EQ(j.URL, "https://www.linkedin.com/jobs/view/4001/");
  // Until a posting supplies another link, applying leads to the LinkedIn page itself.
  EXPECT_EQ(j.ApplyURL, j.URL);
  EXPECT_TRUE(j.DetailsPending);
}

TEST_F(LinkedInIntakeTest, ImportCountsAndRemembers) {
  // Of six cards two are stored. The second 1001 is a duplicate within the import, and 12, the
  // 21-digit id and 10a1 are invalid; these four count in Read and nowhere else.
  std::vector<LinkedInCard> cards{card("1001"), card("1001", "Other"), card("12"),
                                  card("123456789012345678901"), card("10a1"),
                                  card("1002", "Designer")};
  LinkedInImport first = import(cards);
  EXPECT_EQ(first.Read, 6);
  EXPECT_EQ(first.Added, 2);
  EXPECT_EQ(first.Known, 0);
  EXPECT_EQ(first.Waiting, 2);
  // One event covers the whole import, not one per stored card.
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);
  // The first of two cards with the same id wins, so the title is not "Other".
  EXPECT_EQ(MustJob(st(), "linkedin:jobs:1001").Job.Title, "Engineer");
  EXPECT_EQ(recs()["1001"].Job, "linkedin:jobs:1001");

  LinkedInImport second = import(cards);
  EXPECT_EQ(second.Added, 0);
  // The repeated 1001 counts once here too, which makes two and not three.
  EXPECT_EQ(second.Known, 2);
  EXPECT_EQ(second.Waiting, 2);
  // Still the event of the first import: one that adds nothing announces nothing.
  EXPECT_EQ(h.eventsNamed("jobs:changed").size(), 1u);
  auto waiting = svc->LinkedInWaiting(ctx);
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(*waiting, 2);
}

TEST_F(LinkedInIntakeTest, CardOfABoardPostingIsKnown) {
  jobs::Job board = Posting("greenhouse:acme:77", "Engineer", "Acme");
  // Matches the card's location, so title, company and place agree although the two ids have
  // nothing in common.
  board.Location = "Lisbon";
  MustUpsert(st(), {board});
  LinkedInImport r = import({card("2001")});
  EXPECT_EQ(r.Added, 0);
  EXPECT_EQ(r.Known, 1);
  EXPECT_FALSE(store::Job(st(), "linkedin:jobs:2001").has_value());
  // The record points at the board's job, which spares the store a second copy of the posting.
  EXPECT_EQ(recs()["2001"].Job, "greenhouse:acme:77");
  // Seen again: the remembered board job stands for it.
  EXPECT_EQ(import({card("2001")}).Known, 1);
}

TEST_F(LinkedInIntakeTest, NextPrefersCardsWithoutEasyApply) {
  std::vector<LinkedInCard> cards{card("3001", "A", "Acme", true), card("3002", "B", "Acme", true),
                                  card("3003", "C", "Acme", false)};
  // Makes 3001 the newest at one hour old and 3003 the oldest at three. By date alone 3001 would
  // come first, so 3003 leading shows that Easy Apply weighs more than age.
  for (size_t i = 0; i < cards.size(); ++i) cards[i].PostedAt = kT0.Add(-base::Hour * (i + 1));
  import(cards);
  auto next = svc->NextLinkedInJob(ctx, {});
  ASSERT_TRUE(next.has_value() && next->has_value());
  EXPECT_EQ((*next)->ID, "linkedin:jobs:3003");
  EXPECT_FALSE((*next)->EasyApply);
  // With 3003 skipped both remaining cards are Easy Apply, and the newer 3001 goes before 3002.
  next = svc->NextLinkedInJob(ctx, {"linkedin:jobs:3003"});
  ASSERT_TRUE(next.has_value() && next->has_value());
  EXPECT_EQ((*next)->ID, "linkedin:jobs:3001");
  EXPECT_EQ((*next)->JobID, "3001");
  EXPECT_TRUE((*next)->EasyApply);
  next = svc->NextLinkedInJob(ctx, {"linkedin:jobs:3001", "linkedin:jobs:3002", "linkedin:jobs:3003"});
  ASSERT_TRUE(next.has_value());
  // Running out of cards is a success with an empty value, not an error.
  EXPECT_FALSE(next->has_value());
}

TEST_F(LinkedInIntakeTest, EasyApplyIsCompletedInPlace) {
  import({card("4001", "Engineer", "Acme", true)});
  // The double space in the title is to be collapsed, and the blank company must not erase the
  // card's. The board link is there to be ignored, since Easy Apply happens on LinkedIn.
  LinkedInPosting p{.JobID = "4001", .Title = "Senior  Engineer", .Company = "",
                    .Location = "", .Description = "  " + kText + " ",
                    .ApplyURL = "https://boards.greenhouse.io/acme/jobs/99", .EasyApply = true};
  LinkedInUpgrade r = upgrade(p, false);
  EXPECT_EQ(r.ATS, "");
  EXPECT_FALSE(r.Result.Existing);
  EXPECT_EQ(r.Result.Job.ID, "linkedin:jobs:4001");
  store::JobRecord rec = MustJob(st(), "linkedin:jobs:4001");
  EXPECT_FALSE(rec.Job.DetailsPending);
  EXPECT_EQ(rec.Job.Title, "Senior Engineer");
  EXPECT_EQ(rec.Job.Company, "Acme");
  // The note goes before the posting's text, whose outer spaces are trimmed.
  EXPECT_EQ(rec.Job.DescriptionText,
            "Found on LinkedIn (Easy Apply: apply there yourself).\n\n" + kText);
  EXPECT_EQ(rec.Job.ApplyURL, "https://www.linkedin.com/jobs/view/4001/");
  EXPECT_FALSE(store::Job(st(), "greenhouse:acme:99").has_value());

  // Completed once: a second upgrade gives the stored job.
  LinkedInUpgrade again = upgrade(p, false);
  EXPECT_TRUE(again.Result.Existing);
  // An unknown card or a bad id is not found.
  for (std::string id : {"4999", "49"}) {
    // 4999 is well formed but was not imported, and 49 is too short. Both end as an empty success.
    auto none = svc->UpgradeLinkedInJob(ctx, {.JobID = id}, false);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value()) << id;
  }
}

TEST_F(LinkedInIntakeTest, BoardApplyLinkBecomesTheBoardsJob) {
  import({card("5001")});
  LinkedInPosting p{.JobID = "5001", .Title = "Engineer", .Company = "Acme", .Location = "Lisbon",
                    .Description = kText,
                    .ApplyURL = "https://boards.greenhouse.io/acme/jobs/500", .EasyApply = false};
  LinkedInUpgrade r = upgrade(p, false);
  EXPECT_EQ(r.ATS, "greenhouse");
  // The board name and number come from the link: acme and 500.
  EXPECT_EQ(r.Result.Job.ID, "greenhouse:acme:500");
  EXPECT_FALSE(store::Job(st(), "linkedin:jobs:5001").has_value());
  // The record moves to the board's job, so a later import of the card can still be recognised
  // after its own job is gone.
  EXPECT_EQ(recs()["5001"].Job, "greenhouse:acme:500");
  // The card was replaced: upgrading it again finds nothing.
  auto gone = svc->UpgradeLinkedInJob(ctx, p, false);
  ASSERT_TRUE(gone.has_value());
  EXPECT_FALSE(gone->has_value());

  // An employer page no board reader knows completes the card in place.
  import({card("5002", "Designer")});
  p.JobID = "5002";
  // A different title keeps this card from being taken for the Engineer job at the same company
  // and place.
  p.Title = "Designer";
  p.ApplyURL = "https://careers.acme.example/apply/5002";
  LinkedInUpgrade own = upgrade(p, false);
  EXPECT_EQ(own.ATS, "");
  EXPECT_EQ(MustJob(st(), "linkedin:jobs:5002").Job.ApplyURL, p.ApplyURL);
}

TEST_F(LinkedInIntakeTest, ChosenByTheUserComesBackFromTheFilter) {
  // Set before the import, which applies the filter as it stores the card.
  h.prof.Preferences.ExcludedCompanies = {"Acme"};
  LinkedInImport r = import({card("6001")});
  // A filtered card is still stored, so it counts in both Added and Filtered but not in Waiting.
  EXPECT_EQ(r.Added, 1);
  EXPECT_EQ(r.Filtered, 1);
  EXPECT_EQ(r.Waiting, 0);
  EXPECT_EQ(MustJob(st(), "linkedin:jobs:6001").Status, "filtered");

  // The posting names no company, so the excluded Acme still stands; the user's choice alone
  // brings the job back.
  LinkedInUpgrade up = upgrade({.JobID = "6001", .Description = kText}, true);
  EXPECT_FALSE(up.Filtered);
  store::JobRecord rec = MustJob(st(), "linkedin:jobs:6001");
  EXPECT_EQ(rec.Status, "new");
  // Starts at a value that differs from the expected 100, so a row callback that did not run would
  // show.
  int64_t rated = -1;
  auto found = st().QueryRow("SELECT relevance FROM jobs WHERE id = ?", {"linkedin:jobs:6001"},
                             [&](const store::Row& row) -> base::Status {
                               rated = row.Int(0);
                               return base::Ok();
                             });
  ASSERT_TRUE(found.has_value() && *found);
  EXPECT_EQ(rated, 100);
}

TEST_F(LinkedInIntakeTest, OldRecordsArePruned) {
  ASSERT_TRUE(svc->NoteLinkedInJob(ctx, "7001", "linkedin:jobs:7001").has_value());
  // A malformed id and an empty job are passed over without an error, leaving one record of three
  // calls.
  ASSERT_TRUE(svc->NoteLinkedInJob(ctx, "12", "x").has_value());
  ASSERT_TRUE(svc->NoteLinkedInJob(ctx, "7003", "").has_value());
  EXPECT_EQ(recs().size(), 1u);
  // Moves past a year, so noting 7002 drops the record of 7001.
  h.clock.Advance(366 * 24 * base::Hour);
  ASSERT_TRUE(svc->NoteLinkedInJob(ctx, "7002", "linkedin:jobs:7002").has_value());
  std::map<std::string, linkedInRec> left = recs();
  EXPECT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.contains("7002"));
}

}  // namespace
}  // namespace kestrova::pipeline
