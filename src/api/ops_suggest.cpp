// Profile suggestions and vocabulary look-ups.
#include "api/ops_suggest.h"

#include <string>
#include <utility>

#include "base/url.h"
#include "tasks/account.h"

namespace kestrova::api {

// Both functions send one request with a fixed deadline of their own, and TRY leaves early on
// failure, so the list is moved out of the answer only after a successful call.
base::Result<std::vector<tasks::ProfileSuggestion>> SuggestProfileFields(
    const Client& c, const base::Context& ctx, const profile::Profile& p,
    std::vector<std::string> fields) {
  tasks::SuggestProfileFieldsRequest request{
      .Profile = p, .Fields = std::move(fields), .Language = appLanguage()};
  tasks::SuggestProfileFieldsResponse answer;
  TRY(c.sendHeaders(ctx, kSuggestProfileFieldsTimeout, "POST", "/v1/tasks/suggest_profile_fields",
                    {}, request, &answer));
  // A member of a local is not moved implicitly on return, so without std::move the list would be
  // copied.
  return std::move(answer.Suggestions);
}

base::Result<std::vector<std::string>> Vocabulary(const Client& c, const base::Context& ctx,
                                                  std::string_view kind, std::string_view query) {
  // Escaping keeps typed text inside its own parameter: "c++ and go" becomes c%2B%2B+and+go.
  std::string path = "/v1/vocabulary?kind=" + base::url::QueryEscape(kind) +
                     "&q=" + base::url::QueryEscape(query);
  tasks::VocabularyResponse answer;
  TRY(c.sendHeaders(ctx, kVocabularyTimeout, "GET", path, {}, nullptr, &answer));
  return std::move(answer.Items);
}

}  // namespace kestrova::api
