/*
 * Checks the evidence list, the learned boards, the title classes and the picks cache, each test
 * on a store of its own where it needs one. Times are set an hour or more apart from kT0, so what
 * is newest is decided by the test and not by the clock. The two tests of the table limits fill
 * the store just past its limit and check which row goes.
 */
#include "store/board_knowledge.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::One;

// The source is fixed, so the slug alone decides the key: slug "a" is stored as "greenhouse:a".
LearnedSighting Seen(std::string_view slug, std::string_view title, std::string_view company = "Acme",
                     std::string_view location = "") {
  return LearnedSighting{jobs::Board{"greenhouse", std::string(slug), std::string(company)},
                         std::string(title), std::string(location)};
}

TEST(Evidence, WhiteSpaceRepeatsAndCap) {
  std::vector<std::string> list;
  addEvidence(list, "  Data   Engineer ");
  addEvidence(list, "Analyst");
  addEvidence(list, "Data Engineer");
  addEvidence(list, "data engineer");
  addEvidence(list, "   ");
  // The second "Data Engineer" moved to the front instead of being added again, the lower-case one
  // is a separate entry, and the blank text changed nothing.
  EXPECT_EQ(list, (std::vector<std::string>{"data engineer", "Data Engineer", "Analyst"}));
  // Adds t0 to t20, which is 21 texts for 20 places, so t0 and the three earlier entries fall off
  // the end.
  for (int i = 0; i < 21; ++i) addEvidence(list, base::Sprintf("t%d", i));
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front(), "t20");
  EXPECT_EQ(list.back(), "t1");
}

TEST(LearnedBoards, RecordCountsNewBoardsAndKeepsReportedAndCompany) {
  ClockStore cs;
  // Board a is seen twice in one batch, once with a blank title. It counts as one new board with
  // two jobs and one title.
  std::vector<LearnedSighting> first = {Seen("a", "Engineer", ""), Seen("a", "  ", ""), Seen("b", "X")};
  auto n = RecordLearnedBoards(cs.s(), first, kT0, nullptr);
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 2);
  std::vector<std::string> keys = {"greenhouse:a"};
  ASSERT_TRUE(MarkLearnedReported(cs.s(), keys, kT0).has_value());
  std::vector<LearnedSighting> later = {Seen("a", "Designer", "Acme Inc")};
  ASSERT_TRUE(RecordLearnedBoards(cs.s(), later, kT0.Add(base::Hour), nullptr).has_value());
  std::vector<LearnedSighting> again = {Seen("a", "Other", "Replaced")};
  ASSERT_TRUE(RecordLearnedBoards(cs.s(), again, kT0.Add(2 * base::Hour), nullptr).has_value());

  auto boards = LearnedBoards(cs.s());
  ASSERT_TRUE(boards.has_value());
  ASSERT_EQ(boards->size(), 2u);
  // Boards come back with the last seen first, and a was seen two hours after b.
  const LearnedBoard& a = (*boards)[0];
  EXPECT_EQ(a.Key(), "greenhouse:a");
  // The first sighting had no company, the second filled it in, and the third could no longer
  // replace it.
  EXPECT_EQ(a.Board.Company, "Acme Inc");
  // Two sightings in the first batch and one in each of the two later ones; the blank title counts
  // too.
  EXPECT_EQ(a.Jobs, 4);
  EXPECT_EQ(a.Titles, (std::vector<std::string>{"Other", "Designer", "Engineer"}));
  EXPECT_EQ(a.FirstSeen, kT0);
  EXPECT_EQ(a.LastSeen, kT0.Add(2 * base::Hour));
  // Seeing the board again after it was reported left the report time as it was.
  EXPECT_EQ(a.ReportedAt, kT0);
  auto unreported = UnreportedLearnedBoards(cs.s(), 10);
  ASSERT_TRUE(unreported.has_value());
  ASSERT_EQ(unreported->size(), 1u);
  EXPECT_EQ((*unreported)[0].Key(), "greenhouse:b");

  std::vector<std::string> both = {"greenhouse:a", "greenhouse:b", "greenhouse:none"};
  // Three titles from a, one from b and none from the unknown key.
  EXPECT_EQ(LearnedTitles(cs.s(), both).value().size(), 4u);
}

