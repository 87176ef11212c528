/*
 * Checks how a profile becomes a sheet of application answers, together with the text helpers that
 * work rests on. The helpers for folding, keys, months and link hosts are run over small tables of
 * inputs with exact results. The DefaultAnswers tests fill in a Profile, fix the clock at June
 * 2026 and read the rows by key through ByKey, or by index where position is the point. Position
 * carries meaning: the standard questions come first, in the order of StandardQuestions(), and
 * saved answers under other keys follow them.
 */
#include "profile/answers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace kestrova::profile {
namespace {


// Mid-month, so the month is the same in every local zone.
base::FakeClock ClockAt(int64_t year, int64_t month) {
  return base::FakeClock(base::Date(year, month, 15, 12, 0, 0, 0, base::Location::Local()));
}

// Copies the rows, so the map may outlive a temporary sheet. emplace keeps the first row of a
// repeated key; tests that care about repeats therefore check the sheet's size or its indexes as
// well. Callers read with [], which needs a mutable map because it inserts a blank Answer for an
// absent key.
std::map<std::string, Answer> ByKey(const std::vector<Answer>& sheet) {
  std::map<std::string, Answer> out;
  for (const Answer& a : sheet) out.emplace(a.Key, a);
  return out;
}

// A run of characters that are neither letters nor digits turns into one space, and the ends are
// trimmed: "C++ / 20 años\t\n" loses the pluses, the slash and the trailing whitespace and gives
// "c 20 anos". An apostrophe separates too, hence "what s". Text made of punctuation alone folds
// to the same empty string as no text.
TEST(FoldQuestion, FoldsCaseAccentsAndPunctuation) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"  Você é PcD?  ", "voce e pcd"},
      {"What's your notice-period?", "what s your notice period"},
      {"ÀÁÂÃÄÅ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖ ÙÚÛÜ Ý ÿ", "aaaaaa c eeee iiii n ooooo uuuu y y"},
      {"Straße, Øresund", "straße øresund"},  // letters outside the table stay as they are
      {"C++ / 20 años\t\n", "c 20 anos"},
      {"日本語 OK", "日本語 ok"},
      {"Informac\u0327a\u0303o", "informacao"},  // combining accents fold like precomposed ones
      {"?!", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(foldQuestion(c.in), c.want) << c.in;
}

TEST(QuestionKey, SpellingsOfOneQuestionShareAKey) {
  // The literal keys pin how a key is derived. Saved answers are matched by key, so a change to
  // the folding or to the derivation would leave answers stored under the old keys without their
  // question. These three spellings all fold to "voce e pcd".
  EXPECT_EQ(QuestionKey("Você é PcD?"), "q_fb8777fcc9f4");
  EXPECT_EQ(QuestionKey("  VOCE E PCD"), "q_fb8777fcc9f4");
  EXPECT_EQ(QuestionKey("voce, é... pcd"), "q_fb8777fcc9f4");
  EXPECT_EQ(QuestionKey("What's your notice-period?"), "q_ecf1d01ee74a");
  EXPECT_EQ(QuestionKey("WHAT S your  notice period"), "q_ecf1d01ee74a");
  // One added word has to give another key, or the answer to a question would be offered for its
  // negation.
  EXPECT_NE(QuestionKey("Você é PcD?"), QuestionKey("Você não é PcD?"));
}

TEST(ScopedKey, FoldsTheScopeOnly) {
  // The folded scope has its spaces turned into underscores: "R$ (BRL)" folds to "r brl" and is
  // joined on as "r_brl".
  EXPECT_EQ(ScopedKey("desired_salary", "R$ (BRL)"), "desired_salary:r_brl");
  EXPECT_EQ(ScopedKey("previously_worked_here", "  Acme, Inc. — São Paulo "),
            "previously_worked_here:acme_inc_sao_paulo");
  // The part before the colon keeps its capitals, so callers must pass that part exactly as it is
  // to be looked up.
  EXPECT_EQ(ScopedKey("Language_Level", "Inglês"), "Language_Level:ingles");
}

