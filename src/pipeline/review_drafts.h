#pragma once
// Saved drafts over a reviewed dry run: the form as the user left it, not
// as the engine filled it.
#include <functional>
#include <optional>
#include <span>
#include <string>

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

}  // namespace kestrova::pipeline
