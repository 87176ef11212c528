/*
 * Turns a profile into the sheet of screening answers and provides the keys, month numbers and
 * link tests around it. DefaultAnswers walks the standard questions in order, asks ProfileAnswer
 * for those the profile itself answers, takes saved or built-in answers for the rest, and then
 * appends the other saved ones. ProfileAnswer in turn uses findLink for addresses and
 * experienceMonths for years of work. The profile is only read, and dates or addresses that cannot
 * be parsed are passed over without an error.
 */
#include "profile/answers.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::profile {

namespace {

// The accented Latin letters folded to a plain one (lower case only: the
// text is lower-cased first).
char32_t PlainLetter(char32_t r) {
  // Expects a composed, lower-case letter. Letters outside the list, such as 'ø' or 'ß', come back
  // as they are and stay in the folded text.
  switch (r) {
    case U'à': case U'á': case U'â': case U'ã': case U'ä': case U'å':
      return U'a';
    case U'ç':
      return U'c';
    case U'è': case U'é': case U'ê': case U'ë':
      return U'e';
    case U'ì': case U'í': case U'î': case U'ï':
      return U'i';
    case U'ñ':
      return U'n';
    case U'ò': case U'ó': case U'ô': case U'õ': case U'ö':
      return U'o';
    case U'ù': case U'ú': case U'û': case U'ü':
      return U'u';
    case U'ý': case U'ÿ':
      return U'y';
    default:
      return r;
  }
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checks of its own: parseMonth tests with AllDigits first and passes two or four digits,
// so the number cannot overflow.
int64_t Digits(std::string_view s) {
  int64_t n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

std::string foldQuestion(std::string_view s) {
  // Composed first, so that a letter written as a base letter plus a
  // combining accent folds like the precomposed one instead of being split
  // at the accent.
  const std::string composed = base::NormalizeNFC(s);
  std::string out;
  out.reserve(composed.size());
  bool pending_blank = false;
  for (auto [pos, r, size] : base::Runes(composed)) {
    char32_t c = PlainLetter(base::ToLower(r));
    if (!base::IsLetter(c) && !base::IsDigit(c)) {
      // A blank is only noted here and written before the next letter or digit, so runs shrink to
      // one and none is left at either end: " Visa -- type? " gives "visa type".
      pending_blank = !out.empty();
      continue;
    }
    if (pending_blank) out += ' ';
    pending_blank = false;
    base::AppendRune(out, c);
  }
  return out;
}

std::string QuestionKey(std::string_view question) {
  // Saved keys depend on the exact folding: a change to foldQuestion gives other hashes, and
  // answers saved before would no longer be found. Texts without any letter or digit fold to
  // nothing and so share one key.
  return "q_" + base::Sha256Hex(foldQuestion(question)).substr(0, 12);
}

std::string ScopedKey(std::string_view key, std::string_view scope) {
  std::string out(key);
  out += ':';
  // Folding removes any ':' from the scope, so as long as key has none, the ':' added above is the
  // only one and SplitScopedKey gets both parts back.
  for (char c : foldQuestion(scope)) out += c == ' ' ? '_' : c;
  return out;
}

std::pair<std::string, std::string> SplitScopedKey(std::string_view key) {
  size_t colon = key.find(':');
  if (colon == std::string_view::npos) return {std::string(key), std::string()};
  return {std::string(key.substr(0, colon)), std::string(key.substr(colon + 1))};
}

std::optional<int64_t> parseMonth(std::string_view text) {
  std::string t = base::TrimSpace(text);
  std::string_view v = t;
  if (v.size() == 4 && AllDigits(v)) return Digits(v) * 12;
  // The length is tested first, which keeps v[4] and the substr calls within the text. "2020-03"
  // gives 2020 * 12 + 3 - 1 = 24242.
  if (v.size() == 7 && v[4] == '-' && AllDigits(v.substr(0, 4)) && AllDigits(v.substr(5, 2))) {
    int64_t month = Digits(v.substr(5, 2));
    if (month < 1 || month > 12) return std::nullopt;
    return Digits(v.substr(0, 4)) * 12 + month - 1;
  }
  return std::nullopt;
}

std::optional<int64_t> parseEndMonth(std::string_view text) {
  std::optional<int64_t> m = parseMonth(text);
  // A date that parsed and is four characters long is a bare year: "2019" goes from 24228 to
  // 24239, its December.
  if (m && base::TrimSpace(text).size() == 4) *m += 11;
  return m;
}

int64_t monthOf(const base::Time& t) { return t.Year() * 12 + t.Month() - 1; }

std::string linkHost(std::string_view address) {
  std::string raw = base::TrimSpace(address);
  std::string host;
  if (auto u = base::url::Parse(raw); u) host = u->Hostname();
  // An address typed without a scheme, such as "github.com/x", shows its host only with one in
  // front.
  if (host.empty() && !base::Contains(raw, "://")) {
    if (auto u = base::url::Parse("https://" + raw); u) host = u->Hostname();
  }
  host = base::ToLower(host);
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

namespace {

bool OnDomain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  // The character before the domain must be a dot, so "br.linkedin.com" passes and
  // "mylinkedin.com" does not. The size test keeps the index from going below zero.
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

bool isLinkedIn(const Link& link) {
  return OnDomain(linkHost(link.URL), kLinkedInDomain) || base::Contains(base::ToLower(link.Label), "linkedin");
}

bool isGitHub(const Link& link) {
  return OnDomain(linkHost(link.URL), kGitHubDomain) || base::Contains(base::ToLower(link.Label), "github");
}

bool isPortfolio(const Link& link) {
  // Comes first, so that a GitHub link labelled "personal site" is not also taken for the
  // portfolio.
  if (isLinkedIn(link) || isGitHub(link)) return false;
  std::string label = base::ToLower(link.Label);
  for (std::string_view word : {"portfolio", "website", "site", "personal", "blog", "homepage"}) {
    if (base::Contains(label, word)) return true;
  }
  return false;
}

const Link* findLink(const Profile& p, bool (*test)(const Link&)) {
  for (const Link& l : p.Basics.Links) {
    if (!l.URL.empty() && test(l)) return &l;
  }
  return nullptr;
}

// Collects the roles as spans of months with both ends included, sorts them by start and merges
// those that overlap or touch before adding up the lengths. 2020-01 to 2020-03 and 2020-03 to
// 2020-06 become one span, 24240 to 24245, which is 6 months and not 3 + 4.
int64_t experienceMonths(const std::vector<Experience>& roles, int64_t now) {
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const Experience& e : roles) {
    std::optional<int64_t> start = parseMonth(e.Start);
    if (!start) continue;
    int64_t last = *start;
    if (e.Current) {
      last = now;
    } else if (std::optional<int64_t> end = parseEndMonth(e.End)) {
      last = *end;
    }
    last = std::min(last, now);
    // Leaves out a role that starts after now or ends before it starts; its length could be
    // negative and take months off the total.
    if (last < *start) continue;
    spans.emplace_back(*start, last);
  }
  std::sort(spans.begin(), spans.end());
  int64_t total = 0;
  bool open = false;
  int64_t first = 0, last = 0;
  for (auto [s, e] : spans) {
    if (open && s <= last + 1) {
      // The next span may lie wholly within the open one, so its end must not pull last back.
      last = std::max(last, e);
      continue;
    }
    if (open) total += last - first + 1;
    first = s;
    last = e;
    open = true;
  }
  // The loop adds a span only when a separate one begins, so the final span is still to be
  // counted.
  if (open) total += last - first + 1;
  return total;
}

const std::vector<StandardQuestion>& StandardQuestions() {
  // The rows are filled by position, in the order of StandardQuestion's fields, and stand in the
  // order of the sheet. A row with FromProfile set needs a branch for its key in ProfileAnswer, or
  // its answer stays empty.
  static const std::vector<StandardQuestion> kQuestions = {
      {"work_authorization", "Are you legally authorized to work in this country?", "", false, true,
       "Você tem autorização legal para trabalhar neste país?", ""},
      {"needs_sponsorship", "Will you now or in the future require visa sponsorship?", "", false, true,
       "Você precisa ou vai precisar de patrocínio de visto?", ""},
      {"desired_salary", "What are your salary expectations?", "", false, true,
       "Qual é a sua pretensão salarial?", ""},
      {"notice_period", "What is your notice period / earliest start date?", "", false, true,
       "Qual é o seu aviso prévio / quando pode começar?", ""},
      {"willing_to_relocate", "Are you willing to relocate?", "", false, false,
       "Você aceita se mudar?", ""},
      {"linkedin_url", "LinkedIn profile URL", "", false, true,
       "Perfil no LinkedIn (URL)", ""},
      {"github_url", "GitHub URL", "", false, true,
       "GitHub (URL)", ""},
      {"portfolio_url", "Portfolio / personal website URL", "", false, true,
       "Portfólio / site pessoal (URL)", ""},
      {"phone", "Phone number", "", false, true,
       "Telefone", ""},
      {"email", "Email address", "", false, true,
       "E-mail", ""},
      {"current_location", "Current location (city, country)", "", false, true,
       "Localização atual (cidade, país)", ""},
      {"years_of_experience", "How many years of professional experience do you have?", "", false, true,
       "Quantos anos de experiência profissional você tem?", ""},
      {"referral_source", "How did you hear about us?", "Company website", false, false,
       "Como ficou sabendo da vaga?", "Site da empresa"},
      {"home_country", "Which country do you live in?", "", false, false,
       "Em que país você mora?", ""},
      {"current_salary", "Current salary", "Prefer not to disclose", false, false,
       "Salário atual", "Prefiro não informar"},
      {"willing_to_travel", "Are you willing to travel for work?", "", false, false,
       "Você aceita viajar a trabalho?", ""},
      {"ok_remote", "Are you open to remote work?", "", false, false,
       "Você aceita trabalho remoto?", ""},
      {"ok_hybrid", "Are you open to hybrid work?", "", false, false,
       "Você aceita trabalho híbrido?", ""},
      {"ok_onsite", "Are you open to working on-site?", "", false, false,
       "Você aceita trabalho presencial?", ""},
      {"education_level", "Highest level of education", "", false, false,
       "Escolaridade mais alta", ""},
      {"drivers_license", "Do you have a driver's license?", "", false, false,
       "Você tem carteira de motorista?", ""},
      {"over_18", "Are you 18 or older?", "", false, false,
       "Você tem 18 anos ou mais?", ""},
      {"related_to_employee", "Are you related to anyone who works at the company?", "No", false, false,
       "Você tem parentes que trabalham na empresa?", "Não"},
      {"eeo_gender", "Gender", "Prefer not to say", true, false,
       "Gênero", "Prefiro não dizer"},
      {"eeo_race_ethnicity", "Race / ethnicity", "Prefer not to say", true, false,
       "Raça / etnia", "Prefiro não dizer"},
      {"eeo_veteran_status", "Veteran status", "Prefer not to say", true, false,
       "Condição de veterano", "Prefiro não dizer"},
      {"eeo_disability", "Disability status", "Prefer not to say", true, false,
       "Pessoa com deficiência", "Prefiro não dizer"},
  };
  return kQuestions;
}

namespace {

std::string LinkAnswer(const Profile& p, bool (*test)(const Link&)) {
  const Link* l = findLink(p, test);
  return l ? base::TrimSpace(l->URL) : std::string();
}

// The answer to a question answered from the profile.
std::string ProfileAnswer(const Profile& p, std::string_view key, int64_t now) {
  const Preferences& pr = p.Preferences;
  const Basics& b = p.Basics;
  if (key == "work_authorization") return base::TrimSpace(pr.WorkAuthorization);
  if (key == "needs_sponsorship") {
    // The flag counts only once the work authorization is filled in; without that the answer stays
    // empty instead of claiming "No".
    if (blank(pr.WorkAuthorization)) return "";
    return pr.NeedsSponsorship ? "Yes" : "No";
  }
  if (key == "desired_salary") {
    if (pr.SalaryMin <= 0) return "";
    std::string currency = base::TrimSpace(pr.SalaryCurrency);
    std::string amount = base::Sprintf("%d", pr.SalaryMin);
    return currency.empty() ? amount : amount + " " + currency;
  }
  if (key == "notice_period") return base::TrimSpace(pr.NoticePeriod);
  if (key == "linkedin_url") return LinkAnswer(p, isLinkedIn);
  if (key == "github_url") return LinkAnswer(p, isGitHub);
  if (key == "portfolio_url") return LinkAnswer(p, isPortfolio);
  if (key == "phone") return base::TrimSpace(b.Phone);
  if (key == "email") return base::TrimSpace(b.Email);
  if (key == "current_location") return base::TrimSpace(b.Location);
  if (key == "years_of_experience") {
    int64_t m = experienceMonths(p.Experience, now);
    // Whole years, rounded down: 30 months give "2".
    if (m >= 12) return base::Sprintf("%d", m / 12);
    if (m > 0) return "Less than 1";
    return "";
  }
  return "";
}

}  // namespace

std::vector<Answer> DefaultAnswers(const Profile& p, const base::Clock& clock) {
  const int64_t now = monthOf(clock.Now().Local());

  std::map<std::string, const Answer*, std::less<>> saved;
  for (const Answer& a : p.Answers) {
    // Points into p.Answers instead of copying. For a key saved twice the last answer wins here,
    // unlike the extra rows at the end, where the first one does.
    if (!a.Key.empty()) saved[a.Key] = &a;
  }

  std::vector<Answer> sheet;
  std::set<std::string, std::less<>> on_sheet;
  for (const StandardQuestion& q : StandardQuestions()) {
    Answer row;
    row.Key = std::string(q.Key);
    row.Question = std::string(q.Question);
    if (q.FromProfile) {
      row.Answer = ProfileAnswer(p, q.Key, now);
      row.Derived = true;
    } else if (auto it = saved.find(q.Key); it != saved.end()) {
      // Takes the whole saved row, so its own question wording stays unless it is empty. The flags
      // are then set anew, whatever was saved in them.
      row = *it->second;
      if (row.Question.empty()) row.Question = std::string(q.Question);
      row.Derived = false;
      row.Default = false;
    } else {
      row.Answer = std::string(q.Answer);
      row.Optional = q.Optional;
      row.Default = !q.Answer.empty();
    }
    // Has to come before the move below, after which row.Key can no longer be relied on.
    on_sheet.insert(row.Key);
    sheet.push_back(std::move(row));
  }

  for (const Answer& a : p.Answers) {
    // insert reports false for a key that is already there. This drops repeats, standard answers
    // used above, and saved answers to questions the profile answers.
    if (!on_sheet.insert(a.Key).second) continue;
    Answer row = a;
    row.Derived = false;
    row.Default = false;
    sheet.push_back(std::move(row));
  }
  return sheet;
}

}  // namespace kestrova::profile
