#include "ats/text/residence.h"

#include <algorithm>

#include "ats/text/affirmative.h"
#include "ats/text/disability_postings.h"
#include "ats/text/language_requirements.h"
#include "ats/text/norm_text.h"
#include "ats/text/places.h"
#include "ats/text/spoken_languages.h"
#include "ats/text/text_table.h"
#include "ats/text/work_mode.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr TextPair kAbbreviations[] = {
    {"U.S.A.", "USA"}, {"U.S.", "US"}, {"U.K.", "UK"}, {"e.g.", "eg"}, {"i.e.", "ie"}};

// Sentences that say nothing firm about residence: negated, optional,
// conditional or about pay. Each padded.
constexpr std::string_view kPassOver[] = {
    " not ",            " don t ",          " doesn t ",       " no need ",        " regardless ",
    " outside ",        " preferably ",     " ideally ",       " preferred ",      " plus ",
    " nice to have ",   " except ",         " excluding ",     " if ",             " also ",
    " even ",           " for roles ",      " for positions ", " for candidates ", " whether ",
    " nao ",            " salary ",         " pay ",           " compensation ",   " benefits ",
    " no es ",          " no hace falta ",  " no necesitas ",  " no se requiere ", " no requiere ",
    " sem necessidade ", " preferencialmente ", " preferiblemente ", " preferentemente ",
    " idealmente ",     " de preferencia ", " desejavel ",     " deseable ",       " salario ",
    " remuneracao ",    " beneficios "};

// Conditional or purpose clauses, by their first word.
constexpr std::string_view kPassOverStarts[] = {" for ", " para ", " caso ", " si "};

constexpr std::string_view kPlaceEnds[] = {
    "to",      "that",   "with",  "for",     "who",    "which",   "during", "while",
    "where",   "as",     "at",    "if",      "so",     "because", "by",     "on",
    "are",     "is",     "will",  "can",     "may",    "must",    "when",   "unless",
    "except",  "prior",  "before", "after",  "per",    "due",     "until",  "of",
    "we",      "you",    "your",  "this",    "be",     "have",    "able",   "only",
    "office",  "offices", "hub",  "headquarters", "legally", "work", "without", "que",
    "com",     "con",    "para",  "onde",    "donde",  "por",     "pelo",   "pela",
    "sem",     "sin",    "durante", "conforme", "devido"};

// A place followed by one of these is a time zone, not a residence. Read
// after lower-casing only, so accented and plain forms are both listed.
constexpr std::string_view kTimeWords[] = {
    "time", "timezone", "timezones", "zone", "zones", "hours", "fuso",
    "fusos", "hor\u00e1rio", "horario", "zona", "hor\u00e1ria", "horaria", "horas"};

constexpr std::string_view kTrailingJoins[] = {"and", "or", "e", "y", "ou"};

// An "only" that is about one of these is about a benefit. Each padded.
constexpr std::string_view kBenefitWords[] = {
    " sponsorship ", " sponsor ", " visa ",   " visas ",   " relocation ", " relocate ",
    " equity ",      " benefit ", " benefits ", " stock ", " stocks ",     " options ",
    " rsu ",         " rsus ",    " insurance ", " payroll ", " bonus ",   " perks ",
    " perk ",        " stipend ", " 401k ",   " pension ", " health "};

// An "only" with one of these is about people. Each padded.
constexpr std::string_view kPeopleWords[] = {
    " candidate ", " candidates ", " applicant ", " applicants ", " resident ", " residents ",
    " citizen ",   " citizens ",   " based ",     " located ",    " living ",   " live ",
    " reside ",    " residing ",   " role ",      " position ",   " job ",      " opportunity ",
    " hiring "};

// Words that leave an "only" sentence about location.
constexpr std::string_view kLocationWords[] = {
    "remote", "remoto", "remota", "hybrid", "hibrido", "onsite", "on", "site",
    "fully",  "location", "locations", "localizacao", "local", "ubicacion", "region",
    "regions", "country", "countries", "work", "working", "from", "in", "the", "only"};

// The longest place the reading takes, in words.
constexpr size_t kMaxPlaceWords = 8;

