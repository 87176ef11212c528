#pragma once
// Small pieces several board readers share: amounts that a board may send as
// a number, a numeric text or null, and the posting-date cut-off of
// incremental listings.
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// A floating-point amount with a lenient JSON reading: a number, a string
// holding a number, an empty string or null (0) all read; any other JSON
// value (a non-numeric string, an object...) reads as 0 without an error.
// NaN, infinities and values too large for a double count as absent (0).
struct flexNumber {
  double value = 0;

  base::Status UnmarshalJSON(std::string_view raw);
  base::Result<std::string> MarshalJSON() const;
};

// The value of one raw JSON text as flexNumber reads it; fails only when the
// text is not JSON at all (with the number-parsing error).
base::Result<double> parseFlexNumber(std::string_view raw);

// A posting of a board with its identity filled in: Source, BoardSlug,
// ExternalID and the ID MakeID makes of them.
jobs::Job boardPosting(std::string_view source, std::string_view slug, std::string external_id);

// Midnight UTC of the calendar date the time has in UTC.
base::Time startOfUTCDay(base::Time t);

// The posting-date cut-off for a listing asked for postings since `since`:
// one calendar day before the start of its UTC day, so a posting dated on
// the previous day still counts as new; the zero time for a zero time.
base::Time listCutoff(base::Time since);

}  // namespace kestrova::ats
