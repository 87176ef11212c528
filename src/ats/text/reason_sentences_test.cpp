// Every sentence the screening rules write when they set a posting aside
// must read back as one of the set-aside labels: a shape that drifts from
// the labels would show the user "other" and lose the reason's kind.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ats/text/affirmative.h"
#include "ats/text/language_requirements.h"
#include "ats/text/prefilter.h"
#include "ats/text/residence.h"
#include "ats/text/set_aside_labels.h"

namespace kestrova::ats {
namespace {

using S = std::vector<std::string>;

// Field values chosen to hit every rule, with blanks, stray spaces and
// texts that look like parts of reason sentences.
const S kTitles = {
    "Senior Data Engineer",
    "Nurse",
    "",
    "  Engineer  ",
    "Banco de Talentos - TI",
    "Join our talent pool",
    "Engineer (Germany)",
    "Data Engineer - Brasil",
    "Engineer doesn't match target roles",
    "Engineer is a talent pool, not an opening",
    "Vaga exclusiva para mulheres - Desenvolvedora",
    "Vaga exclusiva para pessoas negras e indígenas",
    "Vaga exclusiva LGBTQIA+ e 50+ - Analista",
    "Analista de Dados - PCD",
    "Fluent German required",
};
// "Initech" and the blank name get past the excluded "Acme". The later rules depend on that,
// because PrefilterAt stops at the first rule that fails.
const S kCompanies = {"Acme", " Acme Brasil ", "", "Initech"};
// The last entry has the shape of a reason itself. Quoted in a location sentence it puts "is
// outside preferred locations" there twice, and the label must still be found.
const S kLocations = {"",
                      "Remote",
                      "Berlin, Germany",
                      "  São Paulo, Brazil",
                      "Multiple Locations",
                      "Berlin; Remote - Worldwide",
                      "location Paris is outside preferred locations"};
// The capitalised "Remote" is not a repeat: workModeOK compares the stored mode as it stands, so
// it conflicts even with the preference "remote".
const S kModes = {"", "remote", "hybrid", "onsite", "Remote", "unknown"};
// These texts serve twice: spread over the postings for RequirementsReason, and passed one by one
// to languageReason.
const S kDescriptions = {
    "",
    "You must be based in the United States to apply.",
    "Remote (U.S. only). Fluent Japanese required.",
    "Vaga exclusiva para pessoas com deficiência.",
    "Somente para candidatos residentes no Chile.",
    "Fluent German and French required.\nWe are only hiring in Canada or the US.",
    "Remote - LATAM only",
};

// Four location lists times three modes give twelve profiles. {"Remote"} and the empty list switch
// the location filter off, so postings it would have stopped go on to the role rule.
std::vector<profile::Profile> Profiles() {
  std::vector<profile::Profile> out;
  for (const S& locations : std::vector<S>{{"Brazil"}, {"São Paulo"}, {"Remote"}, {}}) {
    for (std::string_view mode : {"remote", "hybrid", ""}) {
      profile::Profile p;
      p.Languages = {{.Name = "English"}, {.Name = "Português"}};
      p.Preferences.Locations = locations;
      p.Preferences.WorkMode = mode;
      p.Preferences.TargetRoles = {"Data Engineer"};
      p.Preferences.ExcludedCompanies = {"Acme"};
      p.Preferences.PCD = "no";
      p.Preferences.HideExclusive = true;
      out.push_back(p);
    }
  }
  return out;
}

TEST(ReasonSentences, EveryRuleMapsToALabel) {
  const base::Time now = base::Date(2024, 7, 1, 0, 0, 0, 0, base::Location::UTC());
  // 15 titles, 4 companies, 7 locations and 6 modes make 2520 postings.
  std::vector<jobs::Job> postings;
  for (const std::string& title : kTitles) {
    for (const std::string& company : kCompanies) {
      for (const std::string& location : kLocations) {
        for (const std::string& mode : kModes) {
          jobs::Job j;
          // The running index keeps the IDs unique. PrefilterAt files its reasons by ID, so
          // postings sharing one would lose sentences.
          j.ID = std::to_string(postings.size());
          j.Source = postings.size() % 2 == 0 ? "google_jobs" : "greenhouse";
          // Ages run from 0 to 399 days and start again. As 400 is even, age and source keep the
          // same parity: posting 182 is from google_jobs and stale at 182 days, while posting 183
          // is from greenhouse and exempt.
          j.PostedAt = now.Add(-base::Hour * (24 * static_cast<int64_t>(postings.size() % 400)));
          j.Title = title;
          j.Company = company;
          j.Location = location;
          j.WorkMode = mode;
          // Seven descriptions turn against six modes, so the pairing shifts with each location:
          // the first location gets descriptions 0 to 5, the second 6 and then 0 to 4.
          j.DescriptionText = kDescriptions[postings.size() % kDescriptions.size()];
          postings.push_back(std::move(j));
        }
      }
    }
  }

  // emplace leaves an existing entry alone, so a sentence that two rules write stays credited to
  // the first, and each distinct sentence is explained once.
  std::map<std::string, std::string> sentences;  // sentence -> the rule that wrote it
  for (const profile::Profile& p : Profiles()) {
    for (const auto& [id, reason] : PrefilterAt(postings, p.Preferences, now, nullptr).reasons) {
      sentences.emplace(reason, "prefilter");
    }
    // All postings are tried again, including those the prefilter set aside, so its verdicts hide
    // no sentence of this rule.
    for (const jobs::Job& job : postings) {
      if (std::string r = RequirementsReason(job, p); !r.empty())
        sentences.emplace(r, "requirements");
    }
  }
  for (const std::string& description : kDescriptions) {
    if (std::string r = languageReason(description, LanguageSet{"English"}); !r.empty()) {
      sentences.emplace(r, "language");
    }
  }
  // Growing prefixes of the group list give sentences naming one group, then two, up to all of
  // them, so the joining of names is tried at every length.
  for (size_t n = 1; n <= affirmativeGroups().size(); ++n) {
    std::vector<std::string> groups(affirmativeGroups().begin(), affirmativeGroups().begin() + n);
    sentences.emplace(reasonAffirmative(groups), "affirmative");
  }

  std::set<std::string> codes;
  for (const auto& [sentence, rule] : sentences) {
    ReasonLabel label = ExplainReason(sentence);
    // A failed expectation does not stop the loop, so one run lists every sentence that lost its
    // label.
    EXPECT_NE(label.Code, "other") << rule << ": " << sentence;
    codes.insert(label.Code);
  }
  // The fixtures reach every kind of reason, so a rule whose sentence
  // changed shape cannot go unnoticed.
  EXPECT_EQ(codes, (std::set<std::string>{"talent_pool", "location", "role", "stale",
                                          "work_mode", "company", "language", "residence",
                                          "affirmative", "pcd"}));
}

}  // namespace
}  // namespace kestrova::ats
