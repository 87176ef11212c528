/*
 * Turns the visible text of a page, or named cards of lines, into whole numbers for five profile
 * figures, leaving a figure empty when no number is found. Lines go through normStatLine first,
 * and parseNumberLine and parseNumber then read them. parseStats works in passes, from a label and
 * number on one line to looser pairings by position; a line whose number was taken is marked used,
 * and later passes fill only what is still unset. Keys reach the fields of Stats through statOf
 * alone. The static tables are constant, so calls share no changing state.
 */
#include "linkedin/stats.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/text.h"
#include "linkedin/diagnostics.h"
#include "linkedin/fold.h"

namespace kestrova::linkedin {
namespace {

// The largest figure accepted, 1,099,511,627,776; anything above it is treated as unreadable.
constexpr int64_t kMaxNumber = int64_t{1} << 40;

struct statLabel {
  std::string_view key;
  std::vector<std::string> labels;
};

// Labels are compared with lines that normStatLine has lowered and folded, so they must be written
// that way: a label with a capital would never match. Earlier keys get the first choice of lines.
const std::vector<statLabel>& statLabels() {
  static const std::vector<statLabel> table = {
      {"profileViews",
       {"profile views", "profile viewers", "who viewed your profile", "who's viewed your profile",
        "who’s viewed your profile", "visualizacoes do perfil", "visualizacoes de perfil",
        "visualizacoes do seu perfil", "quem viu seu perfil", "quem visualizou seu perfil",
        "visualizaciones del perfil", "visualizaciones de perfil", "quien ha visto tu perfil"}},
      {"searchAppearances",
       {"search appearances", "search appearance", "aparicoes em resultados de pesquisa",
        "aparicoes nos resultados de pesquisa", "aparicoes em pesquisas", "aparicoes nas pesquisas",
        "aparicoes em buscas", "aparicoes nas buscas", "aparicoes na pesquisa",
        "aparicoes em pesquisa", "apariciones en busquedas", "apariciones en las busquedas",
        "apariciones en resultados de busqueda"}},
      {"postImpressions",
       {"post impressions", "impressions", "impressoes de publicacoes",
        "impressoes das publicacoes", "impressoes da publicacao", "impressoes de posts",
        "impressoes dos posts", "impressoes", "impresiones de publicaciones",
        "impresiones de las publicaciones", "impresiones"}},
      {"connections", {"connections", "conexoes", "contactos", "conexiones"}},
      {"followers", {"followers", "seguidores"}},
  };
  return table;
}

}  // namespace

// Longest first, so a caller that tries them in order meets "post impressions" before
// "impressions"; labels of equal length keep the table's order.
const std::vector<std::string>& allLabels() {
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (const statLabel& s : statLabels()) out.insert(out.end(), s.labels.begin(), s.labels.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
      return base::RuneCount(a) > base::RuneCount(b);
    });
    return out;
  }();
  return labels;
}

namespace {

// Adds digit d to v, refusing anything that could leave int64.
bool pushDigit(int64_t& v, char d) {
  // Leaves room for the largest digit: v * 10 + 9 still fits.
  if (v > (INT64_MAX - 9) / 10) return false;
  v = v * 10 + (d - '0');
  return true;
}

std::optional<int64_t> readWhole(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || !pushDigit(v, c)) return std::nullopt;
  }
  return v;
}

// A decimal "123.45" times the multiplier, rounded half up, in whole numbers
// without floating point.
std::optional<int64_t> readScaled(std::string_view text, int64_t mult) {
  // Expects only digits and dots. "1.2345" times 1000 gives 1000, then 200, 30 and 4; the next
  // digit, 5, rounds it up to 1235.
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  if (frac.find('.') != std::string_view::npos) return std::nullopt;
  int64_t w = 0;
  for (char c : whole) {
    if (!pushDigit(w, c)) return std::nullopt;
    if (w > kMaxNumber) return std::nullopt;
  }
  // Tested before multiplying, so the product can't pass the limit.
  if (w > kMaxNumber / mult) return std::nullopt;
  int64_t result = w * mult;
  // The fraction's share of the multiplier; digits past what the multiplier
  // can hold only decide the rounding.
  int64_t scale = mult;
  int64_t part = 0;
  size_t i = 0;
  for (; i < frac.size() && scale >= 10; i++) {
    scale /= 10;
    part += (frac[i] - '0') * scale;
  }
  // The increment may carry: "1.9999" times 1000 has a part of 999 + 1 and gives 2000.
  if (i < frac.size() && frac[i] >= '5') part++;
  result += part;
  if (result > kMaxNumber) return std::nullopt;
  return result;
}

