/*
 * Derives normalised text keys from profile items, gathers them per source and looks them up.
 * RecordSeen merges the output of itemKeys into a copy of the stored record, and the lookups
 * search every source. A lookup has to build its key with the same prefix and the same norm as
 * itemKeys, or it finds nothing.
 */
#include "profile/seen.h"

#include <algorithm>
#include <unordered_set>

#include "base/json.h"
#include "base/text.h"

namespace kestrova::profile {

base::Result<Seen> ParseSeen(std::string_view text) {
  Seen seen;
  // Empty text is not valid JSON, so it has to be answered before the decoder sees it.
  if (base::TrimSpace(text).empty()) return seen;
  TRY(base::json::Unmarshal(text, seen));
  return seen;
}

std::string roleSeenKey(const Experience& role) {
  return norm(role.Company) + "|" + norm(role.Title) + "|" +
         base::TruncateRunes(base::TrimSpace(role.Start), 4);
}

std::string educationKey(const Education& entry) {
  return norm(entry.School) + "|" + norm(entry.Degree);
}

std::vector<std::string> itemKeys(const Profile& p) {
  std::vector<std::string> keys;
  auto add = [&keys](std::string_view prefix, std::string_view text) {
    std::string n = norm(text);
    if (!n.empty()) keys.push_back(std::string(prefix) + n);
  };
  const Basics& b = p.Basics;
  add("name:", b.Name);
  add("email:", b.Email);
  add("phone:", b.Phone);
  add("location:", b.Location);
  add("headline:", b.Headline);
  add("summary:", b.Summary);
  for (const Link& l : b.Links) add("link:", l.URL);
  for (const Experience& e : p.Experience) {
    keys.push_back("role:" + roleSeenKey(e));
    for (const std::string& h : e.Highlights) add("highlight:", h);
    for (const std::string& s : e.Skills) add("roleskill:", s);
  }
  for (const Education& e : p.Education) keys.push_back("education:" + educationKey(e));
  for (const std::string& s : p.Skills) add("skill:", s);
  for (const std::string& c : p.Certs) add("cert:", c);
  for (const Language& l : p.Languages) add("language:", l.Name);
  return keys;
}

Seen RecordSeen(const Seen& seen, const std::map<Source, Profile>& layers) {
  Seen out = seen;
  for (const auto& [source, layer] : layers) {
    if (source == SourceUser) continue;
    std::vector<std::string> keys = itemKeys(layer);
    // Checked with contains because out[source] would itself create an entry; a layer without keys
    // thus adds no empty list.
    if (keys.empty() && !out.contains(source)) continue;
    std::vector<std::string>& list = out[source];
    list.insert(list.end(), keys.begin(), keys.end());
  }
  // Every list sorted and without repeats, including ones read back from a
  // stored record that was not.
  for (auto& [source, list] : out) {
    // std::unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return out;
}

bool has(const Seen& seen, std::string_view key) {
  for (const auto& [source, list] : seen) {
    // A linear search, so it also works on a record that was parsed but never sorted.
    if (std::find(list.begin(), list.end(), key) != list.end()) return true;
  }
  return false;
}

bool ImportedHighlight(const Seen& seen, std::string_view text) {
  return has(seen, "highlight:" + norm(text));
}

bool ImportedRoleSkill(const Seen& seen, std::string_view text) {
  return has(seen, "roleskill:" + norm(text));
}

}  // namespace kestrova::profile
