/*
 * Turns the raw texts and links that page scripts collect into a cleaned posting or list of search
 * cards. A posting gets its id from the page address and its employer link through repeated
 * unwrapping of redirects. A search first finds each card's id, then parses the card, where
 * explicit fields win and leftover text lines fill the gaps. Labels are compared after foldLabel,
 * while the regular expressions run on unfolded text and so spell out accented forms themselves.
 * The current time is passed in by the caller, and relative ages are counted back from it.
 */
#include "linkedin/jobs.h"

#include <algorithm>
#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/linkedin.h"
#include "linkedin/reader_errors.h"

namespace kestrova::linkedin {
namespace {

const std::vector<std::string>& easyApplyWords() {
  static const std::vector<std::string> words = {"easy apply", "candidatura simplificada",
                                                 "solicitud sencilla"};
  return words;
}

// Entries are compared as they stand with a whole folded line, so a new one must already be in the
// form foldLabel returns, as "nao aceita mais candidaturas" is.
const std::vector<std::string>& cardNoiseWords() {
  static const std::vector<std::string> words = {
      "promoted", "promovida", "promovido", "promocionado", "promocionada", "viewed",
      "visualizado", "visualizada", "vista", "visto", "applied", "candidatou-se",
      "candidatura enviada", "solicitado", "postulado", "saved", "salvo", "salva", "guardado",
      "actively recruiting", "recrutando ativamente", "contratando activamente",
      "selecionando ativamente", "be an early applicant", "seja um dos primeiros candidatos",
      "se uno de los primeros solicitantes", "verified", "verificado", "verificada", "dismiss",
      "descartar", "ocultar", "easy apply", "candidatura simplificada", "solicitud sencilla",
      "no longer accepting applications", "nao aceita mais candidaturas",
      "ya no se aceptan solicitudes"};
  return words;
}

// False for empty text. ASCII digits only, so what passes can go into an address or, once its
// length is bounded, to stoll.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text must already be folded; the words are folded here. A match anywhere in the text counts.
bool containsAny(std::string_view folded, const std::vector<std::string>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return base::Contains(folded, foldLabel(w)); });
}

std::string postingURL(std::string_view id) { return SiteURL() + "/jobs/view/" + std::string(id) + "/"; }

// Undoes the escapes embedded page data writes addresses with.
std::string unescapeEmbedded(std::string_view s) {
  std::string out = base::TrimSpace(s);
  for (std::string_view slash : {"\\u002F", "\\u002f", "\\/"}) out = base::ReplaceAll(out, slash, "/");
  for (std::string_view amp : {"&amp;", "\\u0026"}) out = base::ReplaceAll(out, amp, "&");
  return out;
}

// Redirects wrapped in redirects are unwrapped this deep at most; a deeper
// nest is no address a posting would give.
constexpr int kMaxRedirects = 16;

// Joins broken whitespace first, then cuts a trailing badge: "Backend Engineer with verification"
// gives "Backend Engineer". The same words in the middle of a text stay.
std::string cleanCardText(std::string_view s) {
  static const base::Regex badge = base::Regex::MustCompile(
      R"((?i)\s+(with verification|com verificacao|com verificação|con verificacion|con verificación)$)");
  std::string t = base::CollapseSpace(s);
  t = badge.ReplaceAllLiteral(t, "");
  return base::TrimSpace(t);
}

// A calendar date "2024-05-31" at midnight in the zone of now.
std::optional<base::Time> readDate(std::string_view text, const base::Time& now) {
  static const base::Regex date = base::Regex::MustCompile(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  auto m = date.FindSubmatch(text);
  if (!m) return std::nullopt;
  int y = std::stoi(std::string((*m)[1]));
  int mo = std::stoi(std::string((*m)[2]));
  int d = std::stoi(std::string((*m)[3]));
  if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
  // "2024-02-30" comes out in March here, so its month no longer equals 2 and the check below
  // rejects it.
  base::Time t = base::Date(y, mo, d, 0, 0, 0, 0, now.Location());
  // A day the month does not have would roll over: not a date.
  if (t.Month() != mo || t.Day() != d) return std::nullopt;
  return t;
}

}  // namespace

const std::vector<std::string>& jobSearchPaths() {
  static const std::vector<std::string> paths = {"/jobs/search", "/jobs/collections",
                                                 "/jobs/search-results"};
  return paths;
}

