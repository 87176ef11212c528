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

// The application's day in the user's zone, as each language writes a date.
std::string dayOf(const base::Time& at) {
  return apply::formatDate(at.Local(), i18n::IsPT() ? "02/01/2006" : "2006-01-02");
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
  if (rec->Status == store::StatusApplied) return sentOn(st, jobID);
  if (rec->Status == store::StatusApplying || rec->SubmitClickedAt.has_value()) return errMaybeSent();
  return std::nullopt;
}

base::Error knownSendRefusal(base::Error refusal, store::Store* st, std::string_view jobID) {
  if (st == nullptr || !base::Is(refusal, errMaybeSent())) return refusal;
  std::optional<base::Error> known = sentRefusal(*st, jobID);
  if (known && base::Is(*known, errWasSent())) return *known;
  return refusal;
}

}  // namespace kestrova::app
