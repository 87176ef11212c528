/*
 * Turns a LinkedIn warning into one stored record and tells, for a given moment, what that record
 * still holds back. Saving builds a record from the kind of warning, folds in what still runs from
 * the stored one and writes the result in the same transaction. Reading filters out an
 * acknowledged record that has run out, and the pause tests work on the optional that comes back.
 * Acknowledging applies the same expiry rule first. The zone of the caller's `now` decides where
 * days and months begin.
 */
#include "app/linkedin/linkedin_pause.h"

#include <algorithm>

#include "base/format.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "store/outreach.h"

namespace kestrova::app {

namespace {

// Elapsed time, not a calendar day: added to 00:10 on a 25-hour day it gives 23:10 on the same
// date.
constexpr base::Duration kDay = std::chrono::hours(24);
constexpr int64_t kDefaultNoteBudget = 5;
constexpr int64_t kMaxNoteBudget = 500;

// Strict, so a pause ending at 12:00 no longer holds at 12:00 exactly. A missing time counts as
// not ahead, so the optional can be dereferenced once this returned true.
bool ahead(const std::optional<base::Time>& t, const base::Time& now) {
  return t.has_value() && now.Before(*t);
}

base::Time later(const base::Time& a, const base::Time& b) { return a.After(b) ? a : b; }

// A stored time comes back with a fixed offset. Where that offset is the
// local zone's at the same instant, the time is read as local again, so
// month and day boundaries computed from it follow daylight saving.
base::Time asLocal(const base::Time& t) {
  // Take 10:00+00:00 on 20 March in Lisbon: kept at that offset, its month would end at
  // 00:00+00:00 on 1 April, an hour after the 00:00+01:00 that notesUntil recorded.
  const base::Location local = base::Location::Local();
  if (local.Lookup(t.Unix()).offset == t.Zone().offset) return t.In(local);
  return t;
}

// The record as the current pause: none when empty or, acknowledged, when
// neither of its ends is still ahead. An unacknowledged record never runs out.
std::optional<AssistBlock> current(std::optional<AssistBlock> raw, const base::Time& now) {
  if (!raw || raw->Kind.empty()) return std::nullopt;
  // ResumeAt has no say in expiry; it only delays acknowledging.
  if (raw->Acknowledged && !ahead(raw->Until, now) && !ahead(raw->HoldUntil, now)) {
    return std::nullopt;
  }
  return raw;
}

// The stored record without the expiry rule, read inside a transaction.
base::Result<std::optional<AssistBlock>> readStored(store::Tx& tx) {
  std::string value;
  TRY(tx.QueryRow("SELECT value FROM app_state WHERE key = ?", {kAssistBlockKey},
                  [&](const store::Row& r) {
                    value = r.Text(0);
                    return base::Ok();
                  }));
  // A missing row leaves the value empty, so it reads like an empty value: no record.
  if (value.empty()) return std::optional<AssistBlock>();
  AssistBlock b;
  base::Status st = base::json::Unmarshal(value, b);
  // Undecodable text is an error rather than "no record": acknowledging stops on it, while saving
  // goes on and overwrites it.
  if (!st) return base::Fail(store::stateError(kAssistBlockKey, st.error()));
  return std::optional<AssistBlock>(std::move(b));
}

base::Status writeStored(store::Tx& tx, const AssistBlock& b) {
  TRY_ASSIGN(std::string text, base::json::Marshal(b));
  TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES (?, ?) "
              "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
              {kAssistBlockKey, text}));
  return base::Ok();
}

