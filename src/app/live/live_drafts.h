#pragma once
// What the user typed, chose or attached in a live application tab outlives
// the tab: the page is read back from the engine's kept review tab and
// stored as the job's drafts, answers the profile and the answer bank do
// not cover yet are learned into the bank, and a save for later stores the
// whole form with the list of required fields still missing and marks the
// tab "saved".
//
// Locks: every page save of every tab runs under one live-answers lock
// (liveAnswersLock), so two saves never compare against each other's half
// written drafts. The caller of savePage holds no lock of the live view.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "apply/step/drafts.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"
#include "livebrowser/livebrowser.h"
#include "pipeline/review_drafts.h"
#include "profile/profile.h"
#include "store/store.h"
#include "store/tracker.h"

namespace kestrova::app {

// The refusals of the live page operations.
const base::Error& errSaveForLater();  // "couldn't save the form for later"

// The field key of a draft: the folded label, "|", the field type, "|",
// the intent.
std::string liveDraftKey(std::string_view label, std::string_view fieldType, std::string_view intent);

// The page's drafts in page order and the keys of the required fields left
// empty (first seen order, no repeats). A field keeps the file choice of
// its stored draft; an empty optional field is a blank draft.
struct pageDrafts {
  std::vector<store::Draft> drafts;
  std::vector<std::string> missing;
};
pageDrafts draftsFromSnapshot(const std::vector<apply::SnapshotField>& snap,
                              const std::vector<store::Draft>& stored);

// What the engine planned for a field of the page: by draft key, else by
// ref when the result has the same field type and folded label.
class plannedFields {
 public:
  explicit plannedFields(const std::vector<apply::FieldResult>& results);
  // Null when none.
  const apply::FieldResult* find(const apply::SnapshotField& f) const;

 private:
  std::map<std::string, const apply::FieldResult*> byKey_;
  std::map<std::string, const apply::FieldResult*> byRef_;
};

// A required field that is not a file field shows no value. File fields
// never count: the page cannot tell whether the user means to attach one.
bool pageOpen(const std::vector<apply::SnapshotField>& snap);

// The run a page save works on: the job's kept tab and what its fill knew.
struct savedRun {
  std::string jobID;
  std::vector<apply::FieldResult> fields;
  jobs::Job job;
  profile::Profile profile;
  // What the live panel put in the page's fields since the run, by ref
  // (panelFills::of).
  std::map<std::string, std::string> panel;
  // What this tab's own page saves stored as the job's drafts since the
  // run, by ref (panelFills::savedOf): the page's values, not answers given
  // elsewhere.
  std::map<std::string, std::string> own;
};

// What the live panel put in the fields of the jobs' kept pages (a fill, a
// confirm, a file attached), as the page read it back, for the run that
// filled the page: a page still showing it shows the panel's fill, not an
// edit the user made on the page. A record holds while the job's run plans
// the field as it did when the panel filled it; a new fill of the form
// leaves it behind. Safe to call from any thread.
//
// Beside them, what a page save of the tab stored from the page itself
// (noteSaved), under the same rule: a stored draft in those words is the
// page's, not an answer the user gave elsewhere since the fill.
class panelFills {
 public:
  void note(const std::string& jobID, const apply::FieldResult& field, std::string_view value);
  void noteSaved(const std::string& jobID, const apply::FieldResult& field, std::string_view value);
  // The job's records that hold for a run of these fields, by ref.
  std::map<std::string, std::string> of(const std::string& jobID, const std::vector<apply::FieldResult>& fields) const;
  std::map<std::string, std::string> savedOf(const std::string& jobID,
                                             const std::vector<apply::FieldResult>& fields) const;

