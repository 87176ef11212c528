#pragma once
// Phone fields with a country picker: which country a number belongs to,
// the national part to type once the picker shows that country, and the
// choice between selecting a country and typing the number as it stands.
// Two widget families are handled on the page: the country drop-down of a
// design-system phone input, and the international telephone input widget.
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/context.h"
#include "base/json.h"
#include "platform/cdp/page.h"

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

// What the international widget around the element `object_id` of `page`
// shows; no picker when there is none or it cannot be read.
phoneCountry readPhoneCountry(const base::Context& ctx, const cdp::Page& page, const std::string& object_id);

// Sets the country picker of the phone box `object_id` to the country of
// `value` (or of the home country for a national number) and gives the
// text to type into the box: the national part once the picker took the
// country, else `value` unchanged. Waits up to 1 s for the international
// widget to show a country it was set to.
std::string pickPhoneCountry(const base::Context& ctx, const cdp::Page& page, const std::string& object_id,
                             const std::string& value, std::string_view home);

}  // namespace kestrova::apply
