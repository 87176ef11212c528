/*
 * Decides whether a posting is reserved for or open to people with disabilities, and whether it
 * leaves doubt about who may apply or from where. A cheap search for stems runs first, and the
 * regular expressions see only titles and sentences that hold one. PCDPosting reads the title,
 * then the sentences, with reserves telling a true reservation from a welcome. EligibilityDoubt
 * combines that result with the preferences and with statesWhere, which looks for a usable place
 * in the location, title and description. The expressions and the stem set are built once and
 * shared.
 */
#include "ats/text/disability_postings.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <cstdlib>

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

// Kept as a plain string because two expressions use it: exclusive looks for it near the
// disability term, and exclusivity_word looks for it inside an inclusive match.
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

// A sentence that asks for a medical report speaks of a document, so reserves does not take it as
// reserving the job.
constexpr std::string_view kMedicalReport[] = {" laudo ", " medical report "};

struct Expressions {
  // Up to two words may stand between the exclusivity word and the term. The last branch catches a
  // named programme, such as "programa de inclusão PCD".
  base::Regex exclusive = base::Regex::MustCompile(
      "(?i)(?:\\b" + std::string(kExclusivityWords) + "\\s+(?:[\\p{L}\\p{N}]+\\s+){0,2}?" +
      std::string(disabilityTerm) + "|" + std::string(disabilityTerm) + "\\s+only" +
      R"(|programa\s+(?:de\s+)?(?:contrata[cç][aã]o\s+)?(?:de\s+)?(?:inclus[aã]o\s+)?pcd))");
  // Up to three words may stand between the opening word and the term, so a match can itself hold
  // an exclusivity word; reserves checks for that.
  base::Regex inclusive = base::Regex::MustCompile(
      R"((?i)\b(?:tamb[eé]m|inclusive|aberta?s?|abiertas?|tambi[eé]n|incluindo|incluyendo|including|also|open|welcome[sd]?|bem[- ]vind[ao]s?)\s+(?:[\p{L}\p{N}]+\s+){0,3}?)" +
      std::string(disabilityTerm));
  base::Regex anyone = base::Regex::MustCompile(
      R"((?i)todos\s+podem|todas\s+as\s+pessoas\s+podem|qualquer\s+pessoa\s+pode|anyone\s+(?:can|may)\s+apply|everyone\s+(?:can|may)\s+apply|todos\s+pueden|cualquier\s+persona\s+puede)");
  base::Regex other_groups = base::Regex::MustCompile(
      R"((?i)\b(?:negr[ao]s|pret[ao]s|pard[ao]s|ind[ií]genas|mulheres|women|lgbt|lgbtqia|trans|50\+|mujeres|afrodescendientes|black)\b)");
  // Ties a sentence to the job itself: it begins with "vaga" or says "this role" or the like.
  // PCDPosting needs this before a sentence may overrule a title.
  base::Regex vacancy = base::Regex::MustCompile(
      R"((?i)^\s*vagas?\b|\b(?:esta|essa|this|la|esta)\s+(?:vaga|role|position|job|opening|vacante|oportunidade|posi[cç][aã]o)\b)");
  // The word must stand alone between spaces, dashes, brackets or similar marks: "Analista - PCD"
  // matches, while the letters inside a longer word do not.
  base::Regex title_word = base::Regex::MustCompile(
      R"((?i)(?:^|[\s\-–—|(\[/:])(?:vaga\s+(?:para\s+)?)?pcds?(?:$|[\s|)\]/:,]))");
  base::Regex exclusivity_word =
      base::Regex::MustCompile("(?i)\\b" + std::string(kExclusivityWords) + "\\b");
};

const Expressions& expressions() {
  // Allocated once and not deleted, so references to it hold until the process ends.
  static const Expressions* e = new Expressions();
  return *e;
}


bool isOpenWord(std::string_view w) {
  return std::find(std::begin(kOpenWords), std::end(kOpenWords), w) != std::end(kOpenWords);
}

const StemSet& disabilityStemSet() {
  static const StemSet* set = new StemSet(disabilityStems);
  return *set;
}

// Every match of the inclusive or exclusive phrasing holds the disability
// term, and so a stem; sentences without one are not read further.
bool mentionsDisability(std::string_view sentence) { return disabilityStemSet().In(sentence); }

}  // namespace

