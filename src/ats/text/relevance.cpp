/*
 * Rates a posting against one user's roles, skills, work mode and places. NewRelevance does the
 * costly preparation once, and Score then adds four independent parts without changing the scorer.
 * Skills and posting texts go through the same normalisation, which is why plain string comparison
 * is enough to match them. The skill list and its two lookup tables refer to each other by index
 * and first word, so they have to be filled together.
 */
#include "ats/text/relevance.h"

#include <algorithm>

#include "ats/text/norm_text.h"
#include "ats/text/role_tokens.h"
#include "ats/text/work_mode.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr size_t kMaxSkills = 60;
constexpr int64_t kMaxSkillPoints = 30;

// Which skills occur in one padded normText form: a word as a whole word,
// a phrase anywhere. A phrase starts with a space and holds single spaces,
// so it can only occur where a word of the text begins; one pass over the
// words therefore finds every skill.
std::vector<bool> skillsIn(std::string_view padded, const std::vector<skillTerm>& skills,
                           const StringMap<std::vector<size_t>>& by_word,
                           const WordFilter& first_words) {
  // The result runs parallel to skills, index by index; skillScore relies on this to compare title
  // and description.
  std::vector<bool> found(skills.size(), false);
  if (by_word.empty()) {
    // A scorer not made by NewRelevance: test each skill by itself.
    for (size_t i = 0; i < skills.size(); ++i) {
      const skillTerm& s = skills[i];
      found[i] = (!s.word.empty() && padded.find(" " + s.word + " ") != std::string_view::npos) ||
                 (!s.phrase.empty() && padded.find(s.phrase) != std::string_view::npos);
    }
    return found;
  }
  // Each word must be a view into padded itself, as its offset is taken by pointer difference. The
  // leading pad puts the first word at offset 1, so stepping back one character stays inside the
  // text.
  for (std::string_view word : spaceWords(padded)) {
    // A cheap test before the table lookup. A "no" is final, so the filter must hold the first
    // word of every skill; a "yes" still needs the lookup.
    if (!first_words.MayHold(word)) continue;
    auto it = by_word.find(word);
    if (it == by_word.end()) continue;
    // The space before the word, where a phrase would begin.
    std::string_view from = padded.substr(static_cast<size_t>(word.data() - padded.data()) - 1);
    // The table has already matched the first word, which is all a single-word skill needs. A
    // phrase must also follow in full: " machine learning " fails on "machine learnings" because
    // of its closing space.
    for (size_t i : it->second) {
      const skillTerm& s = skills[i];
      found[i] = found[i] || !s.word.empty() || from.starts_with(s.phrase);
    }
  }
  return found;
}

}  // namespace

Relevance NewRelevance(const profile::Profile& p, const profile::Preferences& prefs,
                       const Classifier* classifier) {
  Relevance r;
  r.roles = newTargetRoles(prefs.TargetRoles, classifier);
  r.mode = NormalizeWorkMode(prefs.WorkMode);
  r.locs = locationPrefs(prefs.Locations);

  std::vector<std::string> seen;
  auto offer = [&](std::string_view skill) {
    std::string s = normText(skill);
    // The length is measured after normalising, and a skill turned away here takes none of the 60
    // places.
    if (s.size() < 2 || r.skills.size() >= kMaxSkills || isRoleFiller(s)) return;
    if (std::find(seen.begin(), seen.end(), s) != seen.end()) return;
    seen.push_back(s);
    // Taken before the push below, so it is the slot this skill is about to fill.
    size_t index = r.skills.size();
    size_t space = s.find(' ');
    // Without a space, substr returns the whole word. "machine learning" is filed under "machine",
    // next to a plain "machine" skill if there is one.
    r.by_word_[s.substr(0, space)].push_back(index);
    r.first_words_.Add(s.substr(0, space));
    if (space == std::string::npos) {
      r.skills.push_back(skillTerm{.word = s});
    } else {
      r.skills.push_back(skillTerm{.phrase = " " + s + " "});
    }
  };
  for (const std::string& skill : p.Skills) offer(skill);
  for (const profile::Experience& e : p.Experience) {
    for (const std::string& skill : e.Skills) offer(skill);
  }
  return r;
}

int64_t Relevance::roleScore(std::string_view title) const {
  if (roles.toks.empty()) return 0;
  std::vector<std::string> t = canonicalRole(title);
  double best = 0;
  for (const RoleTokenSet& set : roles.toks) {
    int64_t hits = std::count_if(set.begin(), set.end(), [&](const std::string& token) {
      return std::find(t.begin(), t.end(), token) != t.end();
    });
    best = std::max(best, static_cast<double>(hits) / static_cast<double>(set.size()));
  }
  // One token of two gives 17.5, cut to 17; two of three give 23.33, cut to 23.
  int64_t points = static_cast<int64_t>(best * 35);
  if (ownJob(roles, title)) points += 10;
  return points;
}

int64_t Relevance::skillScore(const jobs::Job& job) const {
  if (skills.empty()) return 0;
  std::vector<bool> in_title = skillsIn(paddedNormText(job.Title), skills, by_word_, first_words_);
  std::vector<bool> in_description =
      skillsIn(paddedNormText(job.DescriptionText), skills, by_word_, first_words_);
  int64_t total = 0;
  for (size_t i = 0; i < skills.size(); ++i) {
    if (in_title[i]) {
      total += 8;
    } else if (in_description[i]) {
      total += 3;
    }
    // Points only grow, so stopping early cannot change the result: a fourth title skill would
    // make 32 and returns 30.
    if (total >= kMaxSkillPoints) return kMaxSkillPoints;
  }
  return total;
}

int64_t Relevance::fitScore(const jobs::Job& job) const {
  std::string m = InferWorkMode(job.WorkMode, {job.Location, job.Title});
  int64_t mode_points;
  // The order matters. workModeOK also accepts equal and unknown modes, so those are picked out
  // first for their 10 and 4 points, and 6 is left for a mode that is merely acceptable.
  if (mode == "unknown") {
    mode_points = 5;
  } else if (m == mode) {
    mode_points = 10;
  } else if (m == "unknown") {
    mode_points = 4;
  } else if (workModeOK(mode, m)) {
    mode_points = 6;
  } else {
    mode_points = 0;
  }
  // The middle value stands when the filter is off or the location decides nothing, so missing
  // data ranks between a fit and a misfit.
  int64_t place_points = 2;
  if (!locs.off) {
    auto [ok, decided] = locs.judge(job.Location);
    if (decided) place_points = ok ? 5 : 0;
  }
  return mode_points + place_points;
}

int64_t recencyScore(const base::Time& posted, const base::Time& now) {
  if (posted.IsZero() || now.IsZero()) return 3;
  // Part days are dropped: 95 hours count as 3 days. A future date gives a negative count and full
  // points.
  int64_t days = now.Sub(posted) / base::Hour / 24;
  if (days <= 3) return 10;
  // Day 4 gives 6 / 6 = 1 and so 9 points, day 10 gives 12 / 6 = 2 and so 8, and day 58 reaches 0.
  return std::max<int64_t>(0, 10 - (days + 2) / 6);
}

int64_t Relevance::Score(const jobs::Job& job, const base::Time& now) const {
  int64_t sum = roleScore(job.Title) + skillScore(job) + fitScore(job) +
                recencyScore(job.PostedAt, now);
  return std::min<int64_t>(sum, 100);
}

}  // namespace kestrova::ats
