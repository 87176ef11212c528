// The Sólides reader: a company's vacancies site or a search across the
// service, read page by page from the public search API.
#include "ats/boards/solides.h"

#include <charconv>
#include <system_error>

#include "ats/boards/client.h"
#include "ats/boards/reader_util_b.h"
#include "ats/text/html_text.h"
#include "ats/text/norm_text.h"
#include "ats/text/normalize.h"
#include "ats/text/place_texts.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// upper_state has the state upper-cased during parsing, so "sp" is stored as "SP" and an error
// quotes "SAO PAULO" for "sao paulo".
constexpr boardSearchRules kSolidesRules{.kind = "solides", .upper_state = true};

// This compares bytes, so a single accented letter that takes two bytes in UTF-8 passes the length
// test but fails the letter test.
bool twoLetters(std::string_view s) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return s.size() == 2 && letter(s[0]) && letter(s[1]);
}

// Ids are put unescaped into page links, so characters such as "/" or a space must be refused
// here.
bool idChars(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The value of a base-10 int64 written with digits only; nullopt otherwise.
std::optional<int64_t> decimalValue(std::string_view s) {
  int64_t v = 0;
  // from_chars accepts a leading minus for a signed type, so it has to be ruled out first.
  if (s.empty() || s.front() == '-') return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that is no digit, so "1.5" and "1e3" are caught by the
  // end pointer, and a number beyond int64 by the error code.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// The RH Gestor link the posting publishes, when it is a plain https address
// on that product's domain.
std::string rhGestorLink(const solidesJob& job, std::string_view domain) {
  auto it = job.publishers.find("rhgestor");
  if (it == job.publishers.end()) return "";
  auto u = base::url::Parse(base::TrimSpace(it->second.redirectUrl));
  if (!u || u->Scheme != "https" || u->User.has_value()) return "";
  std::string host = base::ToLower(u->Hostname());
  // The leading dot demands a subdomain, so neither the bare domain nor a longer name merely
  // ending in the same letters passes. The host is lower-cased for this comparison only; the
  // returned link keeps its own case and port.
  if (host.empty() || !host.ends_with("." + std::string(domain))) return "";
  return u->String();
}

}  // namespace

bool IsSolidesSearch(std::string_view slug) { return isSearchSlug(slug); }

base::Result<SolidesSearch> ParseSolidesSearch(std::string_view slug) {
  TRY_ASSIGN(boardSearch b, parseBoardSearch(slug, kSolidesRules));
  SolidesSearch s{b.Q, b.City, b.State, b.Remote};
  // locations() joins its entries with commas, so a comma inside the city would be read as a
  // second place.
  if (base::Contains(s.City, ",")) {
    return base::Fail(base::Errorf("ats: solides search: one city only"));
  }
  if (!s.State.empty() && !twoLetters(s.State)) {
    return base::Fail(
        base::Errorf("ats: solides search: state %q is not a two-letter code", s.State));
  }
  // locations() returns "" without a state, so the city would otherwise be dropped without notice
  // and the search would be wider than asked.
  if (!s.City.empty() && s.State.empty()) {
    return base::Fail(base::Errorf("ats: solides search: a city needs its state"));
  }
  return s;
}

std::string SolidesSearch::locations() const {
  // Trimming and casing are done here as well because a SolidesSearch can be filled in directly,
  // without ParseSolidesSearch.
  std::string state = base::TrimSpace(State);
  if (state.empty()) return "";
  std::string city = base::ToLower(base::CollapseSpace(City));
  if (city.empty()) return base::ToUpper(state);
  std::string uf = base::ToLower(state);
  std::string out = city + "-" + uf;
  std::string folded = foldAccents(city);
  // The unaccented spelling is added only when it differs, so "campinas" is sent once and "são
  // paulo" in both forms.
  if (folded != city) out += "," + folded + "-" + uf;
  return out;
}

std::string solidesJobID(const base::json::Raw& raw) {
  std::string t = base::TrimSpace(raw.text);
  std::string id;
  // A quoted id is decoded as JSON and a bare one must be a positive int64, so "123" and 123 give
  // the same id.
  if (t.starts_with("\"")) {
    if (!base::json::Unmarshal(t, id)) return "";
  } else if (std::optional<int64_t> n = decimalValue(t); n && *n > 0) {
    id = std::to_string(*n);
  } else {
    return "";
  }
  // Spaces inside the quotes survive the decoding, so the value is trimmed once more before its
  // characters are checked.
  id = base::TrimSpace(id);
  return idChars(id) ? id : "";
}

std::string solidesLink(std::string_view board_slug, std::string_view id, const solidesJob& job,
                        const solidesHosts& hosts) {
  // What counts is the id's text, not its JSON type: a quoted "77" also gets a vacancies page.
  // Digits too large for int64 fall through to the published link.
  if (decimalValue(id)) {
    return "https://" + std::string(board_slug) + "." + hosts.vacancies + "/vaga/" +
           std::string(id);
  }
  return rhGestorLink(job, hosts.rhgestor);
}

std::optional<jobs::Compensation> solidesPay(const solidesJob& job) {
  if (!job.salary || !job.salary->showRangeToApplicant) return std::nullopt;
  int64_t low = roundAmount(job.salary->initialRange).value_or(0);
  int64_t high = roundAmount(job.salary->finalRange).value_or(0);
  // A missing bound takes the value of the other, so 0 and 3000 become 3000 to 3000. If neither is
  // positive, low stays at or below 0 and the next check rejects it; a reversed range such as 5000
  // to 3000 is rejected, not swapped.
  if (low <= 0) low = high;
  if (high <= 0) high = low;
  if (low <= 0 || high < low) return std::nullopt;
  return jobs::Compensation{low, high, "BRL", "month"};
}

std::string solidesEmployment(std::string_view contract) {
  // The words below are plain lower case because normText has removed accents, capitals and
  // punctuation: "Estágio" contains "estagio" and " pj. " equals "pj".
  std::string t = normText(contract);
  if (t.empty()) return "";
  auto has = [&](std::string_view w) { return base::Contains(t, w); };
  // The order decides mixed texts: "PJ ou CLT" is Full-time because this rule comes first.
  if (has("clt") || has("efetivo")) return "Full-time";
  if (has("estagio")) return "Internship";
  if (has("aprendiz")) return "Apprenticeship";
  if (has("trainee")) return "Trainee";
  if (has("temporari")) return "Temporary";
  // "pj" must be the whole text, since two letters could turn up inside an unrelated word.
  if (t == "pj" || has("pessoa juridica") || has("autonomo") || has("freelance") ||
      has("cooperado")) {
    return "Contract";
  }
  return "";
}

bool IsSolidesHost(std::string_view host, std::string_view domain) {
  std::string h = normHost(host);
  std::string suffix = "." + std::string(domain);
  // Requiring more than the suffix leaves at least one character for the label and keeps the
  // subtraction below from reaching zero.
  if (h.size() <= suffix.size() || !h.ends_with(suffix)) return false;
  return isCompanyLabel(std::string_view(h).substr(0, h.size() - suffix.size()));
}

std::optional<jobs::Job> solidesPosting(std::string_view career_slug, std::string_view company,
                                        const base::Time& now, const solidesJob& p,
                                        const solidesHosts& hosts) {
  const std::string src(jobs::SourceSolides);
  std::string title = base::CollapseSpace(p.title);
  std::string id = solidesJobID(p.id);
  std::string slug = base::ToLower(base::TrimSpace(p.slug));
  // A posting without a slug is taken as the career page's own; on a search career_slug is empty
  // too, so nothing fills the gap.
  if (slug.empty()) slug = std::string(career_slug);
  if (title.empty() || id.empty() || !isCompanyLabel(slug)) return std::nullopt;
  // The posting's slug is lower-cased above and compared exactly, so career_slug must arrive in
  // lower case, as listSolides passes it.
  if (!career_slug.empty() && slug != career_slug) return std::nullopt;
  if (p.isHiddenJob || p.isDisabled) return std::nullopt;
  // An absent state counts as in progress; any other non-empty value drops the posting.
  if (!p.currentState.empty() && p.currentState != "em_andamento") return std::nullopt;
  if (base::EqualFold(base::TrimSpace(p.type), "interna")) return std::nullopt;
  if (p.date && p.date->show) {
    base::Time due = parseTime(p.date->due);
    // The extra day keeps a posting whose deadline reads as midnight listed through that day. A
    // zero deadline or zero now skips the check.
    if (!due.IsZero() && !now.IsZero() && due.Add(24 * base::Hour).Before(now)) return std::nullopt;
  }
  std::string link = solidesLink(slug, id, p, hosts);
  if (link.empty()) return std::nullopt;

  jobs::Job j;
  j.Source = src;
  j.BoardSlug = slug;
  j.ExternalID = id;
  j.ID = jobs::MakeID(src, slug, id);
  // A search spans many companies, so the board's own name is not used for it; on a career page
  // that name comes first.
  j.Company = career_slug.empty() ? firstNonEmpty({p.companyName, slug})
                                  : firstNonEmpty({company, p.companyName, slug});
  j.Title = title;

  std::string mode = NormalizeWorkMode(p.jobType);
  // The homeOffice flag only fills a gap: a work mode that jobType names wins over it.
  if (mode == "unknown" && p.homeOffice) mode = "remote";
  std::string country = "Brazil";
  if (p.address && p.address->country) {
    std::string code = base::ToUpper(base::TrimSpace(p.address->country->code));
    // A missing address or country code is read as Brazil; any code other than BR takes the
    // country's own name.
    if (!code.empty() && code != "BR") country = base::TrimSpace(p.address->country->name);
  }
  std::string place = joinPlace({solidesCityName(p.city ? p.city->name : ""),
                                 p.state ? base::TrimSpace(p.state->name) : "", country});
  j.Location = mode == "remote" ? "Remote, " + place : place;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  if (!p.recruitmentContractType.empty()) {
    j.EmploymentType = solidesEmployment(p.recruitmentContractType.front().name);
  }

  std::string text = HTMLToText(p.description);
  std::vector<std::string> skills;
  for (const solidesNamed& s : p.hardSkills) {
    std::string name = base::TrimSpace(s.name);
    if (!name.empty()) skills.push_back("• " + name);
  }
  if (!skills.empty()) {
    // The trim removes the leading blank lines that remain when the description is empty.
    text = base::TrimSpace(text + "\n\nRequisitos:\n" + base::Join(skills, "\n"));
  }
  j.DescriptionText = text;
  j.URL = link;
  j.ApplyURL = link;
  j.Compensation = solidesPay(p);
  j.PostedAt = parseTime(p.createdAt);
  return j;
}

base::Result<std::vector<jobs::Job>> Client::listSolides(const base::Context& ctx,
                                                         const jobs::Board& board,
                                                         const ListOptions& options) {
  std::string slug = base::TrimSpace(board.Slug);
  int64_t cap = maxJobs();
  std::string prefix;
  std::string career;
  base::url::Values query;
  if (!base::Contains(slug, "=")) {
    career = base::ToLower(slug);
    // The slug becomes part of the request path, so it is checked before any request is made.
    if (!isCompanyLabel(career)) {
      return base::Fail(base::Errorf("ats: solides career page %q is not valid", board.Slug));
    }
    prefix =
        base(jobs::SourceSolides) + "/companies/" + base::url::PathEscape(career) + "/vacancies?";
  } else {
    TRY_ASSIGN(SolidesSearch s, ParseSolidesSearch(board.Slug));
    query.Set("title", s.Q);
    if (std::string loc = s.locations(); !loc.empty()) query.Set("locations", loc);
    if (s.Remote) query.Set("jobsType", "remoto");
    prefix = base(jobs::SourceSolides) + "/vacancies?";
    cap = std::min<int64_t>(cap, 100);
  }
  // At least 1, so that take is never 0 in the division below.
  const int64_t eff = std::max<int64_t>(cap, 1);
  const int64_t take = std::min<int64_t>(eff, 25);
  // The pages needed for the cap, rounded up, plus two spare ones for postings that are dropped or
  // repeated: a cap of 100 with 25 per page allows 4 + 2 = 6.
  const int64_t page_limit = (eff + take - 1) / take + 2;
  query.Set("take", std::to_string(take));
  const bool dated = !options.Since.IsZero();
  const base::Time cut = options.Since.Add(-24 * base::Hour);
  const solidesHosts hosts{linkHost("solides"), linkHost("rhgestor")};
  const base::Time t = now();

  postingCollector out(eff);
  int old_run = 0;
  for (int64_t page = 1; !out.full() && page <= page_limit; ++page) {
    query.Set("page", std::to_string(page));
    solidesResponse resp;
    // A failure on any page returns at once and discards the postings of earlier pages.
    TRY(doJSON(ctx, "GET", prefix + query.Encode(), resp, std::nullopt));
    // Dates count on career pages alone; a search is read on however old its postings are. One
    // undated posting keeps a page from being old.
    bool all_old = !career.empty() && dated &&
                   allDatedBefore(resp.data, cut, false,
                                  [](const solidesJob& p) { return parseTime(p.createdAt); });
    for (const solidesJob& p : resp.data)
      out.add(solidesPosting(career, board.Company, t, p, hosts));
    // A reply without totalPages leaves it at 0, so reading stops after that page, and the end is
    // then reported as false.
    if (resp.data.empty() || page >= resp.totalPages) {
      setEnded(options,
               !out.full() && !resp.data.empty() && resp.totalPages > 0 && page >= resp.totalPages);
      break;
    }
    // Only old pages in a row count, so one newer page starts the count again. Stopping this way
    // leaves the ended flag untouched.
    old_run = all_old ? old_run + 1 : 0;
    if (old_run >= 2) break;
  }
  return out.take();
}

}  // namespace kestrova::ats
