#pragma once
// What the pipeline knows for choosing boards: the last board-picks answer,
// the title classes of one classifier version, and the boards learned from
// the postings seen (recent titles and locations, families, countries).
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ats/text/picks.h"
#include "ats/text/title_families.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/store.h"

namespace kestrova::store {

inline constexpr std::string_view kPicksKey = "boards.picks";
inline constexpr std::string_view kClassifierVersionKey = "titles.classifierVersion";
inline constexpr size_t kMaxTitleClasses = 50000;
inline constexpr size_t kMaxLearnedBoards = 1000;
inline constexpr size_t kMaxEvidence = 20;

struct PicksCache {
  std::string Fingerprint{};
  ats::PicksResponse Response{};
  base::Time FetchedAt{};
};
KESTROVA_JSON(PicksCache, M("fingerprint", &Self::Fingerprint), M("response", &Self::Response),
              M("fetchedAt", &Self::FetchedAt))

struct LearnedBoard {
  jobs::Board Board{};
  std::vector<std::string> Titles{};
  std::vector<std::string> Locations{};
  std::vector<std::string> Families{};
  std::vector<std::string> Countries{};
  int64_t Jobs = 0;
  base::Time FirstSeen{};
  base::Time LastSeen{};
  base::Time ReportedAt{};  // zero when never reported
  std::string Key() const { return Board.Source + ":" + Board.Slug; }
};

struct LearnedSighting {
  jobs::Board Board{};
  std::string Title{};
  std::string Location{};
};

// The cache, and whether it exists, decodes and has a fetch time.
base::Result<std::pair<PicksCache, bool>> Picks(Store& s);
base::Status SavePicks(Store& s, PicksCache cache);

base::Result<std::string> ClassifierVersion(Store& s);
// A new version deletes every stored title class before it is stored.
base::Status SetClassifierVersion(Store& s, std::string_view version);
base::Result<std::map<std::string, ats::TitleClass>> TitleClasses(
    Store& s, std::span<const std::string> titles);
// Saves the classes at `at`; beyond 50,000 rows the oldest saved go.
base::Status SaveTitleClasses(Store& s, const std::map<std::string, ats::TitleClass>& classes,
                              const base::Time& at);

// Records sightings in order in one transaction; keeps the 1,000 boards seen
// last. The number of boards new to the store.
base::Result<int64_t> RecordLearnedBoards(Store& s, std::span<const LearnedSighting> sightings,
                                          const base::Time& at, const ats::Classifier* classifier);
base::Result<std::vector<LearnedBoard>> LearnedBoards(Store& s);
base::Result<std::vector<LearnedBoard>> UnreportedLearnedBoards(Store& s, int64_t limit);
base::Status MarkLearnedReported(Store& s, std::span<const std::string> keys, const base::Time& at);
base::Result<std::vector<std::string>> LearnedTitles(Store& s, std::span<const std::string> keys);

// Adds text (white space collapsed) to the front of an evidence list
// without repeats, at most 20 entries; blank text changes nothing.
void addEvidence(std::vector<std::string>& list, std::string_view text);

}  // namespace kestrova::store
