// The page scrubber.
#include "pipeline/page_scrub.h"

#include <set>

#include "base/text.h"
#include "crashreport/scrub.h"

namespace kestrova::pipeline {

namespace {

constexpr std::string_view kRedacted = "<redacted>";

const base::Regex& phoneLike() {
  static const base::Regex re = base::Regex::MustCompile(R"(\+?\d[\d ().-]{6,}\d)");
  return re;
}

bool wordRune(char32_t r) {
  return base::IsLetter(r) || base::IsDigit(r) || base::IsMark(r) || r == U'_';
}

}  // namespace

pageScrubber newPageScrubber(const profile::Profile& p) {
  pageScrubber s;
  const std::string& name = p.Basics.Name;
  std::vector<std::string> candidates;
  candidates.push_back(base::Join(base::Fields(name), " "));
  for (const std::string& w : base::Fields(name)) candidates.push_back(w);
  for (const std::string& w : base::Fields(name)) {
    for (const std::string& piece : base::Split(w, "-")) candidates.push_back(piece);
  }
  std::set<std::string> taken;
  for (const std::string& c : candidates) {
    if (base::RuneCount(c) < 3) continue;
    if (!taken.insert(base::ToLower(c)).second) continue;
    std::vector<std::string> quoted;
    for (const std::string& w : base::Fields(c)) quoted.push_back(base::QuoteMeta(w));
    base::Result<base::Regex> re = base::Regex::Compile("(?i)" + base::Join(quoted, R"(\s+)"));
    if (re) s.words.push_back(std::move(*re));
  }
  s.literals.push_back(p.Basics.Email);
  s.literals.push_back(p.Basics.Phone);
  for (const profile::Link& l : p.Basics.Links) s.literals.push_back(l.URL);
  return s;
}

bool wordBoundary(std::string_view text, size_t pos, bool before) {
  if (before) {
    if (pos == 0) return true;
    return !wordRune(base::DecodeLastRune(text.substr(0, pos)).rune);
  }
  if (pos >= text.size()) return true;
  return !wordRune(base::DecodeRune(text, pos).rune);
}

std::string replaceWholeWords(std::string_view text, const base::Regex& pattern,
                              std::string_view replacement) {
  std::string out;
  size_t copied = 0;
  bool replaced = false;
  for (auto [begin, end] : pattern.FindAllIndex(text)) {
    if (begin == end || !wordBoundary(text, begin, true) || !wordBoundary(text, end, false)) {
      continue;
    }
    out.append(text.substr(copied, begin - copied));
    out.append(replacement);
    copied = end;
    replaced = true;
  }
  if (!replaced) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

std::string pageScrubber::scrub(std::string_view text) const {
  std::string out = crashreport::Scrub(base::ToValidUTF8(text), literals);
  for (const base::Regex& w : words) out = replaceWholeWords(out, w, kRedacted);
  return phoneLike().ReplaceAllLiteral(out, "<number>");
}

std::string scrubbedText(const pageScrubber& s, std::string_view text, size_t limit) {
  return base::TruncateRunes(base::TrimSpace(s.scrub(text)), limit);
}

}  // namespace kestrova::pipeline
