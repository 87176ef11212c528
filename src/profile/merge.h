#pragma once
// Profile layers and their merge into the working profile.
//
// Each source's profile (the user's own edits, the last imported résumé,
// the LinkedIn profile, the signed-in account) is stored whole as a layer;
// everything else reads their merge. Merge decides field by field which
// layer wins, joins the lists, recognises the same role, school or
// highlight coming from two layers, and, while a user layer exists, holds
// back items the user was already shown (Seen) so nothing the user removed
// comes back. Merging a lone user layer with no Seen gives its tidied form.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile.h"
#include "profile/seen.h"

namespace kestrova::profile {

// Source -> its stored profile; any source may be missing.
using Layers = std::map<Source, Profile>;

// The merge context of one layer: the item keys that must not come back
// from it. A default layer holds nothing back.
struct layer {
  const std::set<std::string, std::less<>>* held = nullptr;
  // The key is not held back.
  bool fresh(std::string_view key) const;
};

// The working profile. The user layer's preferences and answers win whole,
// and its automation unless all seven fields are zero; every other field
// takes the first non-blank, fresh value in the order user, resume,
// linkedin, account; lists are joined without repeats; roles end up in
// display order. Neither the layers nor seen are changed.
Profile Merge(const Layers& layers, const Seen& seen);

// When field is blank, it becomes value trimmed.
void fill(std::string& field, std::string_view value);
// As fill, but a value whose prefix + norm(value) is held back is skipped.
void fill(const layer& l, std::string& field, std::string_view value, std::string_view prefix);

// list followed by the fresh new entries of incoming: each trimmed, empty
// ones, repeats under norm and held-back ones (prefix + norm) skipped.
// Entries already in list are never changed or removed. (Named `union` in
// the design; that is a C++ keyword.)
std::vector<std::string> union_(const layer& l, std::vector<std::string> list,
                                const std::vector<std::string>& incoming, std::string_view prefix);

// Basics fields filled from the incoming layer; new links (by norm of the
// URL) appended as the layer has them.
void mergeBasics(const layer& l, Basics& basics, const Basics& incoming);

// The incoming roles tidied, matched to the result's, and merged: matched
// roles gain ids, blank fields, new highlights and skills; unmatched fresh
// roles are appended; unmatched held-back roles are dropped.
std::vector<Experience> mergeExperience(const layer& l, std::vector<Experience> roles,
                                        const std::vector<Experience>& incoming);

// Incoming schools without repeats, matched to the result's: matched ones
// fill blank degree, field and dates; unmatched fresh ones are appended.
std::vector<Education> mergeEducation(const layer& l, std::vector<Education> schools,
                                      const std::vector<Education>& incoming);

// New languages (by norm of the name) appended as the layer has them; a
// language already present keeps its level.
std::vector<Language> mergeLanguages(const layer& l, std::vector<Language> languages,
                                     const std::vector<Language>& incoming);

// Roles with the same exactRole collapsed into the first, which gains the
// later ones' highlights and skills; the later ones' other fields are lost.
std::vector<Experience> collapseExactRoles(const std::vector<Experience>& roles);

// Stable: current roles first, then later Start text (byte order) first.
void sortExperience(std::vector<Experience>& roles);

// highlights followed by the incoming ones that are neither reworded
// repeats (sameHighlight) of one already present nor rejected by union_.
std::vector<std::string> unionHighlights(const layer& l, std::vector<std::string> highlights,
                                         const std::vector<std::string>& incoming);

}  // namespace kestrova::profile
