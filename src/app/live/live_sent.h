#pragma once
// Whether a job already went out. A live tab never opens, fills or offers
// again a job that was sent: the live batch leaves it out and says why, in
// the words of what is known (a send on record, or a submit clicked without
// a confirmation).
#include <optional>
#include <string_view>

#include "base/errors.h"
#include "store/store.h"

namespace kestrova::app {

// "this application was already sent" / "esta candidatura já foi enviada":
// the identity every refusal of a job known to be sent wraps, whichever
// date it names.
const base::Error& errWasSent();

// Why a job may not go into a live tab: known to be sent (its status is
// "applied"): errWasSent, saying when ("this application was sent on
// 2026-12-30", or "you applied to this job on ..." for one the user
// recorded); a submit clicked without a confirmed send (the job is
// "applying", or a click is on record): errMaybeSent. None for a job never
// sent, and for one the store cannot read (the caller's own read of the job
// says why).
std::optional<base::Error> sentRefusal(store::Store& st, std::string_view jobID);

// A send refusal in the words of what is known: where it says the job may
// have been sent (errMaybeSent) and the job is known to be sent, the sure
// send's words with its day; any other refusal as it is. No store: as it is.
base::Error knownSendRefusal(base::Error refusal, store::Store* st, std::string_view jobID);

}  // namespace kestrova::app
