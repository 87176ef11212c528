#pragma once
// The experience and education passes of DiffResume: which roles and
// schools of the working profile, the previous import and the new import
// are the same item, and what changed in each pair.
//
// Roles (and schools) are paired three times: working against new, previous
// against new, previous against working. A new role that reaches no working
// role directly still reaches the one its previous version pairs with
// (throughPrev), so a role the résumé reworded twice stays one role.
#include <cstdint>
#include <string_view>
#include <vector>

#include "profile/diff.h"
#include "profile/profile.h"

namespace kestrova::profile {

// Adds the role changes (additions, per-role changes, removals) to d.
void experiencePass(differ& d);

// Adds the school changes (additions, per-school changes, removals) to d.
void educationPass(differ& d);

// Completes current_of (for each new item, its working partner or -1): a
// new item without a working partner whose previous partner p is the
// previous partner of a working item j (prev_of_current[j] == p) that no new
// item has yet, gets the first such j.
void throughPrev(std::vector<int64_t>& current_of, const std::vector<int64_t>& prev_of_new,
                 const std::vector<int64_t>& prev_of_current);

// The changes inside one paired role: working role j, its previous version
// (nullptr when none) and the imported role.
void role(differ& d, int64_t j, const Experience* previous, const Experience& imported);

struct roleDatesResult {
  Dates current;
  Dates proposed;
  bool changed = false;
};

// The role's working dates, the dates the imported role proposes and
// whether that is a change worth listing.
roleDatesResult roleDates(const Experience* previous, const Experience& current,
                          const Experience& imported);

// The texts are equal, or the imported one is a bare year (four
// characters) that the current "YYYY-..." text begins with.
bool sameDate(std::string_view current, std::string_view imported);

}  // namespace kestrova::profile
