#pragma once
// One suggestion of the stored LinkedIn suggestion set as an assist step:
// which keys name a suggestion, how a key becomes the step's task, what a
// confirmed step records, and the limits on the program clicking Save for
// the user (the user's consent, at most 10 saves per local day and 60 s
// between two).
//
// Suggestion keys: "headline", "about", "skills" (fills the next suggested
// skill not yet applied), "skill:<name>" (marked when its skill is saved,
// never filled directly), "exp:<64-character experience id>", and
// "exp-<n>" / "note-<n>" (marked by hand only).
//
// Every time-dependent function takes `now`, so callers pass their clock.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/linkedin/linkedin_assist.h"
#include "base/errors.h"
#include "base/time.h"
#include "linkedin/linkedin.h"
#include "profile/profile.h"
#include "store/store.h"
#include "store/suggestions.h"

namespace kestrova::app {

inline constexpr std::string_view kAppSavesKey = "linkedin.assist.app_saves";
inline constexpr int64_t kAppSavesPerDay = 10;
inline constexpr base::Duration kAppSaveGap = 60 * base::Second;

// Whether the key names a suggestion (see above); numbers are plain
// decimals: digits only, no leading zero unless the number is 0.
bool validSuggestionKey(std::string_view key);

// The task that fills a suggestion and the key its step carries ("skills"
// becomes "skill:" and the skill it fills).
struct suggestionStep {
  linkedin::Task Task;
  std::string Key;
};
// The step for a key, given the LinkedIn profile's positions as last read,
// the keys already applied in the set and the suggestions pinned to those
// positions. The task's Save is left false.
base::Result<suggestionStep> suggestionTask(std::string_view key, const std::vector<profile::Experience>& positions,
                                            const std::vector<std::string>& applied,
                                            const store::LinkedInSuggestions& suggestions);

// Every suggested skill has its "skill:" key applied in the set; false
// when the marks cannot be read.
bool allSkillsApplied(store::Store& s, std::string_view set, const std::vector<std::string>& skills);

// When the program clicked Save for the user; empty when missing or
// unreadable.
std::vector<base::Time> appSaves(store::Store& s);
// Adds a save at now, keeping the last 7 days; a failure is only logged.
void recordAppSave(store::Store& s, const base::Time& now);
// Whether the program may click Save for the user now: not while a
// LinkedIn warning holds what it does for the user, not after 10 saves
// since local midnight, not within 60 s of the latest save.
base::Status appSaveAdmit(store::Store& s, const base::Time& now);

// How a suggestion step of the set ended: a confirmed save marks its key
// (and "skills" once the last suggested skill is in) with source "assist",
// counting an app save first when the program clicked Save; any other end
// is left to the runner (empty phase).
stepEnd suggestionEnd(store::Store& s, std::string_view set, std::string_view key,
                      const std::vector<std::string>& skills, const linkedin::Outcome& o, const base::Time& now);

}  // namespace kestrova::app
