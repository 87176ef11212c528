/*
 * Turns stored settings and computed board picks into the settings and boards a run uses, and back
 * into the part worth storing. normalizeWith limits the numbers and sends the configured boards,
 * then the picks, through keepBoard, where the first of two equal boards wins. enabledBoards and
 * nextRunAt rely on that cleaned result and do not check ranges or spelling again. The functions
 * keep no state between calls.
 */
#include "pipeline/settings.h"

#include <algorithm>
#include <set>

#include "ats/boards/google_jobs.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::pipeline {

namespace {

constexpr std::string_view kGoogleJobs = "google_jobs";

int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// Compares exactly, so both parts must be cleaned first or one board gets two keys.
std::string boardKey(std::string_view source, std::string_view slug) {
  return std::string(source) + ":" + std::string(slug);
}

bool knownSource(const std::string& source) {
  const auto& all = boardSources();
  return std::find(all.begin(), all.end(), source) != all.end();
}

// Applies the board rule to one candidate; nullopt when it is dropped.
std::optional<BoardSetting> keepBoard(BoardSetting b, const pickSet& picks,
                                      std::set<std::string>& seen) {
  // Cleaning comes before the key is built: " Greenhouse " and "greenhouse" with the same slug are
  // one board. The slug keeps its case.
  b.Source = base::ToLower(base::TrimSpace(b.Source));
  b.Slug = base::TrimSpace(b.Slug);
  b.Company = base::TrimSpace(b.Company);
  if (b.Source == kGoogleJobs) {
    // A search that reads is rewritten to its standard slug, so two spellings share a key; one
    // that does not read keeps its text.
    if (auto search = ats::ParseGoogleJobsSearch(b.Slug)) b.Slug = search->Slug();
  }
  std::string key = boardKey(b.Source, b.Slug);
  if (b.Slug.empty() || !knownSource(b.Source) || seen.contains(key)) return std::nullopt;
  // These details are derived from the picks, so old values must not survive when the board is no
  // longer picked.
  b.Picked = false;
  b.Industry.clear();
  b.Found.clear();
  if (b.Source != kGoogleJobs) {
    b.Note.clear();
    auto it = picks.entries.find(key);
    if (it != picks.entries.end()) {
      if (b.Company.empty()) b.Company = it->second.Company;
      auto c = picks.chosen.find(key);
      b.Picked = c != picks.chosen.end() && c->second;
      b.Industry = it->second.Industry;
      b.Found = it->second.Found;
      // An automatic board follows its pick, whatever switch it came with; the user's own board
      // keeps its switch even when it is picked.
      if (b.Auto) b.Enabled = b.Picked;
    } else if (b.Auto) {
      return std::nullopt;  // an automatic board lives only as long as its pick
    }
  }
  seen.insert(key);
  return b;
}

}  // namespace

// A source missing from this list makes keepBoard drop its boards, including ones the user saved.
const std::vector<std::string>& boardSources() {
  static const std::vector<std::string> kAll = {
      "greenhouse", "lever",     "ashby",    "workable",       "workday",   "smartrecruiters",
      "recruitee",  "gupy",      "solides",  "google_jobs",    "himalayas", "jobicy",
      "remoteok",   "weworkremotely", "inhire", "quickin",     "recrutei",  "teamtailor"};
  return kAll;
}

Settings defaultSettings() {
  Settings s;
  s.BoardsVersion = 1;
  s.RunEveryHours = kDefaultRunEveryHours;
  s.MaxScorePerRun = kDefaultMaxScorePerRun;
  s.ScoreBudgetMode = "auto";
  s.MaxTailorPerRun = kDefaultMaxTailorPerRun;
  s.MinScoreToTailor = kDefaultMinScoreToTailor;
  s.AITriage = true;
  return s;
}

