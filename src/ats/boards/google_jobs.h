#pragma once
// A Google Jobs search: the board slug of the "google_jobs" source.
//
// The slug is not a company but a search written as a URL query string with
// exactly six possible keys:
//
//   gl=de&hl=en&location=Berlin%2C+Germany&lrad=50&pages=3&q=data+engineer
//
// The same record is the body of the backend's job-search task, so its JSON
// form is part of the wire:
//
//   TRY_ASSIGN(ats::GoogleJobsSearch s, ats::ParseGoogleJobsSearch(slug));
//   s.Slug();        // normal form, keys in byte order, "pages" always there
//   s.PageKey(1);    // 64 hex digits naming result page 1 of this search
//
// Everything here is pure and safe to call from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/json.h"
#include "base/url.h"

namespace kestrova::ats {

// Limits of a normalised search.
inline constexpr int64_t kGoogleJobsMaxQuery = 200;     // characters of Q
inline constexpr int64_t kGoogleJobsMaxLocation = 100;  // characters of Location
inline constexpr int64_t kGoogleJobsMaxRadius = 500;    // km of LRad
inline constexpr int64_t kGoogleJobsMaxPages = 10;
inline constexpr int64_t kGoogleJobsDefaultPages = 2;

struct GoogleJobsSearch {
  // The search words; required.
  std::string Q{};
  // Place to search around.
  std::string Location{};
  // Country code: empty or two letters a-z.
  std::string GL{};
  // Language code: empty or like "en", "pt-br".
  std::string HL{};
  // Radius around Location in km; 0 means unset; at most 500.
  int64_t LRad = 0;
  // Result pages to read, 1 to 10; 0 becomes 2 when normalised.
  int64_t Pages = 0;

  // The normal form (white space collapsed in Q and Location, GL and HL
  // trimmed and lower-cased, Pages 0 made 2) and the first rule it breaks.
  // The normal form is returned even when a rule is broken.
  std::pair<GoogleJobsSearch, base::Status> Normalized() const;

  // The search as query parameters, without "pages": "q" always, "location",
  // "gl", "hl" when not empty, "lrad" when above 0.
  base::url::Values Params() const;

  // The board slug: Params plus "pages" when not 0, keys in byte order.
  std::string Slug() const;

  // A stable key of one result page of this search: SHA-256 in lower-case
  // hex over the fields that select results (Q and Location without regard
  // to letter case; Pages takes no part).
  std::string PageKey(int64_t page) const;

  friend bool operator==(const GoogleJobsSearch&, const GoogleJobsSearch&) = default;
};
KESTROVA_JSON(GoogleJobsSearch, M("q", &Self::Q), M("location", &Self::Location, OmitEmpty),
              M("gl", &Self::GL, OmitEmpty), M("hl", &Self::HL, OmitEmpty),
              M("lrad", &Self::LRad, OmitEmpty), M("pages", &Self::Pages, OmitEmpty))

// Reads a board slug into a normalised search. Refuses a text that is not a
// query string, keys outside the six, numbers that are not whole, and values
// outside the limits; the errors begin with "ats: ".
base::Result<GoogleJobsSearch> ParseGoogleJobsSearch(std::string_view slug);

}  // namespace kestrova::ats