bool isBlankOrMark(char32_t r) {
  return r == U' ' || r == U':' || r == U'·' || r == U'-' || r == U'–' || r == U'—' || r == U'|';
}

}  // namespace

const std::vector<std::string>& statKeys() {
  static const std::vector<std::string> keys = {"profileViews", "searchAppearances",
                                                "postImpressions", "connections", "followers"};
  return keys;
}

// The pointer leads into s and lives no longer than it. An unknown key gives null; callers here
// pass keys from the fixed tables and don't test for it.
std::optional<int64_t>* statOf(Stats& s, std::string_view key) {
  if (key == "profileViews") return &s.ProfileViews;
  if (key == "searchAppearances") return &s.SearchAppearances;
  if (key == "postImpressions") return &s.PostImpressions;
  if (key == "connections") return &s.Connections;
  if (key == "followers") return &s.Followers;
  return nullptr;
}

const std::optional<int64_t>* statOf(const Stats& s, std::string_view key) {
  return statOf(const_cast<Stats&>(s), key);
}

// A figure of 0 counts as present.
bool Stats::Empty() const { return missing().size() == statKeys().size(); }

std::vector<std::string> Stats::missing() const {
  std::vector<std::string> out;
  for (const std::string& k : statKeys()) {
    if (!statOf(*this, k)->has_value()) out.push_back(k);
  }
  return out;
}

// The order of steps matters. Lowering comes first because labels and glued words are matched in
// lower case, and digit groups are joined before the no-break spaces become plain ones. "1,2 mil"
// becomes "1,2mil", "120 +5%" becomes "120", and "34seguidores" becomes "34 seguidores".
std::string normStatLine(std::string_view line) {
  static const base::Regex groups = base::Regex::MustCompile(R"((\d)[\x{00a0}\x{202f}](\d{3})\b)");
  static const base::Regex unit = base::Regex::MustCompile(R"((?i)(\d)\s+(mil|mi|k)\b)");
  static const base::Regex percent = base::Regex::MustCompile(R"([▲▼↑↓+\-−]?\s*\d[\d.,]*\s*%)");
  static const base::Regex glued = base::Regex::MustCompile(R"((\d)(\p{Ll}+))");

  std::string s = foldAccents(base::ToLower(line));
  // One pass can't join neighbouring groups, as a match uses up the digits the next one needs:
  // with no-break spaces, "1 234 567" becomes "1234 567" and then "1234567".
  for (int i = 0; i < 3 && groups.Match(s); i++) s = groups.ReplaceAll(s, "$1$2");
  for (std::string_view mark : {"·", "•", "|", "\u00a0", "\u202f"}) s = base::ReplaceAll(s, mark, " ");
  s = unit.ReplaceAll(s, "$1$2");
  s = percent.ReplaceAllLiteral(s, " ");
  s = glued.ReplaceAllFunc(s, [](std::string_view m) {
    std::string_view letters = m.substr(1);
    bool isUnit = letters == "k" || letters == "m" || letters == "mil" || letters == "mi" ||
                  letters == "mm";
    return std::string(m.substr(0, 1)) + (isUnit ? "" : " ") + std::string(letters);
  });
  return base::Join(base::Fields(s), " ");
}

