#pragma once
// The local relevance score of a posting, 0 to 100, computed before any AI
// work from the user's profile and preferences and the posting's own
// fields: role points (0-45) for the title, skill points (0-30), fit points
// (0-15) for work mode and place, recency points (0-10).
//
// A Relevance is built once per run and only read afterwards, so one scorer
// may score from several threads at once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/prefilter.h"
#include "ats/text/target_roles.h"
#include "ats/text/text_table.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::ats {

// One skill in normalised form: a single word, or a phrase of several words
// with one space added before and after.
struct skillTerm {
  std::string word;
  std::string phrase;
};

class Relevance {
 public:
  targetRoles roles;
  // At most 60, in the order offered.
  std::vector<skillTerm> skills;
  // The preferred work mode: "remote", "hybrid", "onsite" or "unknown".
  std::string mode;
  locFilter locs;

  // The sum of the four parts, at most 100.
  int64_t Score(const jobs::Job& job, const base::Time& now) const;

  // 35 times the best share of a role's tokens found in the title (cut to a
  // whole number), plus 10 when the title is the user's own job; 0 without
  // roles.
  int64_t roleScore(std::string_view title) const;
  // 8 for each skill in the title, else 3 for each in the description, at
  // most 30.
  int64_t skillScore(const jobs::Job& job) const;
  // Work-mode points (0-10) and place points (0-5).
  int64_t fitScore(const jobs::Job& job) const;

 private:
  friend Relevance NewRelevance(const profile::Profile&, const profile::Preferences&,
                                const Classifier*);
  // Single-word skills by word, and the phrases by their first word, each
  // with its index in `skills`; built with the scorer.
  StringMap<std::vector<size_t>> by_word_;
  WordFilter first_words_;
};

// Recency points: 10 up to 3 days old (or dated in the future), one fewer
// for every six days more, 0 from 58 days; 3 when either time is zero.
int64_t recencyScore(const base::Time& posted, const base::Time& now);

// The scorer for one run: roles from the preferences' TargetRoles (with the
// classifier, may be nullptr), the mode from WorkMode, the location filter
// from Locations, and up to 60 skills from the profile's Skills and then
// each experience's Skills (normalised, at least 2 bytes, no filler words,
// each once).
Relevance NewRelevance(const profile::Profile& p, const profile::Preferences& prefs,
                       const Classifier* classifier);

}  // namespace kestrova::ats
