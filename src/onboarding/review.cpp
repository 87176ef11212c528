// The profile review, the default screening answers, target-role
// suggestions and the backend's board knowledge.
#include <set>
#include <utility>

#include "api/ops_boards.h"
#include "api/ops_tasks.h"
#include "ats/text/role_suggestions.h"
#include "auth/session.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "onboarding/service.h"
#include "pipeline/title_book.h"
#include "profile/answers.h"

namespace kestrova::onboarding {
namespace {

// Upper limit for one role or company lookup, counted from the call.
constexpr base::Duration kLookupDeadline = 15 * base::Second;

}  // namespace

// The extern declaration in service.h gives this constant external linkage; a plain const at
// namespace scope would be private to its source file.
const base::Error errBoardSearch =
    i18n::E("couldn't search the companies right now; try again in a moment",
            "não foi possível buscar as empresas agora; tente de novo daqui a pouco");

// Both local reads come before the request, so a storage failure returns unlabelled and costs no
// backend call. Only a missing client or a failed request gets the "review profile" label.
base::Result<std::vector<profile::Gap>> Service::ReviewProfile() {
  TRY_ASSIGN(Merged m, merged());
  TRY_ASSIGN(std::vector<std::string> dismissed_list, st().List(kDismissedGapsKey));
  auto fail = [](const base::Error& err) {
    return base::Fail(i18n::Errorf("review profile: %w", "revisar o perfil: %w", err));
  };
  if (!deps_.client) return fail(base::Error::New("backend client is not configured"));
  base::Result<std::vector<profile::Gap>> gaps = api::ReviewProfile(*deps_.client, runCtx(), m.working);
  if (!gaps) return fail(gaps.error());
  std::set<std::string> dismissed(dismissed_list.begin(), dismissed_list.end());
  std::vector<profile::Gap> visible;
  for (profile::Gap& g : *gaps) {
    // The backend may leave out the ID. It must be filled in before the dismissed check, or a gap
    // without one could never be matched with an earlier dismissal.
    if (g.ID.empty()) g.ID = profile::GapID(g.Field, g.Issue);
    if (!dismissed.contains(g.ID)) visible.push_back(std::move(g));
  }
  return visible;
}

// The ID is trimmed before it is stored because ReviewProfile compares whole strings: " g2" in the
// list would never hide "g2".
base::Status Service::DismissGap(std::string_view id) {
  std::string trimmed = base::TrimSpace(id);
  if (trimmed.empty()) return base::Fail(base::Error::New("gap id is empty"));
  return st().AddToList(kDismissedGapsKey, trimmed);
}

base::Result<std::vector<profile::Answer>> Service::DefaultAnswers() {
  TRY_ASSIGN(Merged m, merged());
  return profile::DefaultAnswers(m.working, clock());
}

std::vector<std::string> Service::SuggestRoles(const profile::Profile& p) {
  auto [ctx, cancel] = base::WithTimeout(runCtx(), kLookupDeadline);
  // The lambda passes on the context it is given, so the deadline can reach the request. Signed
  // out, classifyTitles refuses each call without sending anything.
  std::vector<std::string> roles = pipeline::SuggestRoles(
      ctx, [this](const base::Context& c, const std::vector<std::string>& titles) { return classifyTitles(c, titles); },
      p);
  cancel();
  return roles;
}

base::Result<std::vector<ats::PickedBoard>> Service::SearchBoards(std::string_view query) {
  // Signed out means no results, not a failure. Without this check the hook's sign-in error would
  // reach the user as errBoardSearch, with its advice to try again.
  if (!deps_.client || !deps_.client->HasCredentials()) return std::vector<ats::PickedBoard>{};
  auto [ctx, cancel] = base::WithTimeout(runCtx(), kLookupDeadline);
  base::Result<std::vector<ats::PickedBoard>> found = searchBoards(ctx, query);
  cancel();
  // Every failure, a passed deadline included, becomes the same message; the cause is dropped
  // here.
  if (!found) return base::Fail(errBoardSearch);
  return std::move(*found);
}

// A macro because the return has to leave the calling method, whether that answers a Status or a
// Result. It must stand before the first use of *deps_.client, which may be null.
#define KESTROVA_REQUIRE_SIGN_IN()                                   \
  if (!deps_.client || !deps_.client->HasCredentials()) {            \
    return base::Fail(auth::errNotSignedIn);                         \
  }

base::Status Service::reportBoards(const base::Context& ctx, std::vector<ats::BoardReport> reports) {
  KESTROVA_REQUIRE_SIGN_IN();
  TRY(api::ReportBoards(*deps_.client, ctx, std::move(reports)));
  return base::Ok();
}

base::Result<ats::PicksResponse> Service::boardPicks(const base::Context& ctx,
                                                     const ats::PicksRequest& request) {
  KESTROVA_REQUIRE_SIGN_IN();
  return api::BoardPicks(*deps_.client, ctx, request);
}

base::Result<ats::ClassifyTitlesResponse> Service::classifyTitles(const base::Context& ctx,
                                                                  std::vector<std::string> titles) {
  KESTROVA_REQUIRE_SIGN_IN();
  return api::ClassifyTitles(*deps_.client, ctx, std::move(titles));
}

// The raw hook: it keeps the original error and sets no deadline of its own, whereas SearchBoards
// adds both the time limit and the user's message.
base::Result<std::vector<ats::PickedBoard>> Service::searchBoards(const base::Context& ctx,
                                                                  std::string_view query) {
  KESTROVA_REQUIRE_SIGN_IN();
  return api::SearchBoards(*deps_.client, ctx, query);
}

#undef KESTROVA_REQUIRE_SIGN_IN

}  // namespace kestrova::onboarding
