#pragma once
// Role titles proposed from the profile when the user has named none: the
// headline's pieces and the latest positions' titles that read like a job
// title (a short title holding a role noun) and that the title classifier
// places in a family, so technologies, company names and slogans in a
// headline are never proposed.
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/title_families.h"
#include "profile/profile.h"

namespace kestrova::ats {

// At most n role titles, in the order found: the headline's parts, then the
// parts of the first four experience titles. A title is taken when its
// canonical role has one to six tokens, one of them a role noun (or a word
// with an occupation ending and more than two letters before it), the
// classifier gives it a family, and no title with the same token set came
// before. Empty without a classifier.
std::vector<std::string> SuggestRoles(const profile::Profile& profile, int64_t n,
                                      const Classifier* classifier);

// A headline or title split into candidate parts: at dashes with spaces
// around them, brackets, "|", "•", "·", ",", ";" and "/", then each piece
// once at its first " and ", " & ", " e " or " y ".
std::vector<std::string> titleParts(std::string_view text);

// One candidate made a title: cut at " at ", " @ ", " na ", " no ", " em ",
// " en ", trimmed of anything but letters, digits, "+" and "#" at both ends,
// white space folded, the first character upper-cased.
std::string cleanRoleTitle(std::string_view text);

// A sorted copy without repeats (byte order).
std::vector<std::string> sortedUnique(std::vector<std::string> list);

}  // namespace kestrova::ats
