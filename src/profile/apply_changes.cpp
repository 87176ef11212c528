/*
 * Builds a new profile from a change list in two passes. ApplyChanges walks the changes in list
 * order and hands each accepted one to the function for its section, which writes replaced values
 * straight into the copy and records removals in a shared collected. finish then carries out what
 * was recorded, while the recorded indexes still match the lists, and sorts the roles as its last
 * step. The section functions return whether they took the change, and those results make up the
 * count.
 */
#include "profile/apply_changes.h"

#include <set>

#include "base/text.h"
#include "profile/merge.h"

namespace kestrova::profile {

namespace {

using base::TrimSpace;

// What is collected for one role and applied once the loop is done.
struct roleEdit {
  // Beats the other edits: finish leaves the role out without looking at the rest of this struct.
  bool drop = false;
  // Positions in Highlights as they were before the loop, unlike skills, which are matched by
  // their norm form.
  std::set<int64_t> dropItems;
  std::vector<std::string> addItems;
  std::set<std::string> dropSkills;  // norm forms
  std::vector<std::string> addSkills;
};

// Filled during the loop and read once by finish. The indexes in schools and edits count positions
// in the copied profile before anything is removed, so nothing in the loop may insert into or
// erase from its Experience or Education. edits has entries just for roles with something to carry
// out at the end.
struct collected {
  std::set<std::string> links;      // link keys to remove
  std::set<std::string> skills;     // norm forms
  std::set<std::string> certs;      // norm forms
  std::set<std::string> languages;  // language keys
  std::set<int64_t> schools;        // indexes to remove
  std::vector<Experience> rolesToAdd;
  std::vector<Education> schoolsToAdd;
  std::map<int64_t, roleEdit> edits;
};

// Appends value unless the list holds it already (under norm).
void appendNew(std::vector<std::string>& list, const std::string& value) {
  if (!containsNorm(list, value)) list.push_back(value);
}

// Additions go into the profile at once while removals wait for finish. A skill that is both added
// and removed under one norm form is therefore gone at the end, whichever change came first.
bool applySkills(const Change& c, const std::string& value, Profile& out, collected& k) {
  if (c.Field == "skill" || c.Field == "certification") {
    const bool skill = c.Field == "skill";
    if (c.Kind == kRemoved) {
      (skill ? k.skills : k.certs).insert(norm(c.Old));
    } else {
      appendNew(skill ? out.Skills : out.Certs, value);
    }
    return true;
  }
  // The language is found by key and not by position, so the change does nothing and reports false
  // once the language has been renamed to one with another key.
  if (c.Field == "languageLevel") {
    for (Language& l : out.Languages) {
      if (languageKey(l.Name) == c.scope) {
        l.Level = value;
        return true;
      }
    }
    return false;
  }
  if (c.Field == "language") {
    if (c.Kind == kRemoved) {
      k.languages.insert(languageKey(c.Old));
      return true;
    }
    // A language already there under another spelling keeps its name and level, and the change
    // still counts as applied. The level of a new one travels in Note.
    const std::string key = languageKey(value);
    bool present = false;
    for (const Language& l : out.Languages) present = present || languageKey(l.Name) == key;
    if (!present) out.Languages.push_back(Language{value, c.Note});
    return true;
  }
  return false;
}

bool applyBasics(const Change& c, const std::string& value, Profile& out, collected& k) {
  // Plain fields have no removal branch: a removal sets the field to the change's New, which
  // clears it when New is empty.
  if (c.Field != "link") return setBasic(out.Basics, c.Field, value);
  if (c.Kind == kRemoved) {
    k.links.insert(linkKey(c.Old));
    return true;
  }
  const std::string key = linkKey(value);
  bool present = false;
  for (const Link& l : out.Basics.Links) present = present || linkKey(l) == key;
  if (!present) out.Basics.Links.push_back(Link{c.Note, value});
  return true;
}

bool applyEducation(const Change& c, const std::string& value, const std::optional<Dates>& dates,
                    Profile& out, collected& k, int64_t schools) {
  // The index comes from a list made earlier and may be -1 or past the end, so it is checked
  // before it is used on the vector.
  const bool in_range = c.at.entry >= 0 && c.at.entry < schools;
  if (c.Field == "education") {
    if (c.Kind == kAdded && c.Education) {
      k.schoolsToAdd.push_back(*c.Education);
      return true;
    }
    if (!in_range) return false;
    k.schools.insert(c.at.entry);
    return true;
  }
  if (!in_range) return false;
  Education& e = out.Education[static_cast<size_t>(c.at.entry)];
  // A "dates" change without dates drops to the last branch and reports false, leaving the school
  // alone.
  if (c.Field == "school") e.School = value;
  else if (c.Field == "degree") e.Degree = value;
  else if (c.Field == "field") e.Field = value;
  else if (c.Field == "dates" && dates) {
    e.Start = dates->Start;
    e.End = dates->End;
  } else {
    return false;
  }
  return true;
}

bool applyExperience(const Change& c, const std::string& value, const std::optional<Dates>& dates,
                     Profile& out, collected& k, int64_t roles) {
  const bool in_range = c.at.entry >= 0 && c.at.entry < roles;
  // Tested before the range check, since a new role has no existing entry to point at.
  if (c.Field == "role" && c.Kind == kAdded && c.Role) {
    k.rolesToAdd.push_back(cleanRole(cloneRole(*c.Role)));
    return true;
  }
  // From here on the entry must exist, because r refers directly into the profile.
  if (!in_range) return false;
  Experience& r = out.Experience[static_cast<size_t>(c.at.entry)];
  if (c.Field == "role") {
    k.edits[c.at.entry].drop = true;
  } else if (c.Field == "company") {
    r.Company = value;
  } else if (c.Field == "title") {
    r.Title = value;
  } else if (c.Field == "location") {
    r.Location = value;
  } else if (c.Field == "dates") {
    if (!dates) return false;
    r.Start = dates->Start;
    r.End = dates->End;
    r.Current = dates->Current;
  } else if (c.Field == "highlight") {
    // An addition needs no item index. The other kinds do, and it stays right throughout the loop
    // because Highlights keeps its length until finish: a changed item is overwritten in place, a
    // removed one is only noted.
    if (c.Kind == kAdded) {
      k.edits[c.at.entry].addItems.push_back(value);
      return true;
    }
    if (c.at.item < 0 || c.at.item >= static_cast<int64_t>(r.Highlights.size())) return false;
    if (c.Kind == kRemoved) {
      k.edits[c.at.entry].dropItems.insert(c.at.item);
    } else {
      r.Highlights[static_cast<size_t>(c.at.item)] = value;
    }
  } else if (c.Field == "roleSkill") {
    if (c.Kind == kAdded) {
      k.edits[c.at.entry].addSkills.push_back(value);
    } else {
      k.edits[c.at.entry].dropSkills.insert(norm(c.Old));
    }
  } else {
    return false;
  }
  return true;
}

template <class T, class Key>
void removeMarked(std::vector<T>& list, const std::set<std::string>& marked, Key key) {
  if (marked.empty()) return;
  std::vector<T> kept;
  for (T& e : list) {
    // The key is read before the element is moved from; the kept elements stay in order.
    if (!marked.contains(key(e))) kept.push_back(std::move(e));
  }
  list = std::move(kept);
}

// Drops come before additions, and appendNew compares with what is left. Dropping item 0 of {"A
// one", "B two"} and adding "a one" gives {"B two", "a one"}; the other way round the addition
// would be taken for a repeat and lost.
Experience edited(Experience r, const roleEdit& e) {
  std::vector<std::string> items;
  for (size_t i = 0; i < r.Highlights.size(); ++i) {
    if (!e.dropItems.contains(static_cast<int64_t>(i))) items.push_back(std::move(r.Highlights[i]));
  }
  for (const std::string& t : e.addItems) appendNew(items, t);
  r.Highlights = std::move(items);

  std::vector<std::string> skills;
  for (std::string& s : r.Skills) {
    if (!e.dropSkills.contains(norm(s))) skills.push_back(std::move(s));
  }
  for (const std::string& t : e.addSkills) appendNew(skills, t);
  r.Skills = std::move(skills);
  return r;
}

void finish(Profile& out, collected& k) {
  removeMarked(out.Basics.Links, k.links, [](const Link& l) { return linkKey(l); });
  removeMarked(out.Skills, k.skills, [](const std::string& s) { return norm(s); });
  removeMarked(out.Certs, k.certs, [](const std::string& s) { return norm(s); });
  removeMarked(out.Languages, k.languages, [](const Language& l) { return languageKey(l.Name); });

  std::vector<Experience> roles;
  for (size_t j = 0; j < out.Experience.size(); ++j) {
    // Looked up with find, since [] would add an empty edit for an untouched role.
    auto e = k.edits.find(static_cast<int64_t>(j));
    if (e == k.edits.end()) {
      roles.push_back(std::move(out.Experience[j]));
    } else if (!e->second.drop) {
      roles.push_back(edited(std::move(out.Experience[j]), e->second));
    }
  }
  // New roles join after the indexed pass, so no recorded edit can hit them.
  for (Experience& r : k.rolesToAdd) roles.push_back(std::move(r));
  out.Experience = std::move(roles);

  std::vector<Education> schools;
  for (size_t j = 0; j < out.Education.size(); ++j) {
    if (!k.schools.contains(static_cast<int64_t>(j))) schools.push_back(std::move(out.Education[j]));
  }
  for (Education& s : k.schoolsToAdd) schools.push_back(std::move(s));
  out.Education = std::move(schools);

  // Has to stay last: sorting moves roles about, and the indexes in k.edits would then point at
  // the wrong ones.
  sortExperience(out.Experience);
}

}  // namespace

std::map<std::string, Decision> decisionsByID(const std::vector<Decision>& decisions) {
  std::map<std::string, Decision> out;
  // Assignment overwrites an earlier entry, where emplace would keep it.
  for (const Decision& d : decisions) out[d.ID] = d;
  return out;
}

Profile cloneProfile(const Profile& p) {
  // The JSON trip gives the values a stored layer would hold (seniority
  // levels tidied, invalid UTF-8 replaced). A copy already owns its lists,
  // so should the trip ever fail the plain copy is the best answer.
  base::Result<std::string> text = base::json::Marshal(p);
  if (!text) return p;
  Profile out;
  if (!base::json::Unmarshal(*text, out)) return p;
  return out;
}

Experience cloneRole(const Experience& role) { return role; }

bool setBasic(Basics& basics, std::string_view field, std::string value) {
  std::string* target = nullptr;
  if (field == "name") target = &basics.Name;
  else if (field == "email") target = &basics.Email;
  else if (field == "phone") target = &basics.Phone;
  else if (field == "location") target = &basics.Location;
  else if (field == "headline") target = &basics.Headline;
  else if (field == "summary") target = &basics.Summary;
  if (target == nullptr) return false;
  *target = std::move(value);
  return true;
}

std::pair<Profile, int64_t> ApplyChanges(const std::vector<Change>& changes,
                                         const std::vector<Decision>& decisions,
                                         const Profile& working) {
  Profile out = cloneProfile(working);
  const std::map<std::string, Decision> table = decisionsByID(decisions);
  // The sizes hold for the whole loop, as new roles and schools wait in k.
  const auto roles = static_cast<int64_t>(out.Experience.size());
  const auto schools = static_cast<int64_t>(out.Education.size());
  collected k;
  int64_t count = 0;

  for (const Change& c : changes) {
    auto found = table.find(c.ID);
    if (found == table.end()) continue;
    const Decision& d = found->second;
    // A rejection and an unknown action are treated alike.
    if (d.Action != kActionAccept && d.Action != kActionEdit) continue;

    std::string value = c.New;
    std::optional<Dates> dates = c.NewDates;
    // An edit of a change that is not Editable falls through and is applied as an accept, with the
    // proposed value.
    if (d.Action == kActionEdit && c.Editable) {
      if (c.Field == "dates") {
        if (!d.Dates) continue;
        Dates edit;
        edit.Start = TrimSpace(d.Dates->Start);
        edit.Current = d.Dates->Current;
        // A current role has no end, so one sent along is discarded: " 2018-05 ", "2020" and true
        // become "2018-05", "" and true.
        edit.End = edit.Current ? "" : TrimSpace(d.Dates->End);
        dates = edit;
      } else {
        value = TrimSpace(d.Value);
        // An edit can therefore not blank a field; that takes an accepted removal.
        if (value.empty()) continue;
      }
    }

    bool applied = false;
    if (c.Section == kSectionBasics) applied = applyBasics(c, value, out, k);
    else if (c.Section == kSectionSkills) applied = applySkills(c, value, out, k);
    else if (c.Section == kSectionEducation) applied = applyEducation(c, value, dates, out, k, schools);
    else if (c.Section == kSectionExperience) applied = applyExperience(c, value, dates, out, k, roles);
    // Counts changes that were taken, also when the profile already held the value. An unknown
    // section leaves applied false.
    if (applied) ++count;
  }
  finish(out, k);
  // The move matters: naming out inside the braces would copy the whole profile.
  return {std::move(out), count};
}

}  // namespace kestrova::profile
