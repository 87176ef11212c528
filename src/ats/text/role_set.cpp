/*
 * Reduces a role to the set of words that tell it apart from others. The role is first split by
 * canonicalRole, then filler words are dropped, and leader words come back only when too little is
 * left.
 */
#include "ats/text/role_set.h"

#include <array>

#include "ats/text/role_tokens.h"
#include "ats/text/text_table.h"

namespace kestrova::ats {
namespace {

constexpr auto kRoleFillerWords = std::to_array<std::string_view>({
    "senior", "sr", "junior", "jr", "staff", "principal", "lead", "mid", "level", "head",
    "chief", "associate", "pleno", "ssr", "semi", "i", "ii", "iii", "iv", "v",
    "1", "2", "3", "4", "and", "or", "of", "the", "a", "an",
    "for", "in", "at", "to", "with", "remote", "hybrid", "onsite", "de", "da",
    "do", "dos", "das", "del", "la", "el", "e", "y", "en",
});
// A missing comma would silently join two neighbouring literals into one word; the count catches
// that.
static_assert(kRoleFillerWords.size() == 49);

constexpr auto kLeaderWords = std::to_array<std::string_view>({"lead", "head", "chief"});

}  // namespace

std::span<const std::string_view> roleFillerWords() { return kRoleFillerWords; }

bool isRoleFillerWord(std::string_view word) {
  static const WordSet set(kRoleFillerWords);
  return set.Contains(word);
}

std::set<std::string> roleTokens(std::string_view role) {
  std::vector<std::string> tokens = canonicalRole(role);
  std::set<std::string> set;
  for (const std::string& t : tokens) {
    if (!isRoleFillerWord(t)) set.insert(t);
  }
  // Leader words are fillers too, so the loop above dropped them. Tokens lead, data, engineer stop
  // here as {data, engineer}.
  if (set.size() >= 2) return set;
  static const WordSet leaders(kLeaderWords);
  for (const std::string& t : tokens) {
    if (leaders.Contains(t)) set.insert(t);
  }
  return set;
}

}  // namespace kestrova::ats
