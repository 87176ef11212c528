#include "ats/text/disability_postings.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "ats/text/norm_text.h"
#include "ats/text/places.h"
#include "ats/text/residence.h"
#include "ats/text/text_table.h"
#include "ats/text/work_mode.h"
#include "ats/text/worldwide.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr std::string_view kExclusivityWords =
    R"((?:exclusiv[ao]s?|exclusivamente|somente|apenas|s[oó]|solamente|[uú]nicamente|s[oó]lo|destinad[ao]s?|reservad[ao]s?|afirmativas?|only|exclusively|reserved))";

// An inclusive phrase that begins with one of these and holds an
// exclusivity word still reserves ("aberta exclusivamente para PCD").
constexpr std::string_view kOpenWords[] = {"open",   "aberta",  "aberto", "abertas",
                                           "abertos", "abierta", "abiertas"};

// Each padded.
constexpr std::string_view kAnywherePhrases[] = {
    " anywhere ",       " worldwide ",     " world wide ",   " any country ",    " any location ",
    " globally ",       " qualquer lugar ", " qualquer pais ", " todo o mundo ", " de onde quiser ",
    " cualquier lugar ", " cualquier pais ", " todo el mundo "};

// Each padded.
constexpr std::string_view kLocationContext[] = {
    " location ",   " locations ",   " localizacao ", " local ",       " locais ",
    " ubicacion ",  " based in ",    " based out of ", " within ",     " across ",
    " todo o ",     " toda a ",      " em todo ",     " todo el ",     " en todo ",
    " remote in ",  " remoto no ",   " remoto na ",   " remoto em ",   " remota no ",
    " remota na ",  " remota em ",   " remoto en ",   " remota en ",   " anywhere in ",
    " anywhere within ", " qualquer lugar do ", " qualquer lugar da ", " qualquer lugar de ",
    " cualquier lugar de ", " cualquier lugar del "};

constexpr std::string_view kMedicalReport[] = {" laudo ", " medical report "};

struct Expressions {
  base::Regex exclusive = base::Regex::MustCompile(
      "(?i)(?:\\b" + std::string(kExclusivityWords) + "\\s+(?:[\\p{L}\\p{N}]+\\s+){0,2}?" +
      std::string(disabilityTerm) + "|" + std::string(disabilityTerm) + "\\s+only" +
      R"(|programa\s+(?:de\s+)?(?:contrata[cç][aã]o\s+)?(?:de\s+)?(?:inclus[aã]o\s+)?pcd))");
  base::Regex inclusive = base::Regex::MustCompile(
      R"((?i)\b(?:tamb[eé]m|inclusive|aberta?s?|abiertas?|tambi[eé]n|incluindo|incluyendo|including|also|open|welcome[sd]?|bem[- ]vind[ao]s?)\s+(?:[\p{L}\p{N}]+\s+){0,3}?)" +
      std::string(disabilityTerm));
  base::Regex anyone = base::Regex::MustCompile(
      R"((?i)todos\s+podem|todas\s+as\s+pessoas\s+podem|qualquer\s+pessoa\s+pode|anyone\s+(?:can|may)\s+apply|everyone\s+(?:can|may)\s+apply|todos\s+pueden|cualquier\s+persona\s+puede)");
  base::Regex other_groups = base::Regex::MustCompile(
      R"((?i)\b(?:negr[ao]s|pret[ao]s|pard[ao]s|ind[ií]genas|mulheres|women|lgbt|lgbtqia|trans|50\+|mujeres|afrodescendientes|black)\b)");
  base::Regex vacancy = base::Regex::MustCompile(
      R"((?i)^\s*vagas?\b|\b(?:esta|essa|this|la|esta)\s+(?:vaga|role|position|job|opening|vacante|oportunidade|posi[cç][aã]o)\b)");
  base::Regex title_word = base::Regex::MustCompile(
      R"((?i)(?:^|[\s\-–—|(\[/:])(?:vaga\s+(?:para\s+)?)?pcds?(?:$|[\s|)\]/:,]))");
  base::Regex exclusivity_word =
      base::Regex::MustCompile("(?i)\\b" + std::string(kExclusivityWords) + "\\b");
};

const Expressions& expressions() {
  static const Expressions* e = new Expressions();
  return *e;
}

// Compiled when the program starts, so a bad pattern stops it at once.
[[maybe_unused]] const Expressions& kExpressionsAtStart = expressions();

