#include "ats/boards/reader_util.h"

#include "ats/boards/posting_list.h"

#include <charconv>
#include <cmath>

#include "base/format.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// A decimal number in the usual forms: optional sign, digits with an
// optional fraction, an optional exponent. Only finite values count.
bool decimalNumber(std::string_view s, double& out) {
  std::string_view body = s;
  if (!body.empty() && body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '-') return false;
  }
  // from_chars also reads "inf", "nan" and hexadecimal forms; the board's
  // amounts are decimal, so anything else is refused before converting.
  for (char c : body) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) {
      return false;
    }
  }
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (end != body.data() + body.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large is no amount; too small to hold is zero.
    out = 0;
    return true;
  }
  if (ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

base::Result<double> parseFlexNumber(std::string_view raw) {
  std::string s = base::Trim(base::TrimSpace(raw), "\"");
  if (s.empty() || s == "null") return 0.0;
  double v = 0;
  if (decimalNumber(s, v)) return v;
  if (base::json::Valid(raw)) return 0.0;
  return base::Fail(base::Errorf("strconv.ParseFloat: parsing %q: invalid syntax", s));
}

base::Status flexNumber::UnmarshalJSON(std::string_view raw) {
  TRY_ASSIGN(value, parseFlexNumber(raw));
  return base::Ok();
}

base::Result<std::string> flexNumber::MarshalJSON() const {
  if (!std::isfinite(value)) return std::string("0");
  return base::json::FormatFloat(value);
}

jobs::Job boardPosting(std::string_view source, std::string_view slug, std::string external_id) {
  jobs::Job j;
  j.ID = jobs::MakeID(source, slug, external_id);
  j.Source = std::string(source);
  j.BoardSlug = std::string(slug);
  j.ExternalID = std::move(external_id);
  return j;
}

base::Time startOfUTCDay(base::Time t) {
  base::Time u = t.UTC();
  return base::Date(u.Year(), u.Month(), u.Day(), 0, 0, 0, 0, base::Location::UTC());
}

base::Time listCutoff(base::Time since) {
  if (since.IsZero()) return base::Time();
  return startOfUTCDay(since).AddDate(0, 0, -1);
}

void logOddPostings(std::string_view type, size_t total, size_t damaged, size_t dropped,
                    const std::optional<base::Error>& first) {
  std::string cause = first ? first->Message() : std::string("entries that are no object");
  base::Logf(
      "ats: a board answer had odd %s postings: %d of %d read without a member of an "
      "unexpected type, %d left out (%s)",
      type, static_cast<int64_t>(damaged), static_cast<int64_t>(total),
      static_cast<int64_t>(dropped), cause);
}

}  // namespace kestrova::ats
