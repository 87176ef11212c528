// Scrubbing what a diagnostic keeps of a page: only LinkedIn's own words,
// the shape of numbers and the structure of addresses survive.
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "linkedin/assist.h"

namespace kestrova::linkedin {
namespace {

std::string ninesOf(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= '0' && c <= '9') c = '9';
  }
  return out;
}

bool isShape(std::string_view s) {
  if (s.empty()) return false;
  for (const auto& r : base::Runes(s)) {
    if (base::IsLetter(r.rune)) return false;
  }
  return true;
}

}  // namespace

std::string scrubPath(std::string_view address) {
  if (address.empty()) return {};
  std::string a(address.substr(0, address.find_first_of("?#")));
  if (auto at = a.find("://"); at != std::string::npos) {
    auto slash = a.find('/', at + 3);
    a = slash == std::string::npos ? "/" : a.substr(slash);
  }
  auto segs = base::Split(a, "/");
  static const std::vector<std::string> named = {"in", "company", "school", "pub", "profile"};
  for (size_t i = 0; i < segs.size(); i++) {
    bool after_name = i > 0 && std::find(named.begin(), named.end(), segs[i - 1]) != named.end();
    // The previous segment has been rewritten already when it was a name.
    if (i > 0 && segs[i - 1] == "*") after_name = false;
    if (after_name && !segs[i].empty() && segs[i] != "me") {
      segs[i] = "*";
      continue;
    }
    int digits = 0;
    for (char c : segs[i]) digits += (c >= '0' && c <= '9');
    if (digits >= 4) segs[i] = ninesOf(segs[i]);
    if (base::RuneCount(segs[i]) > 60) segs[i] = "…";
  }
  return base::Join(segs, "/");
}

std::string scrubIdent(std::string_view ident) {
  if (base::RuneCount(ident) > 160) return "…";
  static const base::Regex member = base::Regex::MustCompile(R"((ACo|ACw|urn:li:[a-z_:]+:)[A-Za-z0-9_-]+)");
  std::string out = member.ReplaceAll(ident, "${1}*");
  return ninesOf(out);
}

std::string scrubText(std::string_view text, const std::vector<std::string>& known) {
  std::string collapsed = base::CollapseSpace(text);
  if (collapsed.empty()) return collapsed;
  std::string folded = foldLabel(collapsed);
  if (isShape(folded)) return ninesOf(folded);
  std::string bare = base::TrimRight(folded, ":. ");
  for (const auto& k : known) {
    if (!k.empty() && (k == folded || k == bare)) return folded;
  }
  return base::Sprintf("[%d chars]", base::RuneCount(collapsed));
}

base::Result<Outline> captureOutline(const cdp::Page& page, const std::vector<std::string>& known) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  auto r = page.CallFunction(ctx, scripts::outline(), {2500});
  cancel();
  if (!r) return base::Fail(r.error());
  if (!r->is_object()) return base::Fail(base::Error::New("outline: not an object"));
  Outline o;
  o.Path = scrubPath(r->value("url", ""));
  o.Cut = r->value("cut", false);
  auto keep = [&](const std::string& v) {
    std::string f = foldLabel(v);
    if (!f.empty() && std::find(known.begin(), known.end(), f) != known.end()) return f;
    return scrubText(v, {});
  };
  for (const auto& n : r->value("nodes", json::Value::array())) {
    if (!n.is_object()) continue;
    OutlineNode node;
    node.Depth = n.value("d", int64_t{0});
    node.Tag = n.value("t", "");
    node.Role = n.value("role", "");
    node.View = n.value("view", "");
    node.Hidden = n.value("hidden", false);
    node.Name = scrubIdent(n.value("name", ""));
    node.Type = n.value("type", "");
    node.Editable = n.value("edit", false);
    for (const auto& c : n.value("c", json::Value::array())) {
      if (c.is_string() && base::RuneCount(c.get<std::string>()) <= 60) node.Class.push_back(c.get<std::string>());
    }
    if (auto t = n.value("x", ""); !t.empty()) node.Text = keep(t);
    if (auto t = n.value("label", ""); !t.empty()) node.Label = keep(t);
    if (auto t = n.value("ph", ""); !t.empty()) node.Placeholder = keep(t);
    if (auto t = n.value("id", ""); !t.empty()) node.ID = scrubIdent(t);
    if (auto t = n.value("href", ""); !t.empty()) node.Href = scrubPath(t);
    o.Nodes.push_back(std::move(node));
  }
  return o;
}

}  // namespace kestrova::linkedin