TEST(LearnedBoards, CapEvictsTheOldestLastSeen) {
  ClockStore cs;
  std::vector<LearnedSighting> many;
  // The padded numbers make the order of the keys as text the same as the order of i, which the
  // tie below relies on.
  for (int i = 0; i < 1000; ++i) many.push_back(Seen(base::Sprintf("b%04d", i), "T"));
  ASSERT_TRUE(RecordLearnedBoards(cs.s(), many, kT0, nullptr).has_value());
  // Refresh all but b0000 and b0001; then one new board evicts the older of the ties.
  std::vector<LearnedSighting> refresh(many.begin() + 2, many.end());
  ASSERT_TRUE(RecordLearnedBoards(cs.s(), refresh, kT0.Add(base::Hour), nullptr).has_value());
  std::vector<LearnedSighting> fresh = {Seen("new", "T")};
  auto n = RecordLearnedBoards(cs.s(), fresh, kT0.Add(2 * base::Hour), nullptr);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 1);
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM learned_boards"), "1000");
  // b0000 and b0001 were last seen at the same time. The trim keeps the smaller key, so b0001
  // makes room for the new board.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM learned_boards WHERE board = 'greenhouse:b0001'"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM learned_boards WHERE board = 'greenhouse:b0000'"), "1");
}

TEST(TitleClasses, VersionChangeClearsAndCapKeepsNewest) {
  ClockStore cs;
  std::map<std::string, ats::TitleClass> classes = {
      {"Engineer", ats::TitleClass{{"engineering"}, true}}, {"Chef", ats::TitleClass{}}};
  ASSERT_TRUE(SaveTitleClasses(cs.s(), classes, kT0).has_value());
  std::vector<std::string> ask = {"Engineer", "Chef", "Pilot"};
  auto got = TitleClasses(cs.s(), ask);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at("Engineer").Families, std::vector<std::string>{"engineering"});
  EXPECT_TRUE(got->at("Engineer").Software);

  ASSERT_TRUE(SetClassifierVersion(cs.s(), "v1").has_value());
  EXPECT_EQ(ClassifierVersion(cs.s()).value(), "v1");
  // Going from no version to "v1" is a change as well, so classes saved before it are cleared.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM title_classes"), "0");
  ASSERT_TRUE(SaveTitleClasses(cs.s(), classes, kT0).has_value());
  // Setting the version already stored must leave the classes alone, as the count of 2 shows.
  ASSERT_TRUE(SetClassifierVersion(cs.s(), "v1").has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM title_classes"), "2");

  std::map<std::string, ats::TitleClass> lots;
  // Together with the two already saved this makes 50,001 rows, one more than the limit.
  for (int i = 0; i < 49999; ++i) lots[base::Sprintf("t%05d", i)] = ats::TitleClass{};
  ASSERT_TRUE(SaveTitleClasses(cs.s(), lots, kT0.Add(base::Hour)).has_value());
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM title_classes"), "50000");
  // Of the two oldest (equal times), the one last in byte order goes.
  EXPECT_EQ(One(cs.s(), "SELECT group_concat(title) FROM title_classes WHERE seen_at = ?",
                {ts(kT0)}),
            "Chef");
}

TEST(Picks, FoundOnlyWithAFetchTime) {
  ClockStore cs;
  auto none = Picks(cs.s());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->second);
  PicksCache c;
  c.Fingerprint = "fp";
  c.Response.Families = {"engineering"};
  ASSERT_TRUE(SavePicks(cs.s(), c).has_value());
  // Without a fetch time the cache is stored and handed back, but the flag says it is not usable
  // as an answer.
  EXPECT_FALSE(Picks(cs.s()).value().second);
  EXPECT_EQ(Picks(cs.s()).value().first.Fingerprint, "fp");
  // The same instant as kT0 given in another zone, to show that the stored text is in UTC.
  c.FetchedAt = kT0.In(base::FixedZone("BRT", -3 * 3600));
  ASSERT_TRUE(SavePicks(cs.s(), c).has_value());
  auto got = Picks(cs.s()).value();
  EXPECT_TRUE(got.second);
  EXPECT_EQ(got.first.FetchedAt, kT0);
  EXPECT_NE(One(cs.s(), "SELECT value FROM app_state WHERE key = 'boards.picks'")
                .find("\"fetchedAt\":\"2024-05-01T10:00:00Z\""),
            std::string::npos);
}

}  // namespace
}  // namespace kestrova::store
