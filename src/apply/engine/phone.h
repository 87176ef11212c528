#pragma once
// Phone fields with a country picker: which country a number belongs to,
// the national part to type once the picker shows that country, and the
// choice between selecting a country and typing the number as it stands.
// The functions here are pure; reading and setting the widget on the page
// is the filler's.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/json.h"

namespace kestrova::apply {

// What the international telephone input widget around a phone field shows.
struct phoneCountry {
  bool Picker = false;   // the field sits in such a widget
  std::string Selected;  // two-letter code of the selected country, lower case; "" when unknown
  // Two-letter code (lower case) to the digits of its dialling code; the
  // page reader keeps the first entry for a code.
  std::map<std::string, std::string> Dial;
};
KESTROVA_JSON(phoneCountry, M("picker", &Self::Picker), M("selected", &Self::Selected), M("dial", &Self::Dial))

// The text after the n-th ASCII digit of `text`, without the blanks, "-",
// "." and ")" that lead it; a text with fewer digits comes back whole.
std::string nationalPart(std::string_view text, size_t n);

// The country of an international number ("+..." or "00...") and its
// national part. The longest dialling code wins; among equal ones the
// earlier of `preferred` (empty entries never count), then the
// alphabetically smaller code. No country: ("", the value as given).
std::pair<std::string, std::string> splitPhone(std::string_view value, const std::map<std::string, std::string>& dial,
                                               std::span<const std::string> preferred);

// What to do with the widget for a wanted number.
struct phoneChoice {
  // The text to type when the widget is left as it is (also after a
  // selection that did not take).
  std::string text;
  // The country to select first; empty when no selection is needed.
  std::string select;
  // The text to type once the widget shows `select`.
  std::string national;
};

// The choice for a number in the widget `w`, with the applicant's home
// country (two letters, any case; "" when unknown). A number without a
// dialling code is taken as a national number of the home country.
phoneChoice choosePhoneCountry(const phoneCountry& w, std::string_view value, std::string_view home);

}  // namespace kestrova::apply
