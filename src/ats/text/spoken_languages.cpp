/*
 * Works out which languages a user speaks from two fixed tables, one leading from language words
 * to English names and one from countries to languages. spokenSet drives it: it looks up each word
 * of the profile's language entries, and only if one is found does it add English and the
 * languages of the home countries, which homeCountries gets from the place index. Both tables use
 * the same English names, so their results merge in one set.
 */
#include "ats/text/spoken_languages.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>

#include "ats/text/norm_text.h"
#include "ats/text/text_table.h"
#include "base/text.h"

namespace kestrova::ats {

namespace {

// The word has to be a single word in normText form, because spokenSet looks up normalised text
// split at spaces. A two-word name or an accented "francês" would not be found. The name is the
// spelling that ends up in the results.
struct LanguageWord {
  std::string_view word;
  std::string_view name;
};

// Every word that names a language in a text, with its English name.
constexpr LanguageWord kLanguageWords[] = {
    {"english", "English"},       {"ingles", "English"},
    {"portuguese", "Portuguese"}, {"portugues", "Portuguese"},
    {"spanish", "Spanish"},       {"espanol", "Spanish"},
    {"espanhol", "Spanish"},      {"castellano", "Spanish"},
    {"german", "German"},         {"deutsch", "German"},
    {"alemao", "German"},         {"aleman", "German"},
    {"french", "French"},         {"frances", "French"},
    {"francais", "French"},       {"italian", "Italian"},
    {"italiano", "Italian"},      {"dutch", "Dutch"},
    {"nederlands", "Dutch"},      {"holandes", "Dutch"},
    {"japanese", "Japanese"},     {"japones", "Japanese"},
    {"chinese", "Chinese"},       {"chines", "Chinese"},
    {"chino", "Chinese"},         {"mandarin", "Chinese"},
    {"mandarim", "Chinese"},      {"cantonese", "Chinese"},
    {"korean", "Korean"},         {"coreano", "Korean"},
    {"hebrew", "Hebrew"},         {"hebraico", "Hebrew"},
    {"hebreo", "Hebrew"},         {"arabic", "Arabic"},
    {"arabe", "Arabic"},          {"russian", "Russian"},
    {"russo", "Russian"},         {"ruso", "Russian"},
    {"polish", "Polish"},         {"polones", "Polish"},
    {"polaco", "Polish"},         {"turkish", "Turkish"},
    {"turco", "Turkish"},         {"swedish", "Swedish"},
    {"danish", "Danish"},         {"norwegian", "Norwegian"},
    {"finnish", "Finnish"},       {"czech", "Czech"},
    {"greek", "Greek"},           {"hungarian", "Hungarian"},
    {"romanian", "Romanian"},     {"ukrainian", "Ukrainian"},
    {"hindi", "Hindi"},           {"vietnamese", "Vietnamese"},
    {"thai", "Thai"},             {"slovak", "Slovak"},
    {"bulgarian", "Bulgarian"},   {"croatian", "Croatian"},
    {"serbian", "Serbian"},       {"slovenian", "Slovenian"},
    {"albanian", "Albanian"},     {"macedonian", "Macedonian"},
    {"estonian", "Estonian"},     {"latvian", "Latvian"},
    {"lithuanian", "Lithuanian"}, {"icelandic", "Icelandic"},
    {"indonesian", "Indonesian"}, {"malay", "Malay"},
    {"tagalog", "Tagalog"},       {"urdu", "Urdu"},
    {"bengali", "Bengali"},
};

// The list does not own its strings; the arrays behind it last as long as the table because the
// table is initialised in place at namespace scope. Names have to be spelled as in kLanguageWords,
// or one language could enter a set twice, once from the profile and once from the country.
struct CountryLanguages {
  std::string_view country;
  std::initializer_list<std::string_view> languages;
};

// The languages of a home country, keyed by the place index's canonical
// country names.
const CountryLanguages kCountryLanguages[] = {
    {"brazil", {"Portuguese"}},
    {"portugal", {"Portuguese"}},
    {"angola", {"Portuguese"}},
    {"mozambique", {"Portuguese"}},
    {"spain", {"Spanish"}},
    {"mexico", {"Spanish"}},
    {"argentina", {"Spanish"}},
    {"colombia", {"Spanish"}},
    {"chile", {"Spanish"}},
    {"peru", {"Spanish"}},
    {"uruguay", {"Spanish"}},
    {"paraguay", {"Spanish"}},
    {"bolivia", {"Spanish"}},
    {"ecuador", {"Spanish"}},
    {"venezuela", {"Spanish"}},
    {"costa rica", {"Spanish"}},
    {"panama", {"Spanish"}},
    {"guatemala", {"Spanish"}},
    {"honduras", {"Spanish"}},
    {"el salvador", {"Spanish"}},
    {"nicaragua", {"Spanish"}},
    {"dominican republic", {"Spanish"}},
    {"cuba", {"Spanish"}},
    {"puerto rico", {"Spanish"}},
    {"germany", {"German"}},
    {"austria", {"German"}},
    {"switzerland", {"German", "French", "Italian"}},
    {"luxembourg", {"French", "German"}},
    {"belgium", {"Dutch", "French", "German"}},
    {"netherlands", {"Dutch"}},
    {"france", {"French"}},
    {"canada", {"French"}},
    {"senegal", {"French"}},
    {"ivory coast", {"French"}},
    {"cameroon", {"French"}},
    {"rwanda", {"French"}},
    {"mauritius", {"French"}},
    {"italy", {"Italian"}},
    {"romania", {"Romanian"}},
    {"moldova", {"Romanian"}},
    {"greece", {"Greek"}},
    {"cyprus", {"Greek", "Turkish"}},
    {"serbia", {"Serbian"}},
    {"montenegro", {"Serbian"}},
    {"bosnia and herzegovina", {"Serbian", "Croatian"}},
    {"north macedonia", {"Macedonian", "Albanian"}},
    {"finland", {"Finnish", "Swedish"}},
    {"israel", {"Hebrew", "Arabic"}},
    {"united arab emirates", {"Arabic"}},
    {"saudi arabia", {"Arabic"}},
    {"qatar", {"Arabic"}},
    {"bahrain", {"Arabic"}},
    {"kuwait", {"Arabic"}},
    {"oman", {"Arabic"}},
    {"jordan", {"Arabic"}},
    {"lebanon", {"Arabic"}},
    {"egypt", {"Arabic"}},
    {"morocco", {"Arabic"}},
    {"tunisia", {"Arabic"}},
    {"algeria", {"Arabic"}},
    {"iraq", {"Arabic"}},
    {"china", {"Chinese"}},
    {"taiwan", {"Chinese"}},
    {"hong kong", {"Chinese"}},
    {"macau", {"Chinese", "Portuguese"}},
    {"singapore", {"Chinese", "Malay"}},
    {"poland", {"Polish"}},
    {"czechia", {"Czech"}},
    {"slovakia", {"Slovak"}},
    {"hungary", {"Hungarian"}},
    {"bulgaria", {"Bulgarian"}},
    {"croatia", {"Croatian"}},
    {"slovenia", {"Slovenian"}},
    {"albania", {"Albanian"}},
    {"estonia", {"Estonian"}},
    {"latvia", {"Latvian"}},
    {"lithuania", {"Lithuanian"}},
    {"sweden", {"Swedish"}},
    {"norway", {"Norwegian"}},
    {"denmark", {"Danish"}},
    {"iceland", {"Icelandic"}},
    {"ukraine", {"Ukrainian"}},
    {"russia", {"Russian"}},
    {"turkey", {"Turkish"}},
    {"japan", {"Japanese"}},
    {"south korea", {"Korean"}},
    {"vietnam", {"Vietnamese"}},
    {"thailand", {"Thai"}},
    {"indonesia", {"Indonesian"}},
    {"malaysia", {"Malay"}},
    {"philippines", {"Tagalog"}},
    {"india", {"Hindi"}},
    {"pakistan", {"Urdu"}},
    {"bangladesh", {"Bengali"}},
};

}  // namespace

// The filter only rules words out; the map has the final say. A word must match whole, so
// "englishman" passes the length test but finds nothing. The view returned points at a string
// literal and stays valid for the whole run.
std::string_view languageWordName(std::string_view word) {
  // Asked for every word of a posting's requirements: a hash lookup, after
  // a length test that turns most words away at once.
  struct Index {
    std::unordered_map<std::string_view, std::string_view> names;
    WordFilter filter;
    // Start values that the first word replaces. With the table as it stands the range becomes 4
    // ("thai") to 10 ("portuguese"), so "c1" and an empty word are turned away by length.
    size_t shortest = SIZE_MAX, longest = 0;
  };
  // Built once, on the first call; C++ makes other threads wait until it is ready. It is not
  // freed, so it can still be used while static objects are being destroyed.
  static const Index* index = [] {
    auto* ix = new Index();
    for (const LanguageWord& w : kLanguageWords) {
      ix->names.emplace(w.word, w.name);
      ix->filter.Add(w.word);
      ix->shortest = std::min(ix->shortest, w.word.size());
      ix->longest = std::max(ix->longest, w.word.size());
    }
    return ix;
  }();
  if (word.size() < index->shortest || word.size() > index->longest) return {};
  if (!index->filter.MayHold(word)) return {};
  auto it = index->names.find(word);
  return it == index->names.end() ? std::string_view() : it->second;
}

// Exact match on the lower-case canonical name. As English is left out of the table, "canada"
// gives French alone.
std::vector<std::string_view> countryLanguages(std::string_view country) {
  for (const CountryLanguages& c : kCountryLanguages) {
    if (c.country == country) return std::vector<std::string_view>(c.languages);
  }
  return {};
}

std::vector<std::string_view> countriesWithLanguages() {
  std::vector<std::string_view> out;
  for (const CountryLanguages& c : kCountryLanguages) out.push_back(c.country);
  return out;
}

// The closure brings in the places that the named ones lie in, which is how "Lisbon" yields
// "portugal". The level test then drops cities and regions, so "Europe" yields nothing.
PlaceSet homeCountries(std::string_view location) {
  const placeIndex& places = knownPlaces();
  PlaceSet out;
  for (const std::string& place : places.closure(places.direct(location))) {
    if (places.levelOf(place) == 2) out.insert(place);
  }
  return out;
}

// A set that is returned holds at least English. A profile without entries and one with only
// unknown words both give no set, which callers have to read as unknown, not as speaking nothing.
std::optional<LanguageSet> spokenSet(const profile::Profile& p) {
  LanguageSet set;
  for (const profile::Language& entry : p.Languages) {
    // One entry can name several languages: "Spanish / Mandarim" adds Spanish and Chinese. Words
    // such as "fluente" have no name and are skipped.
    for (const std::string& word : base::Split(normText(entry.Name), " ")) {
      std::string_view name = languageWordName(word);
      if (!name.empty()) set.emplace(name);
    }
  }
  // Has to come before the additions below: they would fill the set, and a user with only a
  // location would seem to have stated languages.
  if (set.empty()) return std::nullopt;
  set.emplace("English");
  for (const std::string& country : homeCountries(p.Basics.Location)) {
    for (std::string_view name : countryLanguages(country)) set.emplace(name);
  }
  return set;
}

// std::set iterates in ascending order without duplicates, so no sorting is needed here.
std::vector<std::string> SpokenLanguages(const profile::Profile& p) {
  std::optional<LanguageSet> set = spokenSet(p);
  if (!set) return {};
  return std::vector<std::string>(set->begin(), set->end());
}

}  // namespace kestrova::ats
