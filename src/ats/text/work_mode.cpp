/*
 * Turns free wordings of a work mode into "remote", "hybrid", "onsite" or "unknown", with a
 * stricter method the longer the text. A mode field is looked up whole in a word table, short
 * texts are searched for loose phrases, and descriptions are split into sentences that vote. Text
 * is first brought to normText form, so the tables hold lower-case words without accents or
 * punctuation. Conflicting evidence gives "unknown" rather than a preferred mode. The only state
 * kept between calls is the word index and the two compiled patterns, each built on first use.
 */
#include "ats/text/work_mode.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ats/text/norm_text.h"
#include "ats/text/text_table.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// {word with its spaces removed, work mode}.
constexpr TextPair kWorkModeWords[] = {
    {"wfh", "remote"}, {"remote", "remote"}, {"remoto", "remote"}, {"remota", "remote"},
    {"homeoffice", "remote"}, {"remoteonly", "remote"}, {"fullyremote", "remote"},
    {"telecommute", "remote"}, {"teletrabajo", "remote"}, {"teletrabalho", "remote"},
    {"hybrid", "hybrid"}, {"hibrido", "hybrid"}, {"hibrida", "hybrid"},
    {"office", "onsite"}, {"onsite", "onsite"}, {"inoffice", "onsite"}, {"inperson", "onsite"},
    {"onpremise", "onsite"}, {"presencial", "onsite"},
};

// Built on the first call and shared afterwards; initialization of a local static is thread-safe.
const PairIndex& workModeWords() {
  static const PairIndex index(kWorkModeWords);
  return index;
}

// Modes in the order they are tested.
constexpr std::array<std::string_view, 3> kModes = {"remote", "hybrid", "onsite"};

// Short-text phrases, each padded with a space on both sides.
constexpr std::string_view kInferRemote[] = {
    " remote ", " remotely ", " work from home ", " wfh ", " anywhere ", " distributed ",
    " home based ", " remoto ", " remota ", " home office ", " teletrabajo ", " teletrabalho "};
// The padding spaces make these whole-word matches, so they work only on text that is itself
// padded. "On-site" is covered by " on site " because the hyphen has become a space.
constexpr std::string_view kInferHybrid[] = {" hybrid ", " hibrido ", " hibrida "};
constexpr std::string_view kInferOnsite[] = {" on site ", " onsite ", " in office ", " in person ",
                                             " presencial "};

// Statements of a mode in a description, padded with a space on both sides.
constexpr std::string_view kStatedRemote[] = {
    " fully remote ", " 100 remote ", " completely remote ", " entirely remote ", " remote only ",
    " is a remote role ", " is a remote position ", " is a remote job ", " is a fully remote role ",
    " is a fully remote position ", " role is remote ", " position is remote ", " job is remote ",
    " 100 remoto ", " 100 remota ", " totalmente remoto ", " totalmente remota ",
    " 100 home office ", " home office 100 ", " 100 teletrabajo ", " teletrabajo 100 ",
    " 100 teletrabalho "};
// A bare " hybrid " is left out: in a long text it may describe something else, as in "hybrid
// cloud", so only wordings tied to the job or its model count.
constexpr std::string_view kStatedHybrid[] = {
    " hybrid environment ", " hybrid work model ", " hybrid working model ", " hybrid model ",
    " hybrid role ", " hybrid position ", " hybrid schedule ", " hybrid arrangement ",
    " hybrid work arrangement ", " hybrid working arrangement ", " role is hybrid ",
    " position is hybrid ", " job is hybrid ", " modelo hibrido ", " formato hibrido ",
    " regime hibrido ", " trabalho hibrido ", " modalidade hibrida ", " modalidad hibrida ",
    " esquema hibrido ", " trabajo hibrido "};
// As with hybrid, a lone " onsite " states nothing here: "Onsite is a must" casts no vote.
constexpr std::string_view kStatedOnsite[] = {
    " fully on site ", " fully onsite ", " 100 on site ", " 100 onsite ", " fully in office ",
    " 100 in office ", " is an on site role ", " is an onsite role ", " is an on site position ",
    " is an onsite position ", " role is on site ", " role is onsite ", " position is on site ",
    " position is onsite ", " role is in office ", " 100 presencial ", " modelo presencial ",
    " modalidade presencial ", " regime presencial ", " formato presencial ",
    " trabalho presencial ", " trabajo presencial ", " modalidad presencial "};

