// The texts Workday's widgets read from answers and profiles: dates in the
// forms people write, phone numbers and several-values answers.
#include <string>

#include "apply/adapters/workday/words.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  const base::Time now = base::Date(2026, 12, 16, 0, 0, 0, 0, base::Location::UTC());
  if (std::optional<apply::wdDate> d = apply::parseDate(text, now)) {
    // Zero is allowed because a date may lack its month or day; the third check then rules out a
    // day without a month.
    Check(d->Month >= 0 && d->Month <= 12, "a month is 0 to 12");
    Check(d->Day >= 0 && d->Day <= 31, "a day is 0 to 31");
    Check(d->Day == 0 || d->Month != 0, "a day comes with a month");
    // The year tests only excuse a failed round trip, so a year such as 999 or 10000 may read back
    // differently without a report.
    Check(apply::parseDate(d->String(), now) == d || d->Year < 1000 || d->Year > 9999,
          "a date's text reads back as the date");
  }
  for (char c : apply::nationalNumber(text)) Check(c >= '0' && c <= '9', "a national number is digits");
  for (const std::string& item : apply::splitList(text)) {
    // Text such as "a,,b" must not leave an empty piece between its two commas.
    Check(!item.empty(), "no empty item");
    Check(item.find_first_of(";,\n\r") == std::string::npos, "no separator inside an item");
  }
  (void)apply::atoi(text);
  return 0;
}