// Stem i owns bit i of every mask, so the order of the given stems fixes the meaning of the
// results, and a 64-bit mask sets the limit. Stems must be in lower case, because only the text is
// lowered. They are filed by length: empty ones match any text, single bytes go in a table, and
// longer ones go under their first two bytes.
StemSet::StemSet(std::span<const std::string_view> stems) {
  if (stems.size() > 64) {
    std::fprintf(stderr, "stem set: %zu stems, at most 64\n", stems.size());
    std::abort();
  }
  for (size_t i = 0; i < stems.size(); ++i) {
    std::string_view stem = stems[i];
    uint64_t bit = uint64_t{1} << i;
    every_ |= bit;
    if (stem.empty()) {
      empty_ |= bit;
    } else if (stem.size() == 1) {
      singles_[static_cast<unsigned char>(stem[0])] |= bit;
    } else {
      // The first byte is the high half: a stem beginning "pc" is filed under 0x7063.
      uint16_t pair = static_cast<uint16_t>(static_cast<unsigned char>(stem[0]) << 8 |
                                            static_cast<unsigned char>(stem[1]));
      pairs_.set(pair);
      by_pair_.push_back(Entry{pair, stem, bit});
    }
  }
  // Stems with the same first two bytes end up side by side, as the binary search in each needs.
  std::stable_sort(by_pair_.begin(), by_pair_.end(),
                   [](const Entry& a, const Entry& b) { return a.pair < b.pair; });
}

// Calls hit with a text position and the bits of the stems found there, until hit returns false.
// The buffers belong to the thread, so hit must not start another scan on the same thread.
template <class Hit>
void StemSet::each(std::string_view text, Hit&& hit) const {
  // The text lower-cased code point by code point, ASCII in bulk, with the
  // text position of every lower-cased byte. The buffers are kept between
  // calls on the same thread: the readers test every posting, and fresh
  // ones each time cost more than the scan.
  thread_local std::string lower;
  thread_local std::vector<uint32_t> origin;
  lower.clear();
  origin.clear();
  for (size_t i = 0; i < text.size();) {
    size_t run = i;
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    // ASCII keeps its length when lowered, so the whole run is copied at once with one position
    // for each byte.
    if (run > i) {
      size_t at = lower.size();
      lower.resize(at + (run - i));
      origin.resize(at + (run - i));
      for (size_t k = i; k < run; ++k) {
        char c = text[k];
        lower[at + k - i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        origin[at + k - i] = static_cast<uint32_t>(k);
      }
      i = run;
      continue;
    }
    base::DecodedRune d = base::DecodeRune(text, i);
    // Case-insensitive matching treats these two characters as s and k, which a byte search would
    // miss. All stems are reported here, so the filter may let too much through but does not turn
    // away a text the expressions could match.
    if (d.rune == U'\u017F' || d.rune == U'\u212A') {
      if (!hit(i, every_)) return;
    } else {
      base::AppendRune(lower, base::ToLower(d.rune));
      // Lowering may change the byte length, so each new byte gets the start of its character.
      // "São" gives the positions 0, 1, 1, 3.
      origin.resize(lower.size(), static_cast<uint32_t>(i));
    }
    i += d.size;
  }
  // Most positions are turned away by their first one or two bytes.
  const unsigned char* data = reinterpret_cast<const unsigned char*>(lower.data());
  const size_t n = lower.size();
  for (size_t i = 0; i < n; ++i) {
    if (uint64_t single = singles_[data[i]]; single != 0 && !hit(origin[i], single)) return;
    // The last byte can only complete a single-byte stem; there is no pair left to read.
    if (i + 1 == n) break;
    uint16_t pair = static_cast<uint16_t>(data[i] << 8 | data[i + 1]);
    if (!pairs_.test(pair)) continue;
    auto it = std::lower_bound(by_pair_.begin(), by_pair_.end(), pair,
                               [](const Entry& e, uint16_t p) { return e.pair < p; });
    for (; it != by_pair_.end() && it->pair == pair; ++it) {
      std::string_view stem = it->stem;
      // A stem longer than the rest of the text is passed over, which keeps the comparison below
      // within the buffer.
      if (stem.size() > n - i) continue;
      size_t k = 2;
      while (k < stem.size() && data[i + k] == static_cast<unsigned char>(stem[k])) ++k;
      if (k == stem.size() && !hit(origin[i], it->bit)) return;
    }
  }
}

// With all false the scan stops at the first hit, so the result says that some stem was found but
// not which others are present. Only all gives the full mask.
uint64_t StemSet::scan(std::string_view text, bool all) const {
  uint64_t found = empty_;
  if (found != 0 && !all) return found;
  each(text, [&](size_t, uint64_t bits) {
    found |= bits;
    return all || found == 0;
  });
  return found;
}

// Reads the text once for all pieces. The pieces must be views into this very text, in order and
// without overlap, since they are located by pointer distance. A hit belongs to the piece in which
// it starts, even if the stem runs past its end.
std::vector<uint64_t> StemSet::FoundIn(std::string_view text,
                                       std::span<const std::string_view> pieces) const {
  std::vector<uint64_t> out(pieces.size(), empty_);
  // The piece holding a position of the text, or -1 between pieces.
  auto pieceOf = [&](size_t pos) -> int64_t {
    auto it =
        std::upper_bound(pieces.begin(), pieces.end(), pos, [&](size_t p, std::string_view v) {
          return p < static_cast<size_t>(v.data() - text.data());
        });
    if (it == pieces.begin()) return -1;
    --it;
    size_t begin = static_cast<size_t>(it->data() - text.data());
    // The search gives the last piece that begins at or before pos; a position at or past its end
    // lies in a gap.
    return pos < begin + it->size() ? it - pieces.begin() : -1;
  };
  each(text, [&](size_t pos, uint64_t bits) {
    if (int64_t k = pieceOf(pos); k >= 0) out[static_cast<size_t>(k)] |= bits;
    return true;
  });
  return out;
}

// Builds a set for each call; a list tested often is better kept as a StemSet, as
// disabilityStemSet does.
bool hasStem(std::string_view text, std::span<const std::string_view> stems) {
  return StemSet(stems).In(text);
}

bool reserves(std::string_view sentence) {
  const Expressions& ex = expressions();
  if (!ex.exclusive.Match(sentence)) return false;
  // A sentence that lets anyone apply, or names other groups beside this one, does not reserve the
  // job for it.
  if (ex.anyone.Match(sentence) || ex.other_groups.Match(sentence)) return false;
  if (containsAny(paddedNormText(sentence), kMedicalReport)) return false;
  for (std::string_view match : ex.inclusive.FindAll(sentence)) {
    std::vector<std::string> words = base::Fields(match);
    // One inclusive phrase that only welcomes is enough to refuse. It must both begin with an open
    // word and hold an exclusivity word to count as reserving, so a phrase that begins with
    // "também" refuses in any case.
    if (words.empty() || !isOpenWord(base::ToLower(words.front()))) return false;
    if (!ex.exclusivity_word.Match(match)) return false;
  }
  return true;
}

std::string PCDPosting(const jobs::Job& job) {
  // Without a stem nothing can match, so no expression runs: the title is
  // tested first, and the description sentence by sentence below.
  const Expressions& ex = expressions();
  if (!mentionsDisability(job.Title) || !ex.title_word.Match(job.Title)) {
    bool mention = false;
    // A named string, because the sentences are views into it and FoundIn measures positions from
    // its start. The title is included, as it may mention the subject without matching title_word.
    const std::string text = job.Title + "\n" + job.DescriptionText;
    std::vector<std::string_view> sentences = sentenceViews(text);
    std::vector<uint64_t> stems = disabilityStemSet().FoundIn(text, sentences);
    for (size_t i = 0; i < sentences.size(); ++i) {
      if (stems[i] == 0) continue;
      std::string_view sentence = sentences[i];
      // One reserving sentence decides at once, while a mere mention must wait for the rest, since
      // a later sentence may still reserve.
      if (reserves(sentence)) return std::string(PCDExclusive);
      mention = mention || ex.inclusive.Match(sentence) || ex.exclusive.Match(sentence);
    }
    return mention ? std::string(PCDInclusive) : "";
  }
  // From here the title itself carries the term, so the job counts as reserved unless the title or
  // a sentence opens it to others.
  if (ex.inclusive.Match(job.Title)) return std::string(PCDInclusive);
  std::vector<std::string_view> sentences = sentenceViews(job.DescriptionText);
  std::vector<uint64_t> stems = disabilityStemSet().FoundIn(job.DescriptionText, sentences);
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (stems[i] == 0) continue;
    std::string_view sentence = sentences[i];
    // All three are needed to overrule the title: the sentence welcomes, does not reserve, and
    // speaks of this job and not, say, of the company in general.
    if (ex.inclusive.Match(sentence) && !reserves(sentence) && ex.vacancy.Match(sentence)) {
      return std::string(PCDInclusive);
    }
  }
  return std::string(PCDExclusive);
}

