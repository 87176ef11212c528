#pragma once
// Mapping a free answer onto the options of a choice field: one option, a
// range of numbers, several options, several options plus the text for the
// box of an "Other" option; and other spellings of a country for an
// autocomplete that found nothing for the first one.
//
// Option texts come as a list in page order; a choice is an index into that
// list, or -1 for none. Pure functions over read-only tables; any thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::apply {

// The option that stands for the answer, or -1. Tried in order, the first
// step that finds one deciding: the same normalized text; the same country
// (which also rules out the options naming other countries for the steps
// below); a synonym of the answer ("company website", "careers page", ...);
// the range of numbers that holds the answer's number; the option of the
// same polarity (yes, no, decline) most like the answer, shorter options
// winning ties; the option most like the answer (at least 0.5) whose
// numbers do not contradict it.
int64_t chooseOption(std::string_view answer, std::span<const std::string> options);

// The answer's country among the options, and for every option whether it
// names another country. A two-letter bare code such as ‘NO’ is never read
// as a country, and bare codes among the options count only where the
// options are mostly country names.
struct countryChoice {
  int64_t index = -1;
  std::vector<bool> excluded;  // one flag per option
};
countryChoice chooseCountry(std::string_view answer, std::span<const std::string> options);

// Whether both texts hold numbers and share none (compared as written, so
// ‘5’ and ‘5.0’ differ).
bool numsConflict(std::string_view a, std::string_view b);

// The range of numbers a text names: "3-5", "3 to 5" (both ends included),
// "6+", "at least 6", "more than 5", "under 2", or one number alone. Open
// ends are infinite; strict bounds are moved inwards by 0.000000001.
struct numberRange {
  bool found = false;
  double lower = 0;
  double upper = 0;
};
numberRange parseRange(std::string_view text);

// The first option whose range holds the answer's one number, or -1. An
// answer that is itself a range or a bound is not placed.
int64_t chooseRange(std::string_view answer, std::span<const std::string> options);

// The options a list-like answer names ("SAP HANA, SAP; Excel"), in the
// order found, and the parts of the answer that name none (trimmed). At
// each place the longest option text that the answer begins with wins
// (ignoring case); otherwise the part up to the next comma, semicolon or
// line feed is matched with chooseOption.
struct manyParts {
  std::vector<int64_t> chosen;
  std::vector<std::string> unmatched;
};
manyParts chooseManyParts(std::string_view answer, std::span<const std::string> options);

// The first of the candidate options whose trimmed text begins `rest`
// (Unicode case folding) and is followed, after blanks, tabs and carriage
// returns, by the end or one of the separator characters: its index and
// the byte length it takes in `rest`; -1 and 0 when none.
std::pair<int64_t, size_t> optionPrefix(std::string_view rest, std::span<const std::string> options,
                                        std::span<const int64_t> candidates,
                                        std::string_view separators);

// How surely an option is the "Other" option of a choice: 2 sure ("Other",
// "Prefer to self-describe"), 1 likely ("Other (please specify)"), 0 not.
int64_t customOptionRank(std::string_view text);
// The first option of rank 2, else of rank 1, else -1.
int64_t customOptionIndex(std::span<const std::string> options);
// Whether an answer part is free text that may go into the box of an Other
// option: not empty, neither yes nor no, not itself an Other label.
bool canUseCustomOption(std::string_view part);

// chooseManyParts, plus the Other option and the text for its box when
// some unmatched parts are free text and the options have an Other option.
struct manyWithCustom {
  std::vector<int64_t> chosen;
  std::string custom;  // the free parts joined with ", "; may be empty
};
manyWithCustom chooseManyWithCustom(std::string_view answer, std::span<const std::string> options);

// Up to two other spellings, title-cased, of the country the text names
// (none for a bare code or a text that names no country).
std::vector<std::string> countryTerms(std::string_view text);

// Whether both texts name countries and the countries differ.
bool otherCountryFirst(std::string_view text, std::string_view other);

}  // namespace kestrova::apply
