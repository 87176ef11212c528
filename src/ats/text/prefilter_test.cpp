/*
 * Checks the prefilter from two sides: single rules such as stale and talentPool are called
 * directly, and whole runs of PrefilterAt go through ReasonOf, which turns the result for one
 * posting into its reason sentence or "". Candidate leaves the fields it is not given blank, and
 * blank data passes the rules, so a test sets just the fields it is about. The expected sentences
 * are written out in full, so a change of wording fails here just as a change of verdict does.
 */
#include "ats/text/prefilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// The source is one that stale never counts as old, and Company and PostedAt stay unset, so a
// posting made here cannot fall to the company or staleness rule until a test changes those
// fields.
jobs::Job Candidate(std::string id, std::string title, std::string location = "",
                  std::string mode = "") {
  jobs::Job j;
  j.ID = std::move(id);
  j.Source = "greenhouse";
  j.Title = std::move(title);
  j.Location = std::move(location);
  j.WorkMode = std::move(mode);
  return j;
}

// The reason PrefilterAt gives one job, "" when kept.
std::string ReasonOf(const jobs::Job& job, const profile::Preferences& prefs,
                     const base::Time& now = base::Time(), const Classifier* classifier = nullptr) {
  // The braces copy the job into a new vector, so a test can change one field of its own job and
  // ask again.
  PrefilterResult r = PrefilterAt({job}, prefs, now, classifier);
  if (r.reasons.empty()) {
    EXPECT_EQ(r.kept.size(), 1u);
    return "";
  }
  // A job is either kept or given a reason, not both. The lookup by ID throws if the reason was
  // filed under another ID, which fails the test.
  EXPECT_TRUE(r.kept.empty());
  return r.reasons.at(job.ID);
}

TEST(Prefilter, ExcludedCompanies) {
  profile::Preferences prefs;
  // The blank entries must match nothing; otherwise the posting with no company below would be
  // excluded. Matching goes both ways by whole words: the entry "Acme" covers the longer "Acme
  // Brasil", and the entry "Globex Labs Inc." covers the shorter "Globex", while "Acmex" and
  // "Globex Labsx" pass.
  prefs.ExcludedCompanies = {"Acme", "", "  ", "Globex Labs Inc."};
  struct Case {
    std::string company;
    bool excluded;
  };
  const Case cases[] = {
      {"Acme", true},         {"ACME Inc.", true}, {"Acme Brasil", true}, {"Acmex", false},
      {"Globex", true},       {"Globex Labs", true}, {"Globex Labsx", false}, {"", false},
      {"Initech", false},
  };
  for (const Case& c : cases) {
    jobs::Job job = Candidate("1", "Engineer");
    job.Company = c.company;
    // The sentence quotes the company as the posting spells it, so "ACME Inc." appears there and
    // not the entry "Acme" that matched.
    EXPECT_EQ(ReasonOf(job, prefs), c.excluded ? "excluded company: " + c.company : "")
        << c.company;
  }
}

TEST(Prefilter, FirstRuleWins) {
  profile::Preferences prefs;
  prefs.ExcludedCompanies = {"Acme"};
  prefs.WorkMode = "remote";
  prefs.TargetRoles = {"Nurse"};
  // This posting breaks four rules at once. Each step below repairs the one just reported, so the
  // next sentence shows which rule comes after it. Staleness and location stay silent, because
  // ReasonOf passes a zero time and no location is preferred.
  jobs::Job job = Candidate("1", "Banco de Talentos - TI", "", "onsite");
  job.Company = "Acme";
  EXPECT_EQ(ReasonOf(job, prefs), "excluded company: Acme");
  job.Company = "Initech";
  EXPECT_EQ(ReasonOf(job, prefs), "title Banco de Talentos - TI is a talent pool, not an opening");
  job.Title = "Engineer";
  EXPECT_EQ(ReasonOf(job, prefs), "work mode onsite conflicts with preference remote");
  job.WorkMode = "remote";
  EXPECT_EQ(ReasonOf(job, prefs), "title Engineer doesn't match target roles");
}

TEST(Prefilter, KeepsInputOrder) {
  profile::Preferences prefs;
  prefs.TargetRoles = {"Data Engineer"};
  std::vector<jobs::Job> in = {Candidate("a", "Data Engineer"), Candidate("b", "Nurse"),
                               Candidate("c", "Senior Data Engineer"), Candidate("d", "Chef")};
  // Kept and rejected postings alternate in the input, so the kept ones have to close the gaps
  // without changing places.
  PrefilterResult r = PrefilterAt(in, prefs, base::Time(), nullptr);
  ASSERT_EQ(r.kept.size(), 2u);
  EXPECT_EQ(r.kept[0].ID, "a");
  EXPECT_EQ(r.kept[1].ID, "c");
  EXPECT_EQ(r.reasons.size(), 2u);
  EXPECT_EQ(r.reasons.at("b"), "title Nurse doesn't match target roles");
  EXPECT_EQ(r.reasons.at("d"), "title Chef doesn't match target roles");
}

