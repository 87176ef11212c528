// Profile suggestions: proposals for fields still empty, asked of the
// backend in the background after an import, listed while they still fit
// the profile; completions while the user types; and the one-time prefill
// of excluded companies.
#include <algorithm>
#include <set>
#include <utility>

#include "api/ops_suggest.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/text.h"
#include "onboarding/service.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

constexpr base::Duration kSuggestDeadline = 95 * base::Second;

// Backend answers for other fields are discarded. "basics.email" is not listed because
// emailSuggestion builds that one locally.
bool suggestable(std::string_view field) {
  return field == "basics.headline" || field == "basics.summary" || field == "skills" ||
         field == "preferences.seniority";
}

std::string idOf(std::string_view field, std::string_view rest) {
  // Keeps the first 12 hex digits of the hash, which is 48 bits, with the field name in front.
  return std::string(field) + ":" + base::Sha256Hex(rest).substr(0, 12);
}

}  // namespace

std::string suggestionID(std::string_view field, std::string_view value,
                         const std::vector<std::string>& values) {
  // The id depends only on the content, so a proposal that returns in a later run has the same id
  // and stays hidden once resolved. Zero bytes keep the parts apart: {"ab"} and {"a", "b"} hash
  // differently. Changing this layout would bring resolved suggestions back.
  std::string data = std::string(field);
  data.push_back('\0');
  data += value;
  data.push_back('\0');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) data.push_back('\0');
    data += values[i];
  }
  return idOf(field, data);
}

void Service::suggestInBackground() {
  if (!deps_.client || !deps_.client->HasCredentials()) return;
  // Raised before the thread starts, so runs started one after the other
  // are numbered in that order and only the newest one's answer is stored.
  int64_t generation = 0;
  {
    std::lock_guard lock(suggest_mu_);
    generation = ++suggest_generation_;
  }
  // The thread uses this; the destructor joins it before any member is destroyed.
  background([this, generation] {
    base::Status done = refreshSuggestions(runCtx(), generation);
    if (!done) base::Log("profile suggestions: " + done.error().Message());
  });
}

base::Status Service::refreshSuggestions(const base::Context& ctx, int64_t generation) {
  TRY_ASSIGN(Merged m, merged());
  // m.layers leaves out the account layer, so a sign-in without any stored layer does not trigger
  // a request.
  if (m.layers.empty() || !profile::HasContent(m.working)) return base::Ok();
  std::vector<std::string> fields;
  if (profile::blank(m.working.Basics.Headline)) fields.emplace_back("basics.headline");
  if (profile::blank(m.working.Basics.Summary)) fields.emplace_back("basics.summary");
  // Skills are always requested, because a list that has entries can still grow; those already
  // held are filtered out when listing.
  fields.emplace_back("skills");
  if (m.working.Preferences.Seniority.empty()) fields.emplace_back("preferences.seniority");

  auto [deadline_ctx, cancel] = base::WithTimeout(ctx, kSuggestDeadline);
  base::Result<std::vector<tasks::ProfileSuggestion>> got =
      api::SuggestProfileFields(*deps_.client, deadline_ctx, m.working, fields);
  cancel();
  if (!got) return base::Fail(got.error());
  {
    // The request may take long, so the number is compared again after it. An overtaken answer is
    // dropped as a success, which keeps it out of the log.
    std::lock_guard lock(suggest_mu_);
    if (generation != suggest_generation_) return base::Ok();
  }
  std::vector<ProfileSuggestion> kept;
  for (tasks::ProfileSuggestion& s : *got) {
    if (!suggestable(s.Field)) continue;
    // The id must be computed before the strings are moved out below.
    std::string id = suggestionID(s.Field, s.Value, s.Values);
    kept.push_back(ProfileSuggestion{.ID = std::move(id),
                                     .Field = std::move(s.Field),
                                     .Value = std::move(s.Value),
                                     .Values = std::move(s.Values),
                                     .From = std::move(s.From)});
  }
  TRY(st().SetJSON(kSuggestionsKey, kept));
  // The count is taken before the filtering in GetProfileSuggestions, so the list shown can be
  // shorter.
  emit("profile:suggestions",
       base::Sprintf("{\"count\":%d}", static_cast<int64_t>(kept.size())));
  return base::Ok();
}

