/*
 * Builds one profile by folding the layers into an empty one in the order of Sources. Earlier
 * layers win, because fill writes only blank fields and the list merges append what is not there
 * yet. When there is a user layer, the other layers are also filtered by the keys recorded in
 * seen, each a prefix plus a normalized value or item key. Preferences, answers and automation
 * settings are taken from the user layer alone.
 */
#include "profile/merge.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "profile/highlights.h"
#include "profile/identity.h"

namespace kestrova::profile {

// Without a held set, every key is fresh and nothing is filtered.
bool layer::fresh(std::string_view key) const { return held == nullptr || !held->contains(key); }

// A blank value leaves the field empty, so a later layer can still fill it.
void fill(std::string& field, std::string_view value) {
  if (blank(field)) field = base::TrimSpace(value);
}

void fill(const layer& l, std::string& field, std::string_view value, std::string_view prefix) {
  if (!l.fresh(std::string(prefix) + norm(value))) return;
  fill(field, value);
}

std::vector<std::string> union_(const layer& l, std::vector<std::string> list,
                                const std::vector<std::string>& incoming, std::string_view prefix) {
  // Entries already in the list stay as they are, even repeats among them; only incoming ones are
  // trimmed and checked. Each accepted entry joins present, so a second copy in the same incoming
  // list is dropped too.
  std::set<std::string, std::less<>> present;
  for (const std::string& e : list) present.insert(norm(e));
  for (const std::string& e : incoming) {
    std::string trimmed = base::TrimSpace(e);
    if (trimmed.empty()) continue;
    std::string n = norm(trimmed);
    if (present.contains(n) || !l.fresh(std::string(prefix) + n)) continue;
    list.push_back(std::move(trimmed));
    present.insert(std::move(n));
  }
  return list;
}

void mergeBasics(const layer& l, Basics& basics, const Basics& incoming) {
  fill(l, basics.Name, incoming.Name, "name:");
  fill(l, basics.Email, incoming.Email, "email:");
  fill(l, basics.Phone, incoming.Phone, "phone:");
  fill(l, basics.Location, incoming.Location, "location:");
  fill(l, basics.Headline, incoming.Headline, "headline:");
  fill(l, basics.Summary, incoming.Summary, "summary:");
  std::set<std::string, std::less<>> urls;
  for (const Link& link : basics.Links) urls.insert(norm(link.URL));
  for (const Link& link : incoming.Links) {
    std::string n = norm(link.URL);
    if (n.empty() || urls.contains(n) || !l.fresh("link:" + n)) continue;
    basics.Links.push_back(link);
    urls.insert(std::move(n));
  }
}

std::vector<std::string> unionHighlights(const layer& l, std::vector<std::string> highlights,
                                         const std::vector<std::string>& incoming) {
  // Incoming highlights are compared with those present on entry, not with one another. Two
  // reworded versions arriving together can both be added; union_ removes only those equal under
  // norm.
  std::vector<HighlightWords> present;
  present.reserve(highlights.size());
  for (const std::string& h : highlights) present.push_back(wordsOf(h));
  std::vector<std::string> fresh;
  for (const std::string& h : incoming) {
    HighlightWords w = wordsOf(h);
    bool repeat = std::any_of(present.begin(), present.end(),
                              [&w](const HighlightWords& p) { return sameHighlight(w, p); });
    if (!repeat) fresh.push_back(h);
  }
  return union_(l, std::move(highlights), fresh, "highlight:");
}

std::vector<Experience> collapseExactRoles(const std::vector<Experience>& roles) {
  const layer none;
  std::vector<Experience> out;
  // Holds positions in out and not pointers, since push_back may move the elements.
  std::map<std::string, size_t> first;
  for (const Experience& role : roles) {
    std::string key = exactRole(role);
    auto it = first.find(key);
    if (it == first.end()) {
      first.emplace(std::move(key), out.size());
      Experience kept = role;
      // The first copy also goes through union_, starting from an empty list, so repeats inside a
      // single role disappear as well. Later copies add only highlights and skills; the other
      // fields stay those of the first.
      kept.Highlights = union_(none, {}, role.Highlights, "highlight:");
      kept.Skills = union_(none, {}, role.Skills, "roleskill:");
      out.push_back(std::move(kept));
      continue;
    }
    Experience& kept = out[it->second];
    kept.Highlights = union_(none, std::move(kept.Highlights), role.Highlights, "highlight:");
    kept.Skills = union_(none, std::move(kept.Skills), role.Skills, "roleskill:");
  }
  return out;
}

std::vector<Experience> mergeExperience(const layer& l, std::vector<Experience> roles,
                                        const std::vector<Experience>& incoming_roles) {
  const std::vector<Experience> incoming = collapseExactRoles(incoming_roles);
  // The indexes refer to roles as it is now. They stay valid in the loop because new roles are
  // only appended, so the order must not change before it ends.
  const std::vector<int64_t> match = matchMergeRoles(roles, incoming);
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Experience& in = incoming[i];
    const bool held = !l.fresh("role:" + roleSeenKey(in));
    if (match[i] >= 0) {
      Experience& have = roles[static_cast<size_t>(match[i])];
      // The ids are filled even for a held role, while its location and dates are not.
      fill(have.ID, in.ID);
      fill(have.CompanyID, in.CompanyID);
      if (!held) {
        fill(have.Location, in.Location);
        fill(have.Start, in.Start);
        // End and Current are taken together, and only when neither is set. A role marked current
        // therefore does not receive an end of "2021" from a later layer.
        if (have.End.empty() && !have.Current) {
          have.End = in.End;
          have.Current = in.Current;
        }
      }
      // Highlights and skills are filtered by their own keys, so a held role that has a match can
      // still contribute new ones.
      have.Highlights = unionHighlights(l, std::move(have.Highlights), in.Highlights);
      have.Skills = union_(l, std::move(have.Skills), in.Skills, "roleskill:");
      continue;
    }
    if (held) continue;
    Experience added = in;
    added.Company = base::TrimSpace(in.Company);
    added.Title = base::TrimSpace(in.Title);
    roles.push_back(std::move(added));
  }
  return roles;
}

