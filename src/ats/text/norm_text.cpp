#include "ats/text/norm_text.h"

#include "base/text.h"

namespace kestrova::ats {
namespace {

// The replacement of a lower-case letter that the fold spells without its
// accent, or nullptr to keep the letter.
const char* foldedLetter(char32_t r) {
  switch (r) {
    case U'á': case U'à': case U'â': case U'ã': case U'ä': case U'å':
      return "a";
    case U'é': case U'è': case U'ê': case U'ë':
      return "e";
    case U'í': case U'ì': case U'î': case U'ï':
      return "i";
    case U'ó': case U'ò': case U'ô': case U'õ': case U'ö': case U'ø':
      return "o";
    case U'ú': case U'ù': case U'û': case U'ü':
      return "u";
    case U'ç': return "c";
    case U'ñ': return "n";
    case U'ß': return "ss";
    case U'ł': return "l";
    case U'ś': return "s";
    case U'ź': case U'ż':
      return "z";
    default:
      return nullptr;
  }
}

}  // namespace

std::string normText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool gap = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      // ASCII, most of every text: the same rule as below without the
      // Unicode tables.
      ++i;
      char c = static_cast<char>(b);
      if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
      } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
        gap = true;
        continue;
      }
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      out.push_back(c);
      continue;
    }
    base::DecodedRune d = base::DecodeRune(text, i);
    i += d.size;
    char32_t r = base::ToLower(d.rune);
    if (!base::IsLetter(r) && !base::IsDigit(r)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out.push_back(' ');
    gap = false;
    if (const char* folded = foldedLetter(r)) {
      out += folded;
    } else {
      base::AppendRune(out, r);
    }
  }
  return out;
}

std::string foldAccents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const base::RuneAt& at : base::Runes(text)) {
    if (const char* folded = foldedLetter(at.rune)) {
      out += folded;
    } else {
      out.append(text.substr(at.pos, at.size));
    }
  }
  return out;
}

}  // namespace kestrova::ats
