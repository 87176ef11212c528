/*
 * Works in two passes over the words of normText. The first runs left to right, joins word pairs
 * found in the compound table and settles "rn" by its neighbours; the second replaces each
 * resulting token by its synonyms. Both lookup tables are built on first use and kept for later
 * calls.
 */
#include "ats/text/role_tokens.h"

#include "ats/text/norm_text.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

const PairIndex& compoundTokens() {
  static const PairIndex index(roleCompounds());
  return index;
}

// Word -> its synonym tokens, split once.
const StringMap<std::vector<std::string>>& synonymTokens() {
  static const StringMap<std::vector<std::string>> map = [] {
    StringMap<std::vector<std::string>> m;
    // The first row wins when a word is listed twice.
    for (const TextPair& row : roleSynonyms()) m.try_emplace(std::string(row.first), base::Fields(row.second));
    return m;
  }();
  return map;
}

// "engineer" itself, or a word whose synonym tokens include it.
bool isEngineerWord(std::string_view word) {
  if (word == "engineer") return true;
  auto it = synonymTokens().find(word);
  if (it == synonymTokens().end()) return false;
  for (const std::string& t : it->second) {
    if (t == "engineer") return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> canonicalRole(std::string_view text) {
  std::vector<std::string> words = base::Fields(normText(text));
  std::vector<std::string> joined;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i + 1 < words.size()) {
      // An empty result means no compound; a match consumes both words, so "front end developer"
      // continues at "developer".
      std::string_view compound = compoundTokens().Find(words[i] + " " + words[i + 1]);
      if (!compound.empty()) {
        joined.emplace_back(compound);
        ++i;
        continue;
      }
    }
    // Neighbours are tested before synonyms are applied, hence the lookup that makes "swe" count
    // as engineering.
    if (words[i] == "rn" && ((i > 0 && isEngineerWord(words[i - 1])) ||
                             (i + 1 < words.size() && isEngineerWord(words[i + 1])))) {
      joined.emplace_back("react");
      joined.emplace_back("native");
      continue;
    }
    joined.push_back(words[i]);
  }

  std::vector<std::string> tokens;
  for (std::string& token : joined) {
    auto it = synonymTokens().find(token);
    if (it == synonymTokens().end()) {
      tokens.push_back(std::move(token));
    } else {
      // Replacements are not looked up again.
      tokens.insert(tokens.end(), it->second.begin(), it->second.end());
    }
  }
  return tokens;
}

}  // namespace kestrova::ats
