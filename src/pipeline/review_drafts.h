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

#include "pipeline/apply.h"
#include "store/apply_runs.h"
#include "store/tracker.h"

namespace kestrova::pipeline {

// "<question key of the label>|<field type>|<intent>", and the loose key
// without the intent.
std::string fieldKey(const store::FieldResult& f);
std::string looseFieldKey(const store::FieldResult& f);

// The draft of a field: by its exact key, else by its loose key (a field
// whose intent was read otherwise this time). Later drafts win.
using draftFinder = std::function<std::optional<store::Draft>(const store::FieldResult&)>;
draftFinder draftLookup(std::span<const store::Draft> drafts);

// Lays drafts over the run's fields in place (file fields excepted), moves
// completed fields out of the unfilled list and works that list out again:
// the required fields whose value is blank. A draft that no field of the
// run takes (the user filled a field the run never listed: one a choice
// revealed, say) joins the fields as one the user added, named in the
// run's Added, when it has a label and a value and is not a file's.
void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts);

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

// The digest of what a send from the review of dryRun (its drafts laid
// over it) carries: the run and its adapter, then each shown field's key,
// value and source and, for a file field, the file chosen for it, in
// order. Lower-case hex SHA-256. A send is made only when the review the
// user confirmed has the digest of the review as it stands then.
std::string reviewDigest(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// One field of a kept form as a read-back left it, remembered per dry run
// until the next read-back of the same tab.
struct keptRead {
  std::string label;
  std::string fieldType;
  std::string form;    // the value the form held
  std::string agreed;  // the review's value the form stood with then
  std::string filled;  // what the run filled; empty for a field it did not list
  bool listed = false;
  bool taken = false;  // the form's value went into the drafts
  // A newer answer that the form's value disagrees with: the review shows
  // both, and the user picks one.
  std::optional<std::string> answer;
};
using keptReads = std::map<std::string, keptRead, std::less<>>;  // by field key

// What a read-back of the kept form found: the changes, as drafts to save;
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

// Whether a dry run with an unfilled required field is complete once the
// given drafts are laid over it: nothing required left blank.
bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

}  // namespace kestrova::pipeline
