/*
 * Turns a role into a hash key, stamps that key and a trimmed copy of the role on each matching
 * edit, and later uses the key to find the role again. Binding must come before resolving, since
 * an edit without both values resolves to nothing.
 */
#include "tasks/experience_identity.h"

#include <cstdint>

#include "base/hash.h"
#include "base/json.h"

namespace kestrova::tasks {

namespace {

void appendText(std::string& out, const std::string& s) {
  // A length of 1 means only the opening bracket is there, so the first item gets no comma.
  if (out.size() > 1) out += ',';
  base::json::AppendString(out, s);
}

}  // namespace

std::string ExperienceKey(const profile::Experience& role) {
  // Written with the escaping of all the program's JSON ("&" as \u0026,
  // invalid UTF-8 as U+FFFD): keys stored with earlier edits must keep
  // matching.
  std::string array = "[";
  if (!role.ID.empty()) {
    appendText(array, "source");
    appendText(array, role.ID);
    appendText(array, role.CompanyID);
  } else {
    appendText(array, role.CompanyID);
    appendText(array, role.Company);
    appendText(array, role.Title);
    appendText(array, role.Location);
    appendText(array, role.Start);
    appendText(array, role.End);
    array += role.Current ? ",true" : ",false";
  }
  array += ']';
  return base::Sha256Hex(array);
}

void BindExperienceEdits(std::vector<ExperienceEdit>& edits,
                         const std::vector<profile::Experience>& roles) {
  for (ExperienceEdit& edit : edits) {
    // Cleared before the checks, so an edit that fails them cannot keep values it arrived with.
    edit.ExperienceID.clear();
    edit.Target.reset();
    // The negative test comes first because the index is cast to an unsigned size below.
    if (edit.Index < 0 || edit.Index >= static_cast<int64_t>(roles.size())) continue;
    const profile::Experience& role = roles[static_cast<size_t>(edit.Index)];
    if (role.Company != edit.Company) continue;
    profile::Experience target = role;
    target.Highlights.clear();
    target.Skills.clear();
    edit.ExperienceID = ExperienceKey(role);
    edit.Target = std::move(target);
  }
}

std::optional<profile::Experience> ResolveExperience(const std::vector<profile::Experience>& roles,
                                                     const ExperienceEdit& edit) {
  if (!edit.Target || edit.ExperienceID.empty()) return std::nullopt;
  // Highlights and skills are outside the key, so the trimmed target still hashes to the role's
  // own key.
  if (ExperienceKey(*edit.Target) != edit.ExperienceID) return std::nullopt;
  const profile::Experience* found = nullptr;
  for (const profile::Experience& role : roles) {
    if (ExperienceKey(role) != edit.ExperienceID) continue;
    if (found) return std::nullopt;  // two roles share the key: which one is unknown
    found = &role;
  }
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace kestrova::tasks
