/*
 * Keeps what has been learned about job boards in the store: a cached picks answer, title classes
 * tied to one classifier version, and boards with their recent evidence. Sightings flow through
 * RecordLearnedBoards, which merges each into its board's row and derives the tags again; the
 * readers turn rows back into LearnedBoard values. Lists are stored as text in single columns and
 * times as text from ts. Both growing tables are trimmed in the same transaction that adds to
 * them, so readers don't see them over their limits.
 */
#include "store/board_knowledge.h"

#include <algorithm>

#include "ats/text/evidence.h"
#include "base/format.h"
#include "base/text.h"
#include "store/job_records.h"

namespace kestrova::store {

namespace {

// Each key takes one bound parameter, and a statement accepts a limited number of them. 1,000 keys
// become three queries of 400, 400 and 200.
constexpr size_t kKeyChunk = 400;

// Runs fn over the keys, at most 400 per query.
base::Status inChunksOf400(std::span<const std::string> keys,
                           const std::function<base::Status(std::string_view, Args)>& fn) {
  // Reused for each chunk. Args is built from a pointer into this vector, so fn must be done with
  // it when it returns.
  std::vector<Arg> args;
  for (size_t start = 0; start < keys.size(); start += kKeyChunk) {
    size_t n = std::min(kKeyChunk, keys.size() - start);
    args.clear();
    for (size_t i = 0; i < n; ++i) args.emplace_back(keys[start + i]);
    // The first failing chunk ends the loop, and results fn gathered from earlier chunks stay with
    // the caller. With no keys fn is not called at all, which avoids an empty IN list.
    TRY(fn(placeholders(n), Args(args.data(), args.size())));
  }
  return base::Ok();
}

// readBoard reads these columns by position, so a change of order here needs the same change
// there. COALESCE turns the NULL of a board never reported into empty text, which is read as the
// zero time.
constexpr std::string_view kBoardColumns =
    "source, slug, company, titles, locations, families, countries, jobs, first_seen, last_seen, "
    "COALESCE(reported_at, '')";

LearnedBoard readBoard(const Row& row) {
  LearnedBoard b;
  b.Board.Source = row.Text(0);
  b.Board.Slug = row.Text(1);
  b.Board.Company = row.Text(2);
  b.Titles = readTextList(row.TextView(3));
  b.Locations = readTextList(row.TextView(4));
  b.Families = readTextList(row.TextView(5));
  b.Countries = readTextList(row.TextView(6));
  b.Jobs = row.Int(7);
  b.FirstSeen = parseTime(row.TextView(8));
  b.LastSeen = parseTime(row.TextView(9));
  b.ReportedAt = parseTime(row.TextView(10));
  return b;
}

base::Result<std::vector<LearnedBoard>> readBoards(Store& s, std::string_view sql, Args args) {
  std::vector<LearnedBoard> out;
  TRY(s.Query(sql, args, [&](const Row& row) -> base::Status {
    out.push_back(readBoard(row));
    return base::Ok();
  }));
  return out;
}

}  // namespace

// Compares exactly, so texts that differ in case are separate entries. A repeat is erased before
// it is put in front, which moves it: adding B to {A, B} gives {B, A}. The list is cut at the
// back, where the oldest entries are.
void addEvidence(std::vector<std::string>& list, std::string_view text) {
  std::string joined;
  for (const std::string& w : base::Fields(text)) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  if (joined.empty()) return;
  std::erase(list, joined);
  list.insert(list.begin(), std::move(joined));
  if (list.size() > kMaxEvidence) list.resize(kMaxEvidence);
}

base::Result<std::pair<PicksCache, bool>> Picks(Store& s) {
  PicksCache cache;
  TRY_ASSIGN(bool found, s.GetJSON(kPicksKey, cache));
  // The cache is handed back even when the flag is false, so a stored answer without a fetch time
  // can still be looked at.
  return std::pair<PicksCache, bool>(cache, found && !cache.FetchedAt.IsZero());
}

base::Status SavePicks(Store& s, PicksCache cache) {
  // The cache was taken by value, so the change to UTC does not reach the caller's copy.
  cache.FetchedAt = cache.FetchedAt.UTC();
  return s.SetJSON(kPicksKey, cache);
}

base::Result<std::string> ClassifierVersion(Store& s) {
  // Stays empty when no version is stored. The found flag is dropped, so callers see a missing
  // version as empty text and not as an error.
  std::string v;
  TRY(s.GetJSON(kClassifierVersionKey, v));
  return v;
}

base::Status SetClassifierVersion(Store& s, std::string_view version) {
  TRY_ASSIGN(std::string stored, ClassifierVersion(s));
  if (stored == version) return base::Ok();
  // The classes go before the new version is written. If the second step fails, the old version is
  // still stored and the next call clears again; the other order could leave old classes under the
  // new version.
  TRY(s.Exec("DELETE FROM title_classes"));
  return s.SetJSON(kClassifierVersionKey, std::string(version));
}

// Titles without a stored class are left out of the map, so a caller finds the ones still to
// classify by what is missing.
base::Result<std::map<std::string, ats::TitleClass>> TitleClasses(
    Store& s, std::span<const std::string> titles) {
  std::map<std::string, ats::TitleClass> out;
  TRY(inChunksOf400(titles, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(base::Sprintf("SELECT title, families, software FROM title_classes WHERE "
                                 "title IN (%s)",
                                 marks),
                   args, [&](const Row& row) -> base::Status {
                     ats::TitleClass c;
                     c.Families = readTextList(row.TextView(1));
                     c.Software = row.Bool(2);
                     out[row.Text(0)] = std::move(c);
                     return base::Ok();
                   });
  }));
  return out;
}

