/*
 * Decides how well a job title fits the roles a user targets, and reads such roles out of a
 * profile. newTargetRoles reduces each role to a token set, a head word and its classifier
 * families, and titles are judged against these. roleOK asks for one telling word in common,
 * ownJob for the head word in the leading part of the title, and otherFamily picks out titles
 * whose families all lie far from the targeted ones. Roles and titles both go through
 * canonicalRole, so their words are compared in the same form.
 */
#include "ats/text/target_roles.h"

#include <algorithm>

#include "ats/text/role_tokens.h"
#include "ats/text/text_table.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Left out of a role's tokens, and stepped over when roleOK looks for a qualifier. The leader
// words are in here too, which is why roleTokens has to put them back.
constexpr std::string_view kFillerWords[] = {
    "senior", "sr", "junior", "jr", "staff", "principal", "lead", "mid", "level", "head",
    "chief", "associate", "pleno", "ssr", "semi", "i", "ii", "iii", "iv", "v", "1", "2", "3",
    "4", "and", "or", "of", "the", "a", "an", "for", "in", "at", "to", "with", "remote",
    "hybrid", "onsite", "de", "da", "do", "dos", "das", "del", "la", "el", "e", "y", "en"};

constexpr std::string_view kLeaderWords[] = {"lead", "head", "chief"};

// Nouns that need a qualifier to tell one job from another.
constexpr std::string_view kGenericNouns[] = {"engineer",   "manager",   "analyst",
                                              "specialist", "consultant", "architect",
                                              "associate",  "representative"};

// Qualifiers that turn a generic noun into a job of another domain.
constexpr std::string_view kOtherDomain[] = {
    "support",   "customer",      "sales",        "presales",   "solutions", "solution",
    "success",   "account",       "accounts",     "field",      "mechanical", "electrical",
    "civil",     "chemical",      "manufacturing", "process",   "hardware",  "facilities",
    "recruiting", "marketing",    "implementation", "partner",  "partnerships", "service",
    "services"};

// Other words that stand for a role's head in a title.
constexpr TextPair kHeadAliases[] = {
    {"qa", "quality"}, {"sre", "production"}, {"technical", "tecnico"}, {"technical", "tecnica"}};

// One of these makes a profile text a role.
constexpr std::string_view kRoleNouns[] = {
    "engineer", "manager", "analyst", "specialist", "consultant",    "architect", "scientist",
    "designer", "lead",    "director", "head",      "owner",         "administrator", "test",
    "devops",   "sre"};

// Families never close to a software role unless the user targets them.
constexpr std::string_view kDistantFamilies[] = {"sales", "customer_support", "industrial",
                                                 "healthcare_clinical", "retail_hospitality"};

constexpr std::string_view kSoftwareWords[] = {"software", "frontend", "backend", "fullstack",
                                               "devops",   "sre",      "web",     "mobile",
                                               "cloud",    "platform", "data",    "ml",
                                               "ai"};

struct Words {
  WordSet fillers{kFillerWords};
  WordSet leaders{kLeaderWords};
  WordSet generic{kGenericNouns};
  WordSet other_domain{kOtherDomain};
  WordSet role_nouns{kRoleNouns};
  WordSet distant{kDistantFamilies};
  WordSet software{kSoftwareWords};
};

const Words& words() {
  static const Words* w = new Words();
  return *w;
}

bool isGeneric(std::string_view t) { return words().generic.Contains(t); }
bool isLeader(std::string_view t) { return words().leaders.Contains(t); }

bool contains(const std::vector<std::string>& tokens, std::string_view t) {
  return std::find(tokens.begin(), tokens.end(), t) != tokens.end();
}

// The word, or one of its head aliases, is among the tokens.
bool present(const std::vector<std::string>& tokens, std::string_view word) {
  if (contains(tokens, word)) return true;
  for (const TextPair& alias : kHeadAliases) {
    // Works one way only: a role headed "qa" accepts "quality" in a title, but one headed
    // "quality" does not accept "qa".
    if (alias.first == word && contains(tokens, alias.second)) return true;
  }
  return false;
}

