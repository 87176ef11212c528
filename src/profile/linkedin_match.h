#pragma once
// LinkedIn role matching: which profile role a role read from the user's
// LinkedIn page is, refusing to guess when several could be; and the
// employer and period tests the other role comparisons share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"

namespace kestrova::profile {

// Lower-case accented Latin letters of company names folded to plain ones:
// á à â ã ä -> a, é è ê ë -> e, í ì î ï -> i, ó ò ô õ ö -> o, ú ù û ü -> u,
// ç -> c, ñ -> n. Everything else is kept.
std::string foldAccent(std::string_view s);

// The names of a company text: split at "/" and "|"; each name lower-cased,
// accent-folded and split into words at every character that is neither a
// letter nor a digit; names without words dropped.
// "Acme Ltda. / Acme Labs" -> {{"acme", "ltda"}, {"acme", "labs"}}.
std::vector<std::vector<std::string>> companyNames(std::string_view company);

// One of the 17 generic employer words ("freelance", "selfemployed",
// "stealthstartup", ...), which never make two companies the same.
bool isGenericEmployer(std::string_view joined);

// The words of a, joined without blanks, equal a leading run of b's words
// joined without blanks; never when a's joined words are a generic employer
// word. {"nova", "bank"} leads {"novabank"}; {"acme"} leads {"acme", "corp"}.
bool leadingWords(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The same employer: some name of one text leads some name of the other.
bool similarCompany(std::string_view a, std::string_view b);

// The two role spans overlap; true when either span is not readable.
bool periodsOverlap(const Experience& a, const Experience& b);

// The inner role's span lies within the outer's (an open inner span fits
// only an open outer one); true when either span is not readable.
bool periodWithin(const Experience& inner, const Experience& outer);

struct LinkedInRoleMatch {
  int64_t index = -1;      // the matching profile role, or -1
  bool ambiguous = false;  // several profile roles could be it
};

// The profile role a LinkedIn role is. Candidates are the roles at the same
// employer whose period overlaps the LinkedIn role's. One candidate is the
// match; among several, exactly one with the same title (under norm) whose
// period holds the LinkedIn role's is the match; any other case is -1 and
// ambiguous. No candidate is -1 and not ambiguous.
LinkedInRoleMatch MatchLinkedInRole(const std::vector<Experience>& roles,
                                    const Experience& linkedin);

}  // namespace kestrova::profile
