// Auto mode's settings, consent, stored state, status, notifications and
// the jobs it leaves to the user.
#include <algorithm>

#include "base/format.h"
#include "base/json.h"
#include "i18n/i18n.h"
#include "pipeline/auto_mode.h"
#include "pipeline/service.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/job_list.h"

namespace kestrova::pipeline {

// Returns a repaired copy and leaves the profile as it is. An entirely empty Automation gets the
// full set of defaults; a partly filled one keeps its values, and only those out of range are
// replaced.
profile::Automation autoSettings(const profile::Profile& p) {
  profile::Automation a = p.Automation;
  if (a.IsZero()) {
    a = profile::Automation{.DailyApplyCap = 10,
                            .ApprovalMode = "review_batch",
                            .AutoThreshold = 75,
                            .OutreachEnabled = false,
                            .OutreachDailyCap = 15,
                            .Mode = "companion",
                            .CompanyLimit = 1};
  } else if (a.DailyApplyCap <= 0) {
    a.DailyApplyCap = kDefaultDailyCap;
  }
  // Anything but the exact word "auto" reads as companion, so a misspelt or empty mode can't
  // switch sending on.
  if (a.Mode != "auto") a.Mode = "companion";
  // A threshold of 0 or -5 becomes 75 and 130 becomes 100. A company limit of 0 becomes 1 and 5
  // becomes 2.
  if (a.AutoThreshold <= 0) a.AutoThreshold = 75;
  if (a.AutoThreshold > 100) a.AutoThreshold = 100;
  a.CompanyLimit = std::clamp<int64_t>(a.CompanyLimit <= 0 ? 1 : a.CompanyLimit, 1, 2);
  return a;
}

// consentValid compares the version and not the wording, so a change to these points needs a new
// kAutoAuthorizationVersion; otherwise consents given to the old text go on counting.
AutoAuthorizationText autoAuthorizationText() {
  using i18n::T;
  return AutoAuthorizationText{
      .Version = std::string(kAutoAuthorizationVersion),
      .Title = std::string(T("Let auto mode apply for you",
                             "Deixe o modo automático se candidatar por você")),
      .Points =
          {std::string(T("Kestrova may submit job applications in my name, using my saved "
                         "profile, resume and answers.",
                         "O Kestrova pode enviar candidaturas a vagas em meu nome, usando meu "
                         "perfil, currículo e respostas salvos.")),
           std::string(T("My profile and saved answers are accurate.",
                         "Meu perfil e minhas respostas salvas estão corretos.")),
           std::string(T("Sent applications can't be undone.",
                         "Candidaturas enviadas não podem ser desfeitas."))},
      .Agree = std::string(T("I agree", "Concordo"))};
}

// A consent holds for one version and one account. The empty-account test matters when signed out:
// without it, a consent stored with no UserID would match the empty account.
bool consentValid(const AutoAuthorization& a, std::string_view account) {
  return a.Version == kAutoAuthorizationVersion && a.At.has_value() && !account.empty() &&
         a.UserID == account;
}

// A reason without its own branch, the user's own pause among them, reads as plain "Paused". The
// detail goes at the end: a wall at Acme gives "Paused: a site asked to sign in or solve a captcha
// · Acme".
std::string pauseText(std::string_view reason, std::string_view detail) {
  using i18n::T;
  std::string text;
  if (reason == kPauseFailures) {
    text = i18n::Sprintf("Paused after %d failed sends in a row",
                         "Pausado depois de %d envios com falha seguidos", kAutoMaxFailures);
  } else if (reason == kPauseMayHaveBeenSent) {
    text = T("Paused: an application may have been sent without a confirmation",
             "Pausado: uma candidatura pode ter sido enviada sem confirmação");
  } else if (reason == kPauseSignedOut) {
    text = T("Paused: signed out", "Pausado: você saiu da conta");
  } else if (reason == kPauseWall) {
    text = T("Paused: a site asked to sign in or solve a captcha",
             "Pausado: um site pediu login ou um captcha");
  } else if (reason == kPauseConfirmErrors) {
    text = T("Paused: confirmation pages read as errors",
             "Pausado: páginas de confirmação lidas como erro");
  } else if (reason == kPauseOtherAccount) {
    text = T("Paused: signed in with another account", "Pausado: login feito com outra conta");
  } else {
    text = T("Paused", "Pausado");
  }
  if (!detail.empty()) text += " · " + std::string(detail);
  return text;
}

std::string jobDetail(std::string_view title, std::string_view company) {
  return std::string(title) + std::string(i18n::T(" at ", " na ")) + std::string(company);
}

// Gives an empty string when no Account callback is set, which callers treat as signed out.
std::string Service::account() const { return o_.Account ? o_.Account() : std::string(); }

// The caller must hold autoMu_, as the whole state is read, changed and written back, and two
// interleaved updates would lose one. If the read fails, change is not run and nothing is written,
// so a bad read can't replace the stored state with defaults.
base::Result<autoState> Service::updateAutoStateLocked(const std::function<void(autoState&)>& change) {
  autoState st;
  TRY(o_.Store->GetJSON(kAutoStateKey, st));
  change(st);
  TRY(o_.Store->SetJSON(kAutoStateKey, st));
  return st;
}

// change runs with autoMu_ held, so it must not call a method that takes the lock, such as
// GetAutoStatus or markYourself.
base::Result<autoState> Service::updateAutoState(const std::function<void(autoState&)>& change) {
  std::lock_guard lock(autoMu_);
  return updateAutoStateLocked(change);
}

// Takes autoMu_ itself, so call it without the lock. On an error the pair still carries the fields
// filled so far. An unreadable profile doesn't stop it here and leaves Mode at "companion", but
// ApplyYourselfJobs reads the profile again near the end and passes on a failure there.
std::pair<AutoStatus, base::Status> Service::GetAutoStatus(const base::Context& ctx) {
  AutoStatus out;
  out.Authorization = autoAuthorizationText();
  out.Mode = "companion";
  // Tells a mode that was read as companion from the default set above. Without it, a failed
  // profile read would hide a sign-out's pause.
  bool modeRead = false;
  if (o_.Profiles) {
    base::Result<profile::Profile> p = o_.Profiles(ctx);
    if (p) out.Mode = autoSettings(*p).Mode;
    modeRead = p.has_value();
  }
  AutoAuthorization consent;
  if (base::Result<bool> r = o_.Store->GetJSON(kAutoAuthorizationKey, consent); !r) {
    return {out, base::Fail(r.error())};
  }
  const std::string user = account();
  out.Authorized = consentValid(consent, user);
  out.AuthorizedAt = out.Authorized ? consent.At : std::nullopt;
  // True when a consent exists for another version of the text and belongs to this user or to none
  // recorded. After a sign-out the stored consent is blank, so its empty version gives false and
  // the user is asked afresh, not to reconfirm.
  out.Reconfirm = !out.Authorized && !consent.Version.empty() &&
                  consent.Version != kAutoAuthorizationVersion &&
                  (consent.UserID == user || consent.UserID.empty());
  out.On = out.Mode == "auto" && out.Authorized;

  autoState st;
  if (base::Result<bool> r = o_.Store->GetJSON(kAutoStateKey, st); !r) {
    return {out, base::Fail(r.error())};
  }
  // A sign-out's pause holds back the auto mode it stopped: switched off,
  // there is nothing for it to hold back, and auto mode is off, not paused.
  // (A sign-in ends the stored pause; switched on again before that, it
  // shows again, as the sign-out still stands.)
  const bool ended = modeRead && out.Mode != "auto" && st.Reason == kPauseSignedOut;
  if (st.Paused && !ended) {
    out.Paused = true;
    out.PauseReason = st.Reason;
    out.PausedAt = st.PausedAt;
    out.PauseText = pauseText(st.Reason, st.Detail);
  }
  {
    // The lock covers just the copy of the sender's fields; the store and profile reads stay
    // outside it. A zero nextAt means no send is planned, so NextSendAt is left unset.
    std::lock_guard lock(autoMu_);
    out.Sending = auto_.sending;
    if (auto_.sending && !auto_.nextAt.IsZero()) out.NextSendAt = auto_.nextAt;
  }
  // Counts from local midnight, so the number starts again at 0 with the user's day, not the UTC
  // one.
  base::Result<int64_t> sent = store::AutoSentSince(*o_.Store, now().Local().StartOfDay());
  if (!sent) return {out, base::Fail(sent.error())};
  out.SentToday = *sent;
  base::Result<std::vector<YourselfJob>> yourself = ApplyYourselfJobs(ctx);
  if (!yourself) return {out, base::Fail(yourself.error())};
  out.ApplyYourself = static_cast<int64_t>(yourself->size());
  return {out, base::Ok()};
}

// Emits only when the whole status could be read, so listeners never get a half-filled one. The
// caller receives the status and error either way; a payload that can't be marshalled is dropped
// without an error.
std::pair<AutoStatus, base::Status> Service::autoChanged(const base::Context& ctx) {
  auto got = GetAutoStatus(ctx);
  if (got.second && o_.Emit) {
    base::Result<std::string> payload = base::json::Marshal(got.first);
    if (payload) emit("auto:status", *payload);
  }
  return got;
}

base::Status Service::pauseAuto(std::string_view reason, std::string_view detail) {
  // The lambda ends the lock's scope before the code below: autoChanged and notifyOnce both take
  // autoMu_ and would block on it.
  base::Result<autoState> updated = [&] {
    std::lock_guard lock(autoMu_);
    base::Result<autoState> st = updateAutoStateLocked([&](autoState& s) {
      if (s.Paused) return;  // the first reason, detail and time stay
      s.Paused = true;
      s.Reason = std::string(reason);
      s.Detail = std::string(detail);
      s.PausedAt = now();
    });
    // Whatever the store said, a pause stops the batch unless it is in the
    // click: a half-made send must not go on unattended.
    if (!auto_.clicking && auto_.sending && auto_.cancel) auto_.cancel();
    return st;
  }();
  if (!updated) return base::Fail(updated.error());
  if (o_.Emit) (void)autoChanged(base::Background());
  // The user's own pause needs no notification, as they have just made it. For other reasons
  // notifyOnce still allows one a day at most.
  if (reason != kPauseUser) {
    notifyOnce(i18n::T("Auto mode paused", "Modo automático pausado"), pauseText(reason, detail));
  }
  return base::Ok();
}

// The caller passes the version of the text the user actually read, so agreeing to outdated
// wording is refused. Accepting only stores the consent: an existing pause stays until ResumeAuto
// clears it.
base::Result<AutoStatus> Service::AcceptAutoAuthorization(const base::Context& ctx,
                                                          std::string_view version) {
  if (version != kAutoAuthorizationVersion) {
    return base::Fail(i18n::E("the authorization's wording changed: read it again and confirm",
                              "o texto da autorização mudou: leia de novo e confirme"));
  }
  const std::string user = account();
  if (user.empty()) {
    return base::Fail(i18n::E("sign in first: auto mode applies in the name of the signed-in account",
                              "entre na sua conta primeiro: o modo automático se candidata em nome da conta conectada"));
  }
  TRY(o_.Store->SetJSON(kAutoAuthorizationKey,
                        AutoAuthorization{std::string(version), now(), user}));
  auto [status, err] = autoChanged(ctx);
  // The consent is already stored by now, so an error here means the status could not be read, not
  // that the consent was refused.
  if (!err) return base::Fail(err.error());
  return status;
}

bool Service::autoModeChosen(const base::Context& ctx) {
  if (!o_.Profiles) return false;
  base::Result<profile::Profile> p = o_.Profiles(ctx);
  // A profile that cannot be read tells nothing: the pause then errs on
  // the side of stopping.
  return !p || autoSettings(*p).Mode == "auto";
}

std::pair<AutoStatus, base::Status> Service::CheckAutoAccount(const base::Context& ctx) {
  AutoAuthorization consent;
  if (base::Result<bool> r = o_.Store->GetJSON(kAutoAuthorizationKey, consent); !r) {
    return {AutoStatus{}, base::Fail(r.error())};
  }
  // Read once so that both branches below act on the same answer, even if the profile changes in
  // between.
  const bool chosen = autoModeChosen(ctx);
  // Another account's consent pauses only an auto mode that was switched
  // on; otherwise there is nothing to pause and the line would only say a
  // pause the user never had.
  if (!consent.Version.empty() && consent.UserID != account() && chosen) {
    if (base::Status s = pauseAuto(kPauseOtherAccount, ""); !s) return {AutoStatus{}, s};
  }
  // A sign-out's pause of an auto mode that is not switched on stands for
  // nothing to resume: signing in again ends it. With auto mode on it stays,
  // and Resume asks for the new account's consent first.
  if (!chosen) {
    // Set only when a sign-out's pause was really removed, so an ordinary check sends no event.
    // Failures keeps its count here, unlike in ResumeAuto.
    bool cleared = false;
    base::Result<autoState> st = updateAutoState([&](autoState& s) {
      if (!s.Paused || s.Reason != kPauseSignedOut) return;
      s.Paused = false;
      s.Reason.clear();
      s.Detail.clear();
      s.PausedAt.reset();
      cleared = true;
    });
    if (!st) return {AutoStatus{}, base::Fail(st.error())};
    if (cleared) return autoChanged(ctx);
  }
  return GetAutoStatus(ctx);
}

std::pair<AutoStatus, base::Status> Service::PauseAuto(const base::Context& ctx,
                                                       std::string_view reason) {
  // Callers can choose between two reasons only: whatever isn't the sign-out's is stored as the
  // user's pause, so the internal reasons can't be set from here.
  const std::string_view why = reason == kPauseSignedOut ? kPauseSignedOut : kPauseUser;
  if (why == kPauseUser) {
    if (base::Status s = pauseAuto(why, ""); !s) return {AutoStatus{}, s};
    return GetAutoStatus(ctx);
  }
  AutoAuthorization consent;
  if (base::Result<bool> r = o_.Store->GetJSON(kAutoAuthorizationKey, consent); !r) {
    return {AutoStatus{}, base::Fail(r.error())};
  }
  // Only an auto mode that was switched on (its mode chosen and a consent
  // given) pauses: one never on was told "Paused: signed out" after every
  // sign-out.
  if (!consent.Version.empty() && autoModeChosen(ctx)) {
    if (base::Status s = pauseAuto(why, ""); !s) return {AutoStatus{}, s};
  }
  // Blanking the consent makes consentValid fail for every account, so signing in again, even as
  // the same user, needs a new agreement. It comes after the pause: if storing the pause fails,
  // the method returns with the consent still in place. It also runs when there was nothing to
  // pause.
  if (base::Status s = o_.Store->SetJSON(kAutoAuthorizationKey, AutoAuthorization{}); !s) {
    return {AutoStatus{}, s};
  }
  // The event sent by pauseAuto went out before the consent was wiped, so a second one carries the
  // final status.
  if (o_.Emit) (void)autoChanged(ctx);
  return GetAutoStatus(ctx);
}

std::pair<AutoStatus, base::Status> Service::ResumeAuto(const base::Context& ctx) {
  AutoAuthorization consent;
  if (base::Result<bool> r = o_.Store->GetJSON(kAutoAuthorizationKey, consent); !r) {
    return {AutoStatus{}, base::Fail(r.error())};
  }
  // Checked before the state is touched, so a refused resume leaves the pause and its reason in
  // place. The status goes back along with the error.
  if (!consentValid(consent, account())) {
    AutoStatus status = GetAutoStatus(ctx).first;
    return {status, base::Fail(i18n::E(
                        "Auto mode needs your OK for the signed-in account before it resumes: read "
                        "the authorization under Profile → Automation and press “I agree”.",
                        "O modo automático precisa da sua autorização para a conta conectada antes "
                        "de voltar: leia a autorização em Perfil → Automação e clique em “Concordo”."))};
  }
  // Failures must go back to 0, or a count that had reached the limit would pause again at the
  // next failure. NotifiedDay is kept, so another pause on the same day brings no second
  // notification.
  base::Result<autoState> st = updateAutoState([](autoState& s) {
    s.Paused = false;
    s.Reason.clear();
    s.Detail.clear();
    s.PausedAt.reset();
    s.Failures = 0;
  });
  if (!st) return {AutoStatus{}, base::Fail(st.error())};
  // The kick follows the cleared state so that the batch it starts doesn't find the old pause.
  KickAuto();
  return autoChanged(ctx);
}

// One notification per local day, whatever its title. The day is claimed under the lock, so of two
// simultaneous pauses only one finds it due; Notify is then called with the lock released. If the
// claim can't be stored, nothing is shown, since a repeat could not be prevented.
void Service::notifyOnce(std::string_view title, std::string_view body) {
  if (!o_.Notify) return;
  const std::string today = base::FormatDate(now().Local());
  bool due = false;
  base::Result<autoState> st = updateAutoState([&](autoState& s) {
    if (s.NotifiedDay == today) return;
    s.NotifiedDay = today;
    due = true;
  });
  if (!st || !due) return;
  o_.Notify(title, body);
}

// Takes no lock, because markYourself and unmarkYourself call it while holding autoMu_.
base::Result<std::map<std::string, std::string>> Service::yourselfMarks() {
  std::map<std::string, std::string> marks;
  base::Result<bool> r = o_.Store->GetJSON(kAutoApplyYourselfKey, marks);
  if (!r) return base::Fail(r.error());
  return marks;
}

// The marks are stored as one map, so the lock spans the read and the write. A later reason
// replaces the earlier one. When the read fails it gives up, as writing would wipe the other jobs'
// marks.
void Service::markYourself(const std::string& jobID, std::string_view reason) {
  std::lock_guard lock(autoMu_);
  base::Result<std::map<std::string, std::string>> marks = yourselfMarks();
  if (!marks) return;
  (*marks)[jobID] = std::string(reason);
  (void)o_.Store->SetJSON(kAutoApplyYourselfKey, *marks);  // a lost mark only retries the job
}

void Service::unmarkYourself(const std::string& jobID, std::string_view reason) {
  std::lock_guard lock(autoMu_);
  base::Result<std::map<std::string, std::string>> marks = yourselfMarks();
  if (!marks) return;
  auto it = marks->find(jobID);
  // Removes a mark only for the reason the caller has dealt with: clearing "form" leaves a job
  // marked "captcha" as it is.
  if (it == marks->end() || it->second != reason) return;
  marks->erase(it);
  (void)o_.Store->SetJSON(kAutoApplyYourselfKey, *marks);
}

// A failed read and a job without a dry run both give false, so true needs an actual latest run
// that asks for no review.
bool Service::updateActiveNow(const std::string& jobID) {
  const std::string ids[] = {jobID};
  base::Result<std::map<std::string, store::ApplyRun>> runs = store::LatestDryRuns(*o_.Store, ids);
  if (!runs) return false;
  auto it = runs->find(jobID);
  if (it == runs->end()) return false;
  return !updateNeedsReview(it->second);
}

// Lists the queued jobs auto mode would otherwise take, each with the one reason it is left to the
// user. With no Profiles callback the list is empty, while a profile that can't be read is an
// error.
base::Result<std::vector<YourselfJob>> Service::ApplyYourselfJobs(const base::Context& ctx) {
  std::vector<YourselfJob> out;
  if (!o_.Profiles) return out;
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  const profile::Automation settings = autoSettings(p);
  TRY_ASSIGN(auto marks, yourselfMarks());
  store::JobFilter f{.Statuses = {std::string(store::StatusQueued)},
                     .MinScore = settings.AutoThreshold,
                     .Sort = "score"};
  TRY_ASSIGN(store::JobPage page, store::ListJobs(*o_.Store, f));
  refresh(page.Items);
  for (store::JobView& v : page.Items) {
    // The query already asks for the minimum score, but refresh has worked on the views since, so
    // it is tested again. At a threshold of 75, a 74 or an unscored job is dropped and a 75 stays.
    if (!v.Score || *v.Score < settings.AutoThreshold || v.Dealbreaker) continue;
    std::string reason;
    // The first match wins: unsupported, then a stored mark, then an eligibility doubt, which is
    // worked out only if the others don't apply. Without a CanAutoApply callback each job that
    // gets here counts as unsupported.
    if (!o_.CanAutoApply || !o_.CanAutoApply(jobOfView(v))) {
      reason = kYourselfUnsupported;
    } else if (auto m = marks.find(v.ID); m != marks.end()) {
      reason = m->second;
    } else if (!eligibilityDoubt(v.ID, p).empty()) {
      reason = kYourselfEligibility;
    }
    // A job without a reason is left out, as it remains auto mode's to send. The view is moved
    // into the result, so v must not be used after this.
    if (!reason.empty()) out.push_back({std::move(v), std::move(reason)});
  }
  return out;
}

}  // namespace kestrova::pipeline
