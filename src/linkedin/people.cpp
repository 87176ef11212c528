/*
 * Turns the links and text lines that page scripts collect from cards into people, profile slugs
 * or a job's poster. A card is identified by the slug in its link; its text is sorted line by
 * line, and what no rule claims becomes name, headline and location by position. The poster path
 * first strips its own labels and degree marks, then hands a single card to the same parser.
 * Nothing is kept between calls except the compiled patterns and word lists.
 */
#include "linkedin/people.h"

#include <algorithm>
#include <optional>
#include <set>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "linkedin/linkedin.h"
#include "linkedin/profile_text.h"

namespace kestrova::linkedin {
namespace {

// Compared with a whole lower-cased line, so entries must be in lower case, and a headline such as
// "Connect with me" is not dropped.
const std::vector<std::string>& cardControlWords() {
  static const std::vector<std::string> words = {
      "connect", "message", "follow", "pending", "withdraw", "more",
      "status is offline", "status is online", "status is reachable"};
  return words;
}

// Matches a line that is nothing but a degree, such as "• 2nd" or "3rd+".
const base::Regex& justDegree() {
  static const base::Regex re = base::Regex::MustCompile(R"((?i)^(?:•\s*)?(1st|2nd|3rd\+?)$)");
  return re;
}

// Callers pass only text matched as 1st, 2nd, 3rd or 3rd+, so whatever is left is third degree;
// both spellings become "3rd+".
std::string normDegree(std::string_view d) {
  std::string l = base::ToLower(d);
  if (l == "1st" || l == "2nd") return l;
  return "3rd+";
}

// Digits with "," separators; none when they do not fit.
std::optional<int64_t> countOf(std::string_view digits) {
  // Expects digits and commas only, as the patterns in mutuals capture them: "1,234" goes 1, 12,
  // 123, 1234.
  int64_t v = 0;
  for (char c : digits) {
    if (c == ',') continue;
    // Checked before multiplying, so that v * 10 + 9 still fits. The largest result is
    // 9223372036854775799, which also leaves room for the one that mutuals adds.
    if (v > (INT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

std::string PeopleDiag::String() const {
  return base::Sprintf(
      "tabs=%d people-tabs=%d chosen=%s ready=%s loading=%t stage=%s matched=%d cards=%d "
      "profile-links=%d parsed=%d no-results-text=%t",
      Tabs, PeopleTabs, Chosen.empty() ? "none" : Chosen, Ready.empty() ? "-" : Ready, Loading,
      Stage.empty() ? "-" : Stage, Found, Cards, Linked, Parsed, Empty);
}

// The message stays that of err; the counts travel in the typed part, so callers can get at them
// without parsing text.
base::Error newReadError(const base::Error& err, const PeopleDiag& diag) {
  return base::Error::Typed(readError{diag}, err.Message(), {err});
}

// "Ana and 3 other mutual connections" gives 3 + 1 = 4, for the person named; "12 mutual
// connections" gives 12. Sentences that only name people give 2 or 1, and any other text 0.
int64_t mutuals(std::string_view line) {
  static const base::Regex others =
      base::Regex::MustCompile(R"((?i)and (\d[\d,]*) other mutual connections?)");
  static const base::Regex counted = base::Regex::MustCompile(R"((?i)^(\d[\d,]*) mutual connections?)");
  static const base::Regex two = base::Regex::MustCompile(R"((?i) and .+ are mutual connections)");
  static const base::Regex one = base::Regex::MustCompile(R"((?i) is a mutual connection)");
  // A count too long to hold is no count.
  if (auto m = others.FindSubmatch(line)) return countOf((*m)[1]).transform([](int64_t n) { return n + 1; }).value_or(0);
  if (auto m = counted.FindSubmatch(line)) return countOf((*m)[1]).value_or(0);
  if (two.Match(line)) return 2;
  if (one.Match(line)) return 1;
  return 0;
}

std::string canonicalHref(std::string_view address) {
  std::string slug = SlugFromURL(address);
  if (!slug.empty()) return ProfileURL(slug);
  auto u = base::url::Parse(address);
  // Fallback for addresses SlugFromURL gives no slug for: only the path counts, so
  // "/in/ana/details/" leads to the profile "ana". Anything else is returned unchanged, and the
  // callers then skip it if it holds no slug.
  if (u) {
    std::vector<std::string> parts = base::Split(base::Trim(u->Path, "/"), "/");
    if (parts.size() >= 2 && parts[0] == "in" && !parts[1].empty()) return ProfileURL(parts[1]);
  }
  return std::string(address);
}

std::vector<Person> parsePeople(const std::vector<rawCard>& cards) {
  static const base::Regex viewProfile =
      base::Regex::MustCompile(R"((?i)view [^•]+?[’'](?:s)? profile)");
  // For "3rd+" the word boundary makes the group capture "3rd", and the final \+? takes the plus,
  // so none is left behind in the name.
  static const base::Regex bulletDegree =
      base::Regex::MustCompile(R"((?i)\s*•\s*(1st|2nd|3rd\+?)\b\+?)");
  static const base::Regex degreePhrase =
      base::Regex::MustCompile(R"((?i)(1st|2nd|3rd\+?)(?:-| )degree connection)");
  static const base::Regex justPhrase =
      base::Regex::MustCompile(R"((?i)^(1st|2nd|3rd\+?)(?:-| )degree connection$)");
  static const base::Regex viewLine = base::Regex::MustCompile(R"((?i)^view .+[’']s? profile$)");
  static const base::Regex labelled =
      base::Regex::MustCompile(R"((?i)^(current|past|summary|skills|followers?)\s*:)");

  std::vector<Person> out;
  std::set<std::string> slugs;
  for (const rawCard& card : cards) {
    std::string profile = canonicalHref(card.href);
    std::string slug = base::ToLower(SlugFromURL(profile));
    if (slug.empty()) continue;
    Person p;
    p.ProfileURL = profile;
    std::vector<std::string> kept;
    for (const std::string& raw : card.lines) {
      std::string line = viewProfile.ReplaceAllLiteral(raw, "");
      // Cuts a degree out of a longer line: "Ana Souza • 2nd" sets the degree and leaves "Ana
      // Souza". A line that is only a degree stays whole for the check further down.
      if (auto m = bulletDegree.FindSubmatch(line); m && !justDegree().Match(base::TrimSpace(line))) {
        p.Degree = normDegree((*m)[1]);
        line = line.substr(0, m->Begin(0)) + line.substr(m->End(0));
      }
      line = base::TrimSpace(degreePhrase.ReplaceAllLiteral(line, ""));
      if (line.empty()) continue;
      std::string low = base::ToLower(line);
      const auto& controls = cardControlWords();
      if (viewLine.Match(line) || std::find(controls.begin(), controls.end(), low) != controls.end() ||
          low.starts_with("provides services")) {
        continue;
      }
      if (auto m = justDegree().FindSubmatch(line)) {
        p.Degree = normDegree((*m)[1]);
      } else if (auto m2 = justPhrase.FindSubmatch(line)) {
        p.Degree = normDegree((*m2)[1]);
      } else if (base::Contains(low, "mutual connection")) {
        p.Mutuals = mutuals(line);
      } else if (labelled.Match(line)) {
        p.Snippet = base::TrimSpace(p.Snippet + " " + line);
      } else {
        size_t dot = line.find(" • ");
        if (dot != std::string::npos) {
          std::string after = line.substr(dot + std::string_view(" • ").size());
          if (auto m3 = justDegree().FindSubmatch(after)) {
            p.Degree = normDegree((*m3)[1]);
            line = line.substr(0, dot);
          }
        }
        // A name repeated on the next line counts once; otherwise "Ana", "Ana", "Engineer" would
        // make "Ana" the headline.
        if (kept.empty() || kept.back() != line) kept.push_back(line);
      }
    }
    // Purely by position, so any new kind of label or button text must be filtered out above, or
    // it shifts these fields.
    if (kept.size() > 0) p.Name = kept[0];
    if (kept.size() > 1) p.Headline = kept[1];
    if (kept.size() > 2) p.Location = kept[2];
    if (p.Name.empty() || base::EqualFold(p.Name, "LinkedIn Member") || slugs.contains(slug)) {
      continue;
    }
    // Recorded only once a card is accepted: a nameless card with the same link doesn't block a
    // later one that has the name.
    slugs.insert(slug);
    out.push_back(std::move(p));
  }
  return out;
}

// Uses the links alone and keeps page order and the first spelling of each slug.
std::vector<std::string> networkProfiles(const std::vector<rawCard>& cards) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const rawCard& card : cards) {
    std::string slug = SlugFromURL(canonicalHref(card.href));
    if (slug.empty() || !seen.insert(base::ToLower(slug)).second) continue;
    out.push_back(slug);
  }
  return out;
}

JobPoster parsePoster(std::string_view address, std::string_view href,
                      const std::vector<std::string>& lines) {
  (void)address;  // the caller checked the page; the card alone names the poster
  static const base::Regex lone =
      base::Regex::MustCompile(R"((?i)^(?:•\s*)?[123]\s*(?:st|nd|rd|º|°|o|er)?\+?$)");
  // Unlike a lone mark, this needs an ordinal ending: "Ana 2nd" loses its mark, while a name such
  // as "Studio 3" keeps its digit.
  static const base::Regex trailing =
      base::Regex::MustCompile(R"((?i)\s+(?:•\s*)?[123]\s*(?:st|nd|rd|º|°|er)\+?$)");
  static const std::vector<std::string> noise = {
      "message", "mensagem", "enviar mensagem", "mensaje", "enviar mensaje", "follow",
      "seguir", "connect", "conectar", "view profile", "ver perfil", "show more", "ver mais",
      "ver mas", "job poster", "anunciante da vaga", "anunciante del empleo"};
  // Compared as written with the folded line, so entries must be in folded form, without accents;
  // the noise words are folded when compared.
  static const std::vector<std::string> headings = {
      "meet the hiring team", "job poster", "people you can reach out to",
      "conheca a equipe de contratacao", "conheca o time de contratacao", "anunciante da vaga",
      "pessoas com quem voce pode entrar em contato", "conoce al equipo de contratacion",
      "anunciante del empleo", "personas con las que puedes contactar"};
  rawCard card;
  card.href = std::string(href);
  for (const std::string& raw : lines) {
    std::string line = base::TrimSpace(raw);
    if (lone.Match(line)) continue;
    line = trailing.ReplaceAllLiteral(line, "");
    // Removes a separator left after the cut: "Ana · 2nd" has become "Ana ·".
    line = base::TrimRight(line, " •·");
    std::string f = foldLabel(line);
    bool drop = f.empty() || f.starts_with("meet the hiring team") ||
                std::any_of(noise.begin(), noise.end(), [&](const std::string& w) { return foldLabel(w) == f; }) ||
                std::any_of(headings.begin(), headings.end(), [&](const std::string& w) { return w == f; });
    if (!drop) card.lines.push_back(line);
  }
  std::vector<Person> people = parsePeople({card});
  // The parser rejects a card without a profile link or a usable name; the poster then comes back
  // empty.
  if (people.empty()) return {};
  return {people[0].Name, people[0].Headline, people[0].ProfileURL};
}

}  // namespace kestrova::linkedin
