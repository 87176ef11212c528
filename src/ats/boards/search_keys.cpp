/*
 * Reduces a job search to a key in which differently worded searches for the same thing come out
 * equal. The query first has its symbol names turned into plain words, because the tokenizing
 * after it works on words; its tokens then give the remote flag, the sorted Words and the readable
 * Role. The location is matched against the known places, and the most specific one decides which
 * of City, Area, Region and Country are filled. Words left over by placeRest and, for ambiguous
 * city names, disambiguate refine that result. The search's GL hint is used only when the location
 * gave neither country nor region.
 */
#include "ats/boards/search_keys.h"

#include <algorithm>
#include <array>
#include <set>

#include "ats/text/countries.h"
#include "ats/text/norm_text.h"
#include "ats/text/place_tables.h"
#include "ats/text/target_roles.h"
#include "ats/text/worldwide.h"
#include "ats/text/role_tokens.h"
#include "ats/text/text_table.h"
#include "ats/text/title_families.h"
#include "ats/text/work_mode.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Tokens that set Remote and are kept out of the role words.
constexpr auto kRemoteWords =
    std::to_array<std::string_view>({"remote", "remoto", "remota", "wfh", "anywhere"});

// symbol is compared with text that is already lower-cased, so it must be lower case; word is the
// token that stands for it in Words, and display is the form shown in Role.
struct SearchSymbol {
  std::string_view symbol;
  std::string_view word;
  std::string_view display;
};

// Tried in this order: the longer ".net" names before ".net" itself.
constexpr auto kSymbolWords = std::to_array<SearchSymbol>({
    {"asp.net", "aspnet", "asp.net"},
    {"vb.net", "vbnet", "vb.net"},
    {".net", "dotnet", ".net"},
    {"c++", "cpp", "c++"},
    {"c#", "csharp", "c#"},
    {"f#", "fsharp", "f#"},
    {"node.js", "nodejs", "node.js"},
    {"vue.js", "vuejs", "vue.js"},
    {"next.js", "nextjs", "next.js"},
    {"nuxt.js", "nuxtjs", "nuxt.js"},
    {"nest.js", "nestjs", "nest.js"},
    {"express.js", "expressjs", "express.js"},
    {"ember.js", "emberjs", "ember.js"},
    {"angular.js", "angularjs", "angular.js"},
    {"three.js", "threejs", "three.js"},
    {"d3.js", "d3js", "d3.js"},
    {"react.js", "react", "react"},
});

// Display forms for tokens that are not symbols, keyed by the canonical token: "ml" shows as
// "machine learning".
constexpr auto kSearchSynonyms = std::to_array<TextPair>({
    {"go", "golang"},
    {"ml", "machine learning"},
    {"ai", "ai"},
    {"technical", "tech"},
});

// Names must be spelled as the place index spells its canonical names, since they are looked up by
// those.
constexpr auto kAmbiguousCities = std::to_array<std::string_view>({
    "portland", "london", "dublin", "paris", "columbus", "kansas city", "vancouver",
    "manchester", "perth", "athens", "rome", "milan", "lima", "sydney", "melbourne", "madison",
    "jacksonville", "charlotte", "cleveland", "memphis", "plano", "princeton", "newark",
    "bristol", "wellington", "hyderabad", "santiago", "cambridge", "richmond", "birmingham",
    "springfield", "arlington", "aurora", "hamilton",
});
// Adding or removing a city means changing this count as well, or the build fails.
static_assert(kAmbiguousCities.size() == 34);

// Words that placeRest drops even when they belong to no known place. They are compared after
// normText, hence "hibrido" without its accent.
constexpr auto kPlaceFillerWords = std::to_array<std::string_view>({
    "remote", "remoto", "remota", "remotely", "hybrid", "hibrido", "onsite", "on", "site",
    "office", "in", "wfh", "anywhere", "greater", "area", "metro", "metropolitan", "region",
    "and", "or", "the", "of", "near", "world", "worldwide", "global", "globally",
    "international", "any", "location", "locations", "flexible", "multiple", "various",
    "country", "countries", "city", "home", "from", "work", "within", "based", "time", "zone",
    "timezone", "est", "pst", "cet", "utc", "gmt", "only", "usa", "us", "timezones", "zones",
    "hours", "days", "day", "week", "a", "per", "friendly", "first", "preferred", "optional",
});
static_assert(kPlaceFillerWords.size() == 65);

// Canonical token -> display form; the symbol words join the fixed four
// once, at first use.
const StringMap<std::string>& searchSynonyms() {
  static const StringMap<std::string> map = [] {
    StringMap<std::string> m;
    // try_emplace keeps the first entry for a key, so the fixed pairs win over a symbol with the
    // same word.
    for (const TextPair& row : kSearchSynonyms) m.try_emplace(std::string(row.first), row.second);
    for (const SearchSymbol& s : kSymbolWords) m.try_emplace(std::string(s.word), s.display);
    return m;
  }();
  return map;
}

