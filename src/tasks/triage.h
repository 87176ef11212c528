#pragma once
// The backend's triage of new postings: a batch of short posting summaries
// with the user's preferences and a summary of the user, answered with one
// verdict per posting. NewTriageCandidate builds the summary of the user.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty, and "candidate" is left out when every member
// of the summary is empty.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/title_families.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::tasks {

// The user's preferences, copied from the profile's.
struct TriagePreferences {
  std::vector<std::string> TargetRoles;
  profile::Levels Seniority;
  std::vector<std::string> Locations;
  std::string WorkMode;
  int64_t SalaryMin = 0;
  std::string SalaryCurrency;
  bool NeedsSponsorship = false;
  std::string Dealbreakers;
  std::vector<std::string> ExcludedCompanies;
};
KESTROVA_JSON(TriagePreferences,
    M("targetRoles", &Self::TargetRoles),
    M("seniority", &Self::Seniority),
    M("locations", &Self::Locations),
    M("workMode", &Self::WorkMode),
    M("salaryMin", &Self::SalaryMin),
    M("salaryCurrency", &Self::SalaryCurrency),
    M("needsSponsorship", &Self::NeedsSponsorship),
    M("dealbreakers", &Self::Dealbreakers),
    M("excludedCompanies", &Self::ExcludedCompanies))

// A summary of the user. Every member is left out of the JSON when empty;
// a summary whose members are all empty counts as empty itself, so the
// request that carries it leaves it out.
struct TriageCandidate {
  std::string Title;                          // title of the latest role
  std::string Headline;                       // the profile's headline
  double YearsExperience = 0;                 // years of experience, to one decimal
  std::map<std::string, double> FamilyYears;  // years per title family
  std::vector<std::string> Languages;         // languages spoken, by English name

  bool empty() const;
  base::Result<std::string> MarshalJSON() const;
  base::Status UnmarshalJSON(std::string_view raw);

  friend bool operator==(const TriageCandidate&, const TriageCandidate&) = default;
};

// One posting to screen.
struct TriageJob {
  std::string ID;
  std::string Title;
  std::string Company;
  std::string Location;
  std::string WorkMode;
  std::optional<jobs::Compensation> Compensation;  // its pay, when known
  std::string Excerpt;                             // the start of its description
};
KESTROVA_JSON(TriageJob,
    M("id", &Self::ID),
    M("title", &Self::Title),
    M("company", &Self::Company),
    M("location", &Self::Location),
    M("workMode", &Self::WorkMode),
    M("compensation", &Self::Compensation, OmitEmpty),
    M("excerpt", &Self::Excerpt))

struct TriageJobsRequest {
  TriagePreferences Preferences;
  TriageCandidate Candidate;
  std::vector<TriageJob> Jobs;
  bool ExcludeAgencies = false;  // set aside postings of staffing agencies
};
KESTROVA_JSON(TriageJobsRequest,
    M("preferences", &Self::Preferences),
    M("candidate", &Self::Candidate, OmitEmpty),
    M("jobs", &Self::Jobs),
    M("excludeAgencies", &Self::ExcludeAgencies, OmitEmpty))

// The verdict that sets a posting aside, and the DecidedBy of the backend's
// fixed rules (any other DecidedBy is the AI's decision).
inline constexpr std::string_view TriageVerdictFail = "fail";
inline constexpr std::string_view TriageDecidedByRules = "rules";

struct TriageResult {
  std::string ID;
  std::string Verdict;  // "fail" sets the posting aside
  std::string Reason;   // why
  std::string DecidedBy;

  // The verdict sets the posting aside.
  bool Failed() const { return Verdict == TriageVerdictFail; }
  // The backend's fixed rules decided, not the AI.
  bool ByRules() const { return DecidedBy == TriageDecidedByRules; }

  friend bool operator==(const TriageResult&, const TriageResult&) = default;
};
KESTROVA_JSON(TriageResult,
    M("id", &Self::ID),
    M("verdict", &Self::Verdict),
    M("reason", &Self::Reason, OmitEmpty),
    M("decidedBy", &Self::DecidedBy))

struct TriageJobsResponse {
  std::vector<TriageResult> Results;  // one per screened posting
};
KESTROVA_JSON(TriageJobsResponse, M("results", &Self::Results))

// The summary of the user sent with every triage batch:
//   Title: the trimmed title of LatestRole of the roles ("" without roles);
//   Headline: the trimmed headline;
//   YearsExperience: YearsOfExperience of all roles;
//   FamilyYears: for each family the classifier names for some role's
//     title, YearsOfExperience of those roles; families with 0 years are
//     left out; empty without a classifier (classifier may be null);
//   Languages: ats::SpokenLanguages of the profile.
TriageCandidate NewTriageCandidate(const base::Time& now, const ats::Classifier* classifier,
                                   const profile::Profile& p);

// The latest role: a current role beats one that is not; between two
// current roles, or two past ones, the greater start text wins (plain byte
// comparison); of equal roles the first stays. None for an empty list.
std::optional<profile::Experience> LatestRole(const std::vector<profile::Experience>& roles);

// Years of experience to one decimal, rounded down: the months covered by
// at least one role, each role running from its start month up to, not
// including, its end month (now's month for a current role; capped at
// now's month). A role whose start is unreadable, or a past role whose end
// is unreadable, counts nothing. Months are "YYYY" (January) or "YYYY-MM".
double YearsOfExperience(const std::vector<profile::Experience>& roles, const base::Time& now);

}  // namespace kestrova::tasks
