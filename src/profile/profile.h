#pragma once
// The profile document: everything known about the user as a job seeker.
//
// One record, Profile, with a fixed JSON form, serves as each stored layer
// (one per Source), as the merged working profile, as the synced copy and
// as both sides of a résumé comparison. Every record is a plain value.
//
// JSON: members are written in the order declared below, every one of them
// except the five left out when empty ("id" and "companyId" of a role, "pcd"
// and "hideExclusive" of the preferences, "default" of an answer); empty
// lists are written []. Reading takes an absent or null list as empty and
// ignores unknown keys. Levels has its own form (see there).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::profile {

struct Link {
  std::string Label;  // free text such as a site name
  std::string URL;    // the address as entered
};
KESTROVA_JSON(Link, M("label", &Self::Label), M("url", &Self::URL))

struct Basics {
  std::string Name;
  std::string Email;
  std::string Phone;
  std::string Location;  // free text, e.g. a city and country
  std::string Headline;  // one-line professional title
  std::string Summary;   // free paragraph
  std::vector<Link> Links;
};
KESTROVA_JSON(Basics,
    M("name", &Self::Name),
    M("email", &Self::Email),
    M("phone", &Self::Phone),
    M("location", &Self::Location),
    M("headline", &Self::Headline),
    M("summary", &Self::Summary),
    M("links", &Self::Links))

// One role. Dates are "YYYY-MM" or "YYYY"; any other text counts as no date.
struct Experience {
  std::string ID;         // the role's id at the source that supplied it, or ""
  std::string CompanyID;  // the employer's id at that source, or ""
  std::string Company;
  std::string Title;
  std::string Location;
  std::string Start;
  std::string End;  // empty while current
  bool Current = false;
  std::vector<std::string> Highlights;
  std::vector<std::string> Skills;
};
KESTROVA_JSON(Experience,
    M("id", &Self::ID, OmitEmpty),
    M("companyId", &Self::CompanyID, OmitEmpty),
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("location", &Self::Location),
    M("start", &Self::Start),
    M("end", &Self::End),
    M("current", &Self::Current),
    M("highlights", &Self::Highlights),
    M("skills", &Self::Skills))

struct Education {
  std::string School;
  std::string Degree;  // free text naming the degree
  std::string Field;   // field of study
  std::string Start;
  std::string End;
};
KESTROVA_JSON(Education,
    M("school", &Self::School),
    M("degree", &Self::Degree),
    M("field", &Self::Field),
    M("start", &Self::Start),
    M("end", &Self::End))

// A spoken language; both texts are free text in any language.
struct Language {
  std::string Name;
  std::string Level;
};
KESTROVA_JSON(Language, M("name", &Self::Name), M("level", &Self::Level))

// Seniority levels. Any text is accepted; the user interface stores "intern",
// "junior", "mid", "senior", "staff", "lead", "director" and "executive".
//
// JSON: always written as an array ([] when empty). Read from null (empty),
// from one string (trimmed; an empty result gives an empty list), or from an
// array of strings (each trimmed; empty and byte-for-byte repeated entries
// dropped). A value that does not decode is an error and leaves the list as
// it was.
class Levels : public std::vector<std::string> {
 public:
  using std::vector<std::string>::vector;

  // The entries joined by ", ".
  std::string String() const;

  base::Result<std::string> MarshalJSON() const;
  base::Status UnmarshalJSON(std::string_view raw);
};

struct Preferences {
  std::vector<std::string> TargetRoles;
  Levels Seniority;
  std::vector<std::string> Locations;
  std::string WorkMode;  // "any" (default), "remote", "hybrid" or "onsite"
  int64_t SalaryMin = 0;  // whole currency units; 0 = not stated
  std::string SalaryCurrency;  // ISO code; default "USD"
  std::string WorkAuthorization;
  bool NeedsSponsorship = false;
  std::string NoticePeriod;
  std::string Dealbreakers;
  std::vector<std::string> ExcludedCompanies;
  std::string AboutMe;
  std::string PCD;  // postings reserved for people with disabilities: "yes", "no" or ""
  bool HideExclusive = false;  // hide postings reserved for one other group
};
KESTROVA_JSON(Preferences,
    M("targetRoles", &Self::TargetRoles),
    M("seniority", &Self::Seniority),
    M("locations", &Self::Locations),
    M("workMode", &Self::WorkMode),
    M("salaryMin", &Self::SalaryMin),
    M("salaryCurrency", &Self::SalaryCurrency),
    M("workAuthorization", &Self::WorkAuthorization),
    M("needsSponsorship", &Self::NeedsSponsorship),
    M("noticePeriod", &Self::NoticePeriod),
    M("dealbreakers", &Self::Dealbreakers),
    M("excludedCompanies", &Self::ExcludedCompanies),
    M("aboutMe", &Self::AboutMe),
    M("pcd", &Self::PCD, OmitEmpty),
    M("hideExclusive", &Self::HideExclusive, OmitEmpty))