bool isRemoteWord(std::string_view w) {
  static const WordSet set(kRemoteWords);
  return set.Contains(w);
}

bool isFamilyFillerWord(std::string_view w) {
  static const WordSet set(familyFillerWords());
  return set.Contains(w);
}

// Non-overlapping occurrences of needle in hay, left to right.
size_t countOf(std::string_view hay, std::string_view needle) {
  // The needle must not be empty, or the search position would never advance; the callers here
  // pass padded names, which hold at least two spaces.
  size_t count = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos;
       at = hay.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// With a space at both ends, a search for a padded name matches whole words only, also at the
// start and end of the text.
std::string padded(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += ' ';
  out += s;
  out += ' ';
  return out;
}

}  // namespace

bool isWordRune(char32_t r) { return base::IsLetter(r) || base::IsDigit(r); }

std::optional<SymbolMatch> symbolAt(std::string_view text) {
  for (const SearchSymbol& s : kSymbolWords) {
    if (!text.starts_with(s.symbol)) continue;
    std::string_view after = text.substr(s.symbol.size());
    if (!after.empty()) {
      // The next character is decoded as a whole rune, so an accented letter also blocks the
      // match. A blocked entry only moves on to the next one in the table.
      char32_t r = base::DecodeRune(after).rune;
      if (isWordRune(r) || r == U'+' || r == U'#') continue;
    }
    return SymbolMatch{s.word, s.symbol.size()};
  }
  return std::nullopt;
}

std::string searchSymbols(std::string_view text) {
  const std::string low = base::ToLower(text);
  const std::string_view rest = low;
  std::string out;
  out.reserve(low.size() + 8);
  // Starts as a space so that a symbol at the very beginning counts as a word start.
  char32_t prev = U' ';
  for (size_t i = 0; i < rest.size();) {
    // In "abc#" the "c#" follows a letter, so it is copied as it stands.
    if (!isWordRune(prev)) {
      if (std::optional<SymbolMatch> m = symbolAt(rest.substr(i))) {
        // The spaces keep the word from fusing with its neighbours: "c++/python" becomes " cpp
        // /python".
        out += ' ';
        out += m->word;
        out += ' ';
        i += m->length;
        // Lets another symbol follow directly: "c#.net" becomes " csharp  dotnet ".
        prev = U' ';
        continue;
      }
    }
    base::DecodedRune d = base::DecodeRune(rest, i);
    out.append(rest.substr(i, d.size));
    prev = d.rune;
    i += d.size;
  }
  return out;
}

std::string searchLang(std::string_view hint) {
  std::string h = base::ToLower(base::TrimSpace(hint));
  if (h.empty()) return "en";
  // Must come before the "zh" prefix test, which would match these two as well.
  if (h == "zh-tw" || h == "zh-hk") return "zh-tw";
  if (h.starts_with("zh")) return "zh-cn";
  // Without a "-", find gives npos and the whole hint is kept.
  return h.substr(0, h.find('-'));
}

std::string placeRest(std::string_view location, const PlaceSet& places) {
  std::string t = padded(normText(location));
  for (const placeTerm& term : knownPlaces().terms) {
    // Only the places handed in are removed; a known place outside the set stays among the
    // leftover words.
    if (!places.contains(term.canon)) continue;
    // Spaces take the name's place so the words around it stay apart; Fields later swallows the
    // extra ones.
    t = base::ReplaceAll(t, padded(term.text), "  ");
  }
  static const WordSet fillers(kPlaceFillerWords);
  // A code or country name is dropped only if the place it stands for is in the set, so a code for
  // some other place is kept.
  auto names_a_place = [&](std::string_view word) {
    for (const PairIndex* codes : {&stateNames(), &provinceNames(), &alpha3Names()}) {
      std::string_view name = codes->Find(word);
      if (!name.empty() && places.contains(name)) return true;
    }
    std::string country = CountryName(word);
    return !country.empty() && places.contains(country);
  };
  std::vector<std::string> kept;
  for (std::string& word : base::Fields(t)) {
    if (fillers.Contains(word) || names_a_place(word)) continue;
    kept.push_back(std::move(word));
  }
  return base::Join(kept, " ");
}

