/*
 * Decides whether a location text means "anywhere", and capitalizes the words of a text.
 */
#include "ats/text/worldwide.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ats/text/norm_text.h"
#include "ats/text/places.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr std::string_view kWorldwideWords[] = {"worldwide", "anywhere", "everywhere",
                                                "global",    "globally", "world"};

}  // namespace

bool worldwide(std::string_view text) {
  // A known place outweighs the words below, so a text that names one is never worldwide.
  if (!knownPlaces().direct(text).empty()) return false;
  for (const std::string& word : base::Fields(normText(text))) {
    if (std::find(std::begin(kWorldwideWords), std::end(kWorldwideWords), word) !=
        std::end(kWorldwideWords)) {
      return true;
    }
  }
  return false;
}

std::string titleWords(std::string_view text) {
  std::vector<std::string> words = base::Fields(text);
  for (std::string& w : words) {
    base::DecodedRune first = base::DecodeRune(w);
    // A word starting with an invalid byte stays unchanged.
    if (first.size == 0 || (first.rune == base::kRuneError && first.size == 1)) continue;
    std::string up = base::EncodeRune(base::ToUpper(first.rune));
    // Cuts by the size of the original character, since its upper-case form may take a different
    // number of bytes.
    w = up + w.substr(first.size);
  }
  return base::Join(words, " ");
}

}  // namespace kestrova::ats
