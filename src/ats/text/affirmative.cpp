/*
 * Decides from a posting's title and description sentences whether it is reserved for, aimed at or
 * welcoming certain groups. A stem scan first marks the segments that could name a group, and the
 * costlier group expressions run only on those. A named group may then land in the exclusive,
 * ambiguous or inclusive list, and the first non-empty list in that order gives the verdict,
 * except that wording open to everyone turns an exclusive verdict into an ambiguous one. The
 * compiled expressions are built once, on first use, and only read afterwards.
 */
#include "ats/text/affirmative.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ats/text/disability_postings.h"
#include "ats/text/residence.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {

namespace {

// The term carries no flags of its own, because it is both compiled alone and embedded three times
// in the group's reservation expression.
struct GroupDef {
  std::string_view key;
  std::string_view label;
  std::string_view term;
  // Every text the term matches holds one of these, lower-cased.
  std::span<const std::string_view> stems;
};

constexpr std::string_view kWomenStems[] = {"mulher", "women",   "woman",
                                            "female", "feminin", "mujer"};
constexpr std::string_view kBlackStems[] = {"negr", "pret", "pard", "afro", "black"};
// The term accepts both "i" and "í", so each spelling needs its own stem; without the second,
// accented text would be skipped before the term is tried.
constexpr std::string_view kIndigenousStems[] = {"indigen", "ind\u00edgen"};
constexpr std::string_view kLgbtStems[] = {"lgbt", "trans", "travesti", "queer"};
// This stem also occurs in figures such as "5000", so it only admits a segment; the term still
// asks for a plus sign, "anos" or an "over" phrase.
constexpr std::string_view kOver50Stems[] = {"50"};

constexpr std::array<GroupDef, 6> kGroupDefs = {{
    {"pcd", "people with disabilities", disabilityTerm, disabilityStems},
    {"women", "women", R"(\b(?:mulher(?:es)?|women|woman|female|feminin[oa]s?|mujer(?:es)?)\b)",
     kWomenStems},
    {"black", "Black people",
     R"(\b(?:negr[ao]s?|pret[ao]s?|pard[ao]s?|afrodescendentes?|afro-?brasileir[ao]s?|afrodescendientes|black\s+(?:people|candidates|professionals|talent))\b)",
     kBlackStems},
    {"indigenous", "Indigenous people", R"(\b(?:ind[ií]genas?|indigenous)\b)", kIndigenousStems},
    {"lgbtqia", "LGBTQIA+ people",
     R"(\b(?:(?:mulher(?:es)?|women|woman)\s+trans|lgbt[a-z+]*|trans|transg[eê]neros?|transg[eê]neras?|travestis?|queer)\b)",
     kLgbtStems},
    {"over50", "people 50+", R"((?:\b50\s*\+|\b50\s+anos\b|\b(?:over|acima\s+de|maiores\s+de)\s+50\b))",
     kOver50Stems},
}};

// Entry i must name the same group as entry i of kGroupDefs. AffirmativePosting reads a key by the
// index of its compiled group, and reasonAffirmative reads a label by the index found here, so
// reordering one table alone would report the wrong group.
constexpr std::array<std::string_view, 6> kGroupKeys = {"pcd",        "women",   "black",
                                                         "indigenous", "lgbtqia", "over50"};

constexpr std::string_view kReservationWords =
    R"((?:exclusiv[ao]s?|exclusivamente|somente|apenas|solamente|[uú]nicamente|s[oó]lo|reservad[ao]s?|only|exclusively|reserved))";
// Everything here is optional, so "somente mulheres" matches as well as "exclusiva para as pessoas
// negras", where "para", "as" and "pessoas" are consumed before the term.
constexpr std::string_view kAudienceWords =
    R"((?:(?:para|for|to|a)\s+)?(?:(?:as|os|las|los|the|pessoas?|personas?|candidat[ao]s?|candidates?|profissionais)\s+){0,2})";

// A stem's position is its bit in a 64-bit mask, so the list can hold at most 64. The stems for
// women sit at positions 5 to 10, which gives that group the mask 0x7E0.
constexpr std::array<std::string_view, 23> kStems = {
    "pcd",  "defici", "discapacidad", "disabilit", "disabled", "mulher", "women", "woman",
    "female", "feminin", "mujer", "negr", "pret", "pard", "afro", "black", "indigen",
    "indígen", "trans", "lgbt", "travesti", "queer", "50"};

struct Expressions {
  struct Group {
    base::Regex term;
    base::Regex reservation;
    uint64_t stems;  // the group's stems among those of `stems` below
  };
  std::vector<Group> groups;
  StemSet stems{kStems};
  base::Regex affirmative = base::Regex::MustCompile(
      R"((?i)\b(?:afirmativ[ao]s?|a[cç][aã]o\s+afirmativa|affirmative)\b)");
  // This sees only the phrase, not which group follows it: "Vaga para mulheres" matches through
  // "Vaga para", and the caller has already found the group in the same segment.
  base::Regex aimed_at = base::Regex::MustCompile(
      R"((?i)\b(?:vagas?|oportunidade|programa|processo\s+seletivo|sele[cç][aã]o|posi[cç][aã]o|position|role|opening|job|vacante)\s+(?:[\p{L}\p{N}]+\s+){0,2}?(?:para|destinad[ao]s?\s+(?:a|para)|dedicad[ao]s?\s+(?:a|para)|focad[ao]s?\s+em|voltad[ao]s?\s+(?:a|para)|for|aimed\s+at|dirigid[ao]s?\s+a)\b)");
  base::Regex inclusive = base::Regex::MustCompile(
      R"((?i)\b(?:tamb[eé]m|inclusive|incluindo|incluyendo|tambi[eé]n|including|also|open\s+to|welcome[sd]?|encourage[sd]?|bem[- ]vind[ao]s?|incentivamos|estimulamos|aberta?s?\s+(?:a|para)|abiertas?\s+a)\b)");
  // Up to two words may stand between the negation and the restricting word, so "não é exclusiva"
  // matches with one word between them.
  base::Regex not_exclusive = base::Regex::MustCompile(
      R"((?i)\b(?:n[aã]o|not|isn'?t|aren'?t|never|nunca)\b(?:\s+\S+){0,2}\s+(?:exclusiv|only|apenas|somente|reservad|restrict))");
  base::Regex open_to_all = base::Regex::MustCompile(
      R"((?i)todos\s+podem|todas\s+as\s+pessoas\s+podem|qualquer\s+pessoa\s+pode|anyone\s+(?:can|may)\s+apply|everyone\s+(?:can|may)\s+apply|aberta\s+a\s+todos|open\s+to\s+(?:everyone|all)|todos\s+os\s+g[eê]neros|all\s+genders)");
  // A bare noun counts only at the start of the segment, as in "Vaga exclusiva"; with "esta",
  // "essa" or "this" before it, it counts anywhere.
  base::Regex this_vacancy = base::Regex::MustCompile(
      R"((?i)^\s*(?:esta\s+|essa\s+|a\s+|this\s+)?(?:vagas?|processo\s+seletivo|sele[cç][aã]o|posi[cç][aã]o|oportunidade|programa|role|position|job|opening|vacante)\b|\b(?:esta|essa|this)\s+(?:vaga|role|position|job|opening|vacante|oportunidade|posi[cç][aã]o|sele[cç][aã]o)\b)");
  base::Regex other_vacancies = base::Regex::MustCompile(
      R"((?i)\b(?:outras?\s+(?:vagas|[aá]reas)|other\s+(?:roles|openings|positions)|nossas\s+vagas|our\s+(?:roles|openings)|temos\s+vagas|we\s+have)\b)");