TEST(SplitScopedKey, SplitsAtTheFirstColon) {
  EXPECT_EQ(SplitScopedKey("language_level:english"), std::make_pair(std::string("language_level"), std::string("english")));
  EXPECT_EQ(SplitScopedKey("email"), std::make_pair(std::string("email"), std::string()));
  // Later colons belong to the scope, which is why "b:c" comes back whole.
  EXPECT_EQ(SplitScopedKey("a:b:c"), std::make_pair(std::string("a"), std::string("b:c")));
  // The round trip returns the folded scope, not the text "R$ (BRL)" that went in.
  EXPECT_EQ(SplitScopedKey(ScopedKey("desired_salary", "R$ (BRL)")),
            std::make_pair(std::string("desired_salary"), std::string("r_brl")));
}

// A month is a single number, year * 12 plus the month counted from zero, so "2019-03" is 24228 +
// 2 = 24230. December 2019 (24239) and January 2020 (24240) are neighbours, which lets spans
// across years be computed by subtraction. Surrounding whitespace is accepted, but the year needs
// four digits and the month two.
TEST(ParseMonth, ReadsMonthsAndYearsAndNothingElse) {
  struct Case {
    std::string in;
    // The two parsers differ for a bare year only; unreadable text gives nullopt from both, never
    // a month number.
    std::optional<int64_t> month, end;
  } cases[] = {
      {"2019-03", 2019 * 12 + 2, 2019 * 12 + 2},
      {" 2019-12\n", 2019 * 12 + 11, 2019 * 12 + 11},
      {"2019", 2019 * 12, 2019 * 12 + 11},  // a bare year: January, or December as an end
      {" 2019 ", 2019 * 12, 2019 * 12 + 11},
      {"2019-13", std::nullopt, std::nullopt},
      {"2019-00", std::nullopt, std::nullopt},
      {"2019-3", std::nullopt, std::nullopt},
      {"2019/03", std::nullopt, std::nullopt},
      {"19-03", std::nullopt, std::nullopt},
      {"20190", std::nullopt, std::nullopt},
      {"Present", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseMonth(c.in), c.month) << c.in;
    EXPECT_EQ(parseEndMonth(c.in), c.end) << c.in;
  }
}

TEST(LinkHost, ParsesWithOrWithoutScheme) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"https://www.LinkedIn.com:8443/in/ana", "linkedin.com"},
      {"  linkedin.com/in/ana ", "linkedin.com"},
      {"www.github.com/ana", "github.com"},
      {"linkedin.com:443/in/ana", "linkedin.com"},
      {"ftp://files.example.org/x", "files.example.org"},
      {"http://[::1", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(linkHost(c.in), c.want) << c.in;
}

TEST(DefaultAnswers, EmptyProfileGivesTheStandardSheet) {
  auto clock = ClockAt(2026, 6);
  std::vector<Answer> sheet = DefaultAnswers(Profile{}, clock);
  ASSERT_EQ(sheet.size(), 27u);
  int derived = 0, defaults = 0, plain = 0;
  for (size_t i = 0; i < sheet.size(); ++i) {
    const Answer& a = sheet[i];
    // Compared by index, so the order of the sheet is pinned along with its contents.
    EXPECT_EQ(a.Key, StandardQuestions()[i].Key);
    EXPECT_EQ(a.Question, StandardQuestions()[i].Question);
    // A row is derived, a default or neither; being both is ruled out, and the three counters
    // below rely on that.
    EXPECT_FALSE(a.Derived && a.Default) << a.Key;
    if (a.Derived) {
      ++derived;
      // The flag stays on although the empty profile has nothing to derive from, so a blank
      // derived row can still be told from a plain one.
      EXPECT_EQ(a.Answer, "") << a.Key;
    } else if (a.Default) {
      ++defaults;
      EXPECT_NE(a.Answer, "") << a.Key;
    } else {
      ++plain;
      EXPECT_EQ(a.Answer, "") << a.Key;
    }
    EXPECT_EQ(a.Optional, a.Key.starts_with("eeo_")) << a.Key;
  }
  // 11 + 7 + 9 makes the 27 rows, so moving a standard question from one group to another shifts
  // two of these numbers.
  EXPECT_EQ(derived, 11);
  EXPECT_EQ(defaults, 7);
  EXPECT_EQ(plain, 9);
  auto by = ByKey(sheet);
  EXPECT_EQ(by["referral_source"].Answer, "Company website");
  EXPECT_EQ(by["current_salary"].Answer, "Prefer not to disclose");
  EXPECT_EQ(by["related_to_employee"].Answer, "No");
  EXPECT_EQ(by["eeo_disability"].Answer, "Prefer not to say");
}

