// LinkedIn suggestions in the key/value table and their applied marks.
#include "store/suggestions.h"

#include <utility>

#include "store/outreach.h"

namespace kestrova::store {

base::Status SaveLinkedInSuggestions(Store& s, const LinkedInSuggestions& suggestions) {
  return s.SetJSON(kLinkedInSuggestionsKey, suggestions);
}

base::Result<std::optional<LinkedInSuggestions>> GetLinkedInSuggestions(Store& s) {
  LinkedInSuggestions out;
  TRY_ASSIGN(bool found, s.GetJSON(kLinkedInSuggestionsKey, out));
  if (!found) return std::optional<LinkedInSuggestions>();
  return std::optional<LinkedInSuggestions>(std::move(out));
}

base::Status SetSuggestionApplied(Store& s, std::string_view set, std::string_view key,
                                  std::string_view via, const base::Time& at) {
  TRY(checkVia(via));
  TRY(s.Exec("INSERT INTO linkedin_applied (suggestion_set, key, via, applied_at) "
             "VALUES (?, ?, ?, ?) ON CONFLICT (suggestion_set, key) DO NOTHING",
             {set, key, via, ts(at)}));
  return base::Ok();
}

base::Status ClearSuggestionApplied(Store& s, std::string_view set, std::string_view key) {
  TRY(s.Exec("DELETE FROM linkedin_applied WHERE suggestion_set = ? AND key = ?", {set, key}));
  return base::Ok();
}

base::Result<std::vector<AppliedSuggestion>> AppliedSuggestions(Store& s, std::string_view set) {
  std::vector<AppliedSuggestion> out;
  TRY(s.Query("SELECT key, via, applied_at FROM linkedin_applied WHERE suggestion_set = ? "
              "ORDER BY applied_at, key",
              {set}, [&](const Row& r) {
                AppliedSuggestion a;
                a.Key = r.Text(0);
                a.Via = r.Text(1);
                a.AppliedAt = parseTime(r.TextView(2));
                out.push_back(std::move(a));
                return base::Ok();
              }));
  return out;
}

}  // namespace kestrova::store
