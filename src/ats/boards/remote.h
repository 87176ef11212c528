#pragma once
// The public remote-job boards (Himalayas, Jobicy, Remote OK, We Work
// Remotely). None of them is one company's board: a board slug there is a
// search (Himalayas, Jobicy), a category feed (We Work Remotely) or the
// whole feed (Remote OK). Every result becomes one remotePosting, and one
// set of rules turns that into a complete Job:
//
//   remotePosting p{.source = "remoteok", .company = "Acme", ...};
//   if (auto job = p.job()) ...   // nullopt: the result is dropped
//
// Everything here is pure; the tables are built once and only read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// One result of a remote board, as its reader found it.
struct remotePosting {
  std::string source;
  std::string company;
  std::string title;
  std::string id;  // the board's id; becomes ExternalID
  std::string url;
  std::string applyURL;  // may be empty
  std::string description;
  std::vector<std::string> locations;
  std::string searchCountry;  // CountryName of the searched country, or ""
  base::Time posted;
  std::optional<jobs::Compensation> pay;
  std::string employment;

  // The posting as a Job; nullopt when it has no title, no page on a
  // remote-board host or an unusable id.
  std::optional<jobs::Job> job() const;
};

// Whether a host (normHost) is one of the remote boards' domains or a
// subdomain of one.
bool IsRemoteBoardHost(std::string_view host);
// The link when it is an https page on a remote board without user
// information, in standard form with the host lower-cased; else "".
std::string boardPage(std::string_view link);
// A company name as lower-case ASCII words joined by "-", cut near 60
// characters; "company" when nothing is left.
std::string companySlug(std::string_view name);
// The posting's location line: locations tidied, repeats dropped, the one
// naming the searched country first, joined by "; "; "Remote" when none.
std::string remoteLocation(std::span<const std::string> locations, std::string_view searchCountry);
// "Full-time", "Part-time", "Contract", "Temporary", "Internship" or "".
std::string remoteEmployment(std::string_view text);
// Pay from a board's numbers; NaN, infinities and values out of range count
// as absent (0).
std::optional<jobs::Compensation> remotePay(std::string_view currency, std::string_view period,
                                            double min, double max);
// Undoes UTF-8 that was read as Latin-1 and encoded again ("SÃ£o" ->
// "São"); any other text comes back unchanged.
std::string fixMojibake(std::string_view text);

// We Work Remotely category slug to its display label; the keys are the
// only valid We Work Remotely board slugs.
struct wwrCategory {
  std::string_view slug;
  std::string_view label;
};
std::span<const wwrCategory> wwrCategories();
// The label of a category slug; nullopt when it is none.
std::optional<std::string_view> wwrCategoryLabel(std::string_view slug);

// ---- the two search boards ----

struct HimalayasSearch {
  std::string Words;    // white space folded; may be empty
  std::string Country;  // two letters, upper case; may be empty

  std::string Slug() const;
  std::string label() const;
};
base::Result<HimalayasSearch> ParseHimalayasSearch(std::string_view slug);

struct JobicySearch {
  std::string Geo;       // a Jobicy geo slug, lower case
  std::string Industry;  // a Jobicy industry slug, lower case
  std::string Tag;       // free words, case kept

  std::string Slug() const;
  std::string label() const;
};
base::Result<JobicySearch> ParseJobicySearch(std::string_view slug);
// The Jobicy geo of a country code: its own geo, else the first of the
// regions latam, europe, apac and emea that holds it; "" otherwise.
std::string jobicyGeo(std::string_view code);
// The country code whose Jobicy geo slug is this one; "" for none.
std::string jobicyGeoCode(std::string_view geo);

// ---- which remote boards a run reads ----

// Himalayas searches by role and country, Jobicy searches by region and
// industry, the whole Remote OK feed and We Work Remotely category feeds,
// at most 14 entries, no two with the same source and slug.
std::vector<jobs::Board> RemoteBoards(std::span<const std::string> roles,
                                      std::span<const std::string> countries,
                                      std::span<const std::string> families);

// ---- helpers the readers share ----

// A JSON number from outside data; absent when the value is missing, null,
// not a number, or NaN, infinite or beyond 1e15 in magnitude (so one odd
// number never spoils the rest of an answer).
std::optional<double> rawAmount(std::string_view raw_json);
// Control characters (C0, C1) or U+FFFD (which is also what an invalid
// byte reads as) in the text.
bool hasControlOrReplacement(std::string_view s);

}  // namespace kestrova::ats