// Cuts the text before the first occurrence of `needle` unless that opens
// the text. Case is ignored for ASCII letters only: the needles are ASCII,
// and no other character folds to an ASCII letter or space.
void cutAtFirst(std::string& text, std::string_view needle) {
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    bool same = true;
    for (size_t k = 0; k < needle.size() && same; ++k) {
      char c = text[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == needle[k];
    }
    if (same) {
      // "Engineer at Acme" becomes "Engineer". A match at the very start is kept and also ends the
      // search, so a later one is not cut.
      if (i > 0) text.resize(i);
      return;
    }
  }
}

}  // namespace

std::span<const std::string_view> roleFillerWords() { return kFillerWords; }
bool isRoleFiller(std::string_view token) { return words().fillers.Contains(token); }

RoleTokenSet roleTokens(std::string_view role) {
  std::vector<std::string> tokens = canonicalRole(role);
  RoleTokenSet set;
  for (const std::string& t : tokens) {
    if (!isRoleFiller(t)) set.insert(t);
  }
  // Leader words return only where too little is left to tell roles apart. The tokens lead,
  // engineer first leave just engineer and get lead back; lead, backend, engineer leave two and
  // stay without it.
  if (set.size() >= 2) return set;
  for (const std::string& t : tokens) {
    if (isLeader(t)) set.insert(t);
  }
  return set;
}

targetRoles newTargetRoles(std::span<const std::string> roles, const Classifier* classifier) {
  targetRoles out;
  for (const std::string& role : roles) {
    RoleTokenSet set = roleTokens(role);
    // Skipping before anything is pushed keeps heads and toks in step: entry i of both belongs to
    // the same role, and ownJob relies on that.
    if (set.empty()) continue;
    out.heads.push_back(roleHead(role, set));
    out.toks.push_back(std::move(set));
    if (classifier != nullptr) {
      TitleClass cls = classifier->Class(role).first;
      // The families of all roles share one list, as it is only searched. Without a classifier it
      // stays empty and otherFamily answers false.
      out.fams.insert(out.fams.end(), cls.Families.begin(), cls.Families.end());
    }
  }
  return out;
}

std::string headPart(std::string_view title) {
  size_t cut = std::string_view::npos;
  for (std::string_view mark : {",", "|", "(", "\u2013", "\u2014", ":"}) {
    cut = std::min(cut, title.find(mark));
  }
  if (cut != std::string_view::npos && cut > 0) title = title.substr(0, cut);
  // The spaces are part of the match, so "front-end" is not cut. "Engineer - Platform, Berlin"
  // first loses the part from the comma on and then becomes "Engineer".
  size_t dash = title.find(" - ");
  if (dash != std::string_view::npos && dash > 0) title = title.substr(0, dash);
  return std::string(title);
}

// Searches backwards, so the tokens backend, engineer give engineer. The leading part goes first
// so that a "Payments" after a comma does not become the head; the whole role serves when that
// part holds nothing from the set.
std::string roleHead(std::string_view role, const RoleTokenSet& set) {
  for (const std::vector<std::string>& tokens :
       {canonicalRole(headPart(role)), canonicalRole(role)}) {
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
      if (set.contains(*it)) return *it;
    }
  }
  return "";
}

bool roleOK(std::span<const RoleTokenSet> toks, std::string_view title) {
  if (toks.empty()) return true;
  std::vector<std::string> t = canonicalRole(title);
  for (const RoleTokenSet& set : toks) {
    for (size_t j = 0; j < t.size(); ++j) {
      if (!set.contains(t[j])) continue;
      if (!isGeneric(t[j])) return true;
      // A generic noun counts only if its nearest qualifier, past any fillers, is not of another
      // domain. For the role {software, engineer}, the title tokens sales, senior, engineer step
      // back over senior to sales and do not match, while platform, engineer do. A noun with no
      // qualifier before it matches too.
      size_t k = j;
      while (k > 0 && isRoleFiller(t[k - 1])) --k;
      if (k == 0) return true;
      const std::string& qualifier = t[k - 1];
      if (!words().other_domain.Contains(qualifier) || set.contains(qualifier)) return true;
    }
  }
  return false;
}