// Wordings that make a stated mode doubtful in the same sentence.
constexpr std::string_view kCounterRemote[] = {
    " hybrid ", " hibrido ", " hibrida ", " on site ", " onsite ", " in office ", " in person ",
    " presencial ", " office ", " escritorio ", " oficina "};
// Unlike the other two lists, this one has no bare mode word. "Hybrid role with remote days" still
// votes hybrid, while "hybrid role or remote" hits " or remote " and becomes doubtful.
constexpr std::string_view kCounterHybrid[] = {
    " or remote ", " remote or ", " or fully remote ", " fully remote ", " 100 remote ",
    " ou remoto ", " remoto ou ", " o remoto ", " remote for ", " remotely for ",
    " remote elsewhere ", " remote outside ", " remote if ", " remotely if ", " remoto para ",
    " remota para ", " remoto fora ", " remoto se ", " remoto en ", " remoto desde ",
    " work from home or ", " or work from home ", " or from home "};
constexpr std::string_view kCounterOnsite[] = {" remote ", " remoto ", " remota ", " hybrid ",
                                               " hibrido ", " hibrida ", " home office "};

// Contractions are written as they look with the apostrophe turned into a space, so "isn't" is "
// isn t ". One hit discards the whole sentence.
constexpr std::string_view kNegations[] = {" not ",   " nao ",    " isn t ", " aren t ", " never ",
                                           " cannot ", " can t ", " won t ", " nunca "};

// A mention of remote work that is about an allowance or an occasional option.
constexpr std::string_view kPerkWords[] = {
    " days ",        " a week ",     " per week ",   " each week ",  " a month ",   " per month ",
    " weeks ",       " per year ",   " a year ",     " up to ",      " stipend ",   " allowance ",
    " budget ",      " equipment ",  " setup ",      " set up ",     " reimbursement ",
    " reimburse ",   " expenses ",   " flexible ",   " flexibility ", " option ",   " options ",
    " occasionally ", " sometimes ", " partially ",  " partly ",     " allowed ",   " allow ",
    " allows ",      " policy ",     " policies ",   " friday ",     " fridays ",   " gastos ",
    " auxilio ",     " ajuda ",      " apoyo ",      " apoio ",      " subsidio ",  " reembolso ",
    " beneficio ",   " beneficios "};

// These are compared with single split words, so they carry no padding spaces, unlike the phrase
// lists.
constexpr std::string_view kRemoteWords[] = {"remote",  "remotely",    "remoto",
                                             "remota",  "remotos",     "remotas",
                                             "remotamente", "teletrabajo", "teletrabalho"};

// Words that, right after a remote word, show it describes something other
// than the job ("remote team", "remote monitoring").
constexpr std::string_view kNotTheJob[] = {
    "team",       "teams",     "colleague",    "colleagues", "collaboration", "sensing",
    "monitoring", "access",    "control",      "support",    "patient",       "patients",
    "desktop",    "server",    "servers",      "session",    "sessions",      "device",
    "devices",    "diagnostics", "management", "assistance", "employees",     "workers",
    "workforce",  "tools",     "meetings",     "meeting",    "first",         "friendly",
    "companies",  "equipes",   "times",        "equipos",    "interview",     "interviews",
    "interviewing", "onboarding", "hiring",    "leadership"};

// Tried only when the word scan finds nothing. It readmits "remote first role", which the scan
// rejects because "first" is in kNotTheJob, and wordings that hold no remote word at all.
constexpr std::string_view kRemoteFirst[] = {
    " remote first role ", " remote first position ", " remote first job ", " work from home ",
    " works from home ", " working from home ", " home office "};

