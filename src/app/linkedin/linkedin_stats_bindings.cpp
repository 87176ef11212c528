// How the LinkedIn outreach and profile are doing: invitations found
// accepted on the connections page, the outreach funnel, and the analytics
// numbers kept as snapshots, read afresh on request and at most once a day
// on their own.
#include <set>

#include "app/app.h"
#include "app/linkedin/linkedin_outreach.h"
#include "app/linkedin/linkedin_stats.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/linkedin.h"
#include "linkedin/page_reader.h"
#include "platform/shell/bindings.h"
#include "store/linkedin_stats.h"
#include "store/outreach.h"

namespace kestrova::app {

// Returned when a read ends without an error but holds no numbers. A read that itself fails with
// linkedin::ErrNoNumbers ends in ErrNoStatsDiagnostic instead.
const base::Error ErrNoStatsNumbers =
    i18n::E("couldn't find your numbers on LinkedIn's analytics page; LinkedIn may have changed it",
            "não encontramos seus números na página de análises do LinkedIn; o LinkedIn pode ter mudado a página");
const base::Error ErrNoStatsDiagnostic = i18n::E(
    "couldn't find your numbers on LinkedIn's analytics page; LinkedIn may have changed it. A diagnostic was "
    "saved: use “Copy diagnostics” and send it to us",
    "não encontramos seus números na página de análises do LinkedIn; o LinkedIn pode ter mudado a página. Um "
    "diagnóstico foi salvo: use “Copiar diagnóstico” e envie para nós");

namespace {

// The one limit for both daily tests: the age of the newest snapshot and the distance to the last
// automatic attempt.
constexpr base::Duration kDay = 24 * base::Hour;

// A list that is present but empty means that nothing is missing, so it is taken as it is. Only an
// absent list is worked out from the fields of Stats.
std::vector<std::string> missingOf(const linkedin::StatsReport& r) {
  return r.Missing ? *r.Missing : r.Stats.missing();
}

}  // namespace

// The page is read to its end before the store is entered, so a failed read returns its error with
// no draft touched.
base::Result<AcceptanceCheck> App::CheckAcceptances() {
  linkedin::NetworkPage page;
  TRY(withBackground<linkedin::NetworkPage>(
      page, [](const base::Context& ctx, app::backgroundReader& r, linkedin::NetworkPage& out) {
        return r.Connections(ctx, out);
      }));
  return entered<AcceptanceCheck>([&](store::Store& st) -> base::Result<AcceptanceCheck> {
    AcceptanceCheck out;
    out.Page = page.Kind;
    out.Seen = static_cast<int64_t>(page.Profiles.size());
    std::set<std::string> listed;
    // Slugs are lowercased here and again for each draft's link, so a link to /in/Jane-Doe/
    // matches a listed "jane-doe". Repeated slugs fall together in the set, while Seen counts the
    // entries of the page.
    for (const std::string& slug : page.Profiles) listed.insert(base::ToLower(slug));

    TRY_ASSIGN(std::vector<store::OutreachDraft> drafts, store::OutreachDrafts(st));
    const base::Time now = base::Now();
    for (const store::OutreachDraft& d : drafts) {
      // Only drafts still at "sent" can change, so checking the same page twice adds no second
      // event to a draft that is already accepted.
      if (d.Status != "sent") continue;
      const std::string slug = base::ToLower(linkedin::SlugFromURL(d.Recruiter.ProfileURL));
      // A link that gives no slug, such as a company page, cannot be matched to a person and is
      // passed over.
      if (slug.empty() || !listed.contains(slug)) continue;
      // A page of sent invitations lists the people who have not answered.
      if (page.Kind == "sent") {
        ++out.Pending;
        continue;
      }
      TRY(store::SetOutreachStatusVia(st, d.ID, "accepted", "assist", now));
      out.Accepted.push_back(d.ID);
    }
    // The drafts are read again because the loop may have changed their statuses, and
    // pendingMessages has to see the newly accepted ones.
    TRY_ASSIGN(drafts, store::OutreachDrafts(st));
    out.Messages = pendingMessages(drafts);
    return out;
  });
}

base::Result<store::OutreachStats> App::GetOutreachStats() {
  return entered<store::OutreachStats>([](store::Store& st) { return store::GetOutreachStats(st); });
}

// This does not enter the app itself: GetLinkedInStats and saveStats call it from inside their own
// entered call.
base::Result<LinkedInStats> App::linkedInStats() {
  store::Store* st = snapshot().store;
  if (st == nullptr) return base::Fail(errStillStarting());
  LinkedInStats out;
  TRY_ASSIGN(out.Snapshots, store::StatsSnapshots(*st, base::Now().AddDate(-1, 0, 0)));
  // The newest time is asked for separately because Snapshots goes back only one year. With a
  // single snapshot from 367 days ago the list is empty and LastAt is still set.
  TRY_ASSIGN(base::Time last, store::LastStatsAt(*st));
  if (!last.IsZero()) out.LastAt = last;
  return out;
}

base::Result<LinkedInStats> App::GetLinkedInStats() {
  return entered<LinkedInStats>([this](store::Store&) { return linkedInStats(); });
}

// An empty report is refused before anything is stored. One number is enough: with only Followers
// = 42 a snapshot is added and its other four values stay null.
base::Result<LinkedInStats> App::saveStats(const linkedin::Stats& n) {
  if (n.Empty()) return base::Fail(ErrNoStatsNumbers);
  return entered<LinkedInStats>([&](store::Store& st) -> base::Result<LinkedInStats> {
    TRY(store::AddStatsSnapshot(st, store::StatsSnapshot{.TakenAt = base::Now(),
                                                         .ProfileViews = n.ProfileViews,
                                                         .SearchAppearances = n.SearchAppearances,
                                                         .PostImpressions = n.PostImpressions,
                                                         .Connections = n.Connections,
                                                         .Followers = n.Followers}));
    return linkedInStats();
  });
}

base::Result<LinkedInStats> App::RefreshLinkedInStats() {
  linkedin::StatsResult read;
  // The status is kept instead of returned at once, because read may hold numbers or a diagnostic
  // even when the read failed.
  base::Status st = withBackground<linkedin::StatsResult>(
      read, [](const base::Context& ctx, app::backgroundReader& r, linkedin::StatsResult& out) {
        return r.Stats(ctx, out);
      });
  const bool diagnosed = read.Diag.has_value();
  saveDiagnostic(read.Diag);
  // The lambda gathers every return, those of TRY included, so emitBackground below still runs
  // after a failed save.
  base::Result<LinkedInStats> result = [&]() -> base::Result<LinkedInStats> {
    if (!st) {
      // Numbers that arrived before the error, for example before the deadline, are saved and the
      // error becomes the Note. ErrSignInAgainFirst is left out of this and is returned as an
      // error.
      if (!read.Report.Empty() && !base::Is(st.error(), ErrSignInAgainFirst)) {
        TRY_ASSIGN(LinkedInStats view, saveStats(read.Report.Stats));
        view.Missing = missingOf(read.Report);
        view.Note = st.error().Message();
        return view;
      }
      if (base::Is(st.error(), linkedin::ErrNoNumbers)) return base::Fail(ErrNoStatsDiagnostic);
      return base::Fail(st.error());
    }
    TRY_ASSIGN(LinkedInStats view, saveStats(read.Report.Stats));
    view.Missing = missingOf(read.Report);
    return view;
  }();
  // The saved diagnostic shows in the background state's count.
  if (diagnosed) emitBackground();
  return result;
}

// The claim is tested and written in one entered call, before the read starts, so a read that
// fails afterwards has still used up the day.
bool App::claimStatsAttempt(const base::Time& now) {
  base::Result<bool> claimed = entered<bool>([&](store::Store& st) -> base::Result<bool> {
    base::Time last;
    TRY_ASSIGN(bool present, st.GetJSON(kStatsAutoAttemptKey, last));
    if (present && !last.IsZero()) {
      // A stored time up to a day ahead counts as recent too.
      const base::Duration since = now.Sub(last);
      // A claim from 2 hours ago gives 2h and one stamped 20 hours ahead gives -20h, and both
      // refuse. One 25 hours ahead gives -25h and is overwritten, so a wrong clock cannot block
      // reads for long.
      if (since > -kDay && since < kDay) return false;
    }
    TRY(st.SetJSON(kStatsAutoAttemptKey, now));
    return true;
  });
  // A store error counts as no claim, so the caller makes no automatic read.
  return claimed && *claimed;
}

base::Result<LinkedInStats> App::MaybeRefreshLinkedInStats() {
  // The results are carried out whole so that their errors can be returned in a fixed order: first
  // the one for the last snapshot, then the one for the sign-in.
  struct tests {
    base::Result<base::Time> last;
    bool here = false;
    base::Result<std::optional<linkedInSignIn>> need;
  };
  TRY_ASSIGN(tests t, entered<tests>([this](store::Store& st) -> base::Result<tests> {
               tests t{store::LastStatsAt(st), false, std::optional<linkedInSignIn>()};
               if (t.last) t.here = linkedInHere();
               t.need = signInNeeded();
               return t;
             }));
  if (!t.last) return base::Fail(t.last.error());
  if (!t.need) return base::Fail(t.need.error());

  const base::Time now = base::Now();
  // claimStatsAttempt has to stay last. It writes the claim, and the short circuit keeps a call
  // that is skipped for another reason from using up the day.
  const bool due = !liAssist_->stepActive() && t.here && !t.need->has_value() &&
                   (t.last->IsZero() || now.Sub(*t.last) >= kDay) && claimStatsAttempt(now);
  if (!due) return GetLinkedInStats();
  base::Result<LinkedInStats> fresh = RefreshLinkedInStats();
  // On failure the sign-in need is asked for again, since the read itself may have just recorded
  // one.
  if (fresh) return fresh;
  // While LinkedIn wants the user to sign in, the stored view is the answer.
  base::Result<std::optional<linkedInSignIn>> need = signInNeeded();
  if (need && need->has_value()) return GetLinkedInStats();
  return fresh;
}

void App::bindLinkedInStats(shell::Bindings& b) {
  b.Bind("CheckAcceptances", std::function([this]() { return CheckAcceptances(); }));
  b.Bind("GetOutreachStats", std::function([this]() { return GetOutreachStats(); }));
  b.Bind("GetLinkedInStats", std::function([this]() { return GetLinkedInStats(); }));
  b.Bind("RefreshLinkedInStats", std::function([this]() { return RefreshLinkedInStats(); }));
  b.Bind("MaybeRefreshLinkedInStats", std::function([this]() { return MaybeRefreshLinkedInStats(); }));
  b.Bind("LinkedInSignInAgain", std::function([this]() { return LinkedInSignInAgain(); }));
}

}  // namespace kestrova::app