// Without a unit every comma and dot is taken as grouping, so "1.234" and "1,234" are both 1234. A
// trailing plus is dropped: "500+" gives 500.
std::optional<int64_t> parseNumber(std::string_view text) {
  static const base::Regex shape =
      base::Regex::MustCompile(R"((?i)^([\d][\d,.]*)\s*(k|m|mil|mi|mm)?\+?$)");
  std::string t = base::TrimSpace(text);
  auto m = shape.FindSubmatch(t);
  if (!m) return std::nullopt;
  std::string digits((*m)[1]);
  std::string u = base::ASCIILower((*m)[2]);
  if (u.empty()) {
    std::string plain;
    for (char c : digits) {
      if (c != ',' && c != '.') plain.push_back(c);
    }
    auto v = readWhole(plain);
    if (!v || *v > kMaxNumber) return std::nullopt;
    return v;
  }
  int64_t mult = (u == "k" || u == "mil") ? 1000 : 1000000;
  size_t seps = 0;
  size_t last = std::string::npos;
  for (size_t i = 0; i < digits.size(); i++) {
    if (digits[i] == ',' || digits[i] == '.') {
      seps++;
      last = i;
    }
  }
  std::string decimal;
  // With a unit, a single separator followed by at most two digits is the decimal mark: "1,2k"
  // gives 1200. Otherwise commas are grouping and a dot stays decimal: "1,234k" gives 1234000,
  // "1.234k" gives 1234.
  if (seps == 1 && digits.size() - last - 1 <= 2) {
    decimal = digits;
    decimal[last] = '.';
  } else {
    for (char c : digits) {
      if (c != ',') decimal.push_back(c);
    }
  }
  return readScaled(decimal, mult);
}

// Also accepts a number followed by a period of time: "37 in the past 7 days" gives 37, while "37
// connections" gives nothing.
std::optional<int64_t> parseNumberLine(std::string_view line) {
  static const base::Regex period = base::Regex::MustCompile(
      R"(^(\S+)\s+(?:in the |nos |nas |en los |en las )?(?:past|last|this|ultimos|ultimas|esta|este|semana|week)\b.*$)");
  if (auto v = parseNumber(line)) return v;
  if (auto m = period.FindSubmatch(line)) return parseNumber((*m)[1]);
  return std::nullopt;
}

// Accepts "120 profile views" and "profile views: 120". In the second form a blank or mark must
// follow the label, so a longer word that merely begins with it is refused.
std::optional<int64_t> inlineStat(std::string_view line, const std::vector<std::string>& labels) {
  std::vector<std::string> words = base::Fields(line);
  std::string rest;
  if (words.size() >= 2) {
    rest = base::Join(std::vector<std::string>(words.begin() + 1, words.end()), " ");
  }
  for (const std::string& label : labels) {
    if (words.size() >= 2 && (rest == label || rest.starts_with(label + " "))) {
      if (auto v = parseNumber(words[0])) return v;
    }
    if (line.starts_with(label) && line.size() > label.size()) {
      std::string_view after = line.substr(label.size());
      if (isBlankOrMark(base::DecodeRune(after).rune)) {
        if (auto v = parseNumber(base::TrimFunc(after, isBlankOrMark))) return v;
      }
    }
  }
  return std::nullopt;
}

// Takes the first line of each known card that reads as a number; captions fail to parse and are
// passed over.
Stats parseCards(const std::map<std::string, std::vector<std::string>>& cards) {
  // No card gives the connections.
  static const std::map<std::string, std::string, std::less<>> statOfCard = {
      {"overview-card-profile-viewers", "profileViews"},
      {"overview-card-profile-appearances", "searchAppearances"},
      {"overview-card-post-impressions", "postImpressions"},
      {"overview-card-total-followers", "followers"},
  };
  Stats out;
  for (const auto& [name, lines] : cards) {
    auto it = statOfCard.find(name);
    if (it == statOfCard.end()) continue;
    for (const std::string& line : lines) {
      if (auto v = parseNumberLine(normStatLine(line))) {
        *statOf(out, it->second) = *v;
        break;
      }
    }
  }
  return out;
}

