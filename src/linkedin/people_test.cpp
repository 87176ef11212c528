/*
 * Checks the parsing of LinkedIn cards on fixed data, with no browser or page script involved.
 * Literal lines and addresses, shaped like a page script's answer, go into the parsers, and the
 * people, posters, profile names and counts that come out are compared with expected values. The
 * last parts cover what a failed read reports: the diagnostic summary and the error that carries
 * it. The tests share only the personCard helper and can run in any order.
 */
#include "linkedin/people.h"

#include <gtest/gtest.h>

#include "linkedin/reader_errors.h"

namespace kestrova::linkedin {
namespace {

TEST(Mutuals, Rules) {
  struct Case {
    std::string line;
    int64_t want;
  };
  // A named person counts on top of the number of others, so "Ana and 12 other" is 13, while a
  // bare "7 mutual connections" stays 7. Commas group thousands. A line without names or a number
  // gives 0, and so does a number too large for int64_t.
  const Case cases[] = {
      {"Ana Souza and 12 other mutual connections", 13},
      {"Ana and 1,204 other mutual connections", 1205},
      {"Ana and 1 other mutual connection", 2},
      {"7 mutual connections", 7},
      {"1,500 mutual connections", 1500},
      {"Ana Souza and Bruno Lima are mutual connections", 2},
      {"Ana Souza is a mutual connection", 1},
      {"mutual connections", 0},
      {"Ana and 99999999999999999999999 other mutual connections", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(mutuals(c.line), c.want) << c.line;
}

// The host, port, query and any path after the name are replaced by the public form, while percent
// escapes in the name stay as written. A company page, "/in/" without a name and an empty address
// come back unchanged.
TEST(CanonicalHref, Forms) {
  EXPECT_EQ(canonicalHref("https://br.linkedin.com/in/ana-souza-123?miniProfile=x"),
            "https://www.linkedin.com/in/ana-souza-123/");
  EXPECT_EQ(canonicalHref("http://127.0.0.1:8080/in/bruno/details/"),
            "https://www.linkedin.com/in/bruno/");
  EXPECT_EQ(canonicalHref("https://www.linkedin.com/in/jos%C3%A9/"),
            "https://www.linkedin.com/in/jos%C3%A9/");
  EXPECT_EQ(canonicalHref("https://www.linkedin.com/company/acme/"),
            "https://www.linkedin.com/company/acme/");
  EXPECT_EQ(canonicalHref("https://www.linkedin.com/in/"), "https://www.linkedin.com/in/");
  EXPECT_EQ(canonicalHref(""), "");
}

rawCard personCard(std::string href, std::vector<std::string> lines) { return {std::move(href), std::move(lines)}; }

// Eight cards give four people. Dropped are the anonymous "LinkedIn Member", the second "ana" that
// differs only in letter case, the card without a link, and the one whose lines are just a button
// and a status.
TEST(ParsePeople, Cards) {
  std::vector<rawCard> cards = {
      personCard("https://www.linkedin.com/in/ana/",
           {"Ana Souza", "Ana Souza", "View Ana Souza’s profile", "• 2nd",
            "Tech Recruiter at Acme", "São Paulo, Brazil", "Current: Talent at Acme",
            "Bruno and 12 other mutual connections", "Connect"}),
      personCard("https://www.linkedin.com/in/bruno/", {"Bruno Lima • 2nd", "Recruiter"}),
      personCard("https://www.linkedin.com/in/carla/", {"Carla", "3rd", "Sourcer", "Skills: Go"}),
      personCard("https://www.linkedin.com/in/dora/",
           {"Dora 1st degree connection", "1st", "People Partner", "Lisbon", "Provides services - HR"}),
      personCard("https://www.linkedin.com/in/member/", {"LinkedIn Member", "Recruiter"}),
      personCard("https://www.linkedin.com/in/ANA/", {"Ana again", "Other"}),
      personCard("", {"No link", "Recruiter"}),
      personCard("https://www.linkedin.com/in/emil/", {"Message", "Status is online"}),
  };
  std::vector<Person> got = parsePeople(cards);
  // ASSERT stops the test here on a wrong count, so the indexing below stays within the vector.
  ASSERT_EQ(got.size(), 4u);

  EXPECT_EQ(got[0].Name, "Ana Souza");
  EXPECT_EQ(got[0].Headline, "Tech Recruiter at Acme");
  EXPECT_EQ(got[0].Location, "São Paulo, Brazil");
  EXPECT_EQ(got[0].Degree, "2nd");
  // 12 others plus the named Bruno.
  EXPECT_EQ(got[0].Mutuals, 13);
  EXPECT_EQ(got[0].Snippet, "Current: Talent at Acme");
  EXPECT_EQ(got[0].ProfileURL, "https://www.linkedin.com/in/ana/");

  // The degree sits on the name line here: it is split off, and "Recruiter" still becomes the
  // headline.
  EXPECT_EQ(got[1].Name, "Bruno Lima");
  EXPECT_EQ(got[1].Degree, "2nd");
  EXPECT_EQ(got[1].Headline, "Recruiter");

  EXPECT_EQ(got[2].Name, "Carla");
  // A plain "3rd" is stored as "3rd+".
  EXPECT_EQ(got[2].Degree, "3rd+");
  EXPECT_EQ(got[2].Headline, "Sourcer");
  EXPECT_EQ(got[2].Snippet, "Skills: Go");

  EXPECT_EQ(got[3].Name, "Dora");
  EXPECT_EQ(got[3].Degree, "1st");
  EXPECT_EQ(got[3].Location, "Lisbon");
}

TEST(NetworkProfiles, OncePerNameInAnyCase) {
  std::vector<rawCard> cards = {personCard("https://www.linkedin.com/in/ana/", {}),
                                personCard("https://www.linkedin.com/in/ANA/", {}),
                                personCard("https://www.linkedin.com/company/x/", {}),
                                personCard("https://www.linkedin.com/in/bruno/", {})};
  EXPECT_EQ(networkProfiles(cards), (std::vector<std::string>{"ana", "bruno"}));
}

TEST(PeopleDiag, SummaryAndReadError) {
  PeopleDiag d;
  // Unset texts print as "none" or "-". Some labels differ from the field names: Found prints as
  // matched, Linked as profile-links and Empty as no-results-text.
  EXPECT_EQ(d.String(),
            "tabs=0 people-tabs=0 chosen=none ready=- loading=false stage=- matched=0 cards=0 "
            "profile-links=0 parsed=0 no-results-text=false");
  d.Tabs = 2;
  d.PeopleTabs = 1;
  d.Chosen = "other";
  d.Ready = "complete";
  d.Loading = true;
  d.Stage = "structure";
  d.Found = 4;
  d.Cards = 3;
  d.Linked = 2;
  d.Parsed = 1;
  d.Empty = true;
  EXPECT_EQ(d.String(),
            "tabs=2 people-tabs=1 chosen=other ready=complete loading=true stage=structure "
            "matched=4 cards=3 profile-links=2 parsed=1 no-results-text=true");
  // Wrapping must change neither the message nor what base::Is finds, while base::As still reaches
  // the diag.
  base::Error err = newReadError(ErrPeopleUnreadable, d);
  EXPECT_TRUE(base::Is(err, ErrPeopleUnreadable));
  EXPECT_EQ(err.Message(), ErrPeopleUnreadable.Message());
  const readError* re = base::As<readError>(err);
  ASSERT_NE(re, nullptr);
  EXPECT_EQ(re->Diag.Found, 4);
}

// The card's title, the separate degree line, "Job poster" and the button must not end up as name
// or headline.
TEST(ParsePoster, HiringTeamCards) {
  JobPoster p = parsePoster("https://www.linkedin.com/jobs/view/1/",
                            "https://www.linkedin.com/in/rita-recruits/?trk=x",
                            {"Meet the hiring team", "Rita Alves • 2nd", "2nd",
                             "Senior Technical Recruiter", "Job poster", "Message"});
  EXPECT_EQ(p.Name, "Rita Alves");
  EXPECT_EQ(p.Headline, "Senior Technical Recruiter");
  EXPECT_EQ(p.ProfileURL, "https://www.linkedin.com/in/rita-recruits/");

  // The Portuguese card has its degree as "1º" with no bullet before it, and an empty page address
  // does not stop the parse.
  JobPoster pt = parsePoster("", "https://www.linkedin.com/in/joao/",
                             {"Conheça a equipe de contratação", "João Dias 1º",
                              "Recrutador", "Enviar mensagem"});
  EXPECT_EQ(pt.Name, "João Dias");
  EXPECT_EQ(pt.Headline, "Recrutador");

  // Without a profile link there is no poster, even though a name line is present.
  JobPoster none = parsePoster("", "", {"Rita"});
  EXPECT_EQ(none.Name, "");
  EXPECT_EQ(none.ProfileURL, "");
}

}  // namespace
}  // namespace kestrova::linkedin
