#include "ats/text/norm_text.h"

#include <algorithm>
#include <array>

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
  // ASCII, most of every text, through a table: its letter lower-cased, its
  // digit kept, 0 for every other character.
  static constexpr std::array<char, 128> kAscii = [] {
    std::array<char, 128> t{};
    for (char c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] = c;
    for (char c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] = static_cast<char>(c - 'A' + 'a');
    for (char c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] = c;
    return t;
  }();
  // Written in place. The rest of the text never writes more bytes than it
  // has (a space follows a separator, which wrote nothing), except a
  // character whose lower case is longer, which first makes room for
  // itself and for the rest of the text.
  std::string out(text.size(), '\0');
  size_t len = 0;
  bool gap = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      char c = kAscii[b];
      if (c == 0) {
        gap = true;
        continue;
      }
      if (gap && len > 0) out[len++] = ' ';
      gap = false;
      out[len++] = c;
      continue;
    }
    base::DecodedRune d = base::DecodeRune(text, i);
    i += d.size;
    char32_t r = base::ToLower(d.rune);
    if (!base::IsLetter(r) && !base::IsDigit(r)) {
      gap = true;
      continue;
    }
    if (size_t need = len + 8 + (text.size() - i); out.size() < need) {
      out.resize(std::max(out.size() * 2, need));
    }
    if (gap && len > 0) out[len++] = ' ';
    gap = false;
    if (const char* folded = foldedLetter(r)) {
      for (; *folded != '\0'; ++folded) out[len++] = *folded;
    } else {
      std::string encoded = base::EncodeRune(r);
      for (char e : encoded) out[len++] = e;
    }
  }
  out.resize(len);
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

std::string paddedNormText(std::string_view text) { return " " + normText(text) + " "; }

}  // namespace kestrova::ats
