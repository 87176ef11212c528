/*
 * Turns the fixed place tables into one searchable index and answers which places a text names.
 * buildPlaces() maps spellings to canonical names, links places to their parents and sorts the
 * spellings longest first, an order named() depends on. A location goes through direct(), which
 * runs named() and hands the result to codes(), because some codes count only beside a place
 * already found. A title goes through inTitle(), which doesn't call codes(). closure() climbs the
 * parent links for codes() and for callers that compare places.
 */
#include "ats/text/places.h"

#include <algorithm>

#include "ats/text/norm_text.h"
#include "ats/text/place_tables.h"
#include "base/text.h"

namespace kestrova::ats {

const PairIndex& stateNames() {
  static const PairIndex index(usStates());
  return index;
}
const PairIndex& provinceNames() {
  static const PairIndex index(canadianProvinces());
  return index;
}
const PairIndex& alpha3Names() {
  static const PairIndex index(alpha3Countries());
  return index;
}

namespace {

const PairIndex& titleAliasPlaces() {
  static const PairIndex index(titleAliases());
  return index;
}
const WordSet& ambiguousStates() {
  static const WordSet set(ambiguousStateCodes());
  return set;
}

bool isUpperCase(std::string_view s) { return base::ToUpper(s) == s; }

// Splits at every occurrence of any of the separators (UTF-8 texts).
std::vector<std::string_view> splitAny(std::string_view s, std::span<const std::string_view> seps) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  size_t i = 0;
  // Stepping by bytes can't split a character: a UTF-8 separator starts with a lead byte, which
  // doesn't occur inside another character. A matched of 0 means no separator here, so separators
  // must not be empty.
  while (i < s.size()) {
    size_t matched = 0;
    for (std::string_view sep : seps) {
      if (s.substr(i).starts_with(sep)) {
        matched = sep.size();
        break;
      }
    }
    if (matched == 0) {
      ++i;
      continue;
    }
    parts.push_back(s.substr(start, i - start));
    i += matched;
    start = i;
  }
  // The rest is added even when empty, so there is at least one part, and "a,,b" gives "a", "" and
  // "b".
  parts.push_back(s.substr(start));
  return parts;
}

constexpr std::string_view kCommaSep[] = {","};
// The plain hyphen isn't listed, so "CA-ON" stays one segment and codes() can see CA in front of
// ON.
constexpr std::string_view kSegmentSeps[] = {",", ";", "|", "/", "(", ")", "–", "—"};

}  // namespace

placeIndex buildPlaces() {
  placeIndex ix;
  StringMap<std::string> alias;
  // Aliases go in before any canon() call; otherwise a spelling met first in another table would
  // be filed as its own place.
  for (const TextPair& row : placeAliases()) {
    alias.insert_or_assign(std::string(row.first), std::string(row.first));
    alias.insert_or_assign(std::string(row.second), std::string(row.first));
  }
  // Every place any table names becomes a spelling of itself.
  auto canon = [&](std::string_view s) -> std::string {
    auto it = alias.find(s);
    if (it != alias.end()) return it->second;
    // An unknown name is registered here, so calling canon() also adds a spelling to the finished
    // index.
    alias.emplace(std::string(s), std::string(s));
    return std::string(s);
  };
  auto addParent = [&](const std::string& place, const std::string& parent) {
    ix.parents[place].push_back(parent);
  };

  for (const TextPair& row : regionCountries()) {
    std::string region = canon(row.first);
    std::string country = canon(row.second);
    ix.level.insert_or_assign(region, 3);
    addParent(country, region);
    ix.level.insert_or_assign(country, 2);
  }
  for (const TextPair& row : regionParents()) addParent(canon(row.first), canon(row.second));
  for (const TextPair& row : metroAreas()) {
    std::string area = canon(row.first);
    std::string city = canon(row.second);
    addParent(city, area);
    ix.metro.insert_or_assign(city, area);
  }
  for (const TextPair& row : cityCountries()) {
    std::string country = canon(row.second);
    addParent(canon(row.first), country);
    // try_emplace keeps a level that is already set and fills in countries that no region row
    // listed.
    ix.level.try_emplace(country, 2);
  }
  for (const TextPair& row : usStates()) {
    // Washington DC and New York are cities of the city table, not states.
    if (row.second == "washington dc" || row.second == "new york") {
      // Called for its side effect: the name becomes a spelling but gets no level 1, so levelOf()
      // gives 0 as for other cities.
      canon(row.second);
      continue;
    }
    std::string state = canon(row.second);
    addParent(state, canon("united states"));
    ix.level.insert_or_assign(state, 1);
  }
  for (const TextPair& row : canadianProvinces()) {
    std::string province = canon(row.second);
    addParent(province, canon("canada"));
    ix.level.insert_or_assign(province, 1);
  }
  for (const TextPair& row : alpha3Countries()) ix.level.try_emplace(canon(row.second), 2);

  ix.terms.reserve(alias.size());
  for (auto& [text, place] : alias) ix.terms.push_back(placeTerm{text, place});
  // Position in this order doubles as priority: "san francisco bay area" (22 bytes) sorts before
  // "san francisco" (13) and "bay area" (8), so named() tries it first. The sort also makes the
  // result independent of the map's iteration order.
  std::sort(ix.terms.begin(), ix.terms.end(), [](const placeTerm& a, const placeTerm& b) {
    if (a.text.size() != b.text.size()) return a.text.size() > b.text.size();
    if (a.text != b.text) return a.text < b.text;
    return a.canon < b.canon;
  });
  for (const placeTerm& term : ix.terms) {
    if (!ix.spellings.empty() && ix.spellings.back().text == term.text) {
      ix.spellings.back().canons.push_back(term.canon);
      continue;
    }
    ix.spellings.push_back(placeSpelling{term.text, " " + term.text + " ", {term.canon}});
    auto index = static_cast<int64_t>(ix.spellings.size() - 1);
    std::vector<std::string_view> words = spaceWords(term.text);
    if (words.empty()) {
      ix.wordless.push_back(index);
    } else {
      ix.byWord[std::string(words.front())].push_back(index);
    }
  }
  return ix;
}