// Tries the clues from strongest to weakest: a state or province among the places, then the
// leftover words as one, then a country, and last the leftover words as they are. Country keeps
// its earlier value where no step finds a better one.
void CanonicalSearch::disambiguate(std::string_view location, std::string_view city,
                                   const PlaceSet& places, std::string_view rest) {
  const placeIndex& index = knownPlaces();
  const std::string p = padded(normText(location));
  const std::string padded_city = padded(city);
  std::vector<std::string> runs = letterRuns(location);
  for (std::string& r : runs) r = base::ToLower(r);

  // A state counts when the location writes its code, or names it outside
  // the city's own name ("kansas" in "Kansas City, Kansas").
  std::string found;
  for (const std::string& place : places) {  // byte order: the smallest name wins
    // Levels run from specific to broad: 0 a city, 1 a state or province, 2 a country, 3 a region
    // of countries.
    if (index.levelOf(place) != 1) continue;
    bool coded = std::any_of(runs.begin(), runs.end(), [&](const std::string& run) {
      return stateNames().Find(run) == place || provinceNames().Find(run) == place;
    });
    std::string padded_place = padded(place);
    // For "Kansas City, Kansas" the location holds " kansas " twice and the city's name once, so
    // the state was named on its own. "Kansas City" alone gives 1 against 1 and does not count.
    if (coded || countOf(p, padded_place) > countOf(padded_city, padded_place)) {
      found = place;
      break;
    }
  }
  if (found.empty()) {
    // A rest that resolves to one of the two excluded names is not taken as a state and is still
    // tried as a province.
    std::string_view state = stateNames().Find(rest);
    if (!state.empty() && state != "washington dc" && state != "new york") {
      found = state;
    } else if (std::string_view province = provinceNames().Find(rest); !province.empty()) {
      found = province;
    }
  }
  if (!found.empty()) {
    Area = found;
    if (std::string code = countryOf(found); !code.empty()) Country = std::move(code);
    return;
  }
  // Of several countries named, the one with the smallest name.
  for (const std::string& place : places) {
    if (index.levelOf(place) != 2) continue;
    if (std::string_view code = countryCodeOfName(place); !code.empty()) {
      Country = std::string(code);
      // Returns with Area left empty, since the country is enough to tell the city apart.
      return;
    }
  }
  // Leftover words that match nothing still go into the key, so such searches stay distinct from
  // the bare city.
  Area = std::string(rest);
}

CanonicalSearch CanonicalizeSearch(const GoogleJobsSearch& search) {
  CanonicalSearch c;
  c.Language = searchLang(search.HL);

  const std::string q = searchSymbols(search.Q);
  const std::vector<std::string> tokens = canonicalRole(q);
  // tokens gives the order and role_set decides which of them belong to the role, so both are
  // needed.
  RoleTokenSet role_set = roleTokens(q);
  for (const std::string& t : tokens) {
    if (isRemoteWord(t)) {
      c.Remote = true;
      role_set.erase(t);
    }
  }
  // Happens when the query has nothing but filler and remote words: "Senior remoto" ends up with
  // the word "senior".
  if (role_set.empty()) {
    for (const std::string& t : tokens) {
      if (!isRemoteWord(t) && !isFamilyFillerWord(t)) role_set.insert(t);
    }
  }
  std::set<std::string> taken;
  std::vector<std::string> role;
  for (const std::string& t : tokens) {
    if (!role_set.contains(t) || !taken.insert(t).second) continue;
    c.Words.push_back(t);
    auto display = searchSynonyms().find(t);
    role.push_back(display == searchSynonyms().end() ? t : display->second);
  }
  // Sorted only after role was collected: Words no longer depends on word order, while Role keeps
  // the order of the query.
  std::sort(c.Words.begin(), c.Words.end());
  c.Role = base::Join(role, " ");

  // The location can only switch Remote on; a flag set by the query stays.
  if (InferWorkMode("", {std::string_view(search.Location)}) == "remote" ||
      NormalizeWorkMode(search.Location) == "remote") {
    c.Remote = true;
  }

  const placeIndex& index = knownPlaces();
  const PlaceSet places = index.direct(search.Location);
  std::optional<std::string> best;
  // One above the broadest level, so 4 afterwards means that no known place was found.
  int64_t level = 4;
  for (const std::string& place : places) {  // byte order: the first of a level wins
    int64_t l = index.levelOf(place);
    if (!best || l < level) {
      best = place;
      level = l;
    }
  }

  c.Country = countryOf(search.Location);
  // A region spans several countries, so it never supplies one.
  if (c.Country.empty() && best && level < 3) c.Country = countryOf(*best);
  if (best) {
    // With a country known, a region is dropped rather than stored in any field.
    if (level == 3 && c.Country.empty()) {
      c.Region = *best;
    } else if (level < 2) {
      c.City = *best;
    }
  }

  const std::string rest = placeRest(search.Location, places);
  static const WordSet ambiguous(kAmbiguousCities);
  // Level 0 implies that best is set, so reading it here is valid.
  if (level == 0 && ambiguous.Contains(*best)) {
    c.disambiguate(search.Location, *best, places, rest);
  } else if (level == 1 && !rest.empty()) {
    // The state first went into City as the best place; the leftover words are more specific, so
    // they take City and the state moves to Area.
    c.City = rest;
    c.Area = *best;
  } else if (level >= 2 && !rest.empty()) {
    c.City = rest;
  }

  if (c.Country.empty() && c.Region.empty()) {
    std::string g = base::ToLower(base::TrimSpace(search.GL));
    // An unknown code such as "xx" is ignored, leaving Country empty.
    if (!CountryName(g).empty()) c.Country = std::move(g);
  }
  return c;
}

}  // namespace kestrova::ats
