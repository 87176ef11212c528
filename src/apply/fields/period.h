#pragma once
// Period fields: forms that ask for the start and end of a role or a school
// as separate month and year fields ("Start month", "End year", "Mês de
// início"). Which part a label asks for, which of the profile's roles or
// schools the surrounding fields are about, and the month or year to enter.
// Everything here is pure.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "apply/answers/records.h"
#include "profile/profile.h"

namespace kestrova::apply {

// Which part of a period a label asks for.
struct periodPart {
  bool end = false;    // the period's end (else its start)
  bool month = false;  // the month (else the year)
  bool ok = false;     // the label is a period part at all
};

periodPart periodPartOf(std::string_view label);

// The fields filled so far that a period field looks back over: the
// filler's results in order, the position of the field being filled and the
// first result of the current step.
struct periodScope {
  const profile::Profile& profile;
  std::span<const FieldResult> results;
  size_t at = 0;
  size_t stepStart = 0;
};

struct periodDates {
  std::string start;
  std::string end;
  bool ok = false;
};

// The start and end of the one role or school that the nearest company or
// school field before this one (within the step) names. A current role
// gives no end.
periodDates periodEntry(const periodScope& scope, std::string_view label);

// The year and month a date text names; 0 for either when it names none.
std::pair<int64_t, int64_t> periodYM(std::string_view text);

// The year in decimal digits, or the English month name, of the entry's
// start or end; empty when nothing fits.
std::string periodValue(const periodScope& scope, std::string_view label, bool end, bool month);

}  // namespace kestrova::apply