TEST(DefaultAnswers, AnswersFromPreferencesAndBasics) {
  auto clock = ClockAt(2026, 6);
  // The first two rows ask for sponsorship but state no authorization, and sponsorship stays blank
  // there instead of becoming "Yes". A salary of -5 counts as not stated, just like 0, and its
  // currency is then left out too. A blank currency leaves the bare number, "120000".
  struct Case {
    std::string name;
    std::string auth;
    bool sponsor;
    int64_t salary;
    std::string currency;
    std::string want_auth, want_sponsor, want_salary;
  } cases[] = {
      {"nothing stated", "", true, 0, "USD", "", "", ""},
      {"spaces only", "  ", true, -5, "USD", "", "", ""},
      {"needs a visa", " Citizen of Brazil ", true, 9000, "BRL", "Citizen of Brazil", "Yes", "9000 BRL"},
      {"no visa, no currency", "EU citizen", false, 120000, " ", "EU citizen", "No", "120000"},
  };
  for (const Case& c : cases) {
    Profile p = New();
    p.Preferences.WorkAuthorization = c.auth;
    p.Preferences.NeedsSponsorship = c.sponsor;
    p.Preferences.SalaryMin = c.salary;
    p.Preferences.SalaryCurrency = c.currency;
    auto by = ByKey(DefaultAnswers(p, clock));
    EXPECT_EQ(by["work_authorization"].Answer, c.want_auth) << c.name;
    EXPECT_EQ(by["needs_sponsorship"].Answer, c.want_sponsor) << c.name;
    EXPECT_EQ(by["desired_salary"].Answer, c.want_salary) << c.name;
  }

  // Values taken from the basics and preferences lose the whitespace around them, including the
  // newline after the address.
  Profile p = New();
  p.Basics.Phone = " +55 11 99999-0000 ";
  p.Basics.Email = "ana@example.com\n";
  p.Basics.Location = "São Paulo, Brazil";
  p.Preferences.NoticePeriod = "30 days ";
  auto by = ByKey(DefaultAnswers(p, clock));
  EXPECT_EQ(by["phone"].Answer, "+55 11 99999-0000");
  EXPECT_EQ(by["email"].Answer, "ana@example.com");
  EXPECT_EQ(by["current_location"].Answer, "São Paulo, Brazil");
  EXPECT_EQ(by["notice_period"].Answer, "30 days");
}

