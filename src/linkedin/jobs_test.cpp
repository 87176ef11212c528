#include "linkedin/jobs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/url.h"
#include "linkedin/reader_errors.h"

namespace kestrova::linkedin {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneScope() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(ExternalApply, Addresses) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"https://jobs.example.com/apply?id=7", "https://jobs.example.com/apply?id=7"},
      {"  https://jobs.example.com/a  ", "https://jobs.example.com/a"},
      {"http://jobs.example.com/apply", ""},
      {"https://user:pw@jobs.example.com/apply", ""},
      {"https://user@jobs.example.com/apply", ""},
      {"javascript:alert(1)", ""},
      {"https:///path-only", ""},
      {"", ""},
      {"https:\\u002F\\u002Fjobs.example.com\\u002Fapply?a=1&amp;b=2",
       "https://jobs.example.com/apply?a=1&b=2"},
      {"https:\\/\\/jobs.example.com\\/x?a=1\\u0026b=2", "https://jobs.example.com/x?a=1&b=2"},
      {"https://www.linkedin.com/redir/redirect?url=https%3A%2F%2Fjobs.example.com%2Fa",
       "https://jobs.example.com/a"},
      {"https://www.linkedin.com/redir/redirect?url=" +
           base::url::QueryEscape("https://www.linkedin.com/safety/go?url=" +
                                  base::url::QueryEscape("https://jobs.example.com/twice")),
       "https://jobs.example.com/twice"},
      {"https://www.linkedin.com/redir/redirect?other=1", ""},
      {"https://www.linkedin.com/jobs/view/123/", ""},
      {"https://www.linkedin.com/redir/redirect?url=http%3A%2F%2Fjobs.example.com", ""},
      {"https://evil-linkedin.com/x", "https://evil-linkedin.com/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(externalApply(c.in), c.want) << c.in;
}

TEST(ExternalApply, RedirectNestingIsBounded) {
  std::string addr = "https://jobs.example.com/deep";
  for (int i = 0; i < 40; i++) {
    addr = "https://www.linkedin.com/redir/redirect?url=" + base::url::QueryEscape(addr);
  }
  EXPECT_EQ(externalApply(addr), "");
}

base::url::URL at(const std::string& s) {
  auto u = base::url::Parse(s);
  EXPECT_TRUE(u.has_value()) << s;
  return *u;
}

TEST(ParseJob, PostingFacts) {
  rawJob raw;
  raw.title = " Backend Engineer ";
  raw.company = "Acme";
  raw.location = "Lisbon";
  raw.description = "Build things.";
  raw.applyHref = "https://www.linkedin.com/redir/redirect?url=https%3A%2F%2Fboards.example.com%2F1";
  raw.applyLabel = "apply apply on company website";

  JobPosting p;
  ASSERT_TRUE(parseJob(at("https://www.linkedin.com/jobs/view/4012345678/?ref=x"), raw, p).has_value());
  EXPECT_EQ(p.JobID, "4012345678");
  EXPECT_EQ(p.URL, "https://www.linkedin.com/jobs/view/4012345678/");
  EXPECT_EQ(p.Title, "Backend Engineer");
  EXPECT_FALSE(p.EasyApply);
  EXPECT_EQ(p.ApplyURL, "https://boards.example.com/1");

  // The page data's address wins over the control's link.
  raw.dataApplyUrl = "https:\\u002F\\u002Fats.example.com\\u002Fjob?x=1&amp;y=2";
  ASSERT_TRUE(parseJob(at("https://www.linkedin.com/jobs/search/?currentJobId=55"), raw, p).has_value());
  EXPECT_EQ(p.JobID, "55");
  EXPECT_EQ(p.ApplyURL, "https://ats.example.com/job?x=1&y=2");

  // Easy Apply in any letter case and language leaves no apply address.
  raw.applyLabel = "Candidatura SIMPLIFICADA";
  ASSERT_TRUE(parseJob(at("https://www.linkedin.com/jobs/view/9/"), raw, p).has_value());
  EXPECT_TRUE(p.EasyApply);
  EXPECT_EQ(p.ApplyURL, "");
}