// Each pass unescapes the address and either peels one LinkedIn redirect or decides. With the
// limit at 16 there are 17 passes: sixteen to unwrap and one to accept the target. Relative,
// unparsable and too deeply nested addresses give empty.
std::string externalApply(std::string_view address) {
  std::string current(address);
  for (int depth = 0; depth <= kMaxRedirects; depth++) {
    std::string s = unescapeEmbedded(current);
    if (s.empty()) return "";
    auto u = base::url::Parse(s);
    if (!u) return "";
    // A LinkedIn address is never returned as the employer's: the two redirect paths lead on to
    // their "url" parameter, and other LinkedIn pages end the search.
    if (parseLinkedIn(s).second) {
      if (!u->Path.starts_with("/redir/redirect") && !u->Path.starts_with("/safety/go")) return "";
      base::url::Values q = u->Query();
      if (!q.Has("url")) return "";
      current = q.Get("url");
      continue;
    }
    // Plain http, a missing host and an address carrying user information are refused.
    if (u->Scheme != "https" || u->Host.empty() || u->User.has_value()) return "";
    return u->String();
  }
  return "";
}

// The id comes from the page address, not from the script's own url field. It is checked before
// the texts, so a wrong page is reported as ErrDifferentPage even when title and description are
// missing too. When only the texts are missing, JobID and URL are already set in the output.
base::Status parseJob(const base::url::URL& address, const rawJob& raw, JobPosting& out) {
  static const base::Regex viewPath = base::Regex::MustCompile(R"(/jobs/view/(\d+))");
  out = JobPosting{};
  out.Title = base::TrimSpace(raw.title);
  out.Company = base::TrimSpace(raw.company);
  out.Location = base::TrimSpace(raw.location);
  out.Description = base::TrimSpace(raw.description);
  std::string id;
  if (auto m = viewPath.FindSubmatch(address.Path)) {
    id = std::string((*m)[1]);
  } else {
    // Used when the path names no posting. The digit test keeps arbitrary query text out of the id
    // and the address built from it.
    std::string q = address.Query().Get("currentJobId");
    if (allDigits(q)) id = q;
  }
  if (id.empty()) {
    return base::Fail(i18n::Errorf("%w: open a job posting on LinkedIn first",
                                   "%w: abra uma vaga no LinkedIn primeiro", ErrDifferentPage));
  }
  out.JobID = id;
  out.URL = postingURL(id);
  // Company and location may stay empty; they cause no failure.
  if (out.Title.empty() || out.Description.empty()) {
    return base::Fail(i18n::Errorf(
        "couldn't read the job's title and description on this page: scroll to it, or add the "
        "job by hand",
        "não foi possível ler o cargo e a descrição da vaga nesta página: role até ela ou "
        "adicione a vaga manualmente"));
  }
  // An Easy Apply posting keeps ApplyURL empty. Otherwise the data attribute's address is tried
  // first, and the link's own address only when that yields nothing.
  out.EasyApply = containsAny(foldLabel(raw.applyLabel), easyApplyWords());
  if (!out.EasyApply) {
    out.ApplyURL = externalApply(raw.dataApplyUrl);
    if (out.ApplyURL.empty()) out.ApplyURL = externalApply(raw.applyHref);
  }
  return {};
}

// Goes through the id values before the links and returns the first match, or empty. Ids need at
// least five digits, so a short number such as "42" is passed over.
std::string cardJobID(const rawJobCard& card) {
  static const base::Regex longID = base::Regex::MustCompile(R"(^\d{5,}$)");
  static const base::Regex urn = base::Regex::MustCompile(R"((?i)jobPosting:(\d{5,}))");
  // The optional slug is matched up to its last hyphen: "/jobs/view/engineer-2024-3912345678"
  // gives 3912345678, not a part of the title.
  static const base::Regex view = base::Regex::MustCompile(R"(/jobs/view/(?:[^/?#]*-)?(\d{5,}))");
  static const base::Regex current = base::Regex::MustCompile(R"([?&]currentJobId=(\d{5,}))");
  for (const std::string& raw : card.ids) {
    std::string v = base::TrimSpace(raw);
    if (longID.Match(v)) return v;
    if (auto m = urn.FindSubmatch(v)) return std::string((*m)[1]);
  }
  for (const std::string& href : card.hrefs) {
    if (auto m = view.FindSubmatch(href)) return std::string((*m)[1]);
    if (auto m = current.FindSubmatch(href)) return std::string((*m)[1]);
  }
  return "";
}

