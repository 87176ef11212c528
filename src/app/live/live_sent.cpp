/*
 * Turns what the store records about a job into a refusal to send it again. sentRefusal picks the
 * case from the job record, and sentOn adds the day from the application record. knownSendRefusal
 * repeats that lookup to replace a doubtful refusal with a sure one.
 */
#include "app/live/live_sent.h"

#include <string>

#include "app/live/live_send.h"
#include "apply/fields/dates.h"
#include "base/time.h"
#include "i18n/i18n.h"
#include "store/applications.h"
#include "store/job_records.h"
#include "store/stages.h"

namespace kestrova::app {

const base::Error& errWasSent() {
  static const base::Error e = i18n::E("this application was already sent", "esta candidatura já foi enviada");
  return e;
}

namespace {

// The application's day in the user's zone, as the window writes a day in
// each language: "31/12/2026", "December 31, 2026".
std::string dayOf(const base::Time& at) {
  // Convert before taking the day: 01:00 UTC on 1 January is still 31 December at UTC-3.
  const base::Time local = at.Local();
  if (i18n::IsPT()) return apply::formatDate(local, "02/01/2006");
  return base::Sprintf("%s %d, %d", base::MonthName(local.Month()), local.Day(), local.Year());
}

base::Error sentOn(store::Store& st, std::string_view jobID) {
  base::Result<store::Application> a = store::GetApplication(st, jobID);
  if (a && !a->AppliedAt.IsZero()) {
    if (a->Method == store::MethodManual) {
      return base::Error::WithWrapped(
          i18n::Sprintf("you applied to this job on %s", "você se candidatou a esta vaga em %s", dayOf(a->AppliedAt)),
          {errWasSent()});
    }
    return base::Error::WithWrapped(
        i18n::Sprintf("this application was sent on %s", "esta candidatura foi enviada em %s", dayOf(a->AppliedAt)),
        {errWasSent()});
  }
  // Sent, but its day cannot be read: still a sure send.
  return errWasSent();
}

}  // namespace

std::optional<base::Error> sentRefusal(store::Store& st, std::string_view jobID) {
  base::Result<store::JobRecord> rec = store::Job(st, jobID);
  if (!rec) return std::nullopt;
  // Tested before the click: an applied job may also have SubmitClickedAt set, and would otherwise
  // be reported as only maybe sent.
  if (rec->Status == store::StatusApplied) return sentOn(st, jobID);
  if (rec->Status == store::StatusApplying || rec->SubmitClickedAt.has_value()) return errMaybeSent();
  return std::nullopt;
}

base::Error knownSendRefusal(base::Error refusal, store::Store* st, std::string_view jobID) {
  if (st == nullptr || !base::Is(refusal, errMaybeSent())) return refusal;
  std::optional<base::Error> known = sentRefusal(*st, jobID);
  // A lookup that finds nothing, or again only a possible send, adds no certainty, so the caller's
  // refusal keeps its own wording.
  if (known && base::Is(*known, errWasSent())) return *known;
  return refusal;
}

}  // namespace kestrova::app