// The tests run from the location field to the title and then the description, and the first that
// finds an answer ends the search.
bool statesWhere(const locFilter& filter, const jobs::Job& job) {
  const placeIndex& places = knownPlaces();
  if (filter.judge(job.Location).second) return true;
  // A field may list several places, so "Berlin; Worldwide" is also tried part by part.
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
    std::string padded = paddedNormText(sentence);
    // A sentence without a place counts only if it says the job can be done anywhere. One with a
    // place needs wording about location and must also pass the filter, so a city named in passing
    // proves nothing. The phrases are padded with spaces, so " local " does not match inside
    // "localized".
    if (named.empty()) {
      if (containsAny(padded, kAnywherePhrases)) return true;
    } else if (containsAny(padded, kLocationContext) && filter.placesOK(named)) {
      return true;
    }
  }
  return false;
}

std::string EligibilityDoubt(const jobs::Job& job, const profile::Preferences& prefs) {
  // Someone who has stated a PCD preference gets no doubt from a reserved job. This test comes
  // first, so a posting with both doubts reports only this one.
  if (prefs.PCD.empty() && PCDPosting(job) == PCDExclusive) return std::string(DoubtPCD);
  locFilter filter = locationPrefs(prefs.Locations);
  // With the location filter off there is nothing to hold a place against, so a posting that names
  // none raises no doubt.
  if (!filter.off && !statesWhere(filter, job)) return std::string(DoubtWhere);
  return "";
}

}  // namespace kestrova::ats
