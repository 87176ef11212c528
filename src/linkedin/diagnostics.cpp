// Scrubbing what a diagnostic keeps of a page: only LinkedIn's own words,
// the shape of numbers and the structure of addresses survive.
#include "linkedin/diagnostics.h"

#include <algorithm>
#include <set>

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "linkedin/assist.h"
#include "linkedin/stats.h"

namespace kestrova::linkedin {
namespace {

std::string ninesOf(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= '0' && c <= '9') c = '9';
  }
  return out;
}

// LinkedIn's own page words, normalised as the texts they are compared with.
const std::set<std::string>& pageWords() {
  static const std::set<std::string> words = [] {
    std::set<std::string> out;
    for (const char* w :
         {"analytics", "analytics & tools", "private to you", "your network", "past 7 days", "past 90 days",
          "activity", "dashboard", "analises", "analises e ferramentas", "privado para voce", "sua rede",
          "ultimos 7 dias", "ultimos 90 dias", "atividade", "painel", "analisis", "privado para ti", "tu red",
          "actividad", "panel"}) {
      out.insert(normStatLine(w));
    }
    return out;
  }();
  return words;
}

// Words that may surround a statistics label ("in the past 7 days").
const std::set<std::string>& fillerWords() {
  static const std::set<std::string> words = {
      "in",  "the", "past", "last", "this", "week", "days", "day", "your",    "of",      "on",   "to",   "you",
      "and", "de",  "do",   "da",   "dos",  "das",  "em",   "no",  "na",      "nos",     "nas",  "ultimos", "ultimas",
      "dias", "semana", "seu", "sua", "e",  "del",  "la",   "las", "los",     "en",      "tu",   "y"};
  return words;
}

bool labelWithNumber(const std::string& norm) {
  for (const std::string& label : allLabels()) {
    auto at = norm.find(label);
    if (at == std::string::npos) continue;
    std::string rest = norm.substr(0, at) + " " + norm.substr(at + label.size());
    bool all = true;
    for (const std::string& w : base::Fields(rest)) {
      if (!isShape(w) && !fillerWords().contains(w)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

bool isShape(std::string_view text) {
  if (text.empty()) return false;
  for (const auto& r : base::Runes(text)) {
    if (base::IsLetter(r.rune)) return false;
  }
  return true;
}

bool knownText(std::string_view normalised) {
  std::string s(normalised);
  if (pageWords().contains(s)) return true;
  const auto& labels = allLabels();
  return std::find(labels.begin(), labels.end(), s) != labels.end();
}

std::vector<std::string> scrubLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size() && i < 300; i++) out.push_back(scrubText(lines[i]));
  return out;
}

std::string scrubPath(std::string_view address) {
  if (address.empty()) return {};
  std::string a(address.substr(0, address.find_first_of("?#")));
  if (auto at = a.find("://"); at != std::string::npos) {
    auto slash = a.find('/', at + 3);
    a = slash == std::string::npos ? "/" : a.substr(slash);
  }
  static const std::set<std::string> named = {"in", "company", "school", "pub", "profile"};
  const std::vector<std::string> segs = base::Split(a, "/");
  std::vector<std::string> out = segs;
  for (size_t i = 0; i < segs.size(); i++) {
    // The segment as written decides, so "/in/company/x" scrubs both names.
    if (i > 0 && named.contains(segs[i - 1]) && !segs[i].empty() && segs[i] != "me") {
      out[i] = "*";
      continue;
    }
    int digits = 0;
    for (char c : segs[i]) digits += (c >= '0' && c <= '9');
    if (digits >= 4) out[i] = ninesOf(out[i]);
    if (base::RuneCount(out[i]) > 60) out[i] = "…";
  }
  return base::Join(out, "/");
}

std::string scrubIdent(std::string_view ident) {
  if (base::RuneCount(ident) > 160) return "…";
  static const base::Regex member = base::Regex::MustCompile(R"((ACo|ACw|urn:li:[a-z_:]+:)[A-Za-z0-9_-]+)");
  return ninesOf(member.ReplaceAll(ident, "${1}*"));
}

std::string scrubText(std::string_view text) {
  const std::string collapsed = base::CollapseSpace(text);
  if (collapsed.empty()) return collapsed;
  const std::string norm = normStatLine(collapsed);
  if (parseNumber(norm) || isShape(norm)) return ninesOf(norm);
  if (knownText(base::TrimRight(norm, ":. "))) return norm;
  if (base::RuneCount(norm) <= 80 && labelWithNumber(norm)) return ninesOf(norm);
  return base::Sprintf("[%d chars]", static_cast<int64_t>(base::RuneCount(collapsed)));
}

base::Result<Outline> scrubOutline(const json::Value& raw, const std::vector<std::string>& known) {
  if (!raw.is_object()) return base::Fail(base::Error::New("outline: not an object"));
  const json::Value nodes = raw.value("nodes", json::Value::array());
  if (!nodes.is_array()) return base::Fail(base::Error::New("outline: nodes are not a list"));
  Outline o;
  o.Path = scrubPath(raw.value("url", ""));
  o.Cut = raw.value("cut", false);
  auto keep = [&](const std::string& v) {
    std::string f = foldLabel(base::CollapseSpace(v));
    if (!f.empty() && std::find(known.begin(), known.end(), f) != known.end()) return f;
    return scrubText(v);
  };
  auto text = [](const json::Value& n, const char* key) {
    auto it = n.find(key);
    return it != n.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& n : nodes) {
    if (!n.is_object()) continue;
    OutlineNode node;
    if (auto d = n.find("d"); d != n.end() && d->is_number_integer()) node.Depth = d->get<int64_t>();
    node.Tag = text(n, "t");
    node.Role = text(n, "role");
    node.View = text(n, "view");
    node.Type = text(n, "type");
    node.Hidden = n.value("hidden", false);
    node.Editable = n.value("edit", false);
    for (const auto& c : n.value("c", json::Value::array())) {
      if (c.is_string() && base::RuneCount(c.get<std::string>()) <= 60) node.Class.push_back(c.get<std::string>());
    }
    if (auto t = text(n, "x"); !t.empty()) node.Text = keep(t);
    if (auto t = text(n, "label"); !t.empty()) node.Label = keep(t);
    if (auto t = text(n, "ph"); !t.empty()) node.Placeholder = keep(t);
    if (auto t = text(n, "id"); !t.empty()) node.ID = scrubIdent(t);
    if (auto t = text(n, "name"); !t.empty()) node.Name = scrubIdent(t);
    if (auto t = text(n, "href"); !t.empty()) node.Href = scrubPath(t);
    o.Nodes.push_back(std::move(node));
  }
  return o;
}

}  // namespace kestrova::linkedin
