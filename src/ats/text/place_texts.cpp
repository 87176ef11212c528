/*
 * Turns raw city, state and country texts into the forms shown for a posting. A Brazilian line
 * passes through city re-casing and state look-up before joinPlace trims the parts and drops
 * blanks and repeats, so the earlier steps may hand over empty or equal parts.
 */
#include "ats/text/place_texts.h"

#include <vector>

#include "ats/text/countries.h"
#include "ats/text/norm_text.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Words kept in lower case when a city is re-cased, except as its first word.
bool isLinkWord(std::string_view w) {
  return w == "e" || w == "da" || w == "de" || w == "do" || w == "das" || w == "dos";
}

// The word with its first rune upper-cased.
std::string capitalised(std::string_view word) {
  base::DecodedRune first = base::DecodeRune(word);
  // Size zero means an empty word, which has no first rune to change.
  if (first.size == 0) return std::string(word);
  std::string out = base::EncodeRune(base::ToUpper(first.rune));
  out.append(word.substr(first.size));
  return out;
}

}  // namespace

std::string solidesCityName(std::string_view city) {
  std::string collapsed = base::CollapseSpace(city);
  bool has_letter = base::ContainsFunc(collapsed, [](char32_t r) { return base::IsLetter(r); });
  // Text without letters equals its own upper case, so letters are checked for separately; a
  // mixed-case name is kept as written.
  if (!has_letter || base::ToUpper(collapsed) != collapsed) return collapsed;
  std::vector<std::string> words = base::Fields(collapsed);
  for (size_t i = 0; i < words.size(); ++i) {
    // Lower-cased first because isLinkWord knows only lower-case forms: "RIO DE JANEIRO" becomes
    // "Rio de Janeiro".
    words[i] = base::ToLower(words[i]);
    if (i == 0 || !isLinkWord(words[i])) words[i] = capitalised(words[i]);
  }
  return base::Join(words, " ");
}

std::string joinPlace(std::span<const std::string> parts) {
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    std::string p = base::TrimSpace(part);
    if (p.empty()) continue;
    // Compared with the last part kept, so a blank between two equal parts does not hide the
    // repeat.
    if (!kept.empty() && base::EqualFold(kept.back(), p)) continue;
    kept.push_back(std::move(p));
  }
  return base::Join(kept, ", ");
}

std::string brazilPlace(std::string_view city, std::string_view state) {
  std::string name = BrazilStateName(state);
  if (name.empty()) name = std::string(state);
  // For "SÃO PAULO" and "SP" the city and state come out equal, and joinPlace gives "São Paulo,
  // Brazil".
  const std::string parts[] = {solidesCityName(city), name, "Brazil"};
  return joinPlace(parts);
}

bool isBrazil(std::string_view country) {
  std::string n = normText(country);
  return n == "br" || n == "bra" || n == "brasil" || n == "brazil";
}

std::string countryDisplayName(std::string_view code) {
  std::string name = CountryName(code);
  if (name.empty()) return "";
  std::vector<std::string> words;
  for (const std::string& word : base::Split(name, " ")) {
    if (!word.empty()) words.push_back(capitalised(word));
  }
  return base::Join(words, " ");
}

}  // namespace kestrova::ats
