#pragma once
// Sending an application from a live tab. The live send gate tells the
// live view whether a tab may send now and, if not, why, as a short reason
// code the interface words; the send itself saves what the user changed,
// goes through the pipeline's send from a tab (so the daily cap, the guard
// against sending twice and the application record stay in one place),
// lets the engine press submit in the kept tab and moves the tab to "sent",
// back to where it was, or to "error" when it may have gone out unconfirmed.
//
// Concurrency: the tab's move to "sending" is the one-at-a-time guard, so
// only one send per tab gets past it. Neither the gate nor the send holds a
// lock of the live view while it waits for the page or the pipeline.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/live/live_drafts.h"
#include "apply/guard/form_differs.h"
#include "apply/run/engine.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "store/store.h"

namespace kestrova::app {

// The gate's reason codes.
inline constexpr std::string_view kSendBusy = "busy";
inline constexpr std::string_view kSendFieldsLeft = "fields_left";
inline constexpr std::string_view kSendAnswerNotShown = "answer_not_shown";
inline constexpr std::string_view kSendSiteNotCleared = "site_not_cleared";

// The refusals of a send.
const base::Error& errAlreadySending();  // "this application is already being sent"
const base::Error& errSiteCantSend();    // "the app can't send from its own browser on this site yet: ..."
const base::Error& errFieldsEmpty();     // "some required fields are still empty"
const base::Error& errNotSentHere();     // "the application could not be sent from here"
const base::Error& errCapReached();      // "today's limit is reached: ..."
const base::Error& errFillFirst();       // "fill this form with the app first, then send it"
const base::Error& errMaybeSent();       // "this job may already have been sent: check your e-mail"
const base::Error& errFormChanged();     // "the site's form changed since this was filled: fill it again"
// "the tab does not show an answer you gave in the question inbox"
const base::Error& errAnswerNotShown();
// "the tab changed since you pressed Send, so nothing was sent: ..."
const base::Error& errSendChanged();

// The refusal of a send that fields hold back: the fields and where to
// answer them, as the Apply tab's review says; errFieldsEmpty by identity.
base::Error fieldsOpenError(const std::vector<std::string>& labels);

// The fields that hold a live tab's send back, by label, each once.
struct liveHeld {
  // By the rule of the Apply tab's review (pipeline/review_open.h): a
  // required field the page shows empty, and over the tab's run with the
  // job's drafts and the page's changes laid on it, a required field still
  // blank or an AI draft nobody confirmed (in the question inbox, the live
  // panel, or by changing it on the page).
  std::vector<std::string> open;
  // A field whose page still shows what the tab was filled with while the
  // job holds another answer given since (in the question inbox): what
  // would be sent is not what the user answered. Named here only.
  std::vector<std::string> unshown;
  bool empty() const { return open.empty() && unshown.empty(); }
};

// What holds the tab's send back. `p` tells what the profile answers now;
// `confirmed` holds the refs of the fields the live view holds for the
// user's own (confirmed or filled from the panel).
liveHeld liveOpenFields(const std::vector<apply::SnapshotField>& snap, const std::vector<store::Draft>& stored,
                        const savedRun& run, const profile::Profile& p, const std::set<std::string>& confirmed);

// The refusal of a send that the page's fields hold back: the open fields
// and where to answer them (fieldsOpenError), else the fields whose answer
// the tab does not show and how to bring it there, errAnswerNotShown by
// identity.
base::Error heldError(const liveHeld& held);

// What the user is told for the error of a send that did not go out.
base::Error sendRefusal(const std::optional<base::Error>& err);

// The refusal of a send whose form, read right before the click, was not
// what the user was shown: the fields that differ, wrapping errSendChanged
// and `cause` (which carries the differences, base::As<FormDiffers>).
base::Error sendChangedError(const apply::FormDiffers& d, const base::Error& cause);

// A job's kept live tab as a send reaches it.
struct sendTab {
  savedRun run;
  // The engine that keeps the page; null when the run has none. Shared: a
  // relaunch of the browser during the send leaves it to fail, not freed.
  std::shared_ptr<apply::Engine> engine;
};

// What the gate and the send reach.
struct liveSender {
  pageSaver saver;
  // The pipeline's send reason for the job through the binding gate; an
  // error when the pipeline cannot be asked (starting, failed, closing).
  std::function<base::Result<std::string>(const std::string& jobID)> reason;
  // The pipeline's send from the tab through the binding gate.
  std::function<base::Result<pipeline::ApplyAttempt>(const std::string& jobID, const pipeline::Service::SendOp& op)>
      sendFromTab;
  // Checks a reviewed adapter release (id, digest); absent without the
  // platform runtime.
  std::function<std::optional<base::Error>(const std::string& id, const std::string& digest)> verify;
  // The application's run context, the parent of every deadline.
  base::Context parent = base::Background();
};

// What a send of the tab would carry, as the live panel shows it before
// the user confirms: one digest of the page's values and of the changes in
// the page the panel lists. A send carries the digest the user saw; the
// program reads the tab again and sends nothing where it differs.
std::string shownDigest(const std::vector<apply::SnapshotField>& snap, const std::vector<pageChange>& changes);

// The gate's answer: whether the tab may send now, the reason code when
// not, and the fields that hold it back: for "fields_left" the open ones
// (empty when the page alone could not tell), beside them or for
// "answer_not_shown" alone the ones whose answer the tab does not show.
// Whenever the page could be read: the fields the page shows otherwise
// than the tab was filled, for the panel to show before the send carries
// them, the digest of what it showed (shownDigest) for the send, and for
// each field whose answer the tab does not show, what it shows and the
// answer, for the user to choose.
struct liveGate {
  bool Allowed = false;
  std::string Reason;
  std::vector<std::string> Open;
  std::vector<std::string> Unshown;
  std::vector<pageChange> Changed;
  std::string Shown;
  std::vector<pageAnswer> Answers;
};
KESTROVA_JSON(liveGate, M("allowed", &Self::Allowed), M("reason", &Self::Reason), M("open", &Self::Open),
              M("unshown", &Self::Unshown), M("changed", &Self::Changed), M("shown", &Self::Shown),
              M("answers", &Self::Answers))

// Whether the job's tab may send now. `tab` is the job's live run, when the
// applier has one.
liveGate liveSendGate(const liveSender& s, const std::optional<sendTab>& tab, const std::string& jobID);

// Sends the kept tab, from its move to "sending" on, when it still shows
// what the panel showed the user (`shown`, the gate's digest); otherwise
// sends nothing and refuses with errSendChanged. The caller entered the
// live view, holds the run lock shared and found the kept run. No error
// means the application was sent and confirmed.
base::Status liveSubmit(const liveSender& s, const sendTab& tab, const std::string& shown);

}  // namespace kestrova::app