// Any mode other than "remote" and "hybrid" falls through to the onsite list, here and in the two
// functions below, so a new entry in kModes needs its own branch in each. The spans refer to
// constant arrays and stay valid.
std::span<const std::string_view> inferPhrases(std::string_view mode) {
  if (mode == "remote") return kInferRemote;
  if (mode == "hybrid") return kInferHybrid;
  return kInferOnsite;
}
std::span<const std::string_view> statedPhrases(std::string_view mode) {
  if (mode == "remote") return kStatedRemote;
  if (mode == "hybrid") return kStatedHybrid;
  return kStatedOnsite;
}
std::span<const std::string_view> counterPhrases(std::string_view mode) {
  if (mode == "remote") return kCounterRemote;
  if (mode == "hybrid") return kCounterHybrid;
  return kCounterOnsite;
}

bool inList(std::span<const std::string_view> list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// Runs on the raw description, before normalization, since it needs the punctuation and line
// breaks. Each period splits, also one inside an abbreviation or a number.
const base::Regex& sentenceSplitter() {
  static const base::Regex re = base::Regex::MustCompile("[.;!?\n\u2022]+");
  return re;
}

// Six numbered groups, each holding the number of days of one alternative.
const base::Regex& officeDays() {
  // The groups stand for, in order: "3 days a week in the office", "3 days in the office per
  // week", "in the office 3 days a week", Portuguese with a digit ("2x por semana no escritorio"),
  // Portuguese with a number word, and Spanish. In a range only the first number is captured, so
  // "2 or 3 days" gives 2. The pattern expects normalized text, lower-case and without accents.
  static const base::Regex re = base::Regex::MustCompile(
      R"(\b(?:([1-5]|one|two|three|four|five)(?: (?:to|or) (?:[1-5]|two|three|four|five))? days? (?:a |per |each |every )?week (?:(?:in|at|from) (?:the |our |an |one of our )?)?(?:office|offices|on site|onsite|hub)|([1-5]|one|two|three|four|five)(?: (?:to|or) (?:[1-5]|two|three|four|five))? days? (?:(?:in|at|from) (?:the |our |an |one of our )?)?(?:office|offices|on site|onsite|hub) (?:a |per |each |every )?week|(?:in|at) (?:the |our )?office ([1-5]|one|two|three|four|five)(?: (?:to|or) (?:[1-5]|two|three|four|five))? days? (?:a |per |each |every )?week|(?:([1-5])x?|(um|uma|dois|duas|tres|quatro|cinco)) (?:(?:x|vez|vezes|dias?) )?(?:por|na) semana (?:no escritorio|presencial|presencialmente)|([1-5]|uno|dos|tres|cuatro|cinco) dias? (?:a la|por) semana (?:en la oficina|presencial))\b)");
  return re;
}

// Keeps the modes distinct, so a size of 1 means that all evidence agrees, however often it was
// seen. The views must outlive the vector; callers pass string literals or entries of kModes.
void note(std::vector<std::string_view>& modes, std::string_view mode) {
  if (std::find(modes.begin(), modes.end(), mode) == modes.end()) modes.push_back(mode);
}

}  // namespace

std::string NormalizeWorkMode(std::string_view text) {
  std::string key = normText(text);
  // Removing the spaces lets one entry serve several spellings: "Home Office" and "homeoffice"
  // both give the key "homeoffice". The whole key must match, so "remote first" is not found.
  key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
  std::string_view mode = workModeWords().Find(key);
  // No mode in the table is empty, so an empty view can only mean that the key is missing.
  return mode.empty() ? "unknown" : std::string(mode);
}

// Plain substring search that stops at the first hit. An empty phrase would match any text.
bool containsAny(std::string_view text, std::span<const std::string_view> phrases) {
  for (std::string_view p : phrases) {
    if (text.find(p) != std::string_view::npos) return true;
  }
  return false;
}

std::string InferWorkMode(std::string_view field, std::span<const std::string> texts) {
  std::string from_field = NormalizeWorkMode(field);
  if (from_field != "unknown") return from_field;
  std::vector<std::string_view> noted;
  for (const std::string& text : texts) {
    // The added spaces let a phrase match at either end of the text, while " remoteville " still
    // does not contain " remote ".
    std::string s = paddedNormText(text);
    for (std::string_view mode : kModes) {
      if (containsAny(s, inferPhrases(mode))) note(noted, mode);
    }
  }
  // Modes from all texts are pooled: "Remote" and "São Paulo (hybrid)" note two modes and give
  // "unknown", while "Anywhere" and "Remote" note one mode twice and give "remote".
  return noted.size() == 1 ? std::string(noted.front()) : "unknown";
}