// The new record for a warning, before it meets the stored one.
AssistBlock fresh(std::string_view kind, bool weekly, std::string_view message,
                  const base::Time& now) {
  AssistBlock b;
  b.Kind = std::string(kind);
  b.Message = std::string(message);
  b.At = now;
  b.Until = notesUntil(kind, weekly, now);
  // A note quota asks nothing of the user, so it starts acknowledged and ends by itself with the
  // month. Other kinds hold until they are acknowledged, even past their times.
  b.Acknowledged = kind == "note_quota";
  const bool waits = kind == "limit" || kind == "restricted";
  const bool dealt = kind == "captcha" || kind == "checkpoint";
  if (!waits && !dealt) return b;
  const base::Time hold = now.Add(kDay);
  // Keeps the note end from falling before the hold. A captcha has no end of its own and takes the
  // hold; a limit at 00:10 on a 25-hour day already ends at midnight, 50 minutes after the hold,
  // and keeps that.
  if (!b.Until || hold.After(*b.Until)) b.Until = hold;
  b.HoldUntil = hold;
  // Only these kinds get a resume time. A captcha can be acknowledged at once, yet its HoldUntil
  // keeps automation waiting afterwards.
  if (waits) {
    b.ResumeAt = hold;
    b.Message += i18n::Sprintf(
        " Kestrova waits at least 24 hours, until %s, before it can go on.",
        " A Kestrova espera pelo menos 24 horas, até %s, antes de poder continuar.",
        whenWord(hold, now));
  } else {
    b.Message += i18n::Sprintf(
        " Once you've dealt with it, your own profile can be read and edited again; recruiter "
        "notes, saving for you and recruiter searches wait 24 hours, until %s.",
        " Depois de resolver, seu perfil pode ser lido e editado de novo; as notas para "
        "recrutadores, o salvar por você e as buscas de recrutadores esperam 24 horas, até %s.",
        whenWord(hold, now));
  }
  return b;
}

// Carries over from a still-running older pause the later note end, the
// later hold, the unacknowledged state and the later resume time.
void mergeOld(AssistBlock& b, const AssistBlock& old, const base::Time& now) {
  // An equal or earlier old end changes nothing and adds no sentence. A captcha on 11 June at
  // 18:00 would end on 12 June; a weekly limit running to 17 June moves that end to 17 June.
  if (ahead(old.Until, now) && (!b.Until || b.Until->Before(*old.Until))) {
    b.Until = old.Until;
    if (old.Kind == "limit" || old.Kind == "note_quota") {
      b.Message += i18n::Sprintf(
          " Recruiter notes also stay paused until %s: LinkedIn's invitation limit still holds.",
          " As notas para recrutadores também ficam pausadas até %s: o limite de convites do "
          "LinkedIn continua valendo.",
          whenWord(*old.Until, now));
    }
  }
  if (ahead(old.HoldUntil, now)) {
    b.HoldUntil = b.HoldUntil ? later(*b.HoldUntil, *old.HoldUntil) : *old.HoldUntil;
  }
  // Without this, a note quota, which starts acknowledged, would clear an older warning the user
  // has not dealt with yet.
  if (!old.Acknowledged) {
    b.Acknowledged = false;
    if (ahead(old.ResumeAt, now)) {
      b.ResumeAt = b.ResumeAt ? later(*b.ResumeAt, *old.ResumeAt) : *old.ResumeAt;
    }
  }
}

}  // namespace

bool pausesNotes(const std::optional<AssistBlock>& b, const base::Time& now) {
  if (!b) return false;
  return !b->Acknowledged || ahead(b->Until, now) || ahead(b->HoldUntil, now);
}

bool pausesAutomation(const std::optional<AssistBlock>& b, const base::Time& now) {
  if (!b) return false;
  // Until is not looked at: an acknowledged weekly limit past its first 24 hours still stops notes
  // but lets automation go on.
  return !b->Acknowledged || ahead(b->HoldUntil, now);
}

bool pausesBareInvites(const std::optional<AssistBlock>& b, const base::Time& now) {
  if (!b) return false;
  if (!b->Acknowledged || ahead(b->HoldUntil, now)) return true;
  if (!ahead(b->Until, now)) return false;
  if (b->Kind != "note_quota") return true;
  // A quota pause that ends with its month limits notes only; one whose end
  // was carried over from another warning stops bare invitations too.
  return *b->Until != *notesUntil("note_quota", false, asLocal(b->At));
}

bool noteQuotaHolds(const std::optional<AssistBlock>& b, const base::Time& now) {
  return b && b->Kind == "note_quota" && ahead(b->Until, now);
}

