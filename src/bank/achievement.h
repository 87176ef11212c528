#pragma once
// The achievement bank's entries: one concrete accomplishment each, in the
// situation / task / action / result form, with measurable results, skills
// and the role it belongs to.
//
// Identity. Two entries are the same achievement when their AchievementKey
// (title and role link, compared in normal text form) is equal. Each entry
// also carries a stable id, made once from its title and key and kept through
// every later merge.
//
// Deletion. The store keeps, for each deleted entry, two tombstone texts
// ("id:" + id, "key:" + key); MergeAchievements drops an incoming entry that
// matches one unless the user brings it.
//
// JSON: every member is always written, in the order of the table below;
// lists are written [] when empty; times are RFC 3339 with nanoseconds
// (trailing zeros dropped). Readers take null or an absent list as empty.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "profile/profile.h"

namespace kestrova::bank {

// The role an entry belongs to.
struct AchievementLink {
  std::string Company;
  std::string Title;    // the role's title
  std::string Project;

  friend bool operator==(const AchievementLink&, const AchievementLink&) = default;
};
KESTROVA_JSON(AchievementLink,
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("project", &Self::Project))

// One measurable result, e.g. Value "40", Unit "%", Label "latency cut".
struct Metric {
  std::string Value;
  std::string Unit;
  std::string Label;

  // The value with its unit as one short text: "40%", "3x", "$5",
  // "12 weeks", or the value alone. The label is not part of it.
  std::string String() const;

  friend bool operator==(const Metric&, const Metric&) = default;
};
KESTROVA_JSON(Metric,
    M("value", &Self::Value),
    M("unit", &Self::Unit),
    M("label", &Self::Label))

// Where entries come from. Any other text is a valid source too (it ranks
// lowest in a merge); an empty source means the user.
inline constexpr std::string_view SourceUser = profile::SourceUser;    // written or confirmed by the user
inline constexpr std::string_view SourceInterview = "interview";       // confirmed from the achievement interview
inline constexpr std::string_view SourceResume = profile::SourceResume;

// One bank entry.
struct Achievement {
  std::string ID;  // stable identifier; see AchievementID
  std::string Title;
  AchievementLink Experience;
  std::string Situation;
  std::string Task;
  std::string Action;
  std::string Result;
  std::vector<Metric> Metrics;
  std::vector<std::string> Skills;
  std::vector<std::string> Tech;
  std::string Domain;
  std::vector<std::string> RoleTypes;
  std::string Start;  // "YYYY-MM" or "YYYY"
  std::string End;    // same forms
  profile::Source Source;
  base::Time CreatedAt;  // first stored
  base::Time UpdatedAt;  // last changed

  // The trimmed title, situation, task, action and result (each on its own
  // line, left out when empty), then one line per metric ("label: 40%", or
  // the metric text alone without a label; left out when empty). No line
  // break after the last line.
  std::string Text() const;
  // Skills, then tech, then role types as stored, then the trimmed domain
  // when not empty. Repeats are kept.
  std::vector<std::string> Tags() const;

  friend bool operator==(const Achievement&, const Achievement&) = default;
};
KESTROVA_JSON(Achievement,
    M("id", &Self::ID),
    M("title", &Self::Title),
    M("experience", &Self::Experience),
    M("situation", &Self::Situation),
    M("task", &Self::Task),
    M("action", &Self::Action),
    M("result", &Self::Result),
    M("metrics", &Self::Metrics),
    M("skills", &Self::Skills),
    M("tech", &Self::Tech),
    M("domain", &Self::Domain),
    M("roleTypes", &Self::RoleTypes),
    M("start", &Self::Start),
    M("end", &Self::End),
    M("source", &Self::Source),
    M("createdAt", &Self::CreatedAt),
    M("updatedAt", &Self::UpdatedAt))

// The identity key: the normalised title, link company, link title and link
// project joined by "|". Case and spacing do not count; accents and
// punctuation do.
std::string AchievementKey(const Achievement& a);

// A new identifier: a slug of the title's ASCII letters and digits (other
// characters separate words; "achievement" when none are left), "-", and
// six hex digits of the SHA-256 of the key. Same title and link, same id.
std::string AchievementID(const Achievement& a);

// The two tombstone texts of an entry: "id:" + its id, "key:" + its key.
std::vector<std::string> AchievementTombstones(const Achievement& a);

// The entry in normal form: texts trimmed; list items trimmed, empty and
// repeated ones (in normal text form) dropped; metrics without a value and
// repeated value+unit pairs dropped; an empty source becomes "user"; an
// empty id becomes AchievementID. Times are left as they are.
Achievement NormalizeAchievement(Achievement a);

// The index of the first entry with exactly a's id (when a has one and an
// entry carries it), else of the first entry with a's key, else -1.
int64_t FindAchievement(const std::vector<Achievement>& list, const Achievement& a);

// Folds incoming entries into a copy of existing ones. Each incoming entry
// is normalised and looked up in the result so far. Not found: appended,
// unless it is not the user's and one of its tombstones is listed. Found:
// the user's entry replaces the found one (keeping its id and creation
// time); another source's entry leaves a user's entry alone and is otherwise
// combined with it (the higher-ranked source's texts win, empty texts and
// lists are filled from the other). Existing entries are not normalised.
std::vector<Achievement> MergeAchievements(const std::vector<Achievement>& existing,
                                           const std::vector<Achievement>& incoming,
                                           const std::vector<std::string>& tombstones);

}  // namespace kestrova::bank
