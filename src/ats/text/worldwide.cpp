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
  std::vector<std::string> words;
  for (const std::string& word : base::Fields(text)) {
    base::DecodedRune first = base::DecodeRune(word, 0);
    std::string w = base::EncodeRune(base::ToUpper(first.rune));
    w += word.substr(first.size);
    words.push_back(std::move(w));
  }
  return base::Join(words, " ");
}

}  // namespace kestrova::ats
