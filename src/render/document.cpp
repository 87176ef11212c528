#include "render/document.h"

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::render {
namespace {

constexpr words kEnglish{
    .Code = "en",
    .Resume = "Resume",
    .CoverLetter = "Cover Letter",
    .Summary = "Summary",
    .Experience = "Experience",
    .Education = "Education",
    .Skills = "Skills",
    .Languages = "Languages",
    .Certifications = "Certifications",
    .Present = "Present",
    .Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
};

constexpr words kPortuguese{
    .Code = "pt",
    .Resume = "Currículo",
    .CoverLetter = "Carta de apresentação",
    .Summary = "Resumo",
    .Experience = "Experiência",
    .Education = "Formação",
    .Skills = "Competências",
    .Languages = "Idiomas",
    .Certifications = "Certificações",
    .Present = "Atual",
    .Months = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun", "Jul", "Ago", "Set", "Out", "Nov", "Dez"},
};

constexpr words kSpanish{
    .Code = "es",
    .Resume = "Currículum",
    .CoverLetter = "Carta de presentación",
    .Summary = "Perfil",
    .Experience = "Experiencia",
    .Education = "Formación",
    .Skills = "Habilidades",
    .Languages = "Idiomas",
    .Certifications = "Certificaciones",
    .Present = "Actualidad",
    .Months = {"Ene", "Feb", "Mar", "Abr", "May", "Jun", "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"},
};

const base::Regex& usStateCode() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?:,|^)\s*(?:AL|AK|AZ|AR|CA|CO|CT|DE|DC|FL|GA|HI|ID|IL|IN|IA|KS|KY|LA|ME|MD|MA|MI|MN|MS|MO|MT|NE|NV|NH|NJ|NM|NY|NC|ND|OH|OK|OR|PA|RI|SC|SD|TN|TX|UT|VT|VA|WA|WV|WI|WY|PR)(?:\s+\d{5}(?:-\d{4})?)?\s*(?:,|$))");
  return re;
}

const base::Regex& usName() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)\b(?:usa|u\.s\.a?\.?|united states|alabama|alaska|arizona|arkansas|california|colorado|connecticut|delaware|florida|hawaii|idaho|illinois|indiana|iowa|kansas|kentucky|louisiana|maine|maryland|massachusetts|michigan|minnesota|mississippi|missouri|montana|nebraska|nevada|new hampshire|new jersey|new mexico|new york|north carolina|north dakota|ohio|oklahoma|oregon|pennsylvania|rhode island|south carolina|south dakota|tennessee|texas|utah|vermont|virginia|washington|west virginia|wisconsin|wyoming|puerto rico)\b)");
  return re;
}

// Letters that Unicode decomposition leaves alone, spelled in ASCII for
// file names.
constexpr std::pair<std::string_view, std::string_view> kTransliterations[] = {
    {"ß", "ss"}, {"Æ", "AE"}, {"æ", "ae"}, {"Œ", "OE"}, {"œ", "oe"}, {"Ø", "O"}, {"ø", "o"},
    {"Ł", "L"},  {"ł", "l"},  {"Đ", "D"},  {"đ", "d"},  {"Þ", "Th"}, {"þ", "th"}, {"ı", "i"},
};

bool isAllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

const words& wordsFor(std::string_view tag) {
  std::string key = base::ToLower(base::TrimSpace(tag));
  if (auto dash = key.find('-'); dash != std::string::npos) key.resize(dash);
  if (key == "pt") return kPortuguese;
  if (key == "es") return kSpanish;
  return kEnglish;
}

Paper PaperFor(std::string_view location) {
  if (usStateCode().Match(location) || usName().Match(location)) return Paper(PaperLetter);
  return Paper(PaperA4);
}

Paper ChoosePaper(std::string_view chosen, std::string_view location) {
  if (chosen == PaperLetter || chosen == PaperA4) return Paper(chosen);
  return PaperFor(location);
}

std::pair<std::string, std::string> linkTarget(std::string_view address) {
  std::string u = base::TrimSpace(address);
  if (u.empty()) return {};
  std::string href = u;
  if (!base::Contains(u, "://") && !u.starts_with("mailto:")) href = "https://" + u;
  std::string shown = base::TrimPrefix(u, "https://");
  shown = base::TrimPrefix(shown, "http://");
  shown = base::TrimPrefix(shown, "www.");
  shown = base::TrimSuffix(shown, "/");
  return {std::move(href), std::move(shown)};
}

bool SafeScheme(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos) return true;
  std::string_view scheme = address.substr(0, colon);
  // A "/" before the first ":" makes the address a path, not a scheme.
  if (scheme.find('/') != std::string_view::npos) return true;
  return base::EqualFold(scheme, "http") || base::EqualFold(scheme, "https") || base::EqualFold(scheme, "mailto");
}

