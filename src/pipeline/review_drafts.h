#pragma once
// Saved drafts over a reviewed dry run: the form as the user left it, not
// as the engine filled it.
#include <functional>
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
// fill finds it as the review found it), and the fields the user added.
// A draft the review does not show (a file's choice, one another draft of
// the same field stands over, a blank one for no field) is not given.
std::vector<store::Draft> shownDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

// What the user changed by hand in the dry run's kept review tab, as
// drafts. Only the fields edited there count: a value the page's own
// scripts wrote is never the user's. A draft saved after the field's last
// edit in the tab (an answer given in the question inbox since) stands;
// otherwise the field is a correction when it shows other than the review
// (the run's value, or an older draft's). A draft takes the run's field
// key, so a submit's fill finds it, and the value as shown; a field the
// user emptied there becomes a blank draft. Text is compared as typed; a
// choice by its words (case and punctuation aside), as the page reads its
// options' labels. The value is the user's even where the page's script
// has written the control since (KeptEdit::PageChanged): the field keys of
// those corrections go in pageChanged when it is given.
std::vector<store::Draft> keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                                          std::span<const KeptEdit> edits,
                                          std::set<std::string>* pageChanged = nullptr);

// Whether a dry run with an unfilled required field is complete once the
// given drafts are laid over it: nothing required left blank.
bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

}  // namespace kestrova::pipeline
