// The board-knowledge records are a wire contract with the backend: these
// tests pin their JSON byte for byte, the members left out when empty
// included.
#include "ats/text/board_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"

namespace kestrova::ats {
namespace {

using base::json::Marshal;
using base::json::Unmarshal;

template <class T>
std::string JSON(const T& v) {
  base::Result<std::string> r = Marshal(v);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return r ? *r : std::string();
}

TEST(BoardRecordsTest, BoardReportLeavesOutOnlyEmptyFamiliesAndCountries) {
  EXPECT_EQ(JSON(BoardReport{}), R"({"source":"","slug":"","company":""})");
  BoardReport full{.Source = "greenhouse", .Slug = "acme", .Company = "Acme & Co",
                   .Families = {"engineering", "data"}, .Countries = {"br"}};
  EXPECT_EQ(JSON(full), R"({"source":"greenhouse","slug":"acme","company":"Acme \u0026 Co",)"
                        R"("families":["engineering","data"],"countries":["br"]})");
  EXPECT_EQ(JSON(BoardReportsRequest{.Boards = {{.Source = "lever", .Slug = "x"}}}),
            R"({"boards":[{"source":"lever","slug":"x","company":""}]})");
  EXPECT_EQ(full.Board(), (jobs::Board{"greenhouse", "acme", "Acme & Co"}));
}

TEST(BoardRecordsTest, PickLearnedLeavesOutEmptyCompanyListsAndZeroJobs) {
  EXPECT_EQ(JSON(PickLearned{.Source = "lever", .Slug = "acme"}),
            R"({"source":"lever","slug":"acme"})");
  PickLearned full{.Source = "ashby", .Slug = "acme", .Company = "Acme",
                   .Families = {"sales"}, .Countries = {"pt", "es"}, .Jobs = 3};
  EXPECT_EQ(JSON(full), R"({"source":"ashby","slug":"acme","company":"Acme",)"
                        R"("families":["sales"],"countries":["pt","es"],"jobs":3})");
  EXPECT_EQ(full.Board(), (jobs::Board{"ashby", "acme", "Acme"}));

  PickLearned back;
  ASSERT_TRUE(Unmarshal(JSON(full), back));
  EXPECT_EQ(back.Board(), full.Board());
  EXPECT_EQ(back.Families, full.Families);
  EXPECT_EQ(back.Countries, full.Countries);
  EXPECT_EQ(back.Jobs, 3);
}

TEST(BoardRecordsTest, PicksRequestWritesOnlyWhatIsSetInDeclaredOrder) {
  EXPECT_EQ(JSON(PicksRequest{}), "{}");
  EXPECT_EQ(JSON(PicksRequest{.Remote = true}), R"({"remote":true})");
  PicksRequest full{.TargetRoles = {"Data Engineer"},
                    .Headline = "Builds pipelines",
                    .Titles = {"Engineer", ""},
                    .Skills = {"Go", "SQL"},
                    .Countries = {"br"},
                    .Remote = true,
                    .Searches = {"data-br"},
                    .Learned = {{.Source = "lever", .Slug = "acme", .Jobs = 2}}};
  EXPECT_EQ(JSON(full),
            R"({"targetRoles":["Data Engineer"],"headline":"Builds pipelines",)"
            R"("titles":["Engineer",""],"skills":["Go","SQL"],"countries":["br"],)"
            R"("remote":true,"searches":["data-br"],)"
            R"("learned":[{"source":"lever","slug":"acme","jobs":2}]})");
}

TEST(BoardRecordsTest, AnswersDecode) {
  BoardReportsResponse counts;
  ASSERT_TRUE(Unmarshal(R"({"accepted":4,"rejected":1,"extra":true})", counts));
  EXPECT_EQ(counts, (BoardReportsResponse{4, 1}));
  EXPECT_EQ(JSON(BoardReportsResponse{}), R"({"accepted":0,"rejected":0})");
  // A count that is not a whole number is refused rather than cut.
  EXPECT_FALSE(Unmarshal(R"({"accepted":1.5})", counts));
  EXPECT_FALSE(Unmarshal(R"({"accepted":"4"})", counts));

  BoardSearchResponse found;
  ASSERT_TRUE(Unmarshal(R"({"boards":[{"source":"lever","slug":"acme","company":"Acme",)"
                        R"("industry":"fintech","found":"search"}]})",
                        found));
  ASSERT_EQ(found.Boards.size(), 1u);
  EXPECT_EQ(found.Boards[0].Industry, "fintech");
  EXPECT_EQ(found.Boards[0].Found, "search");
  EXPECT_EQ(found.Boards[0].Board(), (jobs::Board{"lever", "acme", "Acme"}));
  EXPECT_EQ(JSON(BoardSearchResponse{}), R"({"boards":[]})");
}

}  // namespace
}  // namespace kestrova::ats