struct Expressions {
  base::Regex sentences = base::Regex::MustCompile(R"([.;!?]+(?:\s|$)|\n|•)");
  // The place follows right after a match.
  base::Regex residence = base::Regex::MustCompile(
      R"((?i)\b(?:(?:must|required to|need to|needs to|have to)\s+(?:currently\s+)?(?:be\s+)?(?:physically\s+|permanently\s+|legally\s+)?(?:reside|residing|live|living|located|based|(?:a\s+)?residents?)\s+(?:in|within|of)|(?:must|required to|need to|needs to)\s+(?:be\s+)?(?:legally\s+)?(?:authorized|authorised|eligible|permitted)\s+to\s+work\s+(?:in|within|from)|must\s+have\s+(?:the\s+)?(?:legal\s+|full\s+)?(?:right|authorization|authorisation|permission)\s+to\s+work\s+(?:in|within)|only\s+(?:be\s+)?(?:hiring|hire|recruiting|recruit|accepting\s+applications?|considering|consider|accept|employ|open\s+to)\s+(?:(?:candidates|applicants|people|residents|individuals|those|talent)\s+)?(?:who\s+(?:are|live|reside)\s+)?(?:(?:currently\s+)?(?:based|located|residing|living)\s+)?(?:in|from|within)|(?:role|position|job|opportunity|it)\s+is\s+(?:only\s+)?open\s+(?:only\s+)?to\s+(?:candidates|applicants|residents|people|individuals|those|talent)\s+(?:who\s+(?:are|live|reside)\s+)?(?:(?:currently\s+)?(?:based|located|residing|living)\s+)?(?:in|from|within)|(?:somente|apenas|exclusivamente|s[oó])\s+(?:para\s+)?(?:candidat[oa]s|pessoas|profissionais|residentes)\s+(?:que\s+(?:residam|morem|vivam|estejam)\s+|residentes\s+|localizad[oa]s\s+|baseadas?\s+)?(?:no|na|nos|nas|em)|(?:necess[aá]rio|obrigat[oó]rio|imprescind[ií]vel|precisa|precisam|deve|devem|requisito:?)\s+(?:\w+\s+){0,2}?(?:residir|morar|viver|ser\s+residente|estar\s+(?:localizad[oa]|baseado|baseada|sediad[oa]))\s+(?:no|na|nos|nas|em)|(?:solo|s[oó]lo|[uú]nicamente|exclusivamente)\s+(?:para\s+)?(?:candidat[oa]s|personas|profesionales|residentes)\s+(?:que\s+(?:residan|vivan|est[eé]n)\s+|residentes\s+|ubicad[oa]s\s+)?(?:en)|(?:necesario|imprescindible|indispensable|debes|deber[aá]s|debe|deben|requisito:?)\s+(?:\w+\s+){0,2}?(?:residir|vivir|ser\s+residente|estar\s+(?:ubicad[oa]|radicad[oa]))\s+en)\s+)");
  // Group 1: up to four capitalised place words before "only".
  base::Regex only = base::Regex::MustCompile(
      R"((?:^|[\s(\[:,])([A-Z][\w.]*(?:(?:\s*[/&,]\s*|\s+(?:or|and)\s+|\s+)[A-Z][\w.]*){0,3})(?:\s*-\s*|\s+)(?i:(?:based\s+)?(?:candidates|applicants|residents|citizens)\s+only|only)\b)");
  base::Regex bracketed_only = base::Regex::MustCompile(
      R"([(\[]\s*[A-Z][\w.]*(?:(?:\s*[/&,]\s*|\s+(?:or|and)\s+|\s+)[A-Z][\w.]*){0,3}(?:\s*-\s*|\s+)(?i:only)\s*[)\]])");
  base::Regex leading_words = base::Regex::MustCompile(
      R"((?i)^(?:(?:the|anywhere in|anywhere within|one of the following countries:?)\s+)+)");
};

const Expressions& expressions() {
  static const Expressions* e = new Expressions();
  return *e;
}

// Compiled when the program starts, so a bad pattern stops it at once.
[[maybe_unused]] const Expressions& kExpressionsAtStart = expressions();

struct Words {
  WordSet place_ends{kPlaceEnds};
  WordSet time_words{kTimeWords};
  WordSet trailing_joins{kTrailingJoins};
  WordSet location_words{kLocationWords};
};

const Words& words() {
  static const Words* w = new Words();
  return *w;
}

// A made-up posting at the place, as the prefilter would see it.
jobs::Job postingAt(std::string_view place) {
  jobs::Job job;
  job.ID = "place";
  job.Location = place;
  return job;
}

// outsideLocations with the filter already built. With only a location
// the prefilter's other rules cannot fire, so its verdict is the filter's.
bool outsideFilter(const locFilter& filter, std::string_view place) {
  return !filter.outside(postingAt(place)).empty();
}

bool namesPlaceIn(const locFilter& filter, std::string_view location) {
  const placeIndex& places = knownPlaces();
  for (const std::string& place : places.direct(location)) {
    if (places.levelOf(place) < 3 && !outsideFilter(filter, place)) return true;
  }
  return false;
}