// Automation settings. One whose seven fields are all zero counts as unset:
// readers then use the defaults (Effective() gives them).
struct Automation {
  int64_t DailyApplyCap = 0;     // default 10
  std::string ApprovalMode;      // "review_batch" (default) or "auto_above_threshold"
  int64_t AutoThreshold = 0;     // 0..100, default 75
  bool OutreachEnabled = false;  // default false
  int64_t OutreachDailyCap = 0;  // default 15
  std::string Mode;              // "companion" (default) or "auto"
  int64_t CompanyLimit = 0;      // applications per company within 30 days; default 1

  // The defaults every reader of an unset Automation uses.
  static Automation Defaults();
  // True when all seven fields hold their zero values.
  bool IsZero() const;
  // This, or Defaults() when unset.
  Automation Effective() const { return IsZero() ? Defaults() : *this; }

  friend bool operator==(const Automation&, const Automation&) = default;
};
KESTROVA_JSON(Automation,
    M("dailyApplyCap", &Self::DailyApplyCap),
    M("approvalMode", &Self::ApprovalMode),
    M("autoThreshold", &Self::AutoThreshold),
    M("outreachEnabled", &Self::OutreachEnabled),
    M("outreachDailyCap", &Self::OutreachDailyCap),
    M("mode", &Self::Mode),
    M("companyLimit", &Self::CompanyLimit))

// One saved screening answer, found by its answer key.
struct Answer {
  std::string Key;
  std::string Question;
  std::string Answer;
  bool Optional = false;
  bool Derived = false;
  bool Default = false;
};
KESTROVA_JSON(Answer,
    M("key", &Self::Key),
    M("question", &Self::Question),
    M("answer", &Self::Answer),
    M("optional", &Self::Optional),
    M("derived", &Self::Derived),
    M("default", &Self::Default, OmitEmpty))

struct Profile {
  int64_t Version = 0;
  profile::Basics Basics;
  std::vector<profile::Experience> Experience;
  std::vector<profile::Education> Education;
  std::vector<std::string> Skills;
  std::vector<Language> Languages;
  std::vector<std::string> Certs;
  profile::Preferences Preferences;
  std::vector<profile::Answer> Answers;
  profile::Automation Automation;
};
KESTROVA_JSON(Profile,
    M("version", &Self::Version),
    M("basics", &Self::Basics),
    M("experience", &Self::Experience),
    M("education", &Self::Education),
    M("skills", &Self::Skills),
    M("languages", &Self::Languages),
    M("certifications", &Self::Certs),
    M("preferences", &Self::Preferences),
    M("answers", &Self::Answers),
    M("automation", &Self::Automation))

// One weakness of the profile found by the backend's profile review. A gap
// that arrives without an id gets GapID(Field, Issue).
struct Gap {
  std::string ID;
  std::string Field;       // which part of the profile
  std::string Issue;       // what is wrong
  std::string Suggestion;  // what to do
};
KESTROVA_JSON(Gap,
    M("id", &Self::ID),
    M("field", &Self::Field),
    M("issue", &Self::Issue),
    M("suggestion", &Self::Suggestion))

// The name of a profile layer.
using Source = std::string;
inline constexpr std::string_view SourceUser = "user";          // the user's own edits
inline constexpr std::string_view SourceResume = "resume";      // read from the last imported résumé
inline constexpr std::string_view SourceLinkedIn = "linkedin";  // read from the user's LinkedIn page
inline constexpr std::string_view SourceAccount = "account";    // the signed-in account's name and e-mail
// The sources in merge order: earlier ones win.
inline constexpr std::array<std::string_view, 4> Sources = {SourceUser, SourceResume, SourceLinkedIn,
                                                            SourceAccount};

// The default document: version 1, work mode "any", salary currency "USD"
// and the automation defaults; everything else empty.
Profile New();

// The comparison form used throughout the profile model: Unicode lower case,
// white-space runs collapsed to one blank, no blanks at either end.
std::string norm(std::string_view s);

// True when s is empty after trimming Unicode white space.
bool blank(std::string_view s);

// The Company of every current role with a non-empty company, in role order,
// as stored (not trimmed, not de-duplicated).
std::vector<std::string> CurrentEmployers(const Profile& p);

// Whether the profile holds personal content: basics texts, link addresses,
// role companies/titles/highlights, schools/degrees, skills, language names
// or certifications that are not blank. Preferences, answers and automation
// never count.
bool HasContent(const Profile& p);

// 16 lower-case hex digits: the first 8 bytes of SHA-256 over field (as is),
// a zero byte and norm(issue).
std::string GapID(std::string_view field, std::string_view issue);

}  // namespace kestrova::profile