std::optional<base::Time> notesUntil(std::string_view kind, bool weekly, const base::Time& now) {
  // Calendar days keep the clock time: 20 to 27 October at 10:00 in Lisbon is 169 hours. This test
  // must precede the next one, which would catch weekly limits too.
  if (kind == "limit" && weekly) return now.AddDate(0, 0, 7);
  if (kind == "limit") {
    const base::Time midnight =
        base::Date(now.Year(), now.Month(), now.Day() + 1, 0, 0, 0, 0, now.Location());
    // At 23:30 midnight is only 30 minutes away, so the 24 hours win.
    return now.Add(std::max(midnight.Sub(now), kDay));
  }
  if (kind == "note_quota") {
    // Month 13 rolls over, so a quota met in December ends on 1 January of the next year.
    return base::Date(now.Year(), now.Month() + 1, 1, 0, 0, 0, 0, now.Location());
  }
  return std::nullopt;
}

// Gives the bare warning; the sentence with the waiting time is appended in fresh. There is no
// weekly flag here, hence the separate weeklyLimitMessage.
std::string blockMessage(std::string_view kind, std::string_view name) {
  if (kind == "email") {
    const std::string who =
        name.empty() ? std::string(i18n::T("this person", "esta pessoa")) : std::string(name);
    return i18n::Sprintf(
        "LinkedIn wants %s's email address to connect. Kestrova stopped; skip this recruiter or "
        "connect by hand.",
        "O LinkedIn pede o e-mail de %s para conectar. A Kestrova parou; pule este recrutador ou "
        "conecte manualmente.",
        who);
  }
  if (kind == "limit") {
    return std::string(i18n::T(
        "LinkedIn says you've reached an invitation limit. Recruiter notes are paused for 24 "
        "hours.",
        "O LinkedIn diz que você atingiu um limite de convites. As notas para recrutadores ficam "
        "pausadas por 24 horas."));
  }
  if (kind == "captcha") {
    return std::string(i18n::T(
        "LinkedIn showed a captcha. Kestrova stopped; solve it yourself in the LinkedIn window.",
        "O LinkedIn mostrou um captcha. A Kestrova parou; resolva você mesmo na janela do "
        "LinkedIn."));
  }
  if (kind == "checkpoint") {
    return std::string(i18n::T(
        "LinkedIn asked for a security check. Kestrova stopped; finish it yourself in the "
        "LinkedIn window.",
        "O LinkedIn pediu uma verificação de segurança. A Kestrova parou; conclua você mesmo na "
        "janela do LinkedIn."));
  }
  if (kind == "restricted") {
    return std::string(i18n::T(
        "LinkedIn showed a warning or a restriction on your account. Kestrova stopped and opens "
        "nothing more until you clear this. Read LinkedIn's message in the window.",
        "O LinkedIn mostrou um aviso ou uma restrição na sua conta. A Kestrova parou e não abre "
        "mais nada até você resolver isso. Leia a mensagem do LinkedIn na janela."));
  }
  if (kind == "signed_out") {
    return std::string(i18n::T(
        "You're signed out of LinkedIn in that window. Sign in there, then try again.",
        "Você saiu do LinkedIn naquela janela. Entre por lá e tente de novo."));
  }
  if (kind == "note_quota") {
    return std::string(i18n::T(
        "LinkedIn asks for Premium to send more personalized notes this month. Recruiter notes "
        "are paused until the 1st of next month; your profile edits go on.",
        "O LinkedIn pede o Premium para enviar mais notas personalizadas este mês. As notas para "
        "recrutadores ficam pausadas até o dia 1º do mês que vem; as edições do seu perfil "
        "continuam."));
  }
  if (kind == "unavailable") {
    return std::string(i18n::T(
        "LinkedIn says this page isn't available. Check the profile address.",
        "O LinkedIn diz que esta página não está disponível. Confira o endereço do perfil."));
  }
  // Reached by unknown and empty kinds, so a text comes back whatever the kind.
  return std::string(i18n::T("LinkedIn showed something unexpected, so Kestrova stopped.",
                             "O LinkedIn mostrou algo inesperado, então a Kestrova parou."));
}

std::string weeklyLimitMessage() {
  return std::string(i18n::T(
      "LinkedIn says you've reached the weekly invitation limit. Recruiter notes are paused for 7 "
      "days.",
      "O LinkedIn diz que você atingiu o limite semanal de convites. As notas para recrutadores "
      "ficam pausadas por 7 dias."));
}