std::string InferWorkMode(std::string_view field, std::initializer_list<std::string_view> texts) {
  // The other overload needs std::string elements; the copies live until it returns its own
  // string.
  std::vector<std::string> copies(texts.begin(), texts.end());
  return InferWorkMode(field, std::span<const std::string>(copies));
}

// Looks at the word after each remote word. A rejected pair such as "remote team" does not end the
// scan, so a later "remote position" in the same sentence still counts.
bool mentionsRemote(std::string_view padded_sentence) {
  std::vector<std::string> words = base::Fields(padded_sentence);
  for (size_t i = 0; i < words.size(); ++i) {
    if (!inList(kRemoteWords, words[i])) continue;
    // The end check comes first and guards words[i + 1]; a remote word that closes the sentence
    // counts as a mention.
    if (i + 1 == words.size() || !inList(kNotTheJob, words[i + 1])) return true;
  }
  return containsAny(padded_sentence, kRemoteFirst);
}

// Each sentence can add votes for the modes it states, or only leave a hint of remote work. The
// result is a mode when the votes agree on one and no hint speaks against it.
std::string DescriptionWorkMode(std::string_view description) {
  std::vector<std::string_view> votes;
  bool remote_hint = false;
  for (const std::string& sentence : sentenceSplitter().Split(description)) {
    std::string s = paddedNormText(sentence);
    // Comes before all other checks, so a negated sentence leaves neither vote nor hint: "This
    // role is not remote." gives "unknown".
    if (containsAny(s, kNegations)) continue;

    std::vector<std::string_view> noted;
    for (std::string_view mode : kModes) {
      if (containsAny(s, statedPhrases(mode))) note(noted, mode);
    }
    // Adds to the stated phrases instead of replacing them. "Hybrid model: 3 days a week in the
    // office" finds hybrid both ways and notes it once.
    if (auto m = officeDays().FindSubmatch(s)) {
      // Group 0 is the whole match, so the search starts at 1. Only the alternative that matched
      // fills its group, and the first non-empty one ends the loop.
      for (size_t g = 1; g < m->size(); ++g) {
        std::string days = base::TrimSpace((*m)[g]);
        if (days.empty()) continue;
        // A full week in the office is onsite, anything less is hybrid. "cinco" serves Portuguese
        // and Spanish alike, and "4 or 5 days" counts as 4, hence hybrid.
        note(noted, (days == "5" || days == "five" || days == "cinco") ? "onsite" : "hybrid");
        break;
      }
    }
    // The perk check keeps occasional home working from counting as a hint: "Hybrid position. Work
    // from home on Fridays" stays hybrid because of " fridays ".
    if (noted.empty() && mentionsRemote(s) && !containsAny(s, kPerkWords)) remote_hint = true;
    for (std::string_view mode : noted) {
      // A doubtful mode becomes an "unknown" vote instead of being dropped, so it also blocks a
      // clear mode from another sentence. "Fully remote, with an office in Lisbon" votes "unknown"
      // through " office ".
      note(votes, containsAny(s, counterPhrases(mode)) ? std::string_view("unknown") : mode);
    }
  }
  // Covers no vote at all, votes for different modes, and a single doubtful vote.
  if (votes.size() != 1 || votes.front() == "unknown") return "unknown";
  // A hint can only veto, never produce "remote" by itself. "Hybrid model. Our team works remotely
  // from anywhere" has one hybrid vote and a hint, so it ends as "unknown".
  if (remote_hint && votes.front() != "remote") return "unknown";
  return std::string(votes.front());
}

jobs::Job WithDescribedWorkMode(jobs::Job job) {
  if (job.WorkMode.empty() || job.WorkMode == "unknown") {
    std::string mode = DescriptionWorkMode(job.DescriptionText);
    // "unknown" is not written back, so a job that came with an empty WorkMode keeps it empty.
    if (mode != "unknown") job.WorkMode = std::move(mode);
  }
  return job;
}

}  // namespace kestrova::ats