TEST(Prefilter, Stale) {
  base::Time now = base::Date(2024, 7, 1, 12, 0, 0, 0, base::Location::UTC());
  jobs::Job job = Candidate("1", "Engineer");
  job.Source = "google_jobs";
  // Counting 181 days back from 1 July 2024, across a leap February, gives 2 January, the date the
  // sentence must show.
  job.PostedAt = now.Add(-base::Hour * (181 * 24));
  EXPECT_TRUE(stale(now, job));
  EXPECT_EQ(ReasonOf(job, {}, now), "posted 2024-01-02, over six months ago");
  EXPECT_FALSE(stale(base::Time(), job));

  jobs::Job exactly = job;
  // The limit is exclusive: exactly 180 days still passes, and one nanosecond more is stale.
  exactly.PostedAt = now.Add(-base::Hour * (180 * 24));
  EXPECT_FALSE(stale(now, exactly));
  exactly.PostedAt = exactly.PostedAt.Add(-base::Nanosecond);
  EXPECT_TRUE(stale(now, exactly));

  // The job is still 181 days old in both loops, so the source alone decides. A source the rule
  // does not know, like "somewhere", counts as one that can go stale.
  for (std::string source : {"greenhouse", "gupy", "teamtailor", "manual"}) {
    job.Source = source;
    EXPECT_FALSE(stale(now, job)) << source;
  }
  for (std::string source : {"linkedin", "somewhere"}) {
    job.Source = source;
    EXPECT_TRUE(stale(now, job)) << source;
  }
  // The last loop left the source at "somewhere", which can go stale, so it is the missing posting
  // time that saves the job here.
  job.PostedAt = base::Time();
  EXPECT_FALSE(stale(now, job));

  // The date is written in the posting time's own zone.
  jobs::Job zoned = Candidate("1", "Engineer");
  zoned.Source = "linkedin";
  // 23:30 at three hours behind UTC is already 02:30 on 1 January 2024 in UTC, so a date formatted
  // in UTC would differ from the one expected.
  zoned.PostedAt = base::Date(2023, 12, 31, 23, 30, 0, 0, base::FixedZone("X", -3 * 3600));
  EXPECT_EQ(ReasonOf(zoned, {}, now), "posted 2023-12-31, over six months ago");
}

TEST(Prefilter, TalentPool) {
  // The phrase alone does not decide. "Talent Pool Manager" contains it but is a real job, and
  // "Opportunities in Data" shares a word with "Future Opportunities" without announcing a pool.
  const std::pair<std::string, bool> cases[] = {
      {"Banco de Talentos - TI", true},   {"Join our talent pool", true},
      {"Talent Pool Manager", false},     {"Engineer (Talent Community)", true},
      {"Candidatura Espontânea", true},   {"General Application | Brazil", true},
      {"Future Opportunities", true},     {"Opportunities in Data", false},
      {"", false},
  };
  for (const auto& [title, want] : cases) EXPECT_EQ(talentPool(title), want) << title;
}

