#include "ats/text/residence.h"

#include <algorithm>
#include <array>

#include "ats/text/affirmative.h"
#include "ats/text/disability_postings.h"
#include "ats/text/language_requirements.h"
#include "ats/text/norm_text.h"
#include "ats/text/places.h"
#include "ats/text/spoken_languages.h"
#include "ats/text/text_table.h"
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

// Every match of the residence phrase or of the "only" phrase holds one of
// these, lower-cased (the residence phrase needs a verb or qualifier such
// as "must", "need", "have to", "only", "open", "somente para candidatos",
// "residir", "estar"), so a sentence without them is not read further.
constexpr std::string_view kResidenceStems[] = {
    "must",   "required", "need",     "have",    "only",      "open",
    "candidat", "pessoas", "profissionais", "residente", "residir", "morar",
    "viver",  "estar",    "personas", "profesionales", "vivir"};

// The longest place the reading takes, in words.
constexpr size_t kMaxPlaceWords = 8;

struct ResidenceExpressions {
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

const ResidenceExpressions& residenceExpressions() {
  static const ResidenceExpressions* e = new ResidenceExpressions();
  return *e;
}


struct ResidenceWords {
  StemSet residence_stems{kResidenceStems};
  // Every match of the "only" phrase holds this one.
  uint64_t only_bit = residence_stems.Found("only");
  PhraseSet pass_over{kPassOver};
  PhraseSet benefit{kBenefitWords};
  PhraseSet people{kPeopleWords};
  WordSet place_ends{kPlaceEnds};
  WordSet time_words{kTimeWords};
  WordSet trailing_joins{kTrailingJoins};
  WordSet location_words{kLocationWords};
};

const ResidenceWords& residenceWords() {
  static const ResidenceWords* w = new ResidenceWords();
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
  // With the filter off no place is outside, so nothing needs reading.
  if (filter.off) return "";
  for (const std::string& place : residencePlaces(description)) {
    if (outsideFilter(filter, place)) return "only open to candidates in " + place;
  }
  return "";
}

}  // namespace

std::string rewriteAbbreviations(std::string_view text) {
  // Every form has its first dot second, so only the letter before each
  // dot can start one; the forms are tried in table order there.
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t search = 1;
  for (size_t dot; (dot = text.find('.', search)) != std::string_view::npos;) {
    size_t start = dot - 1;
    search = dot + 1;
    for (const TextPair& a : kAbbreviations) {
      if (text.substr(start).starts_with(a.first)) {
        out.append(text.substr(copied, start - copied)).append(a.second);
        copied = start + a.first.size();
        search = copied + 1;
        break;
      }
    }
  }
  out.append(text.substr(copied));
  return out;
}

std::vector<std::string> splitSentences(std::string_view text) {
  std::vector<std::string_view> views = sentenceViews(text);
  return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string_view> sentenceViews(std::string_view text) {
  // The pieces between the matches of "[.;!?]+(?:\s|$)|\n|•", as a
  // regular-expression split gives them (a match at the very end leaves a
  // last empty piece), found by one scan for the marks: every posting text
  // is split by several readers, and a scan costs a fraction of a search.
  std::vector<std::string_view> out;
  if (text.empty()) {
    out.emplace_back();
    return out;
  }
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  auto isStop = [](char c) { return c == '.' || c == ';' || c == '!' || c == '?'; };
  // The bytes that can begin a match: the stops, a line break, and the
  // first byte of "•".
  static constexpr std::array<bool, 256> kBegins = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'.', ';', '!', '?', '\n'}) t[c] = true;
    t[0xE2] = true;
    return t;
  }();
  constexpr std::string_view kBullet = "\u2022";
  const size_t n = text.size();
  size_t piece = 0;  // where the current piece begins
  size_t i = 0;
  while (i < n) {
    if (!kBegins[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    size_t match_end = 0;
    if (isStop(text[i])) {
      size_t run = i;
      while (run < n && isStop(text[run])) ++run;
      if (run == n) {
        match_end = n;
      } else if (isSpace(text[run])) {
        match_end = run + 1;
      } else {
        i = run;  // a run of stops inside a word ("1.5", "a.b") ends nothing
        continue;
      }
    } else if (text[i] == '\n') {
      match_end = i + 1;
    } else if (text.substr(i, kBullet.size()) == kBullet) {
      match_end = i + kBullet.size();
    } else {
      ++i;
      continue;
    }
    out.emplace_back(text.substr(piece, i - piece));
    piece = match_end;
    i = match_end;
  }
  out.emplace_back(text.substr(piece));
  return out;
}

std::string placeAfter(std::string_view text) {
  const ResidenceWords& w = residenceWords();
  std::string rest = residenceExpressions().leading_words.ReplaceAllLiteral(text, "");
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
  const ResidenceExpressions& ex = residenceExpressions();
  if (residenceWords().benefit.In(s3)) return false;
  if (residenceWords().people.In(s3) || ex.bracketed_only.Match(s2)) return true;
  std::string rest = ex.only.ReplaceAllLiteral(s2, "");
  for (const std::string& word : base::Fields(normText(rest))) {
    if (!residenceWords().location_words.Contains(word)) return false;
  }
  return true;
}

std::vector<std::string> residencePlaces(std::string_view description) {
  const ResidenceExpressions& ex = residenceExpressions();
  std::vector<std::string> places;
  const ResidenceWords& w = residenceWords();
  std::vector<std::string_view> sentences = sentenceViews(description);
  std::vector<uint64_t> stems = w.residence_stems.FoundIn(description, sentences);
  for (size_t i = 0; i < sentences.size(); ++i) {
    // The cheap tests first. Collapsing white space changes neither the
    // stems nor normText, so both read the sentence as it stands.
    if (stems[i] == 0) continue;
    std::string_view sentence = sentences[i];
    std::string s3 = paddedNormText(sentence);
    if (std::any_of(std::begin(kPassOverStarts), std::end(kPassOverStarts),
                    [&](std::string_view start) { return s3.starts_with(start); }) ||
        w.pass_over.In(s3)) {
      continue;
    }
    std::string s2 = base::CollapseSpace(sentence);
    if (s2.empty()) continue;
    for (const auto& [begin, end] : ex.residence.FindAllIndex(s2)) {
      std::string place = placeAfter(std::string_view(s2).substr(end));
      if (!place.empty()) places.push_back(std::move(place));
    }
    if ((stems[i] & w.only_bit) == 0) continue;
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
