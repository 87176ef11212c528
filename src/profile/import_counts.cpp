/*
 * Compares profiles and reports the result as counts or source names. Added pairs roles and
 * schools through the merge's own matchers, and compares highlights, skills, links, languages and
 * certifications as sets of norm forms, with keySet building the old side and countNew counting
 * against it. ContactSources works backwards, from a merged contact value to the layer that holds
 * it. Neither function keeps state or changes its arguments.
 */
#include "profile/import_counts.h"

#include "profile/identity.h"

namespace kestrova::profile {

namespace {

std::string Text(const std::string& s) { return s; }
std::string LinkURL(const Link& l) { return l.URL; }
std::string languageLabel(const Language& l) { return l.Name; }

// Stored as the exact std::function type because keySet and countNew deduce T from this argument
// too, and a plain function would not deduce.
const std::function<std::string(const std::string&)> kText = Text;

}  // namespace

ImportDiff Added(const Profile& old_p, const Profile& new_p) {
  ImportDiff d;

  // roles[i] is the index in old_p.Experience of the partner of new role i, or negative when it
  // has none.
  const std::vector<int64_t> roles = matchMergeRoles(old_p.Experience, new_p.Experience);
  for (size_t i = 0; i < new_p.Experience.size(); ++i) {
    const Experience& role = new_p.Experience[i];
    if (roles[i] < 0) {
      ++d.Roles;
      // With an empty old set, each distinct non-blank highlight of the new role counts.
      d.Highlights += countNew({}, role.Highlights, kText);
    } else {
      const Experience& old_role = old_p.Experience[static_cast<size_t>(roles[i])];
      // Compared with the matched role only, so a highlight moved here from another role counts as
      // new.
      d.Highlights += countNew(keySet(old_role.Highlights, kText), role.Highlights, kText);
    }
  }

  d.Skills = countNew(keySet(old_p.Skills, kText), new_p.Skills, kText);

  for (int64_t m : matchMergeEducation(old_p.Education, new_p.Education)) {
    if (m < 0) ++d.Education;
  }

  const std::function<std::string(const Link&)> url = LinkURL;
  d.Links = countNew(keySet(old_p.Basics.Links, url), new_p.Basics.Links, url);

  const Basics& ob = old_p.Basics;
  const Basics& nb = new_p.Basics;
  const std::pair<const std::string*, const std::string*> details[] = {
      {&ob.Name, &nb.Name},         {&ob.Email, &nb.Email},       {&ob.Phone, &nb.Phone},
      {&ob.Location, &nb.Location}, {&ob.Headline, &nb.Headline}, {&ob.Summary, &nb.Summary}};
  for (const auto& [before, after] : details) {
    // A replaced value adds nothing: "Ana" to "Ana Souza" leaves the count as it was.
    if (blank(*before) && !blank(*after)) ++d.Details;
  }

  const std::function<std::string(const Language&)> name = languageLabel;
  d.Languages = countNew(keySet(old_p.Languages, name), new_p.Languages, name);
  d.Certs = countNew(keySet(old_p.Certs, kText), new_p.Certs, kText);
  return d;
}

std::map<std::string, Source> ContactSources(const Layers& layers, const Profile& merged) {
  using Field = std::string Basics::*;
  const std::pair<std::string_view, Field> fields[] = {{kContactName, &Basics::Name},
                                                       {kContactEmail, &Basics::Email},
                                                       {kContactPhone, &Basics::Phone},
                                                       {kContactLocation, &Basics::Location}};
  // The array order is the precedence, because the inner loop stops at its first hit.
  const std::string_view imported[] = {SourceResume, SourceLinkedIn, SourceAccount};

  std::map<std::string, Source> out;
  for (const auto& [key, field] : fields) {
    const std::string want = norm(merged.Basics.*field);
    // Without this check an empty merged value would match a layer whose field is empty as well.
    if (want.empty()) continue;
    for (std::string_view source : imported) {
      auto it = layers.find(std::string(source));
      if (it == layers.end()) continue;
      if (norm(it->second.Basics.*field) == want) {
        out.emplace(std::string(key), std::string(source));
        break;
      }
    }
  }
  return out;
}

}  // namespace kestrova::profile
