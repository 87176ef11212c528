// Google Jobs searches: normal form, validation, slug grammar, page keys.
#include "ats/boards/google_jobs.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ats/boards/remote.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {

namespace {

const base::Regex& CountryPattern() {
  // Compiled on the first call and shared by later ones; initialising a function-local static is
  // thread-safe, so no lock is needed here or in LanguagePattern.
  static const base::Regex re = base::Regex::MustCompile("^[a-z]{2}$");
  return re;
}

const base::Regex& LanguagePattern() {
  // Lower case only, so the value must be lower-cased before the match: "pt-br" and "fil" pass,
  // "pt-BR" and "english" do not.
  static const base::Regex re = base::Regex::MustCompile("^[a-z]{2,3}(-[a-z0-9]{2,4})?$");
  return re;
}

// A whole decimal number with an optional sign, as strconv.Atoi reads it.
std::optional<int64_t> WholeNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // At most one sign has been stripped, so a second one is refused here: "+-5" fails, and so does
  // "1.5".
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // More digits than 64 unsigned bits can hold set ec, so a huge number is refused instead of
  // wrapping round.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // The lowest int64 has no positive counterpart: 9223372036854775808 does not fit int64 before
    // the minus is applied, so it is returned as a constant.
    if (magnitude == kMax + 1) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// Expects the normal form and reports only the first broken rule, in the order below. Run on raw
// input it would refuse a gl of " DE ", which Normalized turns into "de".
base::Status Check(const GoogleJobsSearch& s) {
  if (s.Q.empty()) {
    return base::Fail(base::Error::New("google_jobs search: q (the search query) is required"));
  }
  // The limit counts characters, not bytes, so 200 umlauts pass although they take 400 bytes in
  // UTF-8.
  if (static_cast<int64_t>(base::RuneCount(s.Q)) > kGoogleJobsMaxQuery) {
    return base::Fail(
        base::Errorf("google_jobs search: q must be at most %d characters", kGoogleJobsMaxQuery));
  }
  if (hasControlOrReplacement(s.Q)) {
    return base::Fail(base::Error::New("google_jobs search: q has control characters"));
  }
  if (static_cast<int64_t>(base::RuneCount(s.Location)) > kGoogleJobsMaxLocation) {
    return base::Fail(base::Errorf("google_jobs search: location must be at most %d characters",
                                   kGoogleJobsMaxLocation));
  }
  if (hasControlOrReplacement(s.Location)) {
    return base::Fail(base::Error::New("google_jobs search: location has control characters"));
  }
  if (!s.GL.empty() && !CountryPattern().Match(s.GL)) {
    return base::Fail(base::Error::New(
        "google_jobs search: gl must be a two-letter country code, like de or us"));
  }
  if (!s.HL.empty() && !LanguagePattern().Match(s.HL)) {
    return base::Fail(
        base::Error::New("google_jobs search: hl must be a language code, like en or pt-br"));
  }
  if (s.LRad < 0 || s.LRad > kGoogleJobsMaxRadius) {
    return base::Fail(base::Errorf("google_jobs search: lrad must be 0 (unset) to %d km",
                                   kGoogleJobsMaxRadius));
  }
  if (s.Pages < 1 || s.Pages > kGoogleJobsMaxPages) {
    return base::Fail(base::Errorf("google_jobs search: pages must be 1-%d", kGoogleJobsMaxPages));
  }
  return base::Ok();
}

}  // namespace

std::pair<GoogleJobsSearch, base::Status> GoogleJobsSearch::Normalized() const {
  GoogleJobsSearch n = *this;
  n.Q = base::CollapseSpace(Q);
  n.Location = base::CollapseSpace(Location);
  n.GL = base::ToLower(base::TrimSpace(GL));
  n.HL = base::ToLower(base::TrimSpace(HL));
  // Just the unset 0 gets the default; -1 stays as it is and fails the range test in Check.
  if (n.Pages == 0) n.Pages = kGoogleJobsDefaultPages;
  base::Status st = Check(n);
  return {std::move(n), std::move(st)};
}

base::url::Values GoogleJobsSearch::Params() const {
  base::url::Values v;
  v.Set("q", Q);
  if (!Location.empty()) v.Set("location", Location);
  if (!GL.empty()) v.Set("gl", GL);
  if (!HL.empty()) v.Set("hl", HL);
  if (LRad > 0) v.Set("lrad", std::to_string(LRad));
  return v;
}

std::string GoogleJobsSearch::Slug() const {
  base::url::Values v = Params();
  if (Pages != 0) v.Set("pages", std::to_string(Pages));
  return v.Encode();
}

// The digest depends on the prefix, the order of the parts and the separators, so a change to any
// of them gives every page a new key. GL and HL go in as they stand: "DE" and "de" give different
// keys unless the search is normalised first.
std::string GoogleJobsSearch::PageKey(int64_t page) const {
  std::string key = "google_jobs/v1";
  const std::array<std::string, 6> parts = {base::ToLower(Q),      base::ToLower(Location), GL,
                                            HL,                    std::to_string(LRad),
                                            std::to_string(page)};
  for (const std::string& part : parts) {
    // The zero byte marks where a part begins; without it Q "ab" with Location "c" would hash like
    // Q "a" with Location "bc".
    key.push_back('\0');
    key += part;
  }
  return base::Sha256Hex(key);
}

base::Result<GoogleJobsSearch> ParseGoogleJobsSearch(std::string_view slug) {
  base::Result<base::url::Values> parsed = base::url::ParseQuery(base::TrimSpace(slug));
  if (!parsed) {
    return base::Fail(base::Errorf("ats: google_jobs search %q is not a query string: %w",
                                   std::string(slug), parsed.error()));
  }
  GoogleJobsSearch s;
  for (const auto& [key, values] : *parsed) {
    const bool text_key = key == "q" || key == "location" || key == "gl" || key == "hl";
    const bool number_key = key == "lrad" || key == "pages";
    if (!text_key && !number_key) {
      return base::Fail(base::Errorf("ats: google_jobs search: unknown parameter %q", key));
    }
    // When a key is repeated the last value wins: "q=a&q=b" searches for b.
    std::string value = values.empty() ? std::string() : base::TrimSpace(values.back());
    if (key == "q") {
      s.Q = std::move(value);
    } else if (key == "location") {
      s.Location = std::move(value);
    } else if (key == "gl") {
      s.GL = std::move(value);
    } else if (key == "hl") {
      s.HL = std::move(value);
    } else {
      // An empty number counts as not given: "pages=" leaves Pages 0, which Normalized makes 2.
      if (value.empty()) continue;
      std::optional<int64_t> n = WholeNumber(value);
      if (!n) {
        return base::Fail(base::Errorf("ats: google_jobs search: %s must be a whole number", key));
      }
      if (key == "lrad") {
        s.LRad = *n;
      } else {
        // A written 0 must be refused here, as Normalized can't tell it from a missing key and
        // would turn it into 2.
        if (*n == 0) {
          return base::Fail(
              base::Errorf("ats: google_jobs search: pages must be 1-%d", kGoogleJobsMaxPages));
        }
        s.Pages = *n;
      }
    }
  }
  // Limits are tested here, after the keys are read: "lrad=-5" is a whole number and gets this
  // far, then fails in Check.
  auto [normal, st] = s.Normalized();
  if (!st) return base::Fail(base::Errorf("ats: %w", st.error()));
  return normal;
}

}  // namespace kestrova::ats
