// The texts the LinkedIn readers take from pages: statistics lines, posted
// times, apply addresses, result cards, company names and the own-profile
// text. Lines of the input feed every parser; an input that is JSON is also
// read as the scripts' answers.
#include <string>
#include <vector>

#include "base/json.h"
#include "base/text.h"
#include "fuzz.h"
#include "linkedin/company.h"
#include "linkedin/jobs.h"
#include "linkedin/people.h"
#include "linkedin/profile_text.h"
#include "linkedin/rank.h"
#include "linkedin/stats.h"

using namespace kestrova;
using kestrova::fuzz::Check;

// Drives the page parsers in two ways: the input's lines go to the statistics, time, address and
// card parsers, and an input starting with '{' is also decoded into each raw answer type in turn.
// The clock is a fixed date, so posted times do not shift with the day an input is replayed. Calls
// cast to void are only required to return.
KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  const base::Time now = base::Date(2026, 12, 16, 12, 0, 0, 0, base::Location::UTC());
  std::vector<std::string> lines = base::Split(text, "\n");

  linkedin::Stats stats = linkedin::parseStats(lines);
  for (const std::string& key : linkedin::statKeys()) {
    // statOf gives a pointer to an optional, so the number takes two dereferences; a statistic
    // left unset passes.
    const auto* v = linkedin::statOf(stats, key);
    Check(!v->has_value() || (**v >= 0 && **v <= (int64_t{1} << 40)), "a number is 0 to 2^40");
  }
  for (const std::string& line : lines) {
    if (auto n = linkedin::parseNumberLine(linkedin::normStatLine(line))) {
      Check(*n >= 0 && *n <= (int64_t{1} << 40), "a line's number is 0 to 2^40");
    }
    // A line that gives no time is skipped, and a time equal to now passes: only a later one
    // breaks the property.
    if (auto t = linkedin::postedAgo(line, now)) Check(!t->After(now), "posted in the past");
    std::string apply = linkedin::externalApply(line);
    Check(apply.empty() || apply.starts_with("https://"), "an apply address is https");
    (void)linkedin::companyKey(line);
    (void)linkedin::canonicalHref(line);
  }

  std::vector<linkedin::rawCard> cards;
  for (size_t i = 0; i + 1 < lines.size(); i += 4) {
    cards.push_back({lines[i], std::vector<std::string>(lines.begin() + i + 1,
                                                        lines.begin() + std::min(lines.size(), i + 4))});
  }
  std::vector<linkedin::Person> people = linkedin::parsePeople(cards);
  for (const auto& p : people) Check(!p.Name.empty(), "a person has a name");
  std::vector<linkedin::Ranked> ranked =
      linkedin::Rank(people, {lines.empty() ? "" : lines[0], "", "", text.size() > 8 ? "tech" : ""});
  Check(ranked.size() == people.size(), "every person is ranked");
  for (size_t i = 1; i < ranked.size(); i++) Check(ranked[i - 1].Score >= ranked[i].Score, "best first");
  if (!lines.empty()) (void)linkedin::parsePoster("", lines[0], lines);

  std::string clean = linkedin::CleanText(linkedin::cutChrome(text));
  Check(clean.find("\n\n\n") == std::string::npos, "no run of empty lines");
  (void)linkedin::readyText(text);

  if (!text.empty() && text.front() == '{') {
    linkedin::rawJobCards jc;
    if (base::json::Unmarshal(text, jc).has_value()) {
      linkedin::JobSearch s = linkedin::parseJobSearch(jc.url, jc.cards, now);
      Check(s.Cards.size() <= 100, "at most 100 cards");
    }
    linkedin::rawCompany rc;
    linkedin::Company c;
    if (base::json::Unmarshal(text, rc).has_value()) (void)linkedin::parseCompany(rc, c);
    linkedin::rawJob rj;
    if (base::json::Unmarshal(text, rj).has_value()) {
      linkedin::JobPosting p;
      // parseJob takes a parsed URL, so an answer whose address does not parse is skipped.
      if (auto u = base::url::Parse(rj.url)) (void)linkedin::parseJob(*u, rj, p);
    }
    linkedin::rawPeople rp;
    if (base::json::Unmarshal(text, rp).has_value()) (void)linkedin::parsePeople(rp.cards);
    linkedin::rawLines rl;
    if (base::json::Unmarshal(text, rl).has_value()) {
      linkedin::Stats fromCards = linkedin::parseCards(rl.cards);
      // Connections must stay unset here, whatever the cards say; the other statistics are held to
      // their range below.
      Check(!fromCards.Connections.has_value(), "no card gives the connections");
      for (const std::string& key : linkedin::statKeys()) {
        const auto* v = linkedin::statOf(fromCards, key);
        Check(!v->has_value() || (**v >= 0 && **v <= (int64_t{1} << 40)), "a card's number is 0 to 2^40");
      }
    }
  }
  return 0;
}
