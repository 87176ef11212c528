#pragma once
// What LinkedIn shows of the user today, as the profile suggestions see it:
// the "linkedin" layer as last imported (the baseline) with a short content
// hash, the summary stored beside each set of suggestions so the window can
// tell what changed on LinkedIn since, the facts the user's other sources
// know of a LinkedIn role but LinkedIn lacks (complements), and the
// re-anchoring of stored experience edits onto the current baseline.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/achievement.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "profile/profile.h"
#include "profile/seen.h"
#include "store/store.h"
#include "store/suggestions.h"
#include "tasks/linkedin.h"

namespace kestrova::app {

struct LinkedInBaseline {
  profile::Profile Profile;  // the "linkedin" layer as stored
  base::Time ReadAt;         // when an import last stored it
  std::string Hash;          // 16 lower-case hex digits of its content
};
KESTROVA_JSON(LinkedInBaseline,
              M("profile", &Self::Profile),
              M("readAt", &Self::ReadAt),
              M("hash", &Self::Hash))

// The baseline, or nullopt when no LinkedIn layer is stored. A layer that
// cannot be read is an error.
base::Result<std::optional<LinkedInBaseline>> linkedInBaseline(store::Store& st);

// The first 8 bytes of the SHA-256 of the profile's stored JSON, in hex.
std::string baselineHash(const profile::Profile& p);

// Headline and about text as they are; one "company · title" line per role.
store::BaselineSummary summarize(const profile::Profile& p);

// Lower case, runs of white space made single blanks, ends trimmed.
std::string factKey(std::string_view text);

struct Complements {
  std::vector<tasks::RoleComplement> Roles;
  std::vector<store::AmbiguousRole> Ambiguous;
};

// The highlights and skills the résumé, the user's own edits and the
// achievement bank hold for a LinkedIn role that the role itself lacks, one
// entry per role and source, ordered by role (résumé, user, then bank for
// one role). Roles that fit several LinkedIn roles come back as ambiguous.
Complements linkedInComplements(const std::map<profile::Source, profile::Profile>& layers,
                                const profile::Seen& seen,
                                const std::vector<bank::Achievement>& bank,
                                const profile::Profile& baseline);

// A copy of the suggestions whose experience edits point at the baseline's
// roles as they are now: an edit keeps its role while it still names it,
// follows it when it moved, and gets -1 when it is gone or another edit
// took it first.
store::LinkedInSuggestions onBaseline(const store::LinkedInSuggestions& suggestions,
                                      const profile::Profile& baseline);

}  // namespace kestrova::app