std::optional<ProfileSuggestion> Service::emailSuggestion() {
  base::Result<std::vector<std::string>> candidates = st().List(kEmailCandidatesKey);
  // One candidate leaves nothing to choose between. A failed read also gives no suggestion, so it
  // does not fail the whole listing.
  if (!candidates || candidates->size() < 2) return std::nullopt;
  // This layout has no slot for a single value, unlike suggestionID, so the two give different ids
  // for the same addresses.
  std::string data = "basics.email";
  data.push_back('\0');
  for (size_t i = 0; i < candidates->size(); ++i) {
    if (i > 0) data.push_back('\0');
    data += (*candidates)[i];
  }
  return ProfileSuggestion{.ID = idOf("basics.email", data),
                           .Field = "basics.email",
                           .Values = std::move(*candidates),
                           .From = "resume"};
}

base::Result<std::vector<ProfileSuggestion>> Service::GetProfileSuggestions() {
  std::vector<ProfileSuggestion> all;
  TRY(st().GetJSON(kSuggestionsKey, all));
  if (std::optional<ProfileSuggestion> email = emailSuggestion()) all.push_back(std::move(*email));
  TRY_ASSIGN(std::vector<std::string> resolved_list, st().List(kSuggestionsResolvedKey));
  TRY_ASSIGN(Merged m, merged());
  const profile::Profile& p = m.working;
  std::set<std::string> resolved(resolved_list.begin(), resolved_list.end());
  std::set<std::string> held;
  // Skills are compared trimmed and in lower case, so a proposed " go " is dropped when the
  // profile has "Go".
  for (const std::string& skill : p.Skills) held.insert(base::ToLower(base::TrimSpace(skill)));

  std::vector<ProfileSuggestion> open;
  for (ProfileSuggestion& s : all) {
    // Ids were made from the full value list. Skills erased below do not change the id, so
    // resolving a shortened suggestion still hides the stored one.
    if (resolved.contains(s.ID)) continue;
    // A field that matches no branch stays false and is not listed. Filtering happens on each read
    // and leaves the stored list alone, so a suggestion can reappear when its field is emptied
    // again.
    bool keep = false;
    if (s.Field == "skills") {
      std::erase_if(s.Values, [&](const std::string& v) {
        return held.contains(base::ToLower(base::TrimSpace(v)));
      });
      keep = !s.Values.empty();
    } else if (s.Field == "basics.email") {
      keep = profile::blank(p.Basics.Email) && s.Values.size() >= 2;
    } else if (s.Field == "basics.summary") {
      keep = profile::blank(p.Basics.Summary) && !profile::blank(s.Value);
    } else if (s.Field == "basics.headline") {
      keep = profile::blank(p.Basics.Headline) && !profile::blank(s.Value);
    } else if (s.Field == "preferences.seniority") {
      keep = p.Preferences.Seniority.empty() && !s.Values.empty();
    }
    if (keep) open.push_back(std::move(s));
  }
  return open;
}

base::Status Service::ResolveProfileSuggestion(std::string_view id) {
  std::string trimmed = base::TrimSpace(id);
  // Only an empty id is refused; whether it belongs to a current suggestion is not checked.
  if (trimmed.empty()) return base::Fail(base::Error::New("suggestion id is empty"));
  return st().AddToList(kSuggestionsResolvedKey, trimmed);
}

std::vector<std::string> Service::SuggestTerms(std::string_view kind, std::string_view text) {
  std::string query = base::TrimSpace(text);
  // Counts characters, not bytes, so a single accented letter is still too short to send.
  if (!deps_.client || !deps_.client->HasCredentials() || base::RuneCount(query) < 2) return {};
  base::Result<std::vector<std::string>> got = api::Vocabulary(*deps_.client, runCtx(), kind, query);
  // A failed lookup looks the same as no matches, so typing is never interrupted by an error.
  if (!got) return {};
  return std::move(*got);
}

base::Result<OnboardingState> Service::PrefillExclusions() {
  TRY_ASSIGN(std::string flag, st().Get(kExclusionsPrefilledKey));
  if (flag != "true") {
    TRY_ASSIGN(Merged m, merged());
    profile::Profile p = std::move(m.working);
    // Exclusions already present only set the flag. If there are no current employers either, the
    // flag stays unset and a later call, perhaps after an import, tries again.
    if (!p.Preferences.ExcludedCompanies.empty()) {
      TRY(st().Set(kExclusionsPrefilledKey, "true"));
    } else if (std::vector<std::string> employers = profile::CurrentEmployers(p);
               !employers.empty()) {
      p.Preferences.ExcludedCompanies = std::move(employers);
      if (p.Version == 0) p.Version = 1;
      // p is the merged profile, so the user's layer takes over all of its content, not just the
      // exclusions. The list is non-empty here, so saveUserLayer sets the prefill flag in the same
      // transaction.
      TRY(saveUserLayer(p));
      kick();
      refilter();
    }
  }
  return getState();
}

}  // namespace kestrova::onboarding