std::string NormalizeURL(std::string_view address) {
  static constexpr std::string_view kKept = "!#$&*+,/:;=?@[]-._~%";
  std::string out;
  out.reserve(address.size());
  for (unsigned char c : address) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += base::Sprintf("%%%02x", int(c));
    }
  }
  return out;
}

std::vector<ContactLine> contactLines(std::string_view email, std::string_view phone, std::string_view location,
                                      const std::vector<profile::Link>& links) {
  std::vector<ContactLine> lines;
  ContactLine first;
  if (std::string loc = base::TrimSpace(location); !loc.empty()) first.push_back({.Text = loc});
  if (std::string e = base::TrimSpace(email); !e.empty()) first.push_back({.Text = e, .Href = "mailto:" + e});
  if (std::string p = base::TrimSpace(phone); !p.empty()) first.push_back({.Text = p});
  if (!first.empty()) lines.push_back(std::move(first));

  ContactLine second;
  for (const profile::Link& l : links) {
    auto [href, shown] = linkTarget(l.URL);
    if (shown.empty()) continue;
    std::string label = base::TrimSpace(l.Label);
    if (!label.empty() && !base::Contains(base::ToLower(shown), base::ToLower(label))) {
      shown = label + ": " + shown;
    }
    if (base::TrimSpace(shown).empty()) continue;
    second.push_back({.Text = std::move(shown), .Href = std::move(href)});
  }
  if (!second.empty()) lines.push_back(std::move(second));
  return lines;
}

std::string degree(std::string_view deg, std::string_view field) {
  std::string d = base::TrimSpace(deg), f = base::TrimSpace(field);
  if (d.empty()) return f;
  if (!f.empty()) return d + ", " + f;
  return d;
}

std::string formatDate(std::string_view date, const words& w) {
  std::string s = base::TrimSpace(date);
  if (s.size() == 7 && s[4] == '-') {
    std::string_view year = std::string_view(s).substr(0, 4), month = std::string_view(s).substr(5, 2);
    if (isAllDigits(year) && isAllDigits(month)) {
      int m = (month[0] - '0') * 10 + (month[1] - '0');
      int y = std::stoi(std::string(year));
      if (m >= 1 && m <= 12) return base::Sprintf("%s %d", w.Months[m - 1], y);
    }
  }
  return s;
}

std::string dateRange(std::string_view start, std::string_view end, bool current, const words& w) {
  std::string s = formatDate(start, w);
  std::string e = current ? std::string(w.Present) : formatDate(end, w);
  if (s.empty()) return e;
  if (e.empty() || e == s) return s;
  return s + " – " + e;
}

std::string languageLine(const std::vector<profile::Language>& langs) {
  std::vector<std::string> items;
  for (const profile::Language& l : langs) {
    std::string item = base::TrimSpace(l.Name);
    if (std::string level = base::TrimSpace(l.Level); !level.empty()) item += " (" + level + ")";
    items.push_back(std::move(item));
  }
  return base::Join(items, ", ");
}

std::vector<std::string> nonEmpty(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& i : items) {
    if (std::string t = base::TrimSpace(i); !t.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::string Slug(std::string_view text) {
  std::string s(text);
  for (const auto& [from, to] : kTransliterations) s = base::ReplaceAll(s, from, to);
  s = base::NormalizeNFKD(s);
  std::string out;
  bool pending = false;
  for (const base::RuneAt& at : base::Runes(s)) {
    char32_t r = at.rune;
    bool ascii_alnum = (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z') || (r >= '0' && r <= '9');
    if (ascii_alnum) {
      if (pending && !out.empty()) out += '-';
      out += static_cast<char>(r);
      pending = false;
    } else if (base::IsNonspacingMark(r) || r == '\'' || r == U'\u2019' || r == '.' || r == '&') {
      continue;
    } else {
      pending = true;
    }
  }
  return out;
}

namespace {

std::string documentFileName(std::string_view name, std::string_view word, std::string_view suffix,
                             std::string_view ext) {
  std::vector<std::string> parts;
  for (std::string_view p : {name, word, suffix}) {
    if (std::string s = Slug(p); !s.empty()) parts.push_back(std::move(s));
  }
  std::string out = base::Join(parts, "-");
  if (std::string e = base::TrimLeft(base::TrimSpace(ext), "."); !e.empty()) out += "." + Slug(e);
  return out;
}

}  // namespace

std::string FileName(const resume::Resume& r, std::string_view suffix, std::string_view ext) {
  return documentFileName(r.Name, wordsFor(r.Language).Resume, suffix, ext);
}

std::string CoverLetterFileName(const resume::Resume& r, std::string_view suffix) {
  return documentFileName(r.Name, wordsFor(r.Language).CoverLetter, suffix, "pdf");
}

}  // namespace kestrova::render