Stats parseStats(const std::vector<std::string>& lines) {
  const auto& table = statLabels();
  const size_t n = lines.size();
  std::vector<std::string> norm;
  norm.reserve(n);
  for (const std::string& l : lines) norm.push_back(normStatLine(l));
  // Keeps one number from being given to two figures.
  std::vector<bool> used(n, false);
  Stats out;
  auto isSet = [&](size_t key) { return statOf(out, table[key].key)->has_value(); };
  auto set = [&](size_t key, int64_t v) { *statOf(out, table[key].key) = v; };
  auto readable = [&](size_t i) -> std::optional<int64_t> {
    if (used[i]) return std::nullopt;
    return parseNumberLine(norm[i]);
  };

  // A label and its number on one line.
  for (size_t k = 0; k < table.size(); k++) {
    for (size_t i = 0; i < n; i++) {
      if (used[i]) continue;
      if (auto v = inlineStat(norm[i], table[k].labels)) {
        set(k, *v);
        used[i] = true;
        break;
      }
    }
  }

  // Lines that are only a label, and the key each names.
  std::vector<int> labelKey(n, -1);
  for (size_t i = 0; i < n; i++) {
    std::string bare = base::TrimRight(norm[i], ": ");
    for (size_t k = 0; k < table.size() && labelKey[i] < 0; k++) {
      for (const std::string& label : table[k].labels) {
        if (bare == label) {
          labelKey[i] = static_cast<int>(k);
          break;
        }
      }
    }
  }
  enum Class { L, N, X };
  std::vector<Class> cls(n, X);
  for (size_t i = 0; i < n; i++) {
    if (labelKey[i] >= 0) {
      cls[i] = L;
    } else if (readable(i)) {
      cls[i] = N;
    }
  }

  // Runs where labels and numbers alternate pair up, whichever comes first.
  for (size_t i = 0; i < n;) {
    if (cls[i] == X) {
      i++;
      continue;
    }
    size_t j = i + 1;
    while (j < n && cls[j] != X && cls[j] != cls[j - 1]) j++;
    // Only an even run pairs up without doubt: "followers", "34", "connections", "12" gives 34 and
    // 12. An odd run is left for the next step.
    if ((j - i) % 2 == 0) {
      for (size_t p = i; p < j; p += 2) {
        size_t label = cls[p] == L ? p : p + 1;
        size_t num = cls[p] == L ? p + 1 : p;
        size_t key = static_cast<size_t>(labelKey[label]);
        // A repeated label still spends its number, so no other label picks it up.
        if (isSet(key)) {
          used[num] = true;
        } else if (auto v = readable(num)) {
          set(key, *v);
          used[num] = true;
        }
      }
    }
    i = j;
  }

  // The rest of the label lines take the number beside them, on the side
  // most of them have one.
  int before = 0, after = 0;
  for (size_t i = 0; i < n; i++) {
    if (labelKey[i] < 0 || isSet(static_cast<size_t>(labelKey[i]))) continue;
    if (i > 0 && readable(i - 1)) before++;
    if (i + 1 < n && readable(i + 1)) after++;
  }
  // A tie goes to the line above: "12", "followers", "34" gives 12. The other side is then tried
  // for labels still unset.
  std::array<int, 2> offsets = after > before ? std::array<int, 2>{1, -1} : std::array<int, 2>{-1, 1};
  for (int off : offsets) {
    for (size_t i = 0; i < n; i++) {
      if (labelKey[i] < 0 || isSet(static_cast<size_t>(labelKey[i]))) continue;
      if ((off < 0 && i == 0) || (off > 0 && i + 1 >= n)) continue;
      size_t j = off < 0 ? i - 1 : i + 1;
      if (auto v = readable(j)) {
        set(static_cast<size_t>(labelKey[i]), *v);
        used[j] = true;
      }
    }
  }

  // Last, a line that begins with a label (after any number) anywhere.
  for (size_t k = 0; k < table.size(); k++) {
    if (isSet(k)) continue;
    bool done = false;
    for (size_t i = 0; i < n && !done; i++) {
      if (used[i]) continue;
      // Drops a leading number with its unit, so "1.2k followers in total" is tested as "followers
      // in total". The set contains k and m, which is harmless only while no label begins with
      // either letter.
      std::string stripped = base::TrimLeft(norm[i], "0123456789,.km+ ");
      for (const std::string& label : table[k].labels) {
        if (!stripped.starts_with(label) && norm[i] != label) continue;
        std::vector<std::string> words = base::Fields(norm[i]);
        if (words.size() >= 2) {
          if (auto v = parseNumber(words[0])) {
            set(k, *v);
            used[i] = true;
            done = true;
            break;
          }
        }
        // The line above is preferred to the line below when the line has no number of its own.
        if (i > 0 && !used[i - 1]) {
          if (auto v = parseNumberLine(norm[i - 1])) {
            set(k, *v);
            used[i - 1] = true;
            done = true;
            break;
          }
        }
        if (i + 1 < n && !used[i + 1]) {
          if (auto v = parseNumberLine(norm[i + 1])) {
            set(k, *v);
            used[i + 1] = true;
            done = true;
            break;
          }
        }
      }
    }
  }
  return out;
}

}  // namespace kestrova::linkedin