bool isOpenWord(std::string_view w) {
  return std::find(std::begin(kOpenWords), std::end(kOpenWords), w) != std::end(kOpenWords);
}

// Every match of the inclusive or exclusive phrasing holds the disability
// term, and so a stem; sentences without one are not read further.
bool mentionsDisability(std::string_view sentence) {
  return hasStem(sentence, disabilityStems);
}

}  // namespace

bool hasStem(std::string_view text, std::span<const std::string_view> stems) {
  if (base::Contains(text, "\u017F") || base::Contains(text, "\u212A")) return true;
  std::string lower = base::ToLower(text);
  // One pass over the text, comparing only the stems that begin with the
  // byte at hand.
  std::bitset<256> first;
  for (std::string_view stem : stems) {
    if (stem.empty()) return true;
    first.set(static_cast<unsigned char>(stem.front()));
  }
  std::string_view view = lower;
  for (size_t i = 0; i < view.size(); ++i) {
    if (!first.test(static_cast<unsigned char>(view[i]))) continue;
    std::string_view rest = view.substr(i);
    for (std::string_view stem : stems) {
      if (rest.starts_with(stem)) return true;
    }
  }
  return false;
}

bool reserves(std::string_view sentence) {
  const Expressions& ex = expressions();
  if (!ex.exclusive.Match(sentence)) return false;
  if (ex.anyone.Match(sentence) || ex.other_groups.Match(sentence)) return false;
  if (containsAny(" " + normText(sentence) + " ", kMedicalReport)) return false;
  for (std::string_view match : ex.inclusive.FindAll(sentence)) {
    std::vector<std::string> words = base::Fields(match);
    if (words.empty() || !isOpenWord(base::ToLower(words.front()))) return false;
    if (!ex.exclusivity_word.Match(match)) return false;
  }
  return true;
}

std::string PCDPosting(const jobs::Job& job) {
  if (!hasStem(job.Title, disabilityStems) && !hasStem(job.DescriptionText, disabilityStems)) {
    return "";
  }
  const Expressions& ex = expressions();
  if (!ex.title_word.Match(job.Title)) {
    bool mention = false;
    for (const std::string& sentence : splitSentences(job.Title + "\n" + job.DescriptionText)) {
      if (!mentionsDisability(sentence)) continue;
      if (reserves(sentence)) return std::string(PCDExclusive);
      mention = mention || ex.inclusive.Match(sentence) || ex.exclusive.Match(sentence);
    }
    return mention ? std::string(PCDInclusive) : "";
  }
  if (ex.inclusive.Match(job.Title)) return std::string(PCDInclusive);
  for (const std::string& sentence : splitSentences(job.DescriptionText)) {
    if (!mentionsDisability(sentence)) continue;
    if (ex.inclusive.Match(sentence) && !reserves(sentence) && ex.vacancy.Match(sentence)) {
      return std::string(PCDInclusive);
    }
  }
  return std::string(PCDExclusive);
}

bool statesWhere(const locFilter& filter, const jobs::Job& job) {
  const placeIndex& places = knownPlaces();
  if (filter.judge(job.Location).second) return true;
  for (const std::string& part :
       base::FieldsFunc(job.Location, [](char32_t r) { return r == U';' || r == U'|'; })) {
    if (worldwide(part)) return true;
  }
  if (!places.inTitle(job.Title).empty()) return true;
  std::string description = rewriteAbbreviations(job.DescriptionText);
  for (const std::string& place : residencePlaces(description)) {
    if (!places.direct(place).empty()) return true;
  }
  for (const std::string& sentence : splitSentences(description)) {
    PlaceSet named = places.direct(sentence);
    std::string padded = " " + normText(sentence) + " ";
    if (named.empty()) {
      if (containsAny(padded, kAnywherePhrases)) return true;
    } else if (containsAny(padded, kLocationContext) && filter.placesOK(named)) {
      return true;
    }
  }
  return false;
}

std::string EligibilityDoubt(const jobs::Job& job, const profile::Preferences& prefs) {
  if (prefs.PCD.empty() && PCDPosting(job) == PCDExclusive) return std::string(DoubtPCD);
  locFilter filter = locationPrefs(prefs.Locations);
  if (!filter.off && !statesWhere(filter, job)) return std::string(DoubtWhere);
  return "";
}

}  // namespace kestrova::ats
