/*
 * Scores people as recruiters by adding and taking points for location, connection degree, mutual
 * connections and headline wording, then sorts them by the total. Rank reads the search keywords
 * once through TitleQueryConcepts and each headline through RecruiterTitle; both fold their text
 * with foldText and look for whole words in the fixed lists. The location, region and low-fit
 * checks search for substrings instead, in text passed through lower rather than folded. No state
 * is kept between calls.
 */
#include "linkedin/rank.h"

#include <algorithm>

#include "base/format.h"
#include "base/text.h"
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {
namespace {

using words = std::vector<std::string_view>;

// Entries have to be written the way foldText leaves text, or matches can't find them: “front
// end”, not “front-end”, and “tecnico” without its accent. The views point into string literals,
// so they stay valid for the whole run.
const words techWords = {
    "tech", "technical", "technology", "technologies", "tecnica", "tecnico", "tecnologia",
    "technique", "engineering", "engineer", "engineers", "engenharia", "engenheiro",
    "engenheira", "software", "developer", "developers", "dev", "devs", "development", "it",
    "data", "platform", "infrastructure", "infra", "cloud", "backend", "back end", "frontend",
    "front end", "fullstack", "full stack", "devops", "security"};
const words recruiterWords = {
    "recruiter", "recruiters", "recruiting", "recruitment", "recrutador", "recrutadora",
    "recrutadores", "recrutadoras", "recrutamento", "recruteur", "recruteuse", "recrutement",
    "reclutador", "reclutadora", "reclutamiento", "talent acquisition", "talent acquisitions",
    "aquisicao de talentos", "aquisicao de talento", "adquisicion de talento",
    "adquisicion de talentos", "acquisition de talents", "sourcer", "sourcers", "sourcing",
    "talent sourcing", "talent partner", "talent partners", "talent scout", "talent scouts"};
// Lowers a recruiter word to “possible”: “Recruiting Coordinator” holds one of each.
const words supportRoleWords = {"coordinator", "coordenador", "coordenadora", "assistant",
                                "assistente", "analyst", "analista", "intern", "interna",
                                "estagiario", "estagiaria", "trainee"};
// Looked up only when no recruiter word was found, so these words alone never give more than
// “possible”.
const words talentWords = {"talent", "talents", "talento", "talentos", "human resources",
                           "recursos humanos", "rh", "people operations", "people ops",
                           "people partner", "people team", "headhunter", "headhunters",
                           "hiring", "hiring team", "selecao", "seleccion", "selection"};
// Substrings of the unfolded headline: “executive recruit” covers both recruiter and recruiting,
// and “c-level” needs the hyphen that foldText would turn into a blank.
const words lowFitWords = {"coordinator", "executive recruit", "executive search", "headhunter",
                           "c-level", "board"};

// Whole words and whole word sequences of a folded text.
bool matches(const words& list, std::string_view folded) {
  // The added blanks let a word at either edge match like one inside: “ it recruiter ” holds “ it
  // ”, while “ itau ” doesn't.
  std::string padded = " " + std::string(folded) + " ";
  return std::any_of(list.begin(), list.end(), [&](std::string_view w) {
    return base::Contains(padded, " " + std::string(w) + " ");
  });
}

bool containsAny(std::string_view text, const words& list) {
  return std::any_of(list.begin(), list.end(),
                     [&](std::string_view w) { return base::Contains(text, w); });
}

}  // namespace

std::string foldText(std::string_view text) {
  // Decomposing splits “ç” into “c” and a combining mark, so the loop can drop the mark and keep
  // the letter.
  std::string decomposed = base::NormalizeNFD(base::ToLower(text));
  std::string out;
  out.reserve(decomposed.size());
  for (const base::RuneAt& at : base::Runes(decomposed)) {
    // Has to come before the letter test: turned into blanks, the marks of “aquisição” would break
    // it into “aquisic a o”.
    if (base::IsNonspacingMark(at.rune)) continue;
    if (base::IsLetter(at.rune) || base::IsDigit(at.rune)) {
      base::AppendRune(out, at.rune);
    } else {
      out.push_back(' ');
    }
  }
  return base::Join(base::Fields(out), " ");
}

std::pair<std::string, bool> RecruiterTitle(std::string_view headline) {
  std::string f = foldText(headline);
  if (f.empty()) return {"other", false};
  bool technical = matches(techWords, f);
  if (matches(recruiterWords, f)) {
    return {matches(supportRoleWords, f) ? "possible" : "recruiter", technical};
  }
  if (matches(talentWords, f)) return {"possible", technical};
  // “Software Engineer” names a technical area yet answers false: the flag is reported only along
  // with a recruiting title.
  return {"other", false};
}

std::pair<bool, bool> TitleQueryConcepts(std::string_view query) {
  std::string f = foldText(query);
  if (f.empty()) return {false, false};
  return {matches(recruiterWords, f) || matches(talentWords, f), matches(techWords, f)};
}

std::pair<std::string, std::string> SplitLocation(std::string_view location) {
  std::vector<std::string> parts;
  for (const std::string& p : base::Split(location, ",")) {
    std::string t = base::TrimSpace(p);
    // Blank parts go before first and last are picked, so “ , Porto,, Portugal ,” gives Porto and
    // Portugal.
    if (!t.empty()) parts.push_back(std::move(t));
  }
  if (parts.empty()) return {"", ""};
  if (parts.size() == 1) return {parts[0], ""};
  return {parts.front(), parts.back()};
}

// Only an “s” is added, so word has to form its plural that way.
std::string plural(int64_t count, std::string_view word) {
  if (count == 1) return "1 " + std::string(word);
  return base::Sprintf("%d %ss", count, word);
}

std::vector<Ranked> Rank(const std::vector<Person>& people, const RankInput& in) {
  const std::string city = lower(in.City), country = lower(in.Country), region = lower(in.Region);
  const auto [recruiting, technicalQuery] = TitleQueryConcepts(in.Keywords);
  std::vector<Ranked> out;
  out.reserve(people.size());
  for (const Person& p : people) {
    Ranked r;
    r.Person = p;
    const std::string loc = lower(p.Location), head = lower(p.Headline);
    const std::string text = head + " " + lower(p.Snippet) + " " + loc;
    // An empty reason changes the score without adding an entry to Reasons.
    auto earn = [&](int64_t points, std::string reason) {
      r.Score += points;
      if (!reason.empty()) r.Reasons.push_back(std::move(reason));
    };
    // A city match shuts out the country: “São Paulo, Brazil” earns 50, not 80. A filter left
    // empty earns nothing.
    if (!city.empty() && base::Contains(loc, city)) {
      earn(50, "in your city");
    } else if (!country.empty() && base::Contains(loc, country)) {
      earn(30, "in your country");
    }
    if (p.Degree == "1st") {
      earn(5, "already a connection");
    } else if (p.Degree == "2nd") {
      earn(20, "2nd-degree connection");
    }
    // Points stop growing at 20 mutuals while the reason keeps the real count: 25 give 40 points
    // and “25 mutual connections”.
    if (p.Mutuals > 0) earn(2 * std::min<int64_t>(p.Mutuals, 20), plural(p.Mutuals, "mutual connection"));
    std::tie(r.Title, r.Technical) = RecruiterTitle(p.Headline);
    // Exactly one branch runs, so title points never add up. A technical recruiter gets 15
    // whatever the keywords say.
    if (r.Title == "recruiter" && r.Technical) {
      earn(15, "recruits for technical roles");
    } else if (r.Title == "recruiter" && recruiting) {
      earn(8, "recruiter title matches your search");
      // Costs no points: the 8 stand, and the person is only marked as uncertain.
      if (technicalQuery) {
        r.Reasons.push_back("no technical focus in the headline");
        r.Uncertain = true;
      }
    } else if (r.Title == "recruiter") {
      earn(5, "");
    } else if (r.Title == "possible") {
      earn(3, "may be a recruiter: check the headline");
      r.Uncertain = true;
    } else {
      earn(-10, "not a recruiter title");
    }
    // Comes on top of any city or country points, and quotes the region as given, not in lower
    // case.
    if (!region.empty() && base::Contains(text, region)) earn(10, "mentions " + in.Region);
    // “Recruiting Coordinator” has already earned 3 as “possible”, so with nothing else it ends at
    // -22.
    if (containsAny(head, lowFitWords)) {
      earn(-25, "coordinator or executive recruiter");
      r.Low = true;
    }
    if (p.Degree == "3rd+" && p.Mutuals == 0) {
      earn(-15, "3rd+ with no mutual connections");
      r.Low = true;
    }
    out.push_back(std::move(r));
  }
  // The comparison has to stay strict: with >= equal scores would each claim to come first, which
  // the sort doesn't allow. Low has no say in the order beyond the points already taken off.
  std::stable_sort(out.begin(), out.end(),
                   [](const Ranked& a, const Ranked& b) { return a.Score > b.Score; });
  return out;
}

}  // namespace kestrova::linkedin
