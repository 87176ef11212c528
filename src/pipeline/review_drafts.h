#pragma once
// Saved drafts over a reviewed dry run: the form as the user left it, not
// as the engine filled it.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "apply/step/inbox.h"
#include "pipeline/apply.h"
#include "store/apply_runs.h"
#include "store/tracker.h"

namespace kestrova::pipeline {

// "<question key of the label>|<field type>|<intent>", and the loose key
// without the intent.
std::string fieldKey(const store::FieldResult& f);
std::string looseFieldKey(const store::FieldResult& f);
// One control of a form: the field key, its step and its ordinal among the
// step's controls with that key. Two "Company" boxes are two rows.
std::string rowKey(const store::FieldResult& f);

// The draft of a field: by its exact key, else by its loose key (a field
// whose intent was read otherwise this time); at each, a draft for that
// very control (its step and ordinal) before one for every control with
// the key (kept from before controls were told apart, or an answer given
// for the question). Later drafts win.
using draftFinder = std::function<std::optional<store::Draft>(const store::FieldResult&)>;
draftFinder draftLookup(std::span<const store::Draft> drafts);

// Lays drafts over the run's fields in place (file fields excepted), moves
// completed fields out of the unfilled list and works that list out again:
// the required fields whose value is blank. A draft that no field of the
// run takes (the user filled a field the run never listed: one a choice
// revealed, say) joins the fields as one the user added, named in the
// run's Added, when it has a label and a value and is not a file's. One
// saved before the run began is for a control the run no longer found (it
// would have filled it): it is no row, and its label is named in the run's
// Dropped.
void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts);

// A run's field for a control read from the form: the field of that very
// control (its key, or loose key, at its step and ordinal); else, for a
// control read without its place or the first of its key, the first of the
// run's fields, then of its unfilled ones, with its exact key, else its
// loose key. A second "Company" box is never the first one's field. The
// run must outlive it.
class runFields {
 public:
  explicit runFields(const store::ApplyRun& run);
  const store::FieldResult* find(const store::FieldResult& control) const;

 private:
  std::map<std::string, const store::FieldResult*> exactAt_;
  std::map<std::string, const store::FieldResult*> looseAt_;
  std::map<std::string, const store::FieldResult*> exact_;
  std::map<std::string, const store::FieldResult*> loose_;
};

