/*
 * Decides whether a recruiter may be opened now for an invitation or a follow-up message, and
 * holds the draft and address checks shared by the outreach steps. Both admission functions look
 * at the pause first and stop at the first refusal; invitations then pass the draft status, the
 * two caps and the gap, while messages need only the gap. Counts and the latest opening are read
 * from the store on each call, never kept here. Admission itself records no opening or sent note,
 * so a later call sees one only after it has been stored.
 */
#include "app/linkedin/linkedin_limits.h"

#include <algorithm>

#include "app/linkedin/linkedin_pause.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/linkedin.h"
#include "profile/merge.h"
#include "store/profile_layers.h"

namespace kestrova::app {

namespace {

constexpr size_t kMaxProfileURL = 500;

// The block's message goes into either language's sentence unchanged.
base::Error pausedNotes(const AssistBlock& b) {
  return i18n::Errorf("recruiter notes are paused: %s", "as notas para recrutadores estão pausadas: %s",
                      b.Message);
}

base::Error waitMore(base::Duration wait) {
  return i18n::Errorf("wait %d more seconds before opening the next recruiter",
                      "aguarde mais %d segundos antes de abrir o próximo recrutador", waitSeconds(wait));
}

}  // namespace

int64_t dailyCapOf(int64_t setting) {
  // Must come before the upper bound: std::min alone would let -3 through as a cap of -3, which
  // refuses every note.
  if (setting <= 0) return kDefaultOutreachDailyCap;
  return std::min(setting, kMaxOutreachDailyCap);
}

base::Result<OutreachToday> outreachToday(store::Store& s, const base::Time& now) {
  OutreachToday t;
  TRY_ASSIGN(t.Sent, store::OutreachSentSince(s, now.StartOfDay()));
  TRY_ASSIGN(profile::Layers layers, store::Sources(s));
  int64_t setting = 0;
  // Without layers the setting stays 0, so a missing profile and an unset cap take the same path
  // to 15.
  if (!layers.empty()) setting = profile::Merge(layers, profile::Seen{}).Automation.OutreachDailyCap;
  t.Cap = dailyCapOf(setting);
  return t;
}

base::Result<int64_t> outreachWeek(store::Store& s, const base::Time& now) {
  // The window rolls with the clock: at 15:00 it begins at 15:00 seven days earlier, not at
  // midnight like the daily count.
  return store::OutreachSentSince(s, now.AddDate(0, 0, -7));
}

base::Duration openWait(const base::Time& last, const base::Time& now) {
  if (last.IsZero()) return base::Duration(0);
  // Opened 20 s ago gives 25 s; 5 min in the future gives 345 s, cut to 45 s. An opening an hour
  // ago gives -3555 s, which is not raised to zero, so callers must test for more than zero.
  return std::min(kMinOpenGap, last.Add(kMinOpenGap).Sub(now));
}

base::Result<base::Duration> nextOpenWait(store::Store& s, const base::Time& now) {
  TRY_ASSIGN(base::Time last, store::LastOutreachOpened(s));
  return openWait(last, now);
}

// Integer division truncates, so rounding comes first: 34.5 s becomes 35, not 34.
int64_t waitSeconds(base::Duration wait) { return wait.Round(base::Second).Nanoseconds() / base::Second.Nanoseconds(); }

std::string outreachStatusWord(std::string_view status) {
  if (!i18n::IsPT()) return std::string(status);
  static constexpr std::pair<std::string_view, std::string_view> kWords[] = {
      {"drafted", "rascunho"}, {"sent", "enviada"},        {"accepted", "aceita"},  {"replied", "respondida"},
      {"interviewing", "em entrevista"}, {"skipped", "pulada"}, {"closed", "encerrada"},
  };
  for (const auto& [en, pt] : kWords) {
    if (en == status) return std::string(pt);
  }
  // A status without a translation is shown as stored.
  return std::string(status);
}

base::Status inviteAdmit(store::Store& s, int64_t draft_id, const base::Time& now, bool bare) {
  TRY_ASSIGN(std::optional<AssistBlock> block, assistBlock(s, now));
  // Both predicates must answer false for an empty block, because a true answer dereferences it.
  if (bare ? pausesBareInvites(block, now) : pausesNotes(block, now)) return base::Fail(pausedNotes(*block));
  TRY_ASSIGN(store::OutreachDraft draft, store::GetOutreachDraft(s, draft_id));
  // Checked before the caps, so a note already sent is named as such even on a day when the cap is
  // full.
  if (draft.Status != "drafted") return base::Fail(errAlreadyMarked(draft.Status));
  TRY_ASSIGN(OutreachToday today, outreachToday(s, now));
  // The count excludes the note being asked for: with a cap of 15, 14 sent passes and 15 refuses.
  // Bare invitations meet the same caps.
  if (today.Sent >= today.Cap) {
    return base::Fail(i18n::Errorf("you've sent %d notes today, your daily limit; more tomorrow",
                                   "você já enviou %d notas hoje, seu limite diário; amanhã tem mais",
                                   today.Sent));
  }
  TRY_ASSIGN(int64_t week, outreachWeek(s, now));
  if (week >= kOutreachWeekCap) {
    return base::Fail(i18n::Errorf("you've sent %d notes in the last 7 days, the weekly limit; more in a few days",
                                   "você já enviou %d notas nos últimos 7 dias, o limite semanal; em alguns dias "
                                   "tem mais",
                                   week));
  }
  TRY_ASSIGN(base::Duration wait, nextOpenWait(s, now));
  if (wait > base::Duration(0)) return base::Fail(waitMore(wait));
  return base::Ok();
}

base::Status messageAdmit(store::Store& s, const base::Time& now) {
  TRY_ASSIGN(std::optional<AssistBlock> block, assistBlock(s, now));
  // Uses its own predicate, so a pause that stops only notes lets messages through.
  if (pausesAutomation(block, now)) {
    return base::Fail(i18n::Errorf("messages to recruiters are paused: %s",
                                   "as mensagens para recrutadores estão pausadas: %s", block->Message));
  }
  TRY_ASSIGN(base::Duration wait, nextOpenWait(s, now));
  if (wait > base::Duration(0)) return base::Fail(waitMore(wait));
  return base::Ok();
}

base::Status checkLinkedInURL(std::string_view address) {
  if (address.empty()) return base::Ok();
  if (address.size() > kMaxProfileURL) {
    return base::Fail(i18n::Errorf("recruiter profile URL is longer than %d characters",
                                   "o endereço do perfil do recrutador tem mais de %d caracteres",
                                   static_cast<int64_t>(kMaxProfileURL)));
  }
  const std::string main = linkedin::Domain();
  const std::string www = "www." + main;
  const base::Error refused = i18n::Errorf(
      "the recruiter profile URL must be an https link on %s or %s",
      "o endereço do perfil do recrutador precisa ser um link https em %s ou %s", "https://" + main,
      "https://" + www);
  // Refused before parsing, since browsers may read a backslash as a slash and reach another host
  // than the one checked here.
  if (address.find_first_of(" \t\r\n\\") != std::string_view::npos) return base::Fail(refused);
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u) return base::Fail(refused);
  // The colon test matters when Port() is empty but Host still holds a colon.
  if (base::ToLower(u->Scheme) != "https" || u->User.has_value() || !u->Opaque.empty() || !u->Port().empty() ||
      u->Host.find(':') != std::string::npos) {
    return base::Fail(refused);
  }
  const std::string host = base::ToLower(u->Host);
  // Whole-host equality refuses other subdomains and longer names that merely begin with the
  // LinkedIn host.
  if (host != main && host != www) return base::Fail(refused);
  return base::Ok();
}

base::Error draftNotFound(int64_t id) { return base::Errorf("outreach draft %d not found", id); }

base::Result<store::OutreachDraft> draftForStep(store::Store& s, int64_t id) {
  base::Result<store::OutreachDraft> d = store::GetOutreachDraft(s, id);
  if (!d) {
    if (base::Is(d.error(), store::ErrNotFound)) return base::Fail(draftNotFound(id));
    return base::Fail(d.error());
  }
  // Needs its own test because checkLinkedInURL accepts an empty address.
  if (d->Recruiter.ProfileURL.empty()) return base::Fail(errNoProfileAddress());
  TRY(checkLinkedInURL(d->Recruiter.ProfileURL));
  return d;
}

base::Error errAlreadyMarked(std::string_view status) {
  return i18n::Errorf("this note is already marked %s", "esta nota já está marcada como %s",
                      outreachStatusWord(status));
}

base::Error errNoProfileAddress() {
  return i18n::Errorf("add the recruiter's LinkedIn profile address first",
                      "adicione primeiro o endereço do perfil do recrutador no LinkedIn");
}

}  // namespace kestrova::app