// The whole text must be a work mode: "On-site" is reduced to "onsite" and matches, while "Remote,
// Brazil" does not.
bool workModeWord(std::string_view text) {
  static const std::set<std::string, std::less<>> words = {
      "remote", "remota", "remoto", "hybrid", "hibrida", "hibrido", "onsite", "presencial",
      "enremoto", "enelsitio"};
  std::string f = foldLabel(text);
  std::erase_if(f, [](char c) { return c == '-' || c == ' '; });
  return words.contains(f);
}

// Patterns cover the whole text, so a sentence that merely mentions an age is no match.
// parseJobCard relies on this to tell time lines from titles and places.
std::optional<base::Time> postedAgo(std::string_view text, const base::Time& now) {
  static const base::Regex justNow =
      base::Regex::MustCompile(R"((?i)^(just now|today|agora mesmo|agora|hoje|justo ahora|hoy)$)");
  static const base::Regex patterns[] = {
      base::Regex::MustCompile(
          R"((?i)^(?:reposted\s+)?(\d+|an?|one)\s+(minute|hour|day|week|month|year)s?\s+ago$)"),
      base::Regex::MustCompile(
          R"((?i)^(?:(?:republicada|anunciada|publicada)\s+)?h[aá]\s+(\d+|um|uma)\s+(minuto|hora|dia|semana|m[eê]s|meses|ano)s?$)"),
      base::Regex::MustCompile(
          R"((?i)^(?:(?:publicado|republicado)\s+)?hace\s+(\d+|un|una)\s+(minuto|hora|d[ií]a|semana|mes|meses|a[nñ]o)s?$)"),
  };
  std::string t = base::CollapseSpace(text);
  if (justNow.Match(t)) return now;
  for (const base::Regex& re : patterns) {
    auto m = re.FindSubmatch(t);
    if (!m) continue;
    std::string count_text((*m)[1]);
    // Stays 1 for the word forms such as "an", "uma" or "una".
    int64_t count = 1;
    if (allDigits(count_text)) {
      // Longer than any posting's age in minutes: not a time.
      if (count_text.size() > 7) return std::nullopt;
      count = std::stoll(count_text);
    }
    // Folding lets one prefix serve several spellings, such as "mês" and "meses". Minutes and
    // hours are subtracted as fixed durations, longer units as calendar steps: "2 weeks ago" moves
    // the date back 14 days.
    std::string unit = foldLabel((*m)[2]);
    if (unit.starts_with("min")) return now.Add(-(base::Minute * count));
    if (unit.starts_with("hour") || unit.starts_with("hora")) return now.Add(-(base::Hour * count));
    if (unit.starts_with("day") || unit.starts_with("dia")) return now.AddDate(0, 0, -count);
    if (unit.starts_with("week") || unit.starts_with("semana")) return now.AddDate(0, 0, -7 * count);
    if (unit.starts_with("month") || unit.starts_with("mes")) return now.AddDate(0, -count, 0);
    if (unit.starts_with("year") || unit.starts_with("ano")) return now.AddDate(-count, 0, 0);
    return std::nullopt;
  }
  return std::nullopt;
}

