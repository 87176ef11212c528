#pragma once
// The token set of one target role: what the role asks for once seniority,
// joining words and work-mode words are left out.
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace kestrova::ats {

// Words that say nothing about the kind of job ("senior", "jr", "ii", "de",
// "remote", ...), in normText form.
std::span<const std::string_view> roleFillerWords();
bool isRoleFillerWord(std::string_view word);

// The canonicalRole tokens of a role that are not filler words, as a set.
// A set of fewer than two tokens also takes the role's leader words
// ("lead", "head", "chief"), so "Tech Lead" gives {technical, lead}, "Head"
// gives {head} and "Senior" gives nothing.
std::set<std::string> roleTokens(std::string_view role);

}  // namespace kestrova::ats
