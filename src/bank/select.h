#pragma once
// Picking the bank entries that fit a posting or a form question, locally
// and without AI: every entry is scored by the technologies, skills and
// words it shares with the query text, entries scoring at least 2 are kept,
// and the best ones are returned.
//
// Scoring: 3 points for each distinct tech item found in the query as a
// whole-word phrase, 2 for each distinct skill / role type / domain found the
// same way, plus 1 for each distinct word stem (its first 5 characters) of
// the title and STAR texts that the query's non-stop words share, at most 6.
// Ties: entries with metrics first, then the later end (or start) date, then
// the later update time; otherwise the given order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank/achievement.h"
#include "jobs/job.h"

namespace kestrova::bank {

// The chosen entries, best first, at most `limit` of them (none when the
// limit is 0 or less).
std::vector<Achievement> Select(const std::vector<Achievement>& entries, std::string_view query,
                                int64_t limit);

// The score Select gives one entry for a query (visible for diagnostics
// and tests; Select keeps entries scoring 2 or more).
int64_t scoreFor(const Achievement& entry, std::string_view query);

// The query text for a posting: its title twice (so the title weighs more),
// its department and its description text, one per line.
std::string JobText(const jobs::Job& job);

}  // namespace kestrova::bank