base::Status SaveTitleClasses(Store& s, const std::map<std::string, ats::TitleClass>& classes,
                              const base::Time& at) {
  if (classes.empty()) return base::Ok();
  const std::string when = ts(at);
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const auto& [title, c] : classes) {
      // Replacing the row also renews seen_at, so a class saved again counts as new when the table
      // is trimmed.
      TRY(tx.Exec("INSERT OR REPLACE INTO title_classes (title, families, software, seen_at) "
                  "VALUES (?, ?, ?, ?)",
                  {title, textList(c.Families), c.Software, when}));
    }
    // Among rows saved at the same time, the titles last in order go first.
    TRY(tx.Exec(base::Sprintf("DELETE FROM title_classes WHERE title NOT IN (SELECT title FROM "
                              "title_classes ORDER BY seen_at DESC, title ASC LIMIT %d)",
                              static_cast<int64_t>(kMaxTitleClasses))));
    return base::Ok();
  });
}

base::Result<int64_t> RecordLearnedBoards(Store& s, std::span<const LearnedSighting> sightings,
                                          const base::Time& at, const ats::Classifier* classifier) {
  if (sightings.empty()) return 0;
  const std::string when = ts(at);
  int64_t added = 0;
  TRY(s.WithTx([&](Tx& tx) -> base::Status {
    // Set again inside the callback, so the count starts over should the callback be run more than
    // once.
    added = 0;
    for (const LearnedSighting& sg : sightings) {
      // Must be built the same way as LearnedBoard::Key(), since callers pass those keys to the
      // functions below.
      std::string key = sg.Board.Source + ":" + sg.Board.Slug;
      std::vector<std::string> titles, locations;
      std::string company;
      // Read inside the transaction, so a second sighting of a new board in one batch finds the
      // row the first one made and is merged, not counted as new.
      TRY_ASSIGN(bool found, tx.QueryRow("SELECT titles, locations, company FROM learned_boards "
                                         "WHERE board = ?",
                                         {key}, [&](const Row& row) -> base::Status {
                                           titles = readTextList(row.TextView(0));
                                           locations = readTextList(row.TextView(1));
                                           company = row.Text(2);
                                           return base::Ok();
                                         }));
      // A blank title or location leaves its list as it was, but the sighting still adds to the
      // board's job count.
      addEvidence(titles, sg.Title);
      addEvidence(locations, sg.Location);
      // The tags are worked out from the whole kept lists, so a family or country can disappear
      // once the evidence for it has dropped off the end.
      auto [families, countries] = ats::EvidenceTags(titles, locations, classifier);
      if (!found) {
        TRY(tx.Exec("INSERT INTO learned_boards (board, source, slug, company, titles, locations, "
                    "families, countries, jobs, first_seen, last_seen, reported_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, NULL)",
                    {key, sg.Board.Source, sg.Board.Slug, sg.Board.Company, textList(titles),
                     textList(locations), textList(families), textList(countries), when, when}));
        ++added;
      } else {
        // reported_at is not touched, so a board stays reported when it is seen again. The company
        // is filled in only while it is empty; a later name does not replace it.
        TRY(tx.Exec("UPDATE learned_boards SET titles = ?, locations = ?, families = ?, "
                    "countries = ?, jobs = jobs + 1, last_seen = ?, "
                    "company = CASE WHEN company = '' THEN ? ELSE company END WHERE board = ?",
                    {textList(titles), textList(locations), textList(families),
                     textList(countries), when, sg.Board.Company, key}));
      }
    }
    // Runs once after the batch. Boards seen at the same time are kept in key order, so the
    // greatest keys go first.
    TRY(tx.Exec(base::Sprintf("DELETE FROM learned_boards WHERE board NOT IN (SELECT board FROM "
                              "learned_boards ORDER BY last_seen DESC, board ASC LIMIT %d)",
                              static_cast<int64_t>(kMaxLearnedBoards))));
    return base::Ok();
  }));
  return added;
}

base::Result<std::vector<LearnedBoard>> LearnedBoards(Store& s) {
  return readBoards(s,
                    base::Sprintf("SELECT %s FROM learned_boards ORDER BY last_seen DESC, board",
                                  kBoardColumns),
                    {});
}

// Longest known boards come first, so when the limit cuts the list the newer ones wait for a later
// call.
base::Result<std::vector<LearnedBoard>> UnreportedLearnedBoards(Store& s, int64_t limit) {
  const Arg args[] = {limit};
  return readBoards(s,
                    base::Sprintf("SELECT %s FROM learned_boards WHERE reported_at IS NULL "
                                  "ORDER BY first_seen, board LIMIT ?",
                                  kBoardColumns),
                    Args(args));
}

base::Status MarkLearnedReported(Store& s, std::span<const std::string> keys, const base::Time& at) {
  if (keys.empty()) return base::Ok();
  const std::string when = ts(at);
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const std::string& key : keys) {
      // A key without a row changes nothing and is no error; a board reported before gets the
      // newer time.
      TRY(tx.Exec("UPDATE learned_boards SET reported_at = ? WHERE board = ?", {when, key}));
    }
    return base::Ok();
  });
}

base::Result<std::vector<std::string>> LearnedTitles(Store& s, std::span<const std::string> keys) {
  std::vector<std::string> out;
  TRY(inChunksOf400(keys, [&](std::string_view marks, Args args) -> base::Status {
    return s.Query(
        base::Sprintf("SELECT titles FROM learned_boards WHERE board IN (%s)", marks), args,
        [&](const Row& row) -> base::Status {
          // Titles shared by several boards appear once for each board, as nothing is merged here.
          for (std::string& t : readTextList(row.TextView(0))) out.push_back(std::move(t));
          return base::Ok();
        });
  }));
  return out;
}

}  // namespace kestrova::store
