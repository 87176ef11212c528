#include "recipes/rules.h"

#include <algorithm>

#include "base/text.h"
#include "recipes/errors.h"
#include "recipes/pattern_tree.h"

namespace kestrova::recipes {
namespace {

using Op = PatternNode::Op;

constexpr int kMaxBrowserNodes = 128;
constexpr int kMaxOptionalNodes = 4;
constexpr int64_t kMaxSearchTerms = 6;
constexpr int64_t kMaxTermRunes = 40;

// The first n characters of a text.
std::string CutRunes(std::string_view s, size_t n) {
  size_t count = 0;
  for (const base::RuneAt& r : base::Runes(s)) {
    if (count++ == n) return std::string(s.substr(0, r.pos));
  }
  return std::string(s);
}

int64_t Saturate(int64_t v) { return std::min<int64_t>(v, int64_t{1} << 40); }

int64_t LiteralCount(const PatternNode& n) {
  switch (n.op) {
    case Op::kLiteral: {
      int64_t c = 0;
      for (char32_t r : n.runes) c += (base::IsLetter(r) || base::IsDigit(r)) ? 1 : 0;
      return c;
    }
    case Op::kConcat: {
      int64_t sum = 0;
      for (const auto& s : n.subs) sum = Saturate(sum + LiteralCount(*s));
      return sum;
    }
    case Op::kAlternate: {
      int64_t least = -1;
      for (const auto& s : n.subs) {
        int64_t c = LiteralCount(*s);
        if (least < 0 || c < least) least = c;
      }
      return least < 0 ? 0 : least;
    }
    case Op::kCapture:
    case Op::kPlus:
      return LiteralCount(*n.subs[0]);
    case Op::kRepeat:
      return Saturate(LiteralCount(*n.subs[0]) * n.min);
    default:
      return 0;
  }
}

bool RequiresText(const PatternNode& n) {
  switch (n.op) {
    case Op::kLiteral:
      return std::any_of(n.runes.begin(), n.runes.end(), [](char32_t r) { return !base::IsSpace(r); });
    case Op::kConcat:
    case Op::kCapture:
      return std::any_of(n.subs.begin(), n.subs.end(), [](const auto& s) { return RequiresText(*s); });
    case Op::kAlternate:
      return std::all_of(n.subs.begin(), n.subs.end(), [](const auto& s) { return RequiresText(*s); });
    default:
      return false;
  }
}

struct Walk {
  std::string_view label;
  int nodes = 0;
  int optional = 0;