  Expressions() {
    for (const GroupDef& g : kGroupDefs) {
      std::string term(g.term);
      // Three word orders count as a reservation: the restricting word before the group
      // ("exclusiva para mulheres"), "women only", and the group followed by "exclusiva", with an
      // optional dash or bracket and "vaga" between. The term is wrapped in its own group each
      // time so that its alternatives stay together.
      std::string reservation = "(?i)(?:\\b" + std::string(kReservationWords) + "\\s+" +
                                std::string(kAudienceWords) + "(?:" + term + ")|(?:" + term +
                                ")\\s+only\\b|(?:" + term +
                                ")\\s*[-–—(]?\\s*(?:vaga\\s+)?exclusiv[ao]s?\\b)";
      uint64_t bits = 0;
      for (std::string_view stem : g.stems) {
        auto at = std::find(kStems.begin(), kStems.end(), stem);
        // A stem absent from kStems would have no bit, and segments holding only that stem would
        // be passed over silently. The mismatch therefore stops the program when the tables are
        // first used.
        if (at == kStems.end()) {
          std::fprintf(stderr, "affirmative: stem %.*s of group %.*s is not a stem\n",
                       static_cast<int>(stem.size()), stem.data(), static_cast<int>(g.key.size()),
                       g.key.data());
          std::abort();
        }
        bits |= uint64_t{1} << (at - kStems.begin());
      }
      groups.push_back(Group{base::Regex::MustCompile("(?i)" + term),
                             base::Regex::MustCompile(reservation), bits});
    }
  }
};

const Expressions& expressions() {
  // Initialization of a local static is thread-safe, and the object is never deleted, so it stays
  // usable while other statics are destroyed at exit.
  static const Expressions* e = new Expressions();
  return *e;
}


void addOnce(std::vector<std::string>& list, std::string_view key) {
  if (std::find(list.begin(), list.end(), key) == list.end()) list.emplace_back(key);
}

int groupIndex(std::string_view key) {
  for (size_t i = 0; i < kGroupKeys.size(); ++i) {
    if (kGroupKeys[i] == key) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::span<const std::string_view> affirmativeGroups() { return kGroupKeys; }

std::vector<std::string> sortedGroups(std::vector<std::string> groups) {
  // Unknown keys all compare as -1, so they come first and the stable sort keeps their given
  // order.
  std::stable_sort(groups.begin(), groups.end(), [](const std::string& a, const std::string& b) {
    return groupIndex(a) < groupIndex(b);
  });
  return groups;
}

std::pair<std::string, std::vector<std::string>> AffirmativePosting(const jobs::Job& job) {
  // Without a stem nothing can match, so no expression runs: each segment
  // is tested on its own below.
  const Expressions& ex = expressions();

  // The text is a view into the job's own strings, which must stay unchanged while the segments
  // are in use.
  struct Segment {
    std::string_view text;
    bool title;
    uint64_t stems;  // the stems the segment holds
  };
  std::vector<Segment> segments;
  segments.push_back({job.Title, true, ex.stems.Found(job.Title)});
  std::vector<std::string_view> sentences = sentenceViews(job.DescriptionText);
  std::vector<uint64_t> stems = ex.stems.FoundIn(job.DescriptionText, sentences);
  for (size_t i = 0; i < sentences.size(); ++i) segments.push_back({sentences[i], false, stems[i]});

  std::vector<std::string> exclusive, ambiguous, inclusive_list;
  for (const Segment& seg : segments) {
    uint64_t found = seg.stems;
    if (found == 0) continue;
    // The segment's facts, read once a group is named in it.
    bool read = false, negated = false, inclusive = false, affirmative = false;
    for (size_t i = 0; i < ex.groups.size(); ++i) {
      const Expressions::Group& g = ex.groups[i];
      // The mask is a cheap first test; the term has the last word. "interpretar" holds the stem
      // "pret", for example, but fails the term's word boundary.
      if ((found & g.stems) == 0 || !g.term.Match(seg.text)) continue;
      if (!read) {
        negated = ex.not_exclusive.Match(seg.text) || ex.open_to_all.Match(seg.text);
        inclusive = ex.inclusive.Match(seg.text);
        affirmative = ex.affirmative.Match(seg.text);
        read = true;
      }
      std::string_view key = kGroupKeys[i];
      // Negated or welcoming wording anywhere in the segment cancels the reservation for every
      // group named in it.
      bool reserved = g.reservation.Match(seg.text) && !negated && !inclusive;
      if (reserved) {
        // A title speaks for this posting by itself. A sentence must refer to this vacancy and not
        // to others; otherwise its reservation is only ambiguous.
        if (seg.title ||
            (ex.this_vacancy.Match(seg.text) && !ex.other_vacancies.Match(seg.text))) {
          addOnce(exclusive, key);
        } else {
          addOnce(ambiguous, key);
        }
      } else if (!inclusive) {
        // A group that is merely mentioned adds nothing. "Esta vaga não é exclusiva para mulheres"
        // ends here: it is negated, and three words between "vaga" and "para" are one too many for
        // aimed_at.
        if (affirmative || ex.aimed_at.Match(seg.text)) addOnce(ambiguous, key);
      } else if (affirmative) {
        addOnce(ambiguous, key);
      } else {
        addOnce(inclusive_list, key);
      }
    }
  }

  // Only the groups from the winning list are returned: a title reserved for "pcd" with a sentence
  // welcoming Black people yields just "pcd".
  if (!exclusive.empty()) {
    // Any segment, named group or not, that opens the posting to everyone
    // makes the reservation doubtful.
    bool open_to_all = std::any_of(segments.begin(), segments.end(), [&](const Segment& seg) {
      // "Anyone can apply to our other roles" does not weaken the reservation, because it concerns
      // other vacancies.
      return ex.open_to_all.Match(seg.text) && !ex.other_vacancies.Match(seg.text);
    });
    return {std::string(open_to_all ? AffirmativeAmbiguous : AffirmativeExclusive),
            sortedGroups(std::move(exclusive))};
  }
  if (!ambiguous.empty()) {
    return {std::string(AffirmativeAmbiguous), sortedGroups(std::move(ambiguous))};
  }
  if (!inclusive_list.empty()) {
    return {std::string(AffirmativeInclusive), sortedGroups(std::move(inclusive_list))};
  }
  return {};
}

std::string reasonAffirmative(std::span<const std::string> groups) {
  std::string out = "exclusive posting for ";
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i > 0) out += ", ";
    int idx = groupIndex(groups[i]);
    out += idx < 0 ? groups[i] : std::string(kGroupDefs[static_cast<size_t>(idx)].label);
  }
  return out;
}

std::string ExclusiveVisibilityReason(const jobs::Job& job, const profile::Preferences& prefs) {
  // Checking the preference first avoids scanning the posting when the answer would be empty
  // anyway.
  if (!prefs.HideExclusive) return "";
  auto [kind, groups] = AffirmativePosting(job);
  if (kind != AffirmativeExclusive) return "";
  // One group besides "pcd" is enough, and the reason then names all the groups, "pcd" included.
  bool other = std::any_of(groups.begin(), groups.end(),
                           [](const std::string& g) { return g != "pcd"; });
  if (!other) return "";
  return reasonAffirmative(groups);
}

}  // namespace kestrova::ats
