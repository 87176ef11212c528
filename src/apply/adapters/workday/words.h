#pragma once
// The texts Workday's widgets are read by: the words for options meaning
// "not listed" and the search texts for a school that is not listed, a
// recipe's own words beside the built-in ones, dates as people and
// profiles write them, phone numbers without their country code, and lists
// of several values in one answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "base/time.h"
#include "recipes/document.h"

namespace kestrova::apply {

// Options meaning not listed, in English, Portuguese and Spanish.
extern const std::string kWDUnlisted;
// Search texts for a school that is not listed.
const std::vector<std::string>& wdUnlistedSearch();
// A list button that shows no value begins with its placeholder.
extern const std::string kWDPlaceholder;
// Workday's own failure words.
extern const std::string kWDFailed;
// Controls inside repeatable items (data-fkit-id or id), left to the
// sections' own code.
extern const std::string kWDItemPattern;

// The board words of one run.
struct wdWords {
  // A recipe's own pattern for not-listed options, case-insensitive.
  std::optional<base::Regex> unlisted;
  // A recipe's own failure words; empty: the built-in ones.
  std::string failed;
  // A recipe's further search texts for a school that is not listed.
  std::vector<std::string> search;

  // The index of the first label that the built-in pattern matches, else
  // the first the recipe's pattern matches; -1 for none.
  int64_t unlistedIn(const std::vector<std::string>& labels) const;
};

// The words of a recipe form's words block; the built-ins alone without a
// form or a block. A recipe word equal to a built-in one is left out.
wdWords newWDWords(const recipes::recipeForm* form);

// A date as Workday's sectioned date fields hold it.
struct wdDate {
  int64_t Year = 0;
  int64_t Month = 0;  // 1-12; 0: the date has no month
  int64_t Day = 0;    // 1-31; 0: the date has no day
  // The year alone, "%02d/%02d/%d" (month, day, year), or "%02d/%d".
  std::string String() const;
  friend bool operator==(const wdDate&, const wdDate&) = default;
};

// "today" (any case), or the first of the known forms that reads the
// trimmed text (ISO dates and months, US dates with slashes or dashes,
// month and year, English month names); nullopt when none does.
std::optional<wdDate> parseDate(std::string_view text, const base::Time& now);

// The national number of a phone text: its digits, without the country
// code when the text begins with "+" or "00" and groups the code apart.
std::string nationalNumber(std::string_view phone);

// The distinct items of a several-values answer (";", "," and line breaks
// separate them), trimmed, in order.
std::vector<std::string> splitList(std::string_view text);

// The trimmed text as a whole number; 0 when it is not one.
int64_t atoi(std::string_view text);

}  // namespace kestrova::apply