TEST(Prefilter, WorkModeOK) {
  struct Case {
    std::string pref, mode;
    bool ok;
  };
  // "On-site" against "remote" shows that the preference is normalised first: left unrecognised it
  // would count as unknown and pass, as "anything" does.
  const Case cases[] = {
      {"remote", "hybrid", false}, {"remote", "onsite", false}, {"remote", "remote", true},
      {"Hybrid", "remote", true},  {"hybrid", "onsite", false}, {"onsite", "hybrid", true},
      {"On-site", "remote", false}, {"", "onsite", true},       {"anything", "remote", true},
      {"any", "onsite", true},     {"remote", "", true},        {"remote", "unknown", true},
      // The job's mode is compared as stored.
      {"remote", "Remote", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(workModeOK(c.pref, c.mode), c.ok) << c.pref << "/" << c.mode;

  profile::Preferences prefs;
  prefs.WorkMode = "remote";
  EXPECT_EQ(ReasonOf(Candidate("1", "Engineer", "", "hybrid"), prefs),
            "work mode hybrid conflicts with preference remote");
}

TEST(Prefilter, Vague) {
  // Empty text is not vague, yet judge leaves it undecided too, since it names no place.
  const std::pair<std::string, bool> cases[] = {
      {"Remote - Anywhere", true}, {"Multiple Locations", true}, {"Remote", false},
      {"Anywhere in Brazil", false}, {"Work from home (Worldwide)", true}, {"", false},
      {"Berlin, Germany", false},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(vague(text), want) << text;
}

TEST(Prefilter, LocationPrefsOffWhenUnreadable) {
  EXPECT_TRUE(locationPrefs({}).off);
  EXPECT_TRUE(locationPrefs({"Remote"}).off);
  EXPECT_TRUE(locationPrefs({"  ", "Remote"}).off);
  // One unreadable name switches off the whole filter even beside a known one. Filtering by São
  // Paulo alone would set aside postings in the place that could not be read.
  EXPECT_TRUE(locationPrefs({"São Paulo", "Atlantis"}).off);
  locFilter f = locationPrefs({"Remote", "Palo Alto"});
  EXPECT_FALSE(f.off);
  EXPECT_TRUE(f.want.contains("palo alto"));
  EXPECT_TRUE(f.want.contains("bay area"));  // the metro area of a wanted city
  // The containers in up let a broad posting fit a narrow wish: "United States" may well mean Palo
  // Alto.
  EXPECT_TRUE(f.up.contains("united states"));
}

TEST(Prefilter, PlacesOK) {
  struct Case {
    S wanted;
    std::string location;
    bool ok;
  };
  // A fit can run down (São Paulo lies in the wanted Brazil) or up (Brazil contains the wanted São
  // Paulo). "Rio de Janeiro, Brazil" also names Brazil, but a set with a city never fits upward.
  // In "California, United States" the state is the most specific level, so the country is not
  // consulted and Texas finds no match.
  const Case cases[] = {
      {{"Brazil"}, "São Paulo, SP", true},
      {{"São Paulo"}, "Brazil", true},
      {{"São Paulo"}, "Rio de Janeiro, Brazil", false},
      {{"Texas"}, "United States", true},
      {{"Texas"}, "California, United States", false},
      {{"Germany"}, "Europe", true},
      {{"Brazil"}, "Berlin, Germany", false},
      {{"Palo Alto"}, "San Francisco", true},  // both in the Bay Area
  };
  const placeIndex& places = knownPlaces();
  for (const Case& c : cases) {
    // The places of the whole text go to placesOK as one set, without the part by part reading
    // that judge does.
    EXPECT_EQ(locationPrefs(c.wanted).placesOK(places.direct(c.location)), c.ok) << c.location;
  }
}

TEST(Prefilter, JudgeAndOutside) {
  locFilter brazil = locationPrefs({"Brazil"});
  // The pairs are {ok, decided}. An undecided result carries ok = true, so a caller that looks at
  // ok alone keeps the posting.
  EXPECT_EQ(brazil.judge("Berlin, Germany"), std::make_pair(false, true));
  // Berlin does not fit, but the vague second part could still include Brazil, so the rejection is
  // withheld. In the next case a fitting part settles the matter although Berlin comes first.
  EXPECT_EQ(brazil.judge("Berlin; Remote - Worldwide"), std::make_pair(true, false));
  EXPECT_EQ(brazil.judge("Berlin; São Paulo"), std::make_pair(true, true));
  EXPECT_EQ(brazil.judge("Multiple Locations"), std::make_pair(true, false));
  EXPECT_EQ(brazil.judge(""), std::make_pair(true, false));

  EXPECT_EQ(brazil.outside(Candidate("1", "Engineer", "Berlin, Germany")),
            "location Berlin, Germany is outside preferred locations");
  EXPECT_EQ(brazil.outside(Candidate("1", "Engineer", "São Paulo")), "");
  // Not decided by the location: the title's places decide.
  EXPECT_EQ(brazil.outside(Candidate("1", "Engineer (Germany)", "Multiple Locations")),
            "title Engineer (Germany) names a place outside preferred locations");
  // The Portuguese spelling in the title is recognised as the wanted country.
  EXPECT_EQ(brazil.outside(Candidate("1", "Engineer - Brasil", "Multiple Locations")), "");
  EXPECT_EQ(brazil.outside(Candidate("1", "Engineer", "Multiple Locations")), "");
  // With nothing but a work mode preferred the filter is off, so even a clearly foreign location
  // passes.
  EXPECT_EQ(locationPrefs({"Remote"}).outside(Candidate("1", "Engineer", "Berlin, Germany")), "");

  profile::Preferences prefs;
  prefs.Locations = {"Brazil"};
  EXPECT_EQ(ReasonOf(Candidate("1", "Engineer", "Berlin, Germany"), prefs),
            "location Berlin, Germany is outside preferred locations");
}

TEST(Prefilter, RoleRuleWithFamilies) {
  TitleClasses classes;
  classes["Software Engineer"] = TitleClass{{"engineering"}, true};
  classes["Account Executive"] = TitleClass{{"sales"}, false};
  classes["Sales Engineer"] = TitleClass{{"sales"}, false};
  profile::Preferences prefs;
  prefs.TargetRoles = {"Software Engineer"};
  // The title itself matches no role token, so roleOK fails first; a title
  // that passes roleOK but lies in a distant family is set aside too.
  classes["Engineer, Solutions"] = TitleClass{{"sales"}, false};
  EXPECT_EQ(ReasonOf(Candidate("1", "Engineer, Solutions"), prefs, base::Time(), &classes),
            "title Engineer, Solutions doesn't match target roles");
  // Without a classifier the same title is kept, so its words alone satisfy the role rule and the
  // rejection above comes from its "sales" family.
  EXPECT_EQ(ReasonOf(Candidate("1", "Engineer, Solutions"), prefs), "");
  // A target role classed as "sales" brings that family within reach, and the same title with the
  // same classifier is now kept.
  prefs.TargetRoles.push_back("Sales Engineer");
  EXPECT_EQ(ReasonOf(Candidate("1", "Engineer, Solutions"), prefs, base::Time(), &classes), "");
}

}  // namespace
}  // namespace kestrova::ats