TEST(DefaultAnswers, YearsOfExperienceCountsEachMonthOnce) {
  auto clock = ClockAt(2026, 6);
  // Sets just the three fields that decide how long a role lasted.
  auto role = [](std::string start, std::string end, bool current) {
    Experience e;
    e.Start = std::move(start);
    e.End = std::move(end);
    e.Current = current;
    return e;
  };
  // Both ends of a role count, so 2025-07 to 2026-06 is 12 months. Overlaps are merged before
  // counting: 2019-01 to 2019-12 with 2019-06 to 2020-05 covers 17 months, not 24. A past role
  // whose end is missing or unreadable counts for its first month alone. The text is whole years
  // rounded down, so 138 months give "11"; 1 to 11 months give "Less than 1" and zero gives a
  // blank.
  struct Case {
    std::string name;
    std::vector<Experience> roles;
    int64_t months;
    std::string want;
  } cases[] = {
      {"no roles", {}, 0, ""},
      {"current, started 11 months ago", {role("2025-07", "", true)}, 12, "1"},
      {"current, started this month", {role("2026-06", "", true)}, 1, "Less than 1"},
      {"overlapping roles", {role("2019-01", "2019-12", false), role("2019-06", "2020-05", false)}, 17, "1"},
      {"same roles, other order", {role("2019-06", "2020-05", false), role("2019-01", "2019-12", false)}, 17, "1"},
      {"one role inside another", {role("2010-01", "2019-12", false), role("2012-01", "2013-01", false)}, 120, "10"},
      {"disjoint roles", {role("2010-01", "2010-06", false), role("2011-01", "2011-06", false)}, 12, "1"},
      {"ends before it starts", {role("2020-05", "2020-01", false)}, 0, ""},
      {"past role without end", {role("2020-01", "", false)}, 1, "Less than 1"},
      {"unreadable end", {role("2020-01", "Present", false)}, 1, "Less than 1"},
      {"bare years run to December", {role("2018", "2019", false)}, 24, "2"},
      {"end after now is capped", {role("2026-01", "2030-12", false)}, 6, "Less than 1"},
      {"starts in the future", {role("2027-01", "", true)}, 0, ""},
      {"unreadable start", {role("Present", "2020-01", false), role("", "", true)}, 0, ""},
      {"current and past overlapping", {role("2016-06", "", true), role("2015-01", "2017-01", false)}, 138, "11"},
  };
  for (const Case& c : cases) {
    // 2026 * 12 + 5 is June 2026 in the numbering parseMonth uses, the same month the clock shows,
    // so the direct call and the sheet agree on what "now" is. It also caps the role ending in
    // 2030-12 at January to June, 6 months.
    EXPECT_EQ(experienceMonths(c.roles, 2026 * 12 + 5), c.months) << c.name;
    Profile p;
    p.Experience = c.roles;
    auto by = ByKey(DefaultAnswers(p, clock));
    EXPECT_EQ(by["years_of_experience"].Answer, c.want) << c.name;
    // Holds for the blank answers as well.
    EXPECT_TRUE(by["years_of_experience"].Derived) << c.name;
  }
}

TEST(DefaultAnswers, LinksAreRecognisedByHostOrLabel) {
  auto clock = ClockAt(2026, 6);
  // Hosts are compared by whole domain parts: gist.github.com belongs to github.com, while
  // mygithub.com and github.com.pages.example do not. A link recognised as LinkedIn does not also
  // fill the portfolio, even when labelled "Website". A label naming the site is enough for an
  // address elsewhere. Addresses are trimmed but otherwise kept as typed, capitals included.
  struct Case {
    std::string name;
    std::vector<Link> links;
    std::string linkedin, github, portfolio;
  } cases[] = {
      {"labelled website but on LinkedIn",
       {{"Website", "https://www.linkedin.com/in/ana"}},
       "https://www.linkedin.com/in/ana", "", ""},
      {"look-alike of GitHub is a blog",
       {{"Blog", "https://github.com.pages.example/ana"}, {"Code", "https://mygithub.com/ana"}},
       "", "", "https://github.com.pages.example/ana"},
      {"no scheme, recognised by host",
       {{"", "linkedin.com/in/ana"}, {"", " www.github.com/ana "}},
       "linkedin.com/in/ana", "www.github.com/ana", ""},
      {"subdomains and upper case",
       {{"x", "HTTPS://BR.LinkedIn.COM/in/ana"}, {"y", "https://gist.github.com:443/ana"}},
       "HTTPS://BR.LinkedIn.COM/in/ana", "https://gist.github.com:443/ana", ""},
      {"label names the site",
       {{"My LinkedIn", "https://example.com/ana"}, {"GitHub page", "ana"}},
       "https://example.com/ana", "ana", ""},
      {"empty addresses are skipped, first match wins",
       {{"LinkedIn", ""}, {"Portfolio", " https://ana.dev "}, {"Personal", "https://ana.example"},
        {"", "https://linkedin.com/in/second"}},
       "https://linkedin.com/in/second", "", "https://ana.dev"},
      {"portfolio label on any address", {{"HomePage", "not a url at all"}}, "", "", "not a url at all"},
      {"unlabelled other site", {{"", "https://ana.dev"}}, "", "", ""},
  };
  for (const Case& c : cases) {
    Profile p;
    p.Basics.Links = c.links;
    auto by = ByKey(DefaultAnswers(p, clock));
    EXPECT_EQ(by["linkedin_url"].Answer, c.linkedin) << c.name;
    EXPECT_EQ(by["github_url"].Answer, c.github) << c.name;
    EXPECT_EQ(by["portfolio_url"].Answer, c.portfolio) << c.name;
  }
}

