#pragma once
// The inbox of open questions: dry runs leave behind questions the profile
// had no answer for, and the inbox gathers them from many stored runs into
// one list, one entry per question however many forms asked it and in
// whatever words, so that the user answers each once. Beside it, what the
// current profile answers for the fields of a stored run, which fields of a
// live page the user answered themselves, and the value a field takes for
// an answer the user gives.
//
// The decisions are those the step filler makes on a live form, made on
// stored field results: the control is rebuilt from the field result and
// the filler's value choice is asked what the profile would put into it.
// Nothing here touches a page or fails; every call builds its resolvers
// afresh and keeps nothing.
#include <string>
#include <utility>
#include <vector>

#include "apply/answers/records.h"
#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

// One wording of an inbox question.
struct InboxForm {
  std::string Label;
  std::string FieldType;
};
KESTROVA_JSON(InboxForm,
    M("label", &Self::Label),
    M("fieldType", &Self::FieldType))

// One open question. Options, Forms and JobIDs are always lists.
struct InboxQuestion {
  std::string ID;  // stable id of the question
  std::string Label;  // the cleaned label of the first form that asked it
  std::string FieldType;
  std::vector<std::string> Options;
  intent Intent;
  std::string Key;  // the answer key with its scope
  std::string Country;
  std::string Currency;
  std::string Company;
  bool Required = false;  // at least one form requires it
  bool Draft = false;     // an open free-text question without an intent
  std::vector<InboxForm> Forms;  // each distinct wording
  std::vector<std::string> JobIDs;  // the jobs whose forms asked it, in the order met
  // The answer a dry run drafted for it and left for the user to review
  // (the first met); empty when none did.
  std::string Drafted;
  // The fill that drafted it ran in a live tab, not in a dry run.
  bool DraftedLive = false;
};
KESTROVA_JSON(InboxQuestion,
    M("id", &Self::ID),
    M("label", &Self::Label),
    M("fieldType", &Self::FieldType),
    M("options", &Self::Options),
    M("intent", &Self::Intent),
    M("key", &Self::Key),
    M("country", &Self::Country),
    M("currency", &Self::Currency),
    M("company", &Self::Company),
    M("required", &Self::Required),
    M("draft", &Self::Draft),
    M("forms", &Self::Forms),
    M("jobIds", &Self::JobIDs),
    M("drafted", &Self::Drafted),
    M("draftedLive", &Self::DraftedLive, OmitEmpty))

// One stored run: its job and its field results.
struct InboxRun {
  jobs::Job Job;
  std::vector<FieldResult> Fields;
  bool Live = false;  // filled in a live tab
};

// What the current profile gives one field.
struct FieldAnswer {
  bool Answered = false;
  std::string Value;
};
KESTROVA_JSON(FieldAnswer,
    M("answered", &Self::Answered),
    M("value", &Self::Value))

// The questions the runs left open that the profile still does not
// answer: required ones first, then those asked by more jobs, else in the
// order first met.
std::vector<InboxQuestion> Inbox(const std::vector<InboxRun>& runs, const profile::Profile& p);

// What the profile answers now for each field of a run, in order; fields
// that are no question for the profile (files, résumés, blank labels) are
// not answered.
std::vector<FieldAnswer> AnswersNow(const std::vector<FieldResult>& fields, const profile::Profile& p,
                                    const jobs::Job& job);

// For each field, whether the profile gives it a value of the user's own
// (not a built-in default).
std::vector<bool> UserAnswered(const std::vector<FieldResult>& fields, const profile::Profile& p,
                               const jobs::Job& job);

// The value a field takes for the user's answer, and whether the answer
// fits the field.
std::pair<std::string, bool> PickFieldAnswer(std::string_view answer, const FieldResult& field);

// The value a field takes for an answer of the intent: for a field with
// choices, the option text (several joined by ", "), or empty when leaving
// it empty is the answer; for a text field, the answer itself.
std::pair<std::string, bool> pickFieldAnswer(std::string_view field_intent, std::string_view value,
                                             const control& c, const FieldResult& field);

}  // namespace kestrova::apply
