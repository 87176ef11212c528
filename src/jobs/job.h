#pragma once
// The posting record every job source is read into, the board it came from,
// its pay, and the one identity rule of a posting.
//
// Job's JSON form is the document the local store keeps for every posting:
// its keys, their order and the members left out when empty are a storage
// format and must not change.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/time.h"

namespace kestrova::jobs {

// Source keys. The board client reads every key of the first block; the
// last two are made by job intake only.
inline constexpr std::string_view SourceGreenhouse = "greenhouse";
inline constexpr std::string_view SourceLever = "lever";
inline constexpr std::string_view SourceAshby = "ashby";
inline constexpr std::string_view SourceWorkable = "workable";
inline constexpr std::string_view SourceRecruitee = "recruitee";
inline constexpr std::string_view SourceTeamtailor = "teamtailor";
inline constexpr std::string_view SourceSmartRecruiters = "smartrecruiters";
inline constexpr std::string_view SourceQuickin = "quickin";
inline constexpr std::string_view SourceWorkday = "workday";
inline constexpr std::string_view SourceGoogleJobs = "google_jobs";
inline constexpr std::string_view SourceGupy = "gupy";
inline constexpr std::string_view SourceSolides = "solides";
inline constexpr std::string_view SourceInHire = "inhire";
inline constexpr std::string_view SourceRecrutei = "recrutei";
inline constexpr std::string_view SourceHimalayas = "himalayas";
inline constexpr std::string_view SourceJobicy = "jobicy";
inline constexpr std::string_view SourceRemoteOK = "remoteok";
inline constexpr std::string_view SourceWeWorkRemotely = "weworkremotely";
// A posting added by hand whose link names no known board (slug "pasted").
inline constexpr std::string_view SourceManual = "manual";
// A LinkedIn job (slug "jobs", external id the LinkedIn job number).
inline constexpr std::string_view SourceLinkedIn = "linkedin";

// The keys the board client can read, in the order above.
std::span<const std::string_view> BoardSources();
// Whether the board client reads this key (compared exactly).
bool IsBoardSource(std::string_view source);

// Pay of one posting. All four keys are always written.
struct Compensation {
  int64_t Min = 0;       // lower bound, whole units of the currency
  int64_t Max = 0;       // upper bound; equals Min when one amount is stated
  std::string Currency;  // ISO 4217 code in capitals, "" when not given
  std::string Interval;  // "hour", "month", "year" or "" when unknown

  friend bool operator==(const Compensation&, const Compensation&) = default;
};
KESTROVA_JSON(Compensation,
    M("min", &Self::Min),
    M("max", &Self::Max),
    M("currency", &Self::Currency),
    M("interval", &Self::Interval))

// One board to read, identified by Source and Slug together.
struct Board {
  std::string Source;
  std::string Slug;     // company id, career-page name, tenant path or encoded search
  std::string Company;  // display name, for postings that name none and for messages

  friend bool operator==(const Board&, const Board&) = default;
};
KESTROVA_JSON(Board,
    M("source", &Self::Source),
    M("slug", &Self::Slug),
    M("company", &Self::Company))

// One posting. An empty text means the value was not given; a zero time
// means the time is unknown.
struct Job {
  std::string ID;  // MakeID(Source, BoardSlug, ExternalID)
  std::string Source;
  std::string Company;
  std::string BoardSlug;
  std::string ExternalID;
  std::string Title;
  std::string Location;
  std::string WorkMode;  // "remote", "hybrid", "onsite", "unknown" or ""
  std::string Department;
  std::string EmploymentType;
  std::string DescriptionText;
  std::string URL;
  std::string ApplyURL;
  std::optional<jobs::Compensation> Compensation;  // left out of JSON when absent
  base::Time PostedAt;
  base::Time FetchedAt;
  bool DetailsPending = false;  // left out of JSON when false
  bool FromLink = false;        // left out of JSON when false

  friend bool operator==(const Job&, const Job&) = default;
};
KESTROVA_JSON(Job,
    M("id", &Self::ID),
    M("source", &Self::Source),
    M("company", &Self::Company),
    M("boardSlug", &Self::BoardSlug),
    M("externalId", &Self::ExternalID),
    M("title", &Self::Title),
    M("location", &Self::Location),
    M("workMode", &Self::WorkMode),
    M("department", &Self::Department),
    M("employmentType", &Self::EmploymentType),
    M("descriptionText", &Self::DescriptionText),
    M("url", &Self::URL),
    M("applyUrl", &Self::ApplyURL),
    M("compensation", &Self::Compensation, OmitEmpty),
    M("postedAt", &Self::PostedAt),
    M("fetchedAt", &Self::FetchedAt),
    M("detailsPending", &Self::DetailsPending, OmitEmpty),
    M("fromLink", &Self::FromLink, OmitEmpty))

// The posting identity: source, slug and external id joined with ":",
// nothing escaped ("greenhouse", "acme", "123" -> "greenhouse:acme:123").
std::string MakeID(std::string_view source, std::string_view slug, std::string_view external_id);

// Whether an identity names a LinkedIn posting (prefix "linkedin:", any case).
bool IsLinkedInID(std::string_view id);

// The form of slug to use given the known boards: among the boards of the
// same source (compared exactly), an exact slug match returns slug itself;
// otherwise the first slug equal ignoring case (Unicode simple folding) is
// returned; with neither, slug unchanged.
std::string CanonicalSlug(std::string_view source, std::string_view slug,
                          std::span<const Board> known);

// The job with its board slug in the known board's form and its ID rebuilt
// to match. A job with an empty BoardSlug or ExternalID, or whose slug is
// already canonical, comes back unchanged.
Job CanonicalJob(std::span<const Board> known, Job job);

}  // namespace kestrova::jobs