// The drafts the review of dryRun drops (overlayDrafts' Dropped): saved
// before the run began for controls the run did not list.
std::vector<store::Draft> droppedDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// The drafts a send from the review of dryRun gives the fill: the value
// each field of the review shows from a draft, keyed by that field (so the
// fill finds it as the review found it), the fields the user added, and
// the file chosen for a file field when the review shows it (the dry run
// had that choice and attached it), so the send attaches that very file.
// A draft the review does not show (one another draft of the same field
// stands over, a blank one for no field, a file chosen after the dry run)
// is not given.
std::vector<store::Draft> shownDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// The labels of dryRun's file fields whose file was chosen again after the
// dry run began: the review shows the file the dry run attached, which the
// send can no longer attach, so no send is made from that review.
std::vector<std::string> filesChosenSince(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// What the profile and the answers give each of the fields now, in order
// (the answers the fill would find today); an empty function: none.
using answersNowFn = std::function<std::vector<apply::FieldAnswer>(const std::vector<store::FieldResult>&)>;

// A review as a send from it types it.
struct sendReview {
  // The dry run with the drafts laid over it; each value no draft gives
  // that the profile or the answers give otherwise now is shown as they
  // give it, marked (FormChange "answer", FilledValue the run's); a text
  // longer than its field takes is shown as the field holds it (its first
  // MaxLength characters; FullValue the whole).
  store::ApplyRun review;
  // One draft per row of the review, for that control (step and ordinal):
  // the value shown, a blank one for a row left empty or for an AI draft
  // nobody confirmed, the file the row shows for a file field. The send
  // types exactly these and decides nothing again.
  std::vector<store::Draft> plan;
  // The digest of what the send carries: the run and its adapter, then
  // each row's control, value and source and, for a file field, its file,
  // in order. Lower-case hex SHA-256. A send is made only when the review
  // the user confirmed has the digest of the review as it stands then.
  std::string digest;
};
// answersAt is when the profile and its answers last changed (zero: not
// known): a draft given before it that they now answer otherwise is shown
// with their answer beside it (FormChange "newer", NewerValue theirs; the
// draft stays the value a send types) until the user picks one.
sendReview composeReview(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                         const answersNowFn& answersNow, const base::Time& answersAt);

// The labels of a review's rows where a newer answer than the job's draft
// waits for the user's pick; no send is made from the review until then.
std::vector<std::string> newerAnswers(const store::ApplyRun& review);

// composeReview's digest with no answers given since.
std::string reviewDigest(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// One field of a kept form as a read-back left it, remembered per dry run
// until the next read-back of the same tab.
struct keptRead {
  std::string key;  // the run's field key of the control
  int64_t step = -1;
  int64_t ordinal = -1;
  std::string label;
  std::string fieldType;
  std::string form;    // the value the form held
  std::string agreed;  // the review's value the form stood with then
  std::string filled;  // what the run filled; empty for a field it did not list
  bool listed = false;
  bool taken = false;  // the form's value went into the drafts
  // The form holds another value than the review in a control no fill can
  // set: shown, never taken.
  bool unsettable = false;
  // A newer answer that the form's value disagrees with: the review shows
  // both, and the user picks one.
  std::optional<std::string> answer;
  // A required control the send's page had, empty, that the review did not
  // list: a row of the review, left unfilled until the user answers it.
  bool appeared = false;
  // A control of the review that the send's page no longer had: its row
  // and its drafts are dropped from the review, which names it once.
  bool gone = false;
  // Read from the send's own page, not the tab the dry run left: a later
  // read of that tab replaces it only where it reads the same control.
  bool fromSend = false;
};
using keptReads = std::map<std::string, keptRead, std::less<>>;  // by row key

// What the reads of a kept form found and nobody confirmed yet, as drafts
// for the controls they read: a review shows them (after the stored
// drafts), and they become the job's drafts only once a send from a review
// showing them is confirmed. A read of the form is not the user's word.
std::vector<store::Draft> readDrafts(const keptReads& reads);

// What a read-back of the kept form found: the changes, as drafts (never
// saved until a review showing them is confirmed);
// the labels of the fields where the form and a newer answer disagree;
// and every field as now read.
struct keptReadBack {
  std::vector<store::Draft> corrections;
  std::vector<std::string> disagree;
  keptReads reads;
  // The job's drafts the form was compared with, as read before the
  // changes were saved; unset when no form was read.
  std::optional<std::vector<store::Draft>> drafts;
};

// Compares the kept form as it stands (every control, its value now) with
// the review of dryRun (its drafts laid over it), given what the previous
// read-back of the same tab found (`before`; empty for the first). Every
// difference counts, whoever made it: a control whose value moved since
// the last read (or, never read, from what the run filled) while the
// review did not is a change, given as a draft with the run's field key
// and the value as the form holds it (emptied: a blank draft). Where the
// review moved on by another way (an answer given since) and the form
// holds a value of its own, the two disagree and neither is taken; where
// the form still holds the run's fill, the answer simply stands. Text is
// compared as typed; a choice by its words (case and punctuation aside).
// A file input is never read: a file chosen there is not taken.
keptReadBack keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                             std::span<const KeptEdit> form, const keptReads& before = {});

// Marks the review of dryRun's fields (drafts already laid over) with how
// the kept form differs, from what the last read-back found.
void markFormChanges(store::ApplyRun& review, const keptReads& reads);

// The dry run as the send's page showed it since: each control that
// appeared there, required and empty, joins its fields and its unfilled
// ones (marked FormChange "appeared"), and each control the page no longer
// had leaves its fields, named in Dropped. The drafts of the controls gone
// are taken out of `drafts`.
void layReads(store::ApplyRun& run, std::vector<store::Draft>& drafts, const keptReads& reads);

// Whether a dry run with an unfilled required field is complete once the
// given drafts are laid over it: nothing required left blank.
bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

}  // namespace kestrova::pipeline