std::string reasonFor(std::string_view description, const locFilter& filter) {
  for (const std::string& place : residencePlaces(description)) {
    if (outsideFilter(filter, place)) return "only open to candidates in " + place;
  }
  return "";
}

}  // namespace

std::string rewriteAbbreviations(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    // Every form begins with a letter followed by a dot.
    if (i + 1 < text.size() && text[i + 1] == '.') {
      for (const TextPair& a : kAbbreviations) {
        if (text.substr(i).starts_with(a.first)) {
          out.append(a.second);
          i += a.first.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(text[i++]);
  }
  return out;
}

std::vector<std::string> splitSentences(std::string_view text) {
  return expressions().sentences.Split(text);
}

std::string placeAfter(std::string_view text) {
  const Words& w = words();
  std::string rest = expressions().leading_words.ReplaceAllLiteral(text, "");
  size_t bracket = rest.find_first_of("()[]");
  if (bracket != std::string::npos) rest.resize(bracket);

  std::vector<std::string> kept;
  for (const std::string& word : base::Fields(rest)) {
    std::string trimmed = base::Trim(word, ",:");
    std::string lower = base::ToLower(trimmed);
    if (w.time_words.Contains(lower)) return "";
    if (w.place_ends.Contains(lower) || trimmed == "us" || kept.size() == kMaxPlaceWords) break;
    kept.push_back(word);
  }
  while (!kept.empty() &&
         w.trailing_joins.Contains(base::ToLower(base::Trim(kept.back(), ",:")))) {
    kept.pop_back();
  }
  return base::TrimRight(base::Join(kept, " "), ",:");
}

bool onlyAboutResidence(std::string_view s2, std::string_view s3) {
  const Expressions& ex = expressions();
  if (containsAny(s3, kBenefitWords)) return false;
  if (containsAny(s3, kPeopleWords) || ex.bracketed_only.Match(s2)) return true;
  std::string rest = ex.only.ReplaceAllLiteral(s2, "");
  for (const std::string& word : base::Fields(normText(rest))) {
    if (!words().location_words.Contains(word)) return false;
  }
  return true;
}

std::vector<std::string> residencePlaces(std::string_view description) {
  const Expressions& ex = expressions();
  std::vector<std::string> places;
  for (const std::string& sentence : splitSentences(description)) {
    std::string s2 = base::CollapseSpace(sentence);
    if (s2.empty()) continue;
    std::string s3 = " " + normText(s2) + " ";
    if (std::any_of(std::begin(kPassOverStarts), std::end(kPassOverStarts),
                    [&](std::string_view w) { return s3.starts_with(w); }) ||
        containsAny(s3, kPassOver)) {
      continue;
    }
    for (const auto& [begin, end] : ex.residence.FindAllIndex(s2)) {
      std::string place = placeAfter(std::string_view(s2).substr(end));
      if (!place.empty()) places.push_back(std::move(place));
    }
    std::vector<base::RegexMatch> only = ex.only.FindAllSubmatch(s2);
    if (!only.empty() && onlyAboutResidence(s2, s3)) {
      for (const base::RegexMatch& m : only) places.emplace_back(m[1]);
    }
  }
  return places;
}

std::string residenceReason(std::string_view description, const profile::Preferences& prefs) {
  return reasonFor(description, locationPrefs(prefs.Locations));
}

bool outsideLocations(std::string_view place, const profile::Preferences& prefs) {
  profile::Preferences only_locations;
  only_locations.Locations = prefs.Locations;
  std::vector<jobs::Job> one = {postingAt(place)};
  return !PrefilterAt(std::move(one), only_locations, base::Time(), nullptr).reasons.empty();
}

bool namesPreferredPlace(std::string_view location, const profile::Preferences& prefs) {
  return namesPlaceIn(locationPrefs(prefs.Locations), location);
}

std::string RequirementsReason(const jobs::Job& job, const profile::Profile& p) {
  const profile::Preferences& prefs = p.Preferences;
  std::string description = rewriteAbbreviations(job.DescriptionText);
  std::string language =
      languageReason(rewriteAbbreviations(job.Title) + "\n" + description, spokenSet(p));
  if (!language.empty()) return language;
  if (prefs.PCD == "no" && PCDPosting(job) == PCDExclusive) {
    return "only open to people with disabilities (PCD)";
  }
  if (std::string hidden = ExclusiveVisibilityReason(job, prefs); !hidden.empty()) return hidden;
  // A posting located where the user wants to work is not read for
  // residence demands.
  const locFilter filter = locationPrefs(prefs.Locations);
  if (namesPlaceIn(filter, job.Location)) return "";
  return reasonFor(description, filter);
}

}  // namespace kestrova::ats
