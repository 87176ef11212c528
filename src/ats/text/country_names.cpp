/*
 * Turns a country written as a name, a foreign spelling or a code into its two-letter code, and a
 * code back into its spellings. Texts and tables meet in the key form made by countryKey, and
 * namedCountries joins three tables into one map of such keys. NamedCountry splits a text into
 * tokens, tries a lone token as a code, then the whole text as a name, and last a code beside a
 * name; the first hit ends the search. The map and indexes are built on first use and only read
 * afterwards.
 */
#include "ats/text/country_names.h"

#include "ats/text/countries.h"
#include "ats/text/norm_text.h"
#include "ats/text/place_tables.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

const PairIndex& titleAliasPlaces() {
  static const PairIndex index(titleAliases());
  return index;
}
const PairIndex& otherCountryCodes() {
  static const PairIndex index(otherCountries());
  return index;
}

// Tokens of a country text: split at every character that is neither a
// letter nor a digit, apostrophes kept inside; only tokens with a letter.
std::vector<std::string> countryTokens(std::string_view text) {
  std::vector<std::string> tokens;
  for (std::string& piece : base::FieldsFunc(text, [](char32_t r) {
         return !base::IsLetter(r) && !base::IsDigit(r) && r != U'\'' && r != U'’';
       })) {
    // Digits alone make no token: "(+55)" leaves the list empty, and NamedCountry then finds no
    // country.
    bool has_letter = false;
    for (const base::RuneAt& at : base::Runes(piece)) has_letter = has_letter || base::IsLetter(at.rune);
    if (has_letter) tokens.push_back(std::move(piece));
  }
  return tokens;
}

// The range is half-open: tokens[to] is left out, and from == to gives an empty string.
std::string joinTokens(const std::vector<std::string>& tokens, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += tokens[i];
  }
  return out;
}

// The view points into the static map of namedCountries, so it stays valid after the call.
std::string_view namedCode(std::string_view key) {
  const StringMap<std::string>& named = namedCountries();
  auto it = named.find(key);
  return it == named.end() ? std::string_view() : std::string_view(it->second);
}

}  // namespace

std::string countryKey(std::string_view text) {
  std::string out;
  for (const std::string& word : base::Fields(normText(text))) {
    if (word == "and" || word == "the") continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

const StringMap<std::string>& namedCountries() {
  static const StringMap<std::string> named = [] {
    StringMap<std::string> m;
    // Only these names go through countryKey; the other two tables must already be in key form. A
    // spelling met again takes the code of the later table.
    for (const TextPair& row : countryByName()) m.insert_or_assign(countryKey(row.first), std::string(row.second));
    for (const TextPair& row : countryAliases()) m.insert_or_assign(std::string(row.second), std::string(row.first));
    for (const TextPair& row : otherCountries()) m.insert_or_assign(std::string(row.second), std::string(row.first));
    return m;
  }();
  return named;
}

std::pair<std::string, bool> codeCountry(std::string_view token) {
  if (token.empty() || base::ToUpper(token) != token) return {"", false};
  // An alias settles the matter: when its place is not a country the result is empty, and the
  // token is not tried as a code below.
  if (titleAliasPlaces().Contains(token)) {
    std::string_view code = countryCodeOfName(titleAliasPlaces().Find(token));
    return {std::string(code), !code.empty()};
  }
  std::string lower = base::ToLower(token);
  if (alpha3Names().Contains(lower)) {
    return {std::string(countryCodeOfName(alpha3Names().Find(lower))), false};
  }
  if (token.size() == 2 && (!CountryName(lower).empty() || otherCountryCodes().Contains(lower))) {
    return {lower, false};
  }
  return {"", false};
}

std::pair<std::string, bool> NamedCountry(std::string_view text) {
  std::vector<std::string> tokens = countryTokens(text);
  if (tokens.empty()) return {"", false};
  if (tokens.size() == 1) {
    // The flag is turned round: a trusted alias does not count as a bare code, so "USA" gives (us,
    // false) and "BR" gives (br, true). "Brazil" is no code and goes on to the name lookup.
    auto [code, trusted] = codeCountry(tokens.front());
    if (!code.empty()) return {code, !trusted};
  }
  std::string_view whole = namedCode(countryKey(joinTokens(tokens, 0, tokens.size())));
  if (!whole.empty()) return {std::string(whole), false};
  if (tokens.size() >= 2) {
    // "Germany (DE)", then "DE - Germany": a code beside the name it agrees with.
    const size_t n = tokens.size();
    struct Split {
      size_t code;
      size_t from, to;
    };
    // "Germany (DE)" passes the first split, where DE and germany both give de. "FR - Germany"
    // fails both: Germany is no code, and fr differs from the de of the name.
    for (Split s : {Split{n - 1, 0, n - 1}, Split{0, 1, n}}) {
      std::string code = codeCountry(tokens[s.code]).first;
      if (!code.empty() && namedCode(countryKey(joinTokens(tokens, s.from, s.to))) == code) {
        return {code, false};
      }
    }
  }
  return {"", false};
}

std::vector<std::string> CountrySpellings(std::string_view code) {
  std::string key = base::ToLower(base::TrimSpace(code));
  std::vector<std::string> out;
  std::string name = CountryName(key);
  if (!name.empty()) out.push_back(name);
  for (const TextPair& row : otherCountries()) {
    if (row.first == key) out.emplace_back(row.second);
  }
  for (const TextPair& row : countryAliases()) {
    // Sizes are in bytes: "eeuu" with four stays, while "u s a" is longer but goes because of its
    // one-letter words.
    if (row.first != key || row.second.size() <= 3) continue;
    bool one_letter_word = false;
    for (std::string_view word : base::Fields(row.second)) one_letter_word = one_letter_word || word.size() == 1;
    if (!one_letter_word) out.emplace_back(row.second);
  }
  return out;
}

}  // namespace kestrova::ats
