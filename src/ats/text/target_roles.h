#pragma once
// The user's target roles and whether a posting's title is one of them.
// Role texts and titles meet as canonical role tokens (canonicalRole), so
// "Backend Developer", "Engenheira de Software" and "Tech Lead" compare
// across languages, abbreviations and compounds.
//
// The word lists are fixed; every function is pure and may run on any
// thread. A classifier handed in must be safe to call from the caller's
// thread; nullptr means none.
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/title_families.h"
#include "profile/profile.h"

namespace kestrova::ats {

// The token set of one role.
using RoleTokenSet = std::set<std::string, std::less<>>;

// Words that say nothing about the kind of job ("senior", "lead", "ii",
// "remote", "de", ...). The relevance score skips them as skills too.
std::span<const std::string_view> roleFillerWords();
bool isRoleFiller(std::string_view token);

// The compiled target roles: one entry of toks and heads per usable role,
// in the order of the preferences; fams holds the families the classifier
// gives all the role texts, duplicates kept.
struct targetRoles {
  std::vector<RoleTokenSet> toks;
  std::vector<std::string> heads;
  std::vector<std::string> fams;
};

// The token set of a target role: its canonical tokens that are not filler
// words; a set of fewer than two tokens also takes the role's leader words
// ("lead", "head", "chief"). "Tech Lead" -> {technical, lead}; "Senior" -> {}.
RoleTokenSet roleTokens(std::string_view role);

// The roles with an empty token set are dropped.
targetRoles newTargetRoles(std::span<const std::string> roles, const Classifier* classifier);

// The part of a title before its first qualifier: cut at the first of
// ",", "|", "(", "–", "—", ":" unless it opens the title, then at the first
// " - " unless it opens what is left. "Engineer, Platform (Remote)" ->
// "Engineer".
std::string headPart(std::string_view title);

// The token of the set that names the job itself: the last token in the set
// of the role's head part, else of the whole role; "" when none.
// "Senior Data Engineer" -> "engineer"; "Head of Data" -> "data".
std::string roleHead(std::string_view role, const RoleTokenSet& set);

// Whether a title matches one of the roles' token sets (every title matches
// when there are none). A generic noun ("engineer", "manager", ...) of the
// set counts unless the nearest non-filler word before it turns it into a
// job of another domain ("Sales Engineer" for a "Software Engineer").
bool roleOK(std::span<const RoleTokenSet> toks, std::string_view title);

// Whether the title's head part carries a target role's own head: a head
// that is neither a generic noun nor a leader word, or else another
// specific token of that role.
bool ownJob(const targetRoles& roles, std::string_view title);

// Whether every family the classifier gives the title is a distant one
// ("sales", "customer_support", "industrial", "healthcare_clinical",
// "retail_hospitality") that the user does not target, and nothing about
// the title (own job, software flag, software words) says otherwise.
bool otherFamily(const targetRoles& roles, std::string_view title, const Classifier* classifier);

// Role titles proposed from the profile's headline pieces and its first two
// experience titles: texts of one to six role tokens holding a role noun,
// to which the classifier gives a family, once each (ignoring case), in
// their own case. Empty without a classifier.
std::vector<std::string> ProfileRoles(const Classifier* classifier, const profile::Profile& p);

// Whether a canonical token is one of the generic role nouns ("engineer",
// "manager", "analyst", ...) that make a profile text a role.
bool isRoleNoun(std::string_view token);

}  // namespace kestrova::ats