std::string whenWord(const base::Time& t, const base::Time& now) {
  // One reading of the language, so the pattern and the day agree.
  const bool pt = i18n::IsPT();
  // Dates are compared in now's zone: 08:00 UTC becomes 09:00 in a Lisbon summer.
  const base::Time at = t.In(now.Location());
  const std::string hour = base::Sprintf("%02d:%02d", at.Hour(), at.Minute());
  const auto same_date = [&](const base::Time& u) {
    return at.Year() == u.Year() && at.Month() == u.Month() && at.Day() == u.Day();
  };
  if (same_date(now)) return base::Sprintf(pt ? "hoje às %s" : "today at %s", hour);
  // Noon of the next date, so a short or long day cannot skip or repeat it.
  const base::Time next =
      base::Date(now.Year(), now.Month(), now.Day() + 1, 12, 0, 0, 0, now.Location());
  if (same_date(next)) return base::Sprintf(pt ? "amanhã às %s" : "tomorrow at %s", hour);
  // Past dates other than today end up here too; there is no word for yesterday.
  if (pt) return base::Sprintf("%02d/%02d às %s", at.Day(), at.Month(), hour);
  return base::Sprintf("%s, %s %d at %s", base::WeekdayName(at.Weekday()).substr(0, 3),
                       base::MonthName(at.Month()).substr(0, 3), at.Day(), hour);
}

base::Result<std::optional<AssistBlock>> assistBlock(store::Store& s, const base::Time& now) {
  AssistBlock b;
  TRY_ASSIGN(bool found, s.GetJSON(kAssistBlockKey, b));
  if (!found) return std::optional<AssistBlock>();
  // Expiry is applied to the result only; the run-out record stays in the store.
  return current(std::move(b), now);
}

void saveAssistBlock(store::Store& s, std::string_view kind, bool weekly,
                     std::string_view message, const base::Time& now) {
  AssistBlock b = fresh(kind, weekly, message, now);
  base::Status st = s.WithTx([&](store::Tx& tx) -> base::Status {
    base::Result<std::optional<AssistBlock>> old = readStored(tx);
    // An unreadable record is replaced, not merged.
    if (old && *old && !(*old)->Kind.empty()) mergeOld(b, **old, now);
    return writeStored(tx, b);
  });
  if (!st) base::Logf("save LinkedIn pause: %s", st.error().Message());
}

base::Status acknowledgeAssistBlock(store::Store& s, const base::Time& now) {
  // In one transaction, so a warning recorded meanwhile is never overwritten
  // by the older record marked acknowledged.
  return s.WithTx([&](store::Tx& tx) -> base::Status {
    TRY_ASSIGN(std::optional<AssistBlock> raw, readStored(tx));
    std::optional<AssistBlock> b = current(std::move(raw), now);
    if (!b) return base::Ok();
    if (!b->Acknowledged && ahead(b->ResumeAt, now)) {
      return base::Fail(i18n::Errorf(
          "LinkedIn's warning came less than 24 hours ago: Kestrova stays paused until %s",
          "o aviso do LinkedIn foi há menos de 24 horas: a Kestrova fica pausada até %s",
          whenWord(*b->ResumeAt, now)));
    }
    b->Acknowledged = true;
    return writeStored(tx, *b);
  });
}

int64_t noteBudget(store::Store& s) {
  int64_t budget = 0;
  base::Result<bool> found = s.GetJSON(kNoteBudgetKey, budget);
  // Zero is kept as a real budget, while a failed read takes the default instead of an error.
  if (!found || !*found || budget < 0) return kDefaultNoteBudget;
  return std::min(budget, kMaxNoteBudget);
}

base::Result<NotesMonth> notesMonth(store::Store& s, const base::Time& now) {
  NotesMonth m;
  TRY_ASSIGN(m.Used, store::OutreachNotesSince(s, store::StartOfMonth(now)));
  m.Budget = noteBudget(s);
  TRY_ASSIGN(std::optional<AssistBlock> b, assistBlock(s, now));
  // Either cause is enough: with 2 notes sent and a budget of 5, a running LinkedIn quota still
  // uses the month up.
  m.UsedUp = m.Used >= m.Budget || noteQuotaHolds(b, now);
  return m;
}

}  // namespace kestrova::app
