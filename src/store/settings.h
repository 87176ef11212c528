/*
 * Ties each member of the pipeline's settings to its JSON key. Settings is the root and nests an
 * optional BoardPicks and an optional list of BoardSetting, so both inner mappings are declared
 * before the outer one. Nothing here checks ranges; the member defaults are zero, false, empty or
 * unset.
 */
#pragma once
// The pipeline settings record, kept as JSON under "pipeline.settings".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kestrova::store {

inline constexpr std::string_view kSettingsKey = "pipeline.settings";

// The boards picked for the user.
struct BoardPicks {
  int64_t Count = 0;
  int64_t Learned = 0;
  std::vector<std::string> Families;
  std::vector<std::string> Countries;
  std::string Status;
  std::string UpdatedAt;
};
// The key strings are the stored format: a member can be renamed if its pointer follows, but a
// changed key no longer matches records written earlier.
KESTROVA_JSON(BoardPicks,
              M("count", &Self::Count),
              M("learned", &Self::Learned),
              M("families", &Self::Families),
              M("countries", &Self::Countries),
              M("status", &Self::Status, OmitEmpty),
              M("updatedAt", &Self::UpdatedAt, OmitEmpty))

// One board in the settings.
struct BoardSetting {
  std::string Source;
  std::string Slug;
  std::string Company;
  bool Enabled = false;
  bool Auto = false;
  std::string Note;
  bool Picked = false;
  std::string Industry;
  std::string Found;
};
// The first four keys are written even when empty or false; the OmitEmpty ones appear only when
// set.
KESTROVA_JSON(BoardSetting,
              M("source", &Self::Source),
              M("slug", &Self::Slug),
              M("company", &Self::Company),
              M("enabled", &Self::Enabled),
              M("auto", &Self::Auto, OmitEmpty),
              M("note", &Self::Note, OmitEmpty),
              M("picked", &Self::Picked, OmitEmpty),
              M("industry", &Self::Industry, OmitEmpty),
              M("found", &Self::Found, OmitEmpty))

// The pipeline settings. Boards never set is written null, an empty list [].
struct Settings {
  int64_t BoardsVersion = 0;
  std::string AutoSearchKey;
  // Unset means no picks at all, which differs from a present BoardPicks whose Count is 0.
  std::optional<BoardPicks> Picks;
  // Test the optional before reading the list. The key has no OmitEmpty, which is what lets null
  // reach the JSON.
  std::optional<std::vector<BoardSetting>> Boards;
  bool AutoRun = false;
  int64_t RunEveryHours = 0;
  int64_t MaxScorePerRun = 0;
  std::string ScoreBudgetMode;
  int64_t MaxTailorPerRun = 0;
  int64_t MinScoreToTailor = 0;
  bool AITriage = false;
  bool TriageExcludeAgencies = false;
};
KESTROVA_JSON(Settings,
              M("boardsVersion", &Self::BoardsVersion),
              M("autoSearchKey", &Self::AutoSearchKey, OmitEmpty),
              M("picks", &Self::Picks, OmitEmpty),
              M("boards", &Self::Boards),
              M("autoRun", &Self::AutoRun),
              M("runEveryHours", &Self::RunEveryHours),
              M("maxScorePerRun", &Self::MaxScorePerRun),
              M("scoreBudgetMode", &Self::ScoreBudgetMode),
              M("maxTailorPerRun", &Self::MaxTailorPerRun),
              M("minScoreToTailor", &Self::MinScoreToTailor),
              M("aiTriage", &Self::AITriage),
              M("triageExcludeAgencies", &Self::TriageExcludeAgencies))

}  // namespace kestrova::store