  base::Status Visit(const PatternNode& n) {
    if (++nodes > kMaxBrowserNodes) return base::Fail(invalidf("%s is too complex", label));
    if (n.op == Op::kStar || n.op == Op::kPlus || n.op == Op::kRepeat) {
      return base::Fail(invalidf("%s contains unsupported repetition; only optional outer whitespace may repeat",
                                 label));
    }
    if (n.op == Op::kQuest && ++optional > kMaxOptionalNodes) {
      return base::Fail(invalidf("%s has too many optional branches", label));
    }
    for (const auto& s : n.subs) TRY(Visit(*s));
    return base::Ok();
  }
};

}  // namespace

base::Status validateSelector(std::string_view label, std::string_view selector) {
  if (selector.empty()) return base::Fail(invalidf("%s is empty", label));
  if (selector.size() > kMaxSelectorBytes) {
    return base::Fail(invalidf("%s is %d bytes (max %d)", label, static_cast<int64_t>(selector.size()),
                               static_cast<int64_t>(kMaxSelectorBytes)));
  }
  std::string lower = base::ToLower(selector);
  for (std::string_view bad : {std::string_view("\0", 1), std::string_view("javascript:"),
                               std::string_view("<script"), std::string_view("expression("),
                               std::string_view("behavior:")}) {
    if (lower.find(bad) != std::string::npos) return base::Fail(invalidf("%s contains %q", label, bad));
  }
  for (const base::RuneAt& r : base::Runes(selector)) {
    if (r.rune <= 0x1f || (r.rune >= 0x7f && r.rune <= 0x9f)) {
      return base::Fail(invalidf("%s contains a control character", label));
    }
  }
  return base::Ok();
}

std::vector<std::string> splitSelectorList(std::string_view list) {
  std::vector<std::string> parts;
  char quote = 0;
  int parens = 0, brackets = 0;
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    char c = list[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(') ++parens;
    else if (c == ')' && parens > 0) --parens;
    else if (c == '[') ++brackets;
    else if (c == ']' && brackets > 0) --brackets;
    else if (c == ',' && parens == 0 && brackets == 0) {
      parts.push_back(base::TrimSpace(list.substr(start, i - start)));
      start = i + 1;
    }
  }
  parts.push_back(base::TrimSpace(list.substr(start)));
  return parts;
}

base::Status validateEvidenceSelector(std::string_view label, std::string_view list) {
  for (const std::string& part : splitSelectorList(list)) {
    bool names = false;
    char quote = 0;
    int parens = 0;
    for (char c : part) {
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '(') {
        ++parens;
      } else if (c == ')') {
        if (parens > 0) --parens;
      } else if (parens == 0 && (c == '#' || c == '.' || c == '[')) {
        names = true;
        break;
      }
    }
    if (!names) {
      return base::Fail(invalidf(
          "%s entry %q is a bare tag or universal selector; confirmation evidence must name an id, class or attribute",
          label, CutRunes(part, 60)));
    }
  }
  return base::Ok();
}

base::Result<std::optional<base::Regex>> compileTextPattern(std::string_view label, std::string_view text) {
  if (text.empty()) return std::optional<base::Regex>();
  if (text.size() > kMaxPatternBytes) {
    return base::Fail(invalidf("%s pattern is %d bytes (max %d)", label, static_cast<int64_t>(text.size()),
                               static_cast<int64_t>(kMaxPatternBytes)));
  }
  auto re = base::Regex::Compile(text);
  if (!re) return base::Fail(invalidf("%s: %v", label, re.error()));
  return std::optional<base::Regex>(std::move(*re));
}

base::Result<int64_t> minLiteralRunes(std::string_view pattern) {
  TRY_ASSIGN(auto tree, ParsePattern(pattern));
  return LiteralCount(*tree);
}

int64_t alnumCount(std::string_view text) {
  int64_t n = 0;
  for (const base::RuneAt& r : base::Runes(text)) n += (base::IsLetter(r.rune) || base::IsDigit(r.rune)) ? 1 : 0;
  return n;
}

base::Status validateBrowserPattern(std::string_view label, std::string_view text) {
  if (text.empty()) return base::Ok();
  TRY_ASSIGN(auto re, compileTextPattern(label, text));
  if (re->Match("")) return base::Fail(invalidf("%s can match empty text", label));
  std::string_view rest = text;
  if (rest.starts_with(R"(^\s*)")) rest.remove_prefix(4);
  if (rest.ends_with(R"(\s*$)")) rest.remove_suffix(4);
  auto tree = ParsePattern(rest);
  if (!tree) return base::Fail(invalidf("%s: %v", label, tree.error()));
  Walk walk{label};
  TRY(walk.Visit(**tree));
  if (!RequiresText(**tree)) return base::Fail(invalidf("%s must require literal non-whitespace text", label));
  return base::Ok();
}

base::Status validateSearchTerms(std::string_view label, const std::vector<std::string>& terms) {
  if (static_cast<int64_t>(terms.size()) > kMaxSearchTerms) {
    return base::Fail(invalidf("%s has %d terms (max %d)", label, static_cast<int64_t>(terms.size()),
                               kMaxSearchTerms));
  }
  std::vector<std::string> seen;
  for (const std::string& term : terms) {
    int64_t runes = static_cast<int64_t>(base::RuneCount(term));
    if (runes < 2 || runes > kMaxTermRunes) {
      return base::Fail(invalidf("%s: a term must have 2 to %d characters", label, kMaxTermRunes));
    }
    if (base::CollapseSpace(term) != term) return base::Fail(invalidf("%s: %q has stray spaces", label, term));
    for (const base::RuneAt& r : base::Runes(term)) {
      if (!(base::IsLetter(r.rune) || base::IsDigit(r.rune) || r.rune == U' ')) {
        return base::Fail(invalidf("%s: %q is not plain words", label, term));
      }
    }
    std::string lower = base::ToLower(term);
    if (std::find(seen.begin(), seen.end(), lower) != seen.end()) {
      return base::Fail(invalidf("%s repeats %q", label, term));
    }
    seen.push_back(std::move(lower));
  }
  return base::Ok();
}

}  // namespace kestrova::recipes