TEST(ParseJob, Refusals) {
  rawJob raw;
  raw.title = "T";
  raw.description = "D";
  raw.company = " Acme ";
  JobPosting p;
  auto off = parseJob(at("https://www.linkedin.com/feed/?currentJobId=abc"), raw, p);
  ASSERT_FALSE(off.has_value());
  EXPECT_TRUE(base::Is(off.error(), ErrDifferentPage));
  EXPECT_EQ(off.error().Message(),
            "the LinkedIn window shows a different page: open a job posting on LinkedIn first");
  EXPECT_EQ(p.Company, "Acme");
  EXPECT_EQ(p.JobID, "");

  raw.description = "  ";
  auto unread = parseJob(at("https://www.linkedin.com/jobs/view/77/"), raw, p);
  ASSERT_FALSE(unread.has_value());
  EXPECT_FALSE(base::Is(unread.error(), ErrDifferentPage));
  EXPECT_EQ(p.JobID, "77");
  EXPECT_EQ(p.URL, "https://www.linkedin.com/jobs/view/77/");
  EXPECT_EQ(p.Title, "T");
}

TEST(PostedAgo, Texts) {
  ZoneScope zone("America/Sao_Paulo");
  const base::Time now = base::Date(2024, 5, 31, 15, 30, 0, 0, base::Location::Local());
  struct Case {
    std::string text;
    std::optional<base::Time> want;
  };
  const Case cases[] = {
      {"Just now", now},
      {"hoje", now},
      {"Reposted 3 hours ago", now.Add(-3 * base::Hour)},
      {"an hour ago", now.Add(-base::Hour)},
      {"15 minutes ago", now.Add(-15 * base::Minute)},
      {"há uma semana", base::Date(2024, 5, 24, 15, 30, 0, 0, base::Location::Local())},
      {"Publicada  há 2 dias", base::Date(2024, 5, 29, 15, 30, 0, 0, base::Location::Local())},
      {"hace un mes", base::Date(2024, 5, 1, 15, 30, 0, 0, base::Location::Local())},
      {"hace 2 años", base::Date(2022, 5, 31, 15, 30, 0, 0, base::Location::Local())},
      // April has no 31st: a month back from May 31 rolls over to May 1.
      {"1 month ago", base::Date(2024, 5, 1, 15, 30, 0, 0, base::Location::Local())},
      {"3 months ago", base::Date(2024, 3, 2, 15, 30, 0, 0, base::Location::Local())},
      {"há 1 mês", base::Date(2024, 5, 1, 15, 30, 0, 0, base::Location::Local())},
      {"yesterday", std::nullopt},
      {"3 hours", std::nullopt},
      {"99999999999 years ago", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(postedAgo(c.text, now), c.want) << c.text;
}

TEST(PostedAgo, CalendarDaysFollowTheLocalZone) {
  // Brazil had daylight saving until 2019: a day back over its start is 23
  // hours, not 24.
  ZoneScope zone("America/Sao_Paulo");
  const base::Time now = base::Date(2018, 11, 5, 12, 0, 0, 0, base::Location::Local());
  auto got = postedAgo("2 days ago", now);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Hour(), 12);
  EXPECT_EQ(got->Day(), 3);
  EXPECT_EQ(now.Sub(*got), 47 * base::Hour);
}

TEST(WorkModeWord, Folded) {
  for (const char* w : {"Remote", "Híbrido", "on-site", "On site", "En remoto", "En el sitio"}) {
    EXPECT_TRUE(workModeWord(w)) << w;
  }
  for (const char* w : {"Lisbon", "remotely", ""}) EXPECT_FALSE(workModeWord(w)) << w;
}

rawJobCard card(std::vector<std::string> ids, std::vector<std::string> lines) {
  rawJobCard c;
  c.ids = std::move(ids);
  c.lines = std::move(lines);
  return c;
}

TEST(CardJobID, Sources) {
  EXPECT_EQ(cardJobID(card({"12", "4012345678"}, {})), "4012345678");
  EXPECT_EQ(cardJobID(card({"urn:li:fsd_jobPosting:3999999"}, {})), "3999999");
  rawJobCard c;
  c.hrefs = {"https://www.linkedin.com/jobs/view/senior-dev-at-acme-3888888/?trk=x"};
  EXPECT_EQ(cardJobID(c), "3888888");
  c.hrefs = {"https://www.linkedin.com/jobs/search/?currentJobId=3777777&f=1"};
  EXPECT_EQ(cardJobID(c), "3777777");
  c.hrefs = {"https://www.linkedin.com/jobs/view/1234/"};
  EXPECT_EQ(cardJobID(c), "");
}

TEST(ParseJobCard, LinesAndSelectors) {
  ZoneScope zone("UTC");
  const base::Time now = base::Date(2024, 6, 10, 9, 0, 0, 0, base::Location::Local());

  // No title selector matched: the first free line is the title, the next
  // the company; noise, insights, applicants and salaries are never fields.
  rawJobCard c = card({"4000001"}, {"Promoted", "Senior Developer with verification",
                                    "Acme Corp", "São Paulo, SP (Híbrido)", "Easy Apply",
                                    "R$ 12.000/mês", "23 applicants", "3 connections work here",
                                    "Acme Corp logo", "2 weeks ago"});
  auto got = parseJobCard("4000001", now, c);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Title, "Senior Developer");
  EXPECT_EQ(got->Company, "Acme Corp");
  EXPECT_EQ(got->Location, "São Paulo, SP");
  EXPECT_EQ(got->WorkMode, "Híbrido");
  EXPECT_TRUE(got->EasyApply);
  EXPECT_EQ(got->Posted, "2 weeks ago");
  EXPECT_EQ(got->PostedAt, base::Date(2024, 5, 27, 9, 0, 0, 0, base::Location::Local()));
  EXPECT_EQ(got->URL, "https://www.linkedin.com/jobs/view/4000001/");

  // Selector values win, lines repeating them are skipped, a lone work-mode
  // line fills the mode, the time element replaces the posted text and a
  // past datetime gives the day.
  rawJobCard s = card({"4000002"}, {"Data Engineer", "Globex", "Remote", "1 day ago"});
  s.title = "Data Engineer";
  s.company = "Globex";
  s.location = "Lisbon";
  s.time = "1 day ago";
  s.datetime = "2024-06-08";
  got = parseJobCard("4000002", now, s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Location, "Lisbon");
  EXPECT_EQ(got->WorkMode, "Remote");
  EXPECT_EQ(got->PostedAt, base::Date(2024, 6, 8, 0, 0, 0, 0, base::Location::Local()));

  // A datetime in the future is ignored: the posted text decides.
  s.datetime = "2024-07-01";
  got = parseJobCard("4000002", now, s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->PostedAt, base::Date(2024, 6, 9, 9, 0, 0, 0, base::Location::Local()));

  // Nothing but noise: not loaded.
  EXPECT_FALSE(parseJobCard("4000003", now, card({"4000003"}, {"Promoted", "Viewed"})).has_value());
}

TEST(ParseJobSearch, OneCardPerIDAndAtMostAHundred) {
  const base::Time now = base::Date(2024, 6, 10, 9, 0, 0, 0, base::Location::UTC());
  std::vector<rawJobCard> cards;
  cards.push_back(card({"5000001"}, {"Promoted"}));           // not loaded yet
  cards.push_back(card({"5000001"}, {"Title A", "Company A"}));  // the loaded copy
  cards.push_back(card({"5000001"}, {"Title B", "Company B"}));  // a repeat
  cards.push_back(card({}, {"no id", "at all"}));
  for (int i = 0; i < 101; i++) {
    cards.push_back(card({std::to_string(6000000 + i)}, {"T", "C"}));
  }
  JobSearch got = parseJobSearch("https://www.linkedin.com/jobs/search/", cards, now);
  EXPECT_EQ(got.NotLoaded, 1);
  ASSERT_EQ(got.Cards.size(), 100u);
  EXPECT_EQ(got.Cards[0].Title, "Title A");
  EXPECT_EQ(got.Cards[99].JobID, "6000098");
}

}  // namespace
}  // namespace kestrova::linkedin
