#pragma once
// Screening answers: answer keys, profile dates and the answer sheet.
//
// Forms ask the same screening questions again and again. Answers are found
// by an answer key of one of three kinds:
//   - a standard key, one of the 27 names of the sheet ("work_authorization",
//     "desired_salary", ...);
//   - a question key, "q_" and 12 lower-case hex digits, naming an answer
//     saved for one particular question text (QuestionKey);
//   - a scoped key, a standard key, ":" and a folded scope with "_" for
//     blanks, keeping one answer per country, currency, company or language
//     ("desired_salary:brl"; ScopedKey / SplitScopedKey).
//
// Two text forms live in the profile model: norm() (lower case, white space
// collapsed) for keys and duplicate tests, and foldQuestion() below, which
// also plain-letters accented Latin letters and blanks out everything that
// is neither a letter nor a digit, for answer keys and name/title matching.
//
// Profile dates are "YYYY-MM" or "YYYY"; any other text is no date, never an
// error. Month numbers are year * 12 + month - 1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.h"
#include "profile/profile.h"

namespace kestrova::profile {

// ---- folding and keys ----

// Canonically composed (NFC), lower case (per code point), the accented letters à-å ç è-ë ì-ï ñ ò-ö ù-ü
// ý ÿ replaced by their plain letter, every other character that is not a
// letter or digit turned into a blank, blank runs collapsed and the ends
// trimmed. "What's your notice-period?" -> "what s your notice period".
std::string foldQuestion(std::string_view s);

// "q_" and the first 12 hex digits of the SHA-256 of foldQuestion(question):
// two spellings that differ only in case, accents, punctuation or spacing
// share one key.
std::string QuestionKey(std::string_view question);

// key (unchanged), ":", and foldQuestion(scope) with every blank as "_".
// ScopedKey("desired_salary", "R$ (BRL)") == "desired_salary:r_brl".
std::string ScopedKey(std::string_view key, std::string_view scope);

// The text before the first ":" and the text after it; a text without ":"
// gives itself and an empty scope.
std::pair<std::string, std::string> SplitScopedKey(std::string_view key);

// ---- dates ----

// The month number of a profile date (after trimming white space): "YYYY-MM"
// with a month 01..12, or "YYYY" for January of that year. Anything else
// (‘Present’, "2019-13", "") is no date.
std::optional<int64_t> parseMonth(std::string_view text);

// The month an end date stands for: as parseMonth, except that a bare year
// means December of that year (a role that ended "2019" ran through 2019).
std::optional<int64_t> parseEndMonth(std::string_view text);

// The month number of a time, in the time's own zone.
int64_t monthOf(const base::Time& t);

// ---- links ----

// The main domains links are recognised by; their subdomains count too.
inline constexpr std::string_view kLinkedInDomain = "linkedin.com";
inline constexpr std::string_view kGitHubDomain = "github.com";

// The host of a link address: the trimmed address parsed as a URL (again
// with "https://" in front when that gives no host and the address has no
// "://"), without port, lower-cased, without a leading "www.". Empty when the
// address cannot be parsed or names no host.
std::string linkHost(std::string_view address);

// A link on LinkedIn's or GitHub's domain (or a subdomain), or labelled so.
bool isLinkedIn(const Link& link);
bool isGitHub(const Link& link);
// Neither of the above, and labelled as a portfolio, website, site,
// personal page, blog or homepage; the address is not looked at.
bool isPortfolio(const Link& link);

// The first link of the basics with a non-empty address that passes `test`,
// or nullptr.
const Link* findLink(const Profile& p, bool (*test)(const Link&));

// ---- experience ----

// The months covered by at least one role up to and including `now` (a
// month number): each role with a readable start runs to `now` when current,
// else to its end (parseEndMonth) or, without one, its start month only,
// capped at `now`; overlapping roles count once.
int64_t experienceMonths(const std::vector<Experience>& roles, int64_t now);

// ---- the answer sheet ----

// One standard question of the sheet.
struct StandardQuestion {
  std::string_view Key;
  std::string_view Question;
  std::string_view Answer;  // the built-in answer, or ""
  bool Optional = false;
  bool FromProfile = false;  // answered from the profile on every call
  // The question and the built-in answer in Brazilian Portuguese, for a
  // window that shows them; the English texts stay what is saved and sent.
  std::string_view QuestionPT{};
  std::string_view AnswerPT{};
};

// The 27 standard questions in the order of the sheet.
const std::vector<StandardQuestion>& StandardQuestions();

// The answer sheet: the 27 standard questions first, then the profile's own
// saved answers whose keys are not on the sheet yet (first one wins; only
// one answer without a key). Questions answered from the profile are marked
// Derived and ignore any saved answer with their key; a saved answer for
// another standard key replaces the built-in one; the remaining rows with a
// built-in answer are marked Default. The clock is read once, for the years
// of experience (months counted in local time).
std::vector<Answer> DefaultAnswers(const Profile& p, const base::Clock& clock = base::SystemClock());

}  // namespace kestrova::profile