bool ownJob(const targetRoles& roles, std::string_view title) {
  std::vector<std::string> t = canonicalRole(headPart(title));
  for (size_t i = 0; i < roles.toks.size() && i < roles.heads.size(); ++i) {
    const std::string& head = roles.heads[i];
    if (head.empty() || !present(t, head)) continue;
    // A specific head settles it. A generic or leader head needs another specific word of the same
    // role: for {backend, engineer}, the tokens backend, engineer pass and data, engineer do not.
    // A role of generic and leader words alone can't pass.
    if (!isGeneric(head) && !isLeader(head)) return true;
    for (const std::string& other : roles.toks[i]) {
      if (other == head || isGeneric(other) || isLeader(other)) continue;
      if (present(t, other)) return true;
    }
  }
  return false;
}

// Answers true only on one-sided evidence: a missing classifier, no targeted families or no family
// for the title each give false, and so does a single family that is near or targeted.
bool otherFamily(const targetRoles& roles, std::string_view title, const Classifier* classifier) {
  if (classifier == nullptr || roles.fams.empty()) return false;
  TitleClass cls = classifier->Class(title).first;
  if (cls.Families.empty()) return false;
  for (const std::string& family : cls.Families) {
    if (!words().distant.Contains(family)) return false;
    if (contains(roles.fams, family)) return false;
  }
  std::vector<std::string> f = FamilyTokens(title);
  std::vector<std::string> core;
  for (const std::string& t : f) {
    if (!isRoleFiller(t)) core.push_back(t);
  }
  if (cls.Software || ownJob(roles, title)) return false;
  if (core == std::vector<std::string>{"design", "engineer"}) return false;
  // Comes before the software-word test, so a title whose first family is sales still counts as
  // distant with "cloud" in it. In the other distant families such a word keeps the title.
  if (cls.Families.front() == "sales") return true;
  for (const std::string& t : f) {
    if (words().software.Contains(t)) return false;
  }
  return true;
}

bool isRoleNoun(std::string_view token) { return words().role_nouns.Contains(token); }

std::vector<std::string> ProfileRoles(const Classifier* classifier, const profile::Profile& p) {
  std::vector<std::string> out;
  if (classifier == nullptr) return out;
  // Works on its own copy because it cuts the text. A text is kept only if it has one to six
  // tokens, a role noun, a family known to the classifier and no equal, ignoring case, already in
  // out; the first spelling wins.
  auto offer = [&](std::string text) {
    for (std::string_view needle : {" at ", " @ ", " na ", " em "}) cutAtFirst(text, needle);
    text = base::TrimSpace(text);
    std::vector<std::string> tokens = canonicalRole(text);
    if (tokens.empty() || tokens.size() > 6) return;
    if (std::none_of(tokens.begin(), tokens.end(),
                     [](const std::string& t) { return words().role_nouns.Contains(t); })) {
      return;
    }
    if (classifier->Class(text).first.Families.empty()) return;
    for (const std::string& have : out) {
      if (base::EqualFold(have, text)) return;
    }
    out.push_back(std::move(text));
  };

  // The headline's pieces, each also split at its first " - ".
  std::vector<std::string> pieces = {p.Basics.Headline};
  // Each separator is applied to all the pieces left by the one before, and the pieces keep the
  // headline's order.
  for (std::string_view sep : {"|", "\u2022", "\u00b7", ",", ";", "/", "\u2013", "\u2014"}) {
    std::vector<std::string> next;
    for (const std::string& piece : pieces) {
      for (std::string& part : base::Split(piece, sep)) next.push_back(std::move(part));
    }
    pieces = std::move(next);
  }
  for (const std::string& piece : pieces) {
    size_t dash = piece.find(" - ");
    if (dash == std::string::npos) {
      offer(piece);
    } else {
      offer(piece.substr(0, dash));
      offer(piece.substr(dash + 3));
    }
  }
  // Offered after the headline, so a role found in both keeps the headline's spelling. Only the
  // first two entries are read, in the order the profile holds them.
  for (size_t i = 0; i < p.Experience.size() && i < 2; ++i) offer(p.Experience[i].Title);
  return out;
}

}  // namespace kestrova::ats
