/*
 * Pins which entries RemoteBoards returns, and in what order, for given roles, countries and title
 * families. Two tests compare the whole list; the others mostly pick out one source with
 * entries(), because the Remote OK feed and other sources come back in the same result. No client
 * or server is needed, since the function only builds slugs and labels.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ats/boards/remote.h"

namespace kestrova::ats {
namespace {

using B = jobs::Board;
using V = std::vector<std::string>;

// The entries of one source in their original order, so comparisons also check the order within
// that source.
std::vector<B> entries(const std::vector<B>& all, std::string_view source) {
  std::vector<B> out;
  for (const B& b : all) {
    if (b.Source == source) out.push_back(b);
  }
  return out;
}

TEST(RemoteBoards, WorkedExample) {
  // "Remote" is dropped from the second role, and the two countries and two families fill out the
  // search grids: 2 by 2 for Himalayas and again for Jobicy.
  auto got = RemoteBoards(V{"Senior Data Engineer", "Remote Data Engineer"}, V{"BR", "PT"},
                          V{"data", "engineering"});
  std::vector<B> want = {
      {"himalayas", "country=BR&q=Senior+Data+Engineer", "Himalayas: Senior Data Engineer, Brazil"},
      {"himalayas", "country=BR&q=Data+Engineer", "Himalayas: Data Engineer, Brazil"},
      {"himalayas", "country=PT&q=Senior+Data+Engineer", "Himalayas: Senior Data Engineer, Portugal"},
      {"himalayas", "country=PT&q=Data+Engineer", "Himalayas: Data Engineer, Portugal"},
      {"jobicy", "geo=brazil&industry=data-science", "Jobicy: brazil, data-science"},
      {"jobicy", "geo=brazil&industry=engineering", "Jobicy: brazil, engineering"},
      {"jobicy", "geo=portugal&industry=data-science", "Jobicy: portugal, data-science"},
      {"jobicy", "geo=portugal&industry=engineering", "Jobicy: portugal, engineering"},
      {"remoteok", "all", "Remote OK"},
      {"weworkremotely", "remote-programming-jobs", "We Work Remotely: programming"},
      {"weworkremotely", "remote-devops-sysadmin-jobs", "We Work Remotely: DevOps and sysadmin"},
  };
  // Order counts: country is the outer loop and role or industry the inner one. Programming
  // appears once, though both families map to it.
  EXPECT_EQ(got, want);
  // Every slug is one its reader accepts.
  for (const B& b : got) {
    if (b.Source == "himalayas") {
      EXPECT_TRUE(ParseHimalayasSearch(b.Slug)) << b.Slug;
    } else if (b.Source == "jobicy") {
      EXPECT_TRUE(ParseJobicySearch(b.Slug)) << b.Slug;
    }
  }
}

TEST(RemoteBoards, NothingKnownGivesTheWholeFeeds) {
  // Himalayas is absent because a search with neither words nor country has an empty slug and is
  // not offered; Jobicy's empty search has the slug "all" and stays.
  auto got = RemoteBoards({}, {}, {});
  std::vector<B> want = {
      {"jobicy", "all", "Jobicy: all"},
      {"remoteok", "all", "Remote OK"},
      {"weworkremotely", "remote-jobs", "We Work Remotely: all"},
  };
  EXPECT_EQ(got, want);
}

TEST(RemoteBoards, Countries) {
  // Three or more codes: searches without a country.
  auto many = RemoteBoards(V{"Nurse"}, V{"br", "pt", "de"}, V{"legal"});
  EXPECT_EQ(entries(many, "himalayas"), (std::vector<B>{{"himalayas", "q=Nurse", "Himalayas: Nurse"}}));
  EXPECT_EQ(entries(many, "jobicy"), (std::vector<B>{{"jobicy", "industry=legal", "Jobicy: legal"}}));
  // Any two bytes are a code; other lengths are ignored; repeats once.
  auto odd = RemoteBoards(V{"Nurse"}, V{"1a", "BRA", " br ", "BR"}, {});
  // "BRA" is skipped for its length, and " br " and "BR" become one code. "1A" is still searched,
  // but no country name appears in its label.
  EXPECT_EQ(entries(odd, "himalayas"),
            (std::vector<B>{{"himalayas", "country=1A&q=Nurse", "Himalayas: Nurse"},
                            {"himalayas", "country=BR&q=Nurse", "Himalayas: Nurse, Brazil"}}));
  // Iceland and Malta both fall back to europe: one Jobicy entry.
  auto eu = RemoteBoards({}, V{"is", "mt"}, {});
  EXPECT_EQ(entries(eu, "jobicy"), (std::vector<B>{{"jobicy", "geo=europe", "Jobicy: europe"}}));
  // Himalayas searches by the country itself, so the two codes stay apart here.
  EXPECT_EQ(entries(eu, "himalayas").size(), 2u);
  // A code CountryName does not know keeps only the role words in its label.
  auto unknown = RemoteBoards(V{"Dev"}, V{"zz"}, {});
  EXPECT_EQ(entries(unknown, "himalayas")[0].Company, "Himalayas: Dev");
  // No geo holds "zz", so Jobicy falls back to its unrestricted search.
  EXPECT_EQ(entries(unknown, "jobicy")[0].Slug, "all");
}

TEST(RemoteBoards, Roles) {
  // The first two roles have no words left and take no place. The next two are the same phrase
  // once folded, so "A" and "B" fill the three places and "C" is cut.
  auto got = RemoteBoards(V{"Remote", "Remote WFH", "Remote Sales Manager", "sales   manager",
                            "A", "B", "C"},
                          {}, {});
  EXPECT_EQ(entries(got, "himalayas"),
            (std::vector<B>{{"himalayas", "q=Sales+Manager", "Himalayas: Sales Manager"},
                            {"himalayas", "q=A", "Himalayas: A"},
                            {"himalayas", "q=B", "Himalayas: B"}}));
  // One role has a control character and the other is one character over the limit of 200. With
  // both skipped and no country, Himalayas gets no entry.
  auto ctl = RemoteBoards(V{"Dev\x01ops", std::string(201, 'x')}, {}, {});
  EXPECT_TRUE(entries(ctl, "himalayas").empty());
}

TEST(RemoteBoards, Families) {
  // Engineering gives two categories, data repeats one of them, and design supplies the third, so
  // product is left out. Jobicy stops after the first two families.
  auto got = RemoteBoards({}, {}, V{"engineering", "data", "design", "product"});
  EXPECT_EQ(entries(got, "weworkremotely"),
            (std::vector<B>{
                {"weworkremotely", "remote-programming-jobs", "We Work Remotely: programming"},
                {"weworkremotely", "remote-devops-sysadmin-jobs",
                 "We Work Remotely: DevOps and sysadmin"},
                {"weworkremotely", "remote-design-jobs", "We Work Remotely: design"}}));
  EXPECT_EQ(entries(got, "jobicy"),
            (std::vector<B>{{"jobicy", "industry=engineering", "Jobicy: engineering"},
                            {"jobicy", "industry=data-science", "Jobicy: data-science"}}));
  // "astronaut" is in neither table and "legal" has no We Work Remotely category, so the whole
  // feed is read instead.
  auto unknown = RemoteBoards({}, {}, V{"astronaut", "legal"});
  EXPECT_EQ(entries(unknown, "weworkremotely"),
            (std::vector<B>{{"weworkremotely", "remote-jobs", "We Work Remotely: all"}}));
  EXPECT_EQ(entries(unknown, "remoteok").size(), 1u);
}

}  // namespace
}  // namespace kestrova::ats