std::vector<Education> mergeEducation(const layer& l, std::vector<Education> schools,
                                      const std::vector<Education>& incoming_schools) {
  std::vector<Education> incoming;
  std::set<std::string> keys;
  for (const Education& e : incoming_schools) {
    // The first school with a given key is kept and later ones are dropped whole, without filling
    // its gaps.
    if (keys.insert(educationKey(e)).second) incoming.push_back(e);
  }
  const std::vector<int64_t> match = matchMergeEducation(schools, incoming);
  for (size_t i = 0; i < incoming.size(); ++i) {
    const Education& in = incoming[i];
    // A held school is skipped whether or not it has a match, so it fills no fields either.
    if (!l.fresh("education:" + educationKey(in))) continue;
    if (match[i] < 0) {
      schools.push_back(in);
      continue;
    }
    Education& have = schools[static_cast<size_t>(match[i])];
    fill(have.Degree, in.Degree);
    fill(have.Field, in.Field);
    fill(have.Start, in.Start);
    fill(have.End, in.End);
  }
  return schools;
}

std::vector<Language> mergeLanguages(const layer& l, std::vector<Language> languages,
                                     const std::vector<Language>& incoming) {
  std::set<std::string, std::less<>> present;
  for (const Language& lang : languages) present.insert(norm(lang.Name));
  for (const Language& lang : incoming) {
    if (base::TrimSpace(lang.Name).empty()) continue;
    std::string n = norm(lang.Name);
    if (present.contains(n) || !l.fresh("language:" + n)) continue;
    languages.push_back(lang);
    present.insert(std::move(n));
  }
  return languages;
}

void sortExperience(std::vector<Experience>& roles) {
  // Current roles come first, then later starts. Starts compare as text, so "2021-05" precedes
  // "2021", which precedes "2020-12", and an empty start comes last in its group. Ties keep the
  // order in which the layers were merged.
  std::stable_sort(roles.begin(), roles.end(), [](const Experience& a, const Experience& b) {
    if (a.Current != b.Current) return a.Current;
    return a.Start > b.Start;
  });
}

Profile Merge(const Layers& layers, const Seen& seen) {
  Profile out = New();
  const auto user = layers.find(std::string(SourceUser));
  const bool has_user = user != layers.end();
  if (has_user) {
    out.Preferences = user->second.Preferences;
    out.Answers = user->second.Answers;
    // Zero settings are not copied, which keeps the ones New() provided.
    if (!user->second.Automation.IsZero()) out.Automation = user->second.Automation;
  }

  std::set<std::string, std::less<>> held;
  // The keys of all sources go into one set, so a key recorded under one source also holds back
  // the same item from another.
  for (const auto& [source, keys] : seen) held.insert(keys.begin(), keys.end());

  for (std::string_view source : Sources) {
    const auto it = layers.find(std::string(source));
    if (it == layers.end()) continue;
    const Profile& p = it->second;
    layer l;
    // The user's own layer is never filtered, and without a user layer no layer is. The pointer
    // refers to the local set above, which outlives each l.
    if (has_user && source != SourceUser) l.held = &held;
    mergeBasics(l, out.Basics, p.Basics);
    out.Experience = mergeExperience(l, std::move(out.Experience), p.Experience);
    out.Education = mergeEducation(l, std::move(out.Education), p.Education);
    out.Skills = union_(l, std::move(out.Skills), p.Skills, "skill:");
    out.Certs = union_(l, std::move(out.Certs), p.Certs, "cert:");
    out.Languages = mergeLanguages(l, std::move(out.Languages), p.Languages);
  }
  sortExperience(out.Experience);
  return out;
}

}  // namespace kestrova::profile
