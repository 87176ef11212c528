/*
 * Replaces the accented lower-case letters of a fixed table with plain ones, walking the text
 * character by character and copying the rest through.
 */
#include "linkedin/fold.h"

#include "base/text.h"

namespace kestrova::linkedin {

std::string foldAccents(std::string_view lowered) {
  std::string out;
  out.reserve(lowered.size());
  for (const base::RuneAt& at : base::Runes(lowered)) {
    char32_t r = at.rune;
    if (r == base::kRuneError) {
      // Bytes that are not UTF-8 pass through as they are.
      out.append(lowered.substr(at.pos, at.size));
      continue;
    }
    // Only single composed lower-case characters match: "Á", or an "a" followed by a combining
    // accent, stays as it is, so callers lower-case first.
    switch (r) {
      case U'á': case U'à': case U'â': case U'ã': case U'ä': r = U'a'; break;
      case U'é': case U'è': case U'ê': case U'ë': r = U'e'; break;
      case U'í': case U'ì': case U'î': case U'ï': r = U'i'; break;
      case U'ó': case U'ò': case U'ô': case U'õ': case U'ö': r = U'o'; break;
      case U'ú': case U'ù': case U'û': case U'ü': r = U'u'; break;
      case U'ç': r = U'c'; break;
      case U'ñ': r = U'n'; break;
      default: break;
    }
    base::AppendRune(out, r);
  }
  return out;
}

}  // namespace kestrova::linkedin