// Gives no card when title or company is still missing after the text lines have been used;
// parseJobSearch counts that as not loaded.
std::optional<JobCard> parseJobCard(const std::string& id, const base::Time& now,
                                    const rawJobCard& card) {
  static const base::Regex applicants = base::Regex::MustCompile(
      R"((?i)\b(applicants?|candidat[oa]s?|candidaturas?|solicitudes|clicked apply|clicaram em candidatar)\b)");
  static const base::Regex salary = base::Regex::MustCompile(R"(^(R\$|US\$|\$|€|£|BRL|USD|EUR)\s?\d)");
  static const base::Regex insight = base::Regex::MustCompile(
      R"((?i)(alumni|connections? work|conex(ao|ão|oes|ões) trabalha|ex-alunos|trabalham aqui|work here|your profile|seu perfil|tu perfil|top applicant|response insights|in network|na sua rede))");
  static const base::Regex paren = base::Regex::MustCompile(R"(\s*\(([^()]+)\)\s*$)");

  JobCard c;
  c.JobID = id;
  c.URL = postingURL(id);
  c.Title = cleanCardText(card.title);
  c.Company = cleanCardText(card.company);
  c.Location = cleanCardText(card.location);
  const std::string selTitle = c.Title, selCompany = c.Company, selLocation = c.Location;

  std::vector<std::string> kept;
  for (const std::string& raw : card.lines) {
    std::string line = cleanCardText(raw);
    if (line.empty()) continue;
    std::string folded = foldLabel(line);
    // Must come before the noise test: that list holds the same labels and would drop the line
    // without setting the flag.
    if (containsAny(folded, easyApplyWords())) {
      c.EasyApply = true;
      continue;
    }
    const auto& noise = cardNoiseWords();
    // Noise is matched as a whole line, so a company whose name merely contains "viewed" survives;
    // only the dismiss labels match by prefix.
    if (std::find(noise.begin(), noise.end(), folded) != noise.end() ||
        folded.starts_with("dismiss ") || folded.starts_with("descartar ")) {
      continue;
    }
    if (postedAgo(line, now)) {
      if (c.Posted.empty()) c.Posted = line;
      continue;
    }
    // Applicant counts, pay and network hints would otherwise be taken for a missing company or
    // location below.
    if (applicants.Match(line) || salary.Match(line) || insight.Match(line)) continue;
    if (line.starts_with("·") || line == selTitle || line == selCompany || line == selLocation ||
        folded.ends_with(" logo") || std::find(kept.begin(), kept.end(), line) != kept.end()) {
      continue;
    }
    kept.push_back(line);
  }

  // Leftover lines fill empty fields in the order title, company, location. With only the company
  // known and lines "Backend Engineer", "São Paulo", the title takes the first, the location the
  // second, and next ends at 2.
  size_t next = 0;
  for (std::string* field : {&c.Title, &c.Company, &c.Location}) {
    if (field->empty() && next < kept.size()) *field = kept[next++];
  }
  if (c.Title.empty() || c.Company.empty()) return std::nullopt;

  // "São Paulo, Brazil (Hybrid)" splits into the place and "Hybrid"; "Lisbon (Portugal)" stays
  // whole. A location that is just a work mode moves over and leaves the place empty.
  if (auto m = paren.FindSubmatch(c.Location); m && workModeWord((*m)[1])) {
    c.WorkMode = base::TrimSpace((*m)[1]);
    c.Location = base::TrimSpace(std::string_view(c.Location).substr(0, m->Begin(0)));
  } else if (workModeWord(c.Location)) {
    c.WorkMode = c.Location;
    c.Location.clear();
  }
  if (c.WorkMode.empty()) {
    // Starts at next so that a line already used as a field is not read again as the work mode.
    for (size_t i = next; i < kept.size(); i++) {
      if (workModeWord(kept[i])) {
        c.WorkMode = kept[i];
        break;
      }
    }
  }

  std::string shown = base::TrimSpace(card.time);
  // The card's own time text replaces one found among the lines, and the relative-age fallback
  // below then reads it.
  if (!shown.empty()) c.Posted = shown;
  std::optional<base::Time> at = readDate(base::TrimSpace(card.datetime), now);
  // A date later than now is ignored in favour of the relative text. If neither can be read,
  // PostedAt keeps its default.
  if (at && !at->After(now)) {
    c.PostedAt = *at;
  } else if (auto ago = postedAgo(c.Posted, now)) {
    c.PostedAt = *ago;
  }
  return c;
}

JobSearch parseJobSearch(std::string_view address, const std::vector<rawJobCard>& cards,
                         const base::Time& now) {
  JobSearch out;
  out.URL = std::string(address);
  std::set<std::string> taken;
  for (const rawJobCard& card : cards) {
    std::string id = cardJobID(card);
    // Cards without an id are skipped uncounted, as are repeats of one already parsed.
    if (id.empty() || taken.contains(id)) continue;
    auto parsed = parseJobCard(id, now, card);
    if (!parsed) {
      out.NotLoaded++;
      continue;
    }
    // Recorded only after a successful parse, so a later, loaded copy of the same posting can
    // still be taken.
    taken.insert(id);
    // Past 100 cards the loop goes on without storing, so NotLoaded still covers the whole list.
    if (out.Cards.size() < 100) out.Cards.push_back(std::move(*parsed));
  }
  return out;
}

}  // namespace kestrova::linkedin