Settings normalizeWith(Settings s, const pickSet& picks) {
  s.RunEveryHours = clamp(s.RunEveryHours, 1, 168);
  if (s.ScoreBudgetMode != "manual" && s.ScoreBudgetMode != "auto") {
    // A missing or unknown mode is inferred from the number: the default 200 gives "auto", 350
    // gives "manual".
    s.ScoreBudgetMode = s.MaxScorePerRun == kDefaultMaxScorePerRun ? "auto" : "manual";
  }
  s.MaxScorePerRun = clamp(s.MaxScorePerRun, 0, 5000);
  s.MaxTailorPerRun = clamp(s.MaxTailorPerRun, 0, 100);
  s.MinScoreToTailor = clamp(s.MinScoreToTailor, 0, 100);

  // Configured boards go first so that a user's entry beats a pick with the same key.
  std::vector<BoardSetting> candidates = s.Boards.value_or(std::vector<BoardSetting>{});
  for (const std::string& key : picks.order) {
    auto it = picks.entries.find(key);
    if (it == picks.entries.end()) continue;
    candidates.push_back(BoardSetting{.Source = it->second.Source,
                                      .Slug = it->second.Slug,
                                      .Company = it->second.Company,
                                      .Enabled = false,
                                      .Auto = true});
  }
  std::vector<BoardSetting> kept;
  std::set<std::string> seen;
  for (BoardSetting& b : candidates) {
    if (auto k = keepBoard(std::move(b), picks, seen)) kept.push_back(std::move(*k));
  }
  s.Boards = std::move(kept);
  s.BoardsVersion = 1;
  return s;
}

std::vector<Board> enabledBoards(const Settings& s, const pickSet& picks) {
  std::vector<Board> out;
  std::set<std::string> seen;
  auto add = [&](const BoardSetting& b) {
    // insert reports false for a key already listed, so the first entry stands.
    if (!seen.insert(boardKey(b.Source, b.Slug)).second) return;
    out.push_back(Board{b.Source, b.Slug, b.Company});
  };
  if (s.Boards) {
    for (const BoardSetting& b : *s.Boards) {
      // A switched-off board is not marked as seen, so a companion with the same key is still
      // read.
      if (b.Enabled) add(b);
    }
  }
  for (const BoardSetting& b : picks.companions) add(b);
  return out;
}

std::optional<base::Time> nextRunAt(const std::optional<store::PipelineRun>& last,
                                    const base::Time& now, const Settings& s) {
  if (!s.AutoRun) return std::nullopt;
  if (!last) return now;
  // Counted from the start of the last run, not its end: started at 08:00 with 6 hours, it is due
  // at 14:00, and asking at 15:00 gives 15:00.
  base::Time due = last->StartedAt.Add(base::Hour * s.RunEveryHours);
  return due.After(now) ? due : now;
}

base::Status checkGoogleJobsBoards(const Settings& s) {
  if (!s.Boards) return base::Ok();
  for (const BoardSetting& b : *s.Boards) {
    // SaveSettings calls this before normalizing, so the source is cleaned here as well.
    if (base::ToLower(base::TrimSpace(b.Source)) != kGoogleJobs) continue;
    auto search = ats::ParseGoogleJobsSearch(b.Slug);
    if (search) continue;
    std::string why = search.error().Message();
    // The order matters, as each prefix is removed only from the front: "ats: google_jobs search:
    // x" becomes "x".
    for (std::string_view prefix : {"ats: ", "google_jobs search: "}) {
      if (why.starts_with(prefix)) why.erase(0, prefix.size());
    }
    return base::Fail(i18n::Errorf("Google Jobs search %q: %s", "busca do Google Jobs %q: %s",
                                   b.Company, why));
  }
  return base::Ok();
}

Settings storedPart(Settings s) {
  s.Picks.reset();
  std::vector<BoardSetting> mine;
  for (BoardSetting& b : s.Boards.value_or(std::vector<BoardSetting>{})) {
    // Automatic boards are rebuilt from the picks by normalizeWith, so storing them is needless;
    // the switch of a search has no such source.
    if (b.Auto && b.Source != kGoogleJobs) continue;
    b.Picked = false;
    b.Industry.clear();
    b.Found.clear();
    mine.push_back(std::move(b));
  }
  s.Boards = std::move(mine);
  return s;
}

}  // namespace kestrova::pipeline