const placeIndex& knownPlaces() {
  static const placeIndex index = buildPlaces();
  return index;
}

PlaceSet placeIndex::named(std::string_view text, size_t min_len) const {
  std::string t = paddedNormText(text);
  // Stop phrases are blanked first, so a place name inside one can't be found.
  for (std::string_view stop : placeStopPhrases()) t = blankOut(t, stop);

  std::vector<int64_t> candidates = wordless;
  for (std::string_view word : spaceWords(t)) {
    auto it = byWord.find(word);
    if (it != byWord.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
  }
  // Ascending index means longest spelling first. Duplicates arise when a word occurs twice in the
  // text, as each occurrence adds the same list.
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  PlaceSet found;
  for (int64_t i : candidates) {
    const placeSpelling& sp = spellings[static_cast<size_t>(i)];
    if (sp.text.size() < min_len) continue;
    if (t.find(sp.padded) == std::string::npos) continue;
    found.insert(sp.canons.begin(), sp.canons.end());
    // Blanking the hit is what hides shorter spellings inside it; without this, "San Francisco Bay
    // Area" would also name San Francisco.
    t = blankOut(t, sp.text);
  }
  return found;
}

void placeIndex::codes(std::string_view text, PlaceSet& set) const {
  for (const std::string& run : letterRuns(text)) {
    if (!isUpperCase(run)) continue;
    std::string_view country = alpha3Names().Find(base::ToLower(run));
    if (!country.empty()) set.emplace(country);
  }
  // Taken after the country codes are in and before any state is added, so a state code found
  // below can't vouch for a later ambiguous one.
  const bool in_us = closure(set).contains("united states");

  // Both add helpers expect a code that the caller has already checked with Contains().
  auto addState = [&](std::string_view code) {
    set.emplace(stateNames().Find(code));
    set.emplace("united states");
  };
  auto addProvince = [&](std::string_view code) {
    set.emplace(provinceNames().Find(code));
    set.emplace("canada");
  };
  auto stateCounts = [&](std::string_view code) {
    return stateNames().Contains(code) && (!ambiguousStates().Contains(code) || in_us);
  };

  // A code right after a comma: "Remote, IN", "Vancouver, BC".
  std::vector<std::string_view> parts = splitAny(text, kCommaSep);
  // Starts at 1 because the first part follows no comma. State codes match in any case here, so
  // "Remote, in" gives Indiana, while a province needs capitals: "Vancouver, bc" adds nothing.
  for (size_t p = 1; p < parts.size(); ++p) {
    std::string folded = normText(parts[p]);
    std::vector<std::string_view> words = spaceWords(folded);
    if (words.empty()) continue;
    std::string w0(words.front());
    if (stateCounts(w0)) {
      addState(w0);
    } else if (provinceNames().Contains(w0) && isUpperCode(firstWord(parts[p]))) {
      addProvince(w0);
    }
  }

  // A code ending a stretch of words that names a place of its country:
  // "Austin TX", "Toronto ON", "CA-ON".
  for (std::string_view segment : splitAny(text, kSegmentSeps)) {
    std::vector<std::string> runs = letterRuns(segment);
    // A code alone in its segment has no words to back it, so the WA in "Seattle | WA" is passed
    // over.
    if (runs.size() < 2 || !isUpperCode(runs.back())) continue;
    std::string d = base::ToLower(runs.back());
    std::vector<std::string> before(runs.begin(), runs.end() - 1);
    // For "Austin TX" the words before the code name austin, whose closure holds united states, so
    // TX fits. For "CA-ON" the literal CA is accepted below as proof of Canada.
    PlaceSet around = closure(named(base::Join(before, " "), 1));
    bool state_fits = stateNames().Contains(d) && around.contains("united states");
    bool province_fits = provinceNames().Contains(d) &&
                         (around.contains("canada") || before.back() == "CA");
    if (!state_fits && !province_fits) continue;
    if (stateCounts(d)) {
      addState(d);
    } else if (provinceNames().Contains(d)) {
      addProvince(d);
    }
  }
}

PlaceSet placeIndex::direct(std::string_view text) const {
  PlaceSet set = named(text, 1);
  codes(text, set);
  return set;
}

PlaceSet placeIndex::closure(const PlaceSet& set) const {
  PlaceSet out;
  std::vector<std::string> pending(set.begin(), set.end());
  while (!pending.empty()) {
    std::string place = std::move(pending.back());
    pending.pop_back();
    auto it = parents.find(place);
    // out doubles as the visited set: a place reached by two routes is expanded once, and a cycle
    // among parents would still end.
    if (!out.insert(place).second) continue;
    if (it == parents.end()) continue;
    for (const std::string& parent : it->second) {
      if (!out.contains(parent)) pending.push_back(parent);
    }
  }
  return out;
}

PlaceSet placeIndex::inTitle(std::string_view text) const {
  PlaceSet set = named(text, 4);
  // In an all-capitals title "US" can't be told from an ordinary word in capitals, so the aliases
  // are skipped.
  if (isUpperCase(text)) return set;
  for (const std::string& run : letterRuns(text)) {
    std::string_view place = titleAliasPlaces().Find(run);
    if (!place.empty()) set.emplace(place);
  }
  return set;
}

int64_t placeIndex::levelOf(std::string_view canon) const {
  auto it = level.find(canon);
  return it == level.end() ? 0 : it->second;
}

std::string blankOut(std::string_view padded, std::string_view spelling) {
  std::string out(padded);
  // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about the
  // copy inside " " + std::string(...).
  std::string needle;
  needle.reserve(spelling.size() + 2);
  needle.append(1, ' ').append(spelling).append(1, ' ');
  size_t pos = 0;
  while ((pos = out.find(needle, pos)) != std::string::npos) {
    // The replacement has the needle's length, and pos then moves past the trailing space. In " ny
    // ny " the first match covers bytes 0 to 3, so the second "ny" has no leading space left and
    // stays.
    out.replace(pos, needle.size(), needle.size(), ' ');
    pos += needle.size();
  }
  return out;
}

std::vector<std::string> letterRuns(std::string_view text) {
  std::vector<std::string> runs;
  size_t start = std::string_view::npos;
  for (const base::RuneAt& at : base::Runes(text)) {
    if (base::IsLetter(at.rune)) {
      if (start == std::string_view::npos) start = at.pos;
      continue;
    }
    if (start != std::string_view::npos) {
      runs.emplace_back(text.substr(start, at.pos - start));
      start = std::string_view::npos;
    }
  }
  if (start != std::string_view::npos) runs.emplace_back(text.substr(start));
  return runs;
}

std::string firstWord(std::string_view text) {
  std::vector<std::string> runs = letterRuns(text);
  return runs.empty() ? std::string() : runs.front();
}

bool isUpperCode(std::string_view s) {
  return s.size() == 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= 'A' && s[1] <= 'Z';
}

}  // namespace kestrova::ats