TEST(DefaultAnswers, SavedAnswersJoinTheSheet) {
  auto clock = ClockAt(2026, 6);
  Profile p;
  p.Basics.Email = "ana@example.com";
  // The first flag is Optional, the other two are Derived and Default. Several rows carry flags
  // that the sheet is expected to clear or replace.
  p.Answers = {
      {"email", "Email?", "saved@example.com", false, false, false},
      {"referral_source", "", "A friend", false, false, true},
      {"home_country", "Where do you live?", "Brazil", true, true, false},
      {"home_country", "Country", "Portugal", false, false, false},  // the later one is indexed
      {"q_0123456789ab", "Do you like cats?", "Yes", false, true, true},
      {"q_0123456789ab", "Do you like cats?", "No", false, false, false},  // first wins here
      {"", "No key", "one", false, false, false},
      {"", "No key again", "two", false, false, false},
      {"desired_salary:brl", "Salary in BRL", "9000", true, false, false},
  };
  std::vector<Answer> sheet = DefaultAnswers(p, clock);
  // Nine saved rows add three. The email, the referral source and both home_country rows land on
  // standard questions, and one of each pair sharing "q_0123456789ab" or the empty key is dropped.
  ASSERT_EQ(sheet.size(), 27u + 3u);
  auto by = ByKey(sheet);

  // A value the profile itself supplies beats the saved one, and the row keeps its standard
  // wording and its Derived flag.
  EXPECT_EQ(by["email"].Answer, "ana@example.com");
  EXPECT_EQ(by["email"].Question, "Email address");
  EXPECT_TRUE(by["email"].Derived);

  // The saved text replaces the default and clears Default, though it was saved with that flag on;
  // its blank question leaves the standard wording. References into a std::map stay valid when a
  // later [] inserts, so ref and home may be held.
  const Answer& ref = by["referral_source"];
  EXPECT_EQ(ref.Answer, "A friend");
  EXPECT_EQ(ref.Question, "How did you hear about us?");
  EXPECT_FALSE(ref.Default);
  EXPECT_FALSE(ref.Derived);

  // Answer, question and Optional all come from the later row, with nothing mixed in from the
  // earlier one.
  const Answer& home = by["home_country"];
  EXPECT_EQ(home.Answer, "Portugal");
  EXPECT_EQ(home.Question, "Country");
  EXPECT_FALSE(home.Optional);

  // Index 27 is the first place after the standard rows; extra rows keep the order in which they
  // were saved.
  EXPECT_EQ(sheet[27].Key, "q_0123456789ab");
  EXPECT_EQ(sheet[27].Answer, "Yes");
  EXPECT_FALSE(sheet[27].Derived);
  EXPECT_FALSE(sheet[27].Default);
  // An empty key is treated like any other key, so "two" is dropped as a repeat of "one".
  EXPECT_EQ(sheet[28].Key, "");
  EXPECT_EQ(sheet[28].Answer, "one");
  // A scoped key gets a row of its own and does not fill the plain desired_salary row; its
  // Optional flag survives.
  EXPECT_EQ(sheet[29].Key, "desired_salary:brl");
  EXPECT_TRUE(sheet[29].Optional);
}

TEST(DefaultAnswers, SheetJSONKeepsDefaultOnlyWhenSet) {
  auto clock = ClockAt(2026, 6);
  std::vector<Answer> sheet = DefaultAnswers(Profile{}, clock);
  auto first = base::json::Marshal(sheet[0]);
  ASSERT_TRUE(first.has_value());
  // Exact text, so field order is pinned too. A false "optional" is written out, while a false
  // "default" is left out.
  EXPECT_EQ(*first,
            R"({"key":"work_authorization","question":"Are you legally authorized to work in this country?",)"
            R"("answer":"","optional":false,"derived":true})");
  // Index 26 is the last standard row, and a default one.
  auto eeo = base::json::Marshal(sheet[26]);
  ASSERT_TRUE(eeo.has_value());
  EXPECT_EQ(*eeo,
            R"({"key":"eeo_disability","question":"Disability status","answer":"Prefer not to say",)"
            R"("optional":true,"derived":false,"default":true})");
}

}  // namespace
}  // namespace kestrova::profile
