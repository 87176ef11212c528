/*
 * Reads and checks the small values that board readers take from outside: amounts, ids, company
 * labels and search slugs. Bad input is answered with nullopt, false or an error, so a reader can
 * skip a posting or refuse a board. postingCollector keeps one listing's postings beside the set
 * of IDs already taken. isSearchSlug only looks for "=", so a slug it accepts can still be refused
 * by parseBoardSearch.
 */
#include "ats/boards/reader_util_b.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "ats/boards/gupy.h"
#include "ats/boards/inhire.h"
#include "ats/boards/quickin.h"
#include "ats/boards/recrutei.h"
#include "ats/boards/solides.h"
#include "base/format.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {

std::optional<int64_t> roundAmount(double v) {
  // Casting NaN, an infinity or an out-of-range value to int64_t is undefined in C++, so all of
  // them must leave before the cast below.
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::round(v);
  // 2^63 is exactly representable; anything at or past it does not fit.
  if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) return std::nullopt;
  return static_cast<int64_t>(r);
}

bool isCompanyLabel(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A hyphen is barred only from first place; "acme-" passes.
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (i > 0 && c == '-');
    if (!ok) return false;
  }
  return true;
}

bool isUUID(std::string_view s) {
  static const base::Regex kUUID = base::Regex::MustCompile(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return kUUID.Match(s);
}

bool isRecruteiID(std::string_view s) {
  static const base::Regex kID = base::Regex::MustCompile("^[1-9][0-9]{0,11}$");
  return kID.Match(s);
}

bool postingCollector::add(std::optional<jobs::Job> job) {
  // The order matters: the job is tested before its ID is read, and a full collector refuses
  // before the ID is recorded as seen.
  if (!job || full() || !seen_.insert(job->ID).second) return false;
  out_.push_back(std::move(*job));
  return true;
}

bool isSearchSlug(std::string_view slug) { return base::Contains(base::TrimSpace(slug), "="); }

namespace {

// A Latin-1 control character, or the replacement character.
bool hasControl(std::string_view s) {
  return base::ContainsFunc(s, [](char32_t r) {
    return (r < 0x100 && base::IsControl(r)) || r == base::kRuneError;
  });
}

}  // namespace

base::Result<boardSearch> parseBoardSearch(std::string_view slug, const boardSearchRules& rules) {
  base::Result<base::url::Values> values = base::url::ParseQuery(base::TrimSpace(slug));
  if (!values) {
    return base::Fail(base::Errorf("ats: %s search %q is not a query string: %w", rules.kind, slug,
                                   values.error()));
  }
  boardSearch s;
  // Keys come sorted, so the unknown key named is always the same one.
  for (const auto& [key, list] : *values) {
    // For "q=a&q=b" this gives "b".
    std::string v = list.empty() ? "" : base::CollapseSpace(list.back());
    if (key == "q") {
      s.Q = v;
    } else if (key == "city") {
      s.City = v;
    } else if (key == "state") {
      s.State = rules.upper_state ? base::ToUpper(v) : v;
    } else if (key == "remote") {
      // Other values, such as "yes" or "0", read as false and are not refused.
      s.Remote = v == "1" || base::EqualFold(v, "true");
    } else {
      return base::Fail(base::Errorf("ats: %s search: unknown parameter %q", rules.kind, key));
    }
  }
  // A q of nothing but spaces was collapsed to an empty text above, so it counts as missing too.
  if (s.Q.empty()) {
    return base::Fail(base::Errorf("ats: %s search: q (the search words) is required", rules.kind));
  }
  // Counts runes, not bytes, so "ã" uses up one place rather than two.
  if (base::RuneCount(s.Q) > 200 || base::RuneCount(s.City) > 100 ||
      (rules.check_state && base::RuneCount(s.State) > 100)) {
    return base::Fail(base::Errorf("ats: %s search is too long", rules.kind));
  }
  if (hasControl(s.Q) || hasControl(s.City) || (rules.check_state && hasControl(s.State))) {
    return base::Fail(base::Errorf("ats: %s search has control characters", rules.kind));
  }
  return s;
}

// ---- link hosts ----

std::string Client::linkHost(std::string_view key) const {
  auto it = LinkHosts.find(std::string(key));
  // A blank entry counts as not set, so the default for the key applies.
  if (it != LinkHosts.end() && !base::TrimSpace(it->second).empty()) {
    return base::ToLower(base::TrimSpace(it->second));
  }
  if (key == "quickin") return std::string(kQuickinCareerHost);
  if (key == "solides") return std::string(kSolidesVacancyDomain);
  if (key == "rhgestor") return std::string(kRHGestorDomain);
  if (key == "inhire") return std::string(kInhireAppDomain);
  if (key == "recrutei") return std::string(kRecruteiJobsHost);
  if (key == "gupy") return std::string(kGupyCareerDomain);
  if (key == "himalayas") return "himalayas.app";
  // An unknown key gives an empty host, not an error, so a new board that links through here needs
  // its own default above.
  return "";
}

}  // namespace kestrova::ats