 private:
  struct fill {
    std::string label;
    std::string planned;
    std::string value;
  };
  using records = std::map<std::string, std::map<std::string, fill>>;
  static void put(records& to, const std::string& jobID, const apply::FieldResult& field, std::string_view value);
  static std::map<std::string, std::string> holding(const records& from, const std::string& jobID,
                                                    const std::vector<apply::FieldResult>& fields);
  mutable std::mutex mu_;
  records byJob_;
  records savedByJob_;
};

// How a field of the page stands against what the tab was filled with (the
// live panel's last fill there, else the run's planned value `plan`, null
// when the run does not know the field) and the job's stored answer
// (`stored`, over the job's drafts). Text is compared as typed, a choice
// by its words.
enum class pageStand {
  // It shows what the tab was filled with.
  asFilled,
  // It shows the job's stored answer.
  storedShown,
  // It shows something else: changed in the page since the fill, by
  // whoever changed it (the user, or the page's own scripts trimming or
  // reformatting it; the program cannot tell).
  changed,
  // The job holds an answer newer than the fill (given in the question
  // inbox since) that the page does not show, whatever it shows instead.
  unshown,
};
struct fieldStand {
  pageStand stand = pageStand::asFilled;
  // What the tab was filled with there; none when the run does not know
  // the field.
  std::optional<std::string> filled;
  // For `unshown`: the answer the page does not show.
  std::optional<store::Draft> answer;
};
fieldStand standOf(const apply::SnapshotField& f, const apply::FieldResult* plan, const pipeline::draftFinder& stored,
                   const savedRun& run);

// The job's stored answer the page does not show (standOf's `unshown`):
// an answer newer than the fill, never a blank mark or a file's; none
// otherwise. A page that shows anything else there, the fill's words or
// its own, never takes its place without the user's choice.
std::optional<store::Draft> unshownAnswer(const apply::SnapshotField& f, const apply::FieldResult* plan,
                                          const pipeline::draftFinder& stored, const savedRun& run);

// A field the page shows otherwise than the tab was filled (standOf's
// `changed`), with the page's value and the fill's; `Added` when the run
// did not list the field. File fields are left out: what a file field
// shows is a file's name, never its content.
struct pageChange {
  std::string Ref;
  std::string Label;
  std::string Value;
  std::string Filled;
  bool Added = false;
  bool operator==(const pageChange&) const = default;
};
KESTROVA_JSON(pageChange, M("ref", &Self::Ref), M("label", &Self::Label), M("value", &Self::Value),
              M("filled", &Self::Filled), M("added", &Self::Added))
std::vector<pageChange> pageChanges(const std::vector<apply::SnapshotField>& snap,
                                    const std::vector<store::Draft>& stored, const savedRun& run);

// A field whose answer given since the fill the page does not show
// (standOf's `unshown`): what the page shows and the answer, for the user
// to choose between.
struct pageAnswer {
  std::string Ref;
  std::string Label;
  std::string Value;
  std::string Answer;
  bool operator==(const pageAnswer&) const = default;
};
KESTROVA_JSON(pageAnswer, M("ref", &Self::Ref), M("label", &Self::Label), M("value", &Self::Value),
              M("answer", &Self::Answer))
std::vector<pageAnswer> unshownAnswers(const std::vector<apply::SnapshotField>& snap,
                                       const std::vector<store::Draft>& stored, const savedRun& run);

// What a page save reaches; every member but store is required.
struct pageSaver {
  // The open store; null when none is open.
  store::Store* store = nullptr;
  livebrowser::Manager* live = nullptr;
  // Reads the job's kept page back.
  std::function<base::Result<std::vector<apply::SnapshotField>>(const base::Context&, const std::string& jobID)>
      snapshot;
  // The user's merged working profile.
  std::function<base::Result<profile::Profile>()> merged;
  // Learns answers into the user's answer bank.
  std::function<base::Status(const std::vector<apply::LearnedAnswer>&)> learn;
  // Emits an event with an empty object as payload.
  std::function<void(std::string_view event)> emit;
  std::function<base::Time()> now = [] { return base::Now(); };
  // Hears each value a save stored from the page for a field of the run
  // (panelFills::noteSaved); may be absent.
  std::function<void(const std::string& jobID, const apply::FieldResult& field, std::string_view value)> noted;
};

// The outcome of a page save.
struct savedPage {
  bool requiredLeft = false;
  // The page as it was read for the save.
  std::vector<apply::SnapshotField> page;
  // The answers learned into the bank.
  std::vector<apply::LearnedAnswer> learned;
};

// Saves the tab's page: the fields the user changed become drafts (for
// later: every field, with the missing list, and the tab turns "saved"; a
// field whose stored answer the page does not show keeps that answer),
// and reusable answers the profile does not give yet are learned. Refused
// with livebrowser::errLiveBusy for a tab that is saved, sent or gone, or, for
// later, sending; livebrowser::errNoLivePage when the page cannot be read;
// errSaveForLater when a store read or write, or the learning, fails.
base::Result<savedPage> savePage(const base::Context& ctx, const pageSaver& s, bool forLater, const savedRun& run);

// The one lock of every page save.
std::mutex& liveAnswersLock();

// The learned answers of the changed fields (step by step in savePage; here
// for the send path and tests): the answers worth keeping and, beside each,
// the field description the bank is asked about. A field changed when the
// page shows it otherwise than the tab was filled (standOf's `changed`)
// and not as already stored; a page never overwrites an answer newer than
// the fill, whatever it shows.
struct learnCandidates {
  std::vector<store::Draft> changed;
  // Beside each changed draft, the run's field for it; null when none.
  std::vector<const apply::FieldResult*> changedPlans;
  std::vector<apply::LearnedAnswer> answers;
  std::vector<apply::FieldResult> described;
};
learnCandidates changedFields(const std::vector<apply::SnapshotField>& snap, const pageDrafts& drafts,
                              const std::vector<store::Draft>& stored, const plannedFields& planned,
                              const std::set<std::string>& carried,
                              const std::function<bool(const std::string& ref)>& remembered, const savedRun& run);

}  // namespace kestrova::app
