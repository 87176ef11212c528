#pragma once
#include <array>
// Dates in application forms: reading the dates and availability answers
// people write in English, Portuguese and Spanish, learning the layout a
// date field takes, telling a signing-date field from other date fields,
// and comparing what a date box shows with the date meant.
//
// A date is a calendar date held as an instant at midnight UTC. A layout is
// three pieces — "02" (day), "01" (month), "2006" or "06" (year) — joined by
// two copies of one separator "-", "/" or "."; "2006-01-02" is the layout of
// native date inputs. Pure functions over read-only tables; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace kestrova::apply {

// The layout a placeholder or label names (‘DD/MM/YYYY’ -> "02/01/2006",
// ‘aaaa-mm-dd’ -> "2006-01-02", ‘TT.MM.JJJJ’ -> "02.01.2006"), or "" when it
// names none, mixes separators, puts the year in the middle or repeats a
// piece.
std::string dateLayout(std::string_view text);

// How a control takes a date.
struct dateFormatOf {
  std::string layout;    // "" when the field does not say
  bool guessed = false;  // the layout comes from the date-picker library alone
  bool isDate = false;   // the control is a date field at all
};
// By the control's kind, input type, placeholder, label and the date
// kind discovery found ("native", "react-datepicker", "flatpickr",
// "picker" or "").
dateFormatOf dateFormatFor(std::string_view kind, std::string_view type, std::string_view placeholder,
                           std::string_view label, std::string_view date);
// Of a form control (any record with those members).
template <class Control>
dateFormatOf dateFormat(const Control& c) {
  return dateFormatFor(c.Kind, c.Type, c.Placeholder, c.Label, c.Date);
}

// Whether the day comes before the month in a layout; for a layout that
// does not say (none, or year first), whether the interface language is
// Brazilian Portuguese.
bool dayFirst(std::string_view layout);

// The date of a year (1900 to 2200), month and day, and whether that is a
// real date (31 April is not).
struct validDate {
  base::Time date;
  bool ok = false;
};
validDate ymd(int64_t year, int64_t month, int64_t day);

// A date read from a text.
struct parsedDate {
  base::Time date;
  bool dayGiven = false;   // false: only a month and a year, the day the 1st
  bool swappable = false;  // day and month both 12 or less, different, in an order the text leaves open
  bool ok = false;         // the text was read at all
};
// Reads ‘2024-03-05’, ‘05/03/2024’ (day first when `day_first`), ‘03/2024’,
// ‘5 de março de 2024’, ‘March 5th, 2024’, ‘2024-03-05T10:30’ and the like.
parsedDate parseAnyDate(std::string_view text, bool day_first);

// The date moved forward past a Saturday or Sunday.
base::Time businessDay(base::Time date);

// The calendar date of `now` in its own zone, at midnight UTC.
base::Time todayOf(base::Time now);

// An earliest start date read from an availability answer.
struct startDateOf {
  base::Time date;
  bool approximate = false;
  bool ok = false;
};
// ‘15/03/2024’ (exact when after today), ‘2 weeks’, ‘2-3 semanas’, ‘um mês’,
// ‘immediately’, ‘0’; a start that would fall today or earlier becomes the
// next business day. `now` is read in its own zone.
startDateOf startDate(std::string_view answer, base::Time now, bool day_first);

// The date written with a layout: 5 March 2024 with "02/01/2006" is
// ‘05/03/2024’. An empty layout gives "".
std::string formatDate(base::Time date, std::string_view layout);

// Whether a text a date box shows is the date: digit by digit against the
// layout (‘5/3/2024’ shows 5 March 2024 for "02/01/2006"), else as a date
// the text fixes completely.
bool sameDate(std::string_view shown, std::string_view layout, base::Time date);

// Whether a control asks for the date of signing the application, and
// whether that is sure: a signing label is; a bare "Date" label is sure only
// when the control's name says signing too.
struct signingOf {
  bool signing = false;
  bool sure = false;
};
signingOf signingDateFor(std::string_view label, std::string_view name);
template <class Control>
signingOf signingDate(const Control& c) {
  return signingDateFor(c.Label, c.Name);
}

// The words of each month in English, Portuguese and Spanish, lower-case
// and without accents, January first.
const std::array<std::vector<std::string_view>, 12>& monthWords();

}  // namespace kestrova::apply
