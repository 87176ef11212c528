// The time parsers: RFC 3339 (and its JSON form), the three HTTP date forms
// (the platform's and the board client's Retry-After reading), the plain
// date forms, durations, and the boards' own date texts. A parsed RFC 3339
// time written back parses to the same instant.
#include "ats/boards/google_jobs.h"
#include "ats/boards/recrutei.h"
#include "ats/boards/request.h"
#include "ats/boards/teamtailor.h"
#include "ats/boards/workday.h"
#include "base/time.h"
#include "fuzz.h"
#include "platform/http/httpdate.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);

  if (auto t = base::ParseRFC3339(text)) {
    std::string once = base::FormatRFC3339Nano(*t);
    auto again = base::ParseRFC3339(once);
    // Years past 9999 or before 0 write in a form RFC 3339 does not have.
    if (base::MarshalTimeJSON(*t)) {
      Check(again.has_value(), "a formatted RFC 3339 time parses");
      Check(base::FormatRFC3339Nano(*again) == once, "RFC 3339 round trip");
    }
    (void)base::FormatFixedUTC(*t);
  }
  (void)base::UnmarshalTimeJSON(text);
  if (auto t = base::ParseDate(text)) (void)base::FormatDate(*t);
  if (auto t = base::ParseDateMDY(text)) (void)base::FormatDateMDY(*t);
  (void)base::ParseDuration(text);
  (void)http::ParseHTTPDate(text);
  (void)ats::parseHTTPDate(text);

  const base::Time now = base::ParseRFC3339("2026-03-01T12:00:00Z").value();
  (void)ats::recruteiTime(text);
  (void)ats::teamtailorTime(text);
  (void)ats::workdayPostedOn(text, now);
  (void)ats::relativePosted(text, now);
  return 0;
}
