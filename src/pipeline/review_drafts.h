#pragma once
// Saved drafts over a reviewed dry run: the form as the user left it, not
// as the engine filled it.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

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
// the required fields whose value is blank.
void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts);

// What the user changed in a kept review tab, as drafts: each field the
// tab shows (file fields aside) whose value is not the one of the reviewed
// form (the dry run with the given drafts laid over it), found by its exact
// key, else by its loose key. A draft takes the reviewed field's key, so a
// submit's fill finds it, and the value as shown; a field the user emptied
// becomes a blank draft, but a field the tab shows as empty as the dry run
// left it is no change (a draft given to it since stands). Text is compared
// as typed; a choice by its words (case and punctuation aside), as the page
// reads its options' labels.
std::vector<store::Draft> keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                                          std::span<const store::FieldResult> shown);

// Whether a dry run with an unfilled required field is complete once the
// given drafts are laid over it: nothing required left blank.
bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts);

}  // namespace kestrova::pipeline
