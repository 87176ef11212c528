#pragma once
// The pipeline settings as runs and the user interface see them: clean-up
// and completion of the stored record, the boards a run reads, and when the
// next scheduled run is due.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "store/runs_usage.h"
#include "store/settings.h"

namespace kestrova::pipeline {

using store::BoardPicks;
using store::BoardSetting;
using store::Settings;

// Defaults of a record read when nothing is stored yet.
inline constexpr int64_t kDefaultRunEveryHours = 6;
inline constexpr int64_t kDefaultMaxScorePerRun = 200;
inline constexpr int64_t kDefaultMaxTailorPerRun = 10;
inline constexpr int64_t kDefaultMinScoreToTailor = 70;
// What a run scores in the "auto" budget mode.
inline constexpr int64_t kAutoScoreBudget = 200;

// One automatic board pick.
struct pickEntry {
  std::string Source;
  std::string Slug;
  std::string Company;
  std::string Industry;
  std::string Found;
};

// The board picks computed for a profile and the stored settings; keys are
// source ":" slug.
struct pickSet {
  std::map<std::string, bool> chosen;
  std::map<std::string, pickEntry> entries;
  std::vector<std::string> order;
  std::vector<BoardSetting> companions;  // boards that come with enabled searches
  std::vector<std::string> queries;      // the picks' role queries
  std::vector<std::string> families;     // the picked job families
};

// A board a run reads.
struct Board {
  std::string Source;
  std::string Slug;
  std::string Company;
  friend bool operator==(const Board&, const Board&) = default;
};

// The source keys of the board client, in its order.
const std::vector<std::string>& boardSources();

// The record read when nothing is stored yet (before normalizeWith).
Settings defaultSettings();

// Cleans and completes the settings: ranges, budget mode, the board list
// rebuilt from the configured boards and the picks. Pure.
Settings normalizeWith(Settings s, const pickSet& picks);

// The boards a main run reads: enabled boards in order, then companions not
// already listed.
std::vector<Board> enabledBoards(const Settings& s, const pickSet& picks);

// The next scheduled start: none when AutoRun is off; now when there was no
// run or the due time has passed.
std::optional<base::Time> nextRunAt(const std::optional<store::PipelineRun>& last,
                                    const base::Time& now, const Settings& s);

// Checks every "google_jobs" board's search; the first that does not read
// gives the bilingual error naming the board's label.
base::Status checkGoogleJobsBoards(const Settings& s);

// What is stored of the settings: no picks summary; of the boards only the
// user's own and every "google_jobs" board, with pick details cleared.
Settings storedPart(Settings s);

}  // namespace kestrova::pipeline
