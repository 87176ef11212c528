#pragma once
// The user's LinkedIn numbers (profile views, search appearances, post
// impressions, connections, followers) found by their labels in a page's
// visible lines. LinkedIn words them in English, Portuguese or Spanish, puts
// the number before or after its label (on one line or on two), groups
// digits with either separator or with no-break spaces, shortens them
// ("1,2 mil", "3.4K") and prints percentage changes beside them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace kestrova::linkedin {

// Five optional whole numbers; an absent one was not found (null in JSON).
struct Stats {
  std::optional<int64_t> ProfileViews;
  std::optional<int64_t> SearchAppearances;
  std::optional<int64_t> PostImpressions;
  std::optional<int64_t> Connections;
  std::optional<int64_t> Followers;

  // True when no number was found.
  bool Empty() const;
  // The keys of the absent numbers, in statKeys order.
  std::vector<std::string> missing() const;
};
KESTROVA_JSON(Stats, M("profileViews", &Self::ProfileViews),
              M("searchAppearances", &Self::SearchAppearances),
              M("postImpressions", &Self::PostImpressions), M("connections", &Self::Connections),
              M("followers", &Self::Followers))

// What the background statistics read answers: the numbers inline, and the
// keys not found (never set until the read fills it).
struct StatsReport {
  linkedin::Stats Stats;
  std::optional<std::vector<std::string>> Missing;

  bool Empty() const { return Stats.Empty(); }
};
KESTROVA_JSON(StatsReport, Embed(&Self::Stats), M("missing", &Self::Missing))

// The dashboard script's answer.
struct rawLines {
  std::string url;
  std::vector<std::string> lines;
  std::map<std::string, std::vector<std::string>> cards;
};
KESTROVA_JSON(rawLines, M("url", &Self::url), M("lines", &Self::lines),
              M("cards", &Self::cards, OmitEmpty))

// "profileViews", "searchAppearances", "postImpressions", "connections",
// "followers".
const std::vector<std::string>& statKeys();
// The number of a key, by its JSON name (none for an unknown key).
std::optional<int64_t>* statOf(Stats& s, std::string_view key);
const std::optional<int64_t>* statOf(const Stats& s, std::string_view key);

// Lower case, accents folded, digit groups joined, percentage changes
// dropped, units glued to their numbers, white space collapsed.
std::string normStatLine(std::string_view line);
// A number such as "1,234", "1.234", "12,5K", "1,2mil" or "3+"; none above
// 2^40.
std::optional<int64_t> parseNumber(std::string_view text);
// parseNumber, or the first word of "<number> in the past week" and the like.
std::optional<int64_t> parseNumberLine(std::string_view line);
// The number of a line that holds one of the labels and its number.
std::optional<int64_t> inlineStat(std::string_view line, const std::vector<std::string>& labels);
// Every number the lines give, each found by its label.
Stats parseStats(const std::vector<std::string>& lines);
// The numbers of the dashboard's overview cards (card name to its first
// lines): each known card gives its statistic from its first line that is a
// number; other cards are ignored.
Stats parseCards(const std::map<std::string, std::vector<std::string>>& cards);

}  // namespace kestrova::linkedin
