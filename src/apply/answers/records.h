#pragma once
// The records that the answer side and the form engine share: a form
// control and its choices as field discovery lists them, the outcome of one
// field, what one application is given, a field value the user drafted in a
// kept review tab, and one answer the user gave that is to be learned.
//
// They are data only and live here, below both sides, so that neither side
// depends on the other. JSON: members in the order declared; only the
// members marked OmitEmpty are left out when empty.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

// What a form field asks, one of the names of the classification rules
// ("sponsorship", "salary", "first_name", ...); empty when unclassified.
using intent = std::string;

// One choice of a control. Its keys are those of the discovery page script.
struct option {
  std::string ID;     // the option's marker; "" for a native select option
  std::string Click;  // the marker of the element to click to pick it
  std::string Label;
  std::string Value;
  bool Checked = false;
};
KESTROVA_JSON(option,
    M("id", &Self::ID),
    M("click", &Self::Click),
    M("label", &Self::Label),
    M("value", &Self::Value),
    M("checked", &Self::Checked))

// One control of a form page as field discovery lists it.
struct control {
  std::string ID;    // the element's marker
  std::string Kind;  // "text", "textarea", "select", "combobox", "file", "radio", "checkbox",
                     // "buttons", or a board's own
  std::string Type;  // the input type, the tag name, or a finer kind ("dropdown", ...)
  std::string Label;
  std::string Name;
  std::string Placeholder;
  std::string Autocomplete;  // the element's autocomplete attribute
  bool Required = false;
  int64_t MaxLength = 0;  // 0 when none
  bool Multiple = false;
  std::string Value;  // what the control showed when listed
  std::vector<option> Options;
  std::string Date;  // how a text box takes a date: "native", "react-datepicker",
                     // "flatpickr", "picker" or ""
};
KESTROVA_JSON(control,
    M("id", &Self::ID),
    M("kind", &Self::Kind),
    M("type", &Self::Type),
    M("label", &Self::Label),
    M("name", &Self::Name),
    M("placeholder", &Self::Placeholder),
    M("autocomplete", &Self::Autocomplete),
    M("required", &Self::Required),
    M("maxLength", &Self::MaxLength),
    M("multiple", &Self::Multiple),
    M("value", &Self::Value),
    M("options", &Self::Options),
    M("date", &Self::Date))

// One field's outcome. FieldType is "text", "textarea", "select", "radio",
// "checkbox" or "file"; Source is where the value came from ("profile",
// "answer_bank", "default", "draft", "llm", "site", "skipped", or a board
// filler's own).
struct FieldResult {
  std::string Label;  // the control's cleaned label, else its cleaned placeholder
  std::string FieldType;
  std::string Value;  // several choices joined by ", "; a file's base name
  std::string Source;
  bool Required = false;
  bool NeedsReview = false;
  std::string Err;  // why the field was not filled
  intent Intent;
  std::string Key;  // the answer key the value is stored under
  std::vector<std::string> Options;  // the choices the field offered
  std::string Country;   // the scope of the question, when it has one
  std::string Currency;
  std::string Company;
  std::string Ref;   // the marker of the control's element
  int64_t Step = 0;  // the form step, from 0
  // Which of the step's controls with this field's draft key (label, field
  // type, intent) this is, from 0 in the form's document order, so that two
  // controls with one label stay two fields.
  int64_t Ordinal = 0;
  int64_t MaxLength = 0;  // the most characters the control takes; 0 when it sets none
  // The whole text, when the control takes fewer characters and Value is
  // what was typed of it (an AI answer longer than its box, say); empty
  // otherwise.
  std::string FullValue;
};
KESTROVA_JSON(FieldResult,
    M("label", &Self::Label),
    M("fieldType", &Self::FieldType),
    M("value", &Self::Value),
    M("source", &Self::Source),
    M("required", &Self::Required),
    M("needsReview", &Self::NeedsReview),
    M("err", &Self::Err, OmitEmpty),
    M("intent", &Self::Intent, OmitEmpty),
    M("key", &Self::Key, OmitEmpty),
    M("options", &Self::Options, OmitEmpty),
    M("country", &Self::Country, OmitEmpty),
    M("currency", &Self::Currency, OmitEmpty),
    M("company", &Self::Company, OmitEmpty),
    M("ref", &Self::Ref, OmitEmpty),
    M("step", &Self::Step, OmitEmpty),
    M("ordinal", &Self::Ordinal, OmitEmpty),
    M("maxLength", &Self::MaxLength, OmitEmpty),
    M("fullValue", &Self::FullValue, OmitEmpty))

// What the user left in one field of a kept review tab. No JSON form: drafts
// are made in process and reach a run in its Applicant.
struct Draft {
  std::string Label;
  std::string FieldType;  // a FieldResult field type
  intent Intent;
  std::string Value;
  std::string FileChoice;  // a file field's choice: "resume", "letter" or an absolute path
  bool Blank = false;      // the user wants the field left empty
  // The control the draft is for: its form step and which of that step's
  // controls with the draft's key it is (as FieldResult's Step and
  // Ordinal). -1 for any: a draft kept from before controls were told apart
  // applies to every control with its key.
  int64_t Step = -1;
  int64_t Ordinal = -1;
};

// One answer to learn, as the user interface sends it.
struct LearnedAnswer {
  std::string Label;      // the question as the form showed it
  std::string FieldType;  // a FieldResult field type
  intent Intent;          // may be empty or out of date
  std::string Value;
  bool Remember = false;  // read only for the consent question
  std::string Country;
  std::string Currency;
  std::string Company;
  std::string JobID;
};
KESTROVA_JSON(LearnedAnswer,
    M("label", &Self::Label),
    M("fieldType", &Self::FieldType),
    M("intent", &Self::Intent),
    M("value", &Self::Value),
    M("remember", &Self::Remember),
    M("country", &Self::Country, OmitEmpty),
    M("currency", &Self::Currency, OmitEmpty),
    M("company", &Self::Company, OmitEmpty),
    M("jobId", &Self::JobID, OmitEmpty))

// What one application is given.
struct Applicant {
  profile::Profile Profile;  // the user's working profile
  std::string ResumePath;
  std::string CoverLetterPath;
  std::string CoverLetterText;  // for text boxes that ask for the letter
  std::vector<FieldResult> Reviewed;  // the reviewed dry run's results, replayed by a submit
  // The adapter that served the reviewed dry run.
  std::string ReviewedAdapterID;
  std::string ReviewedAdapterVersion;
  std::string ReviewedAdapterDigest;
  std::string ReviewedAdapterVariant;
  std::string ReviewedAdapterPolicy;
  std::string ReviewedAdapterOrigin;
  std::vector<apply::Draft> Drafts;  // values drafted in a kept review tab
  bool CompareDrafts = false;  // check before sending that the form still matches the drafts
  // The drafts are the review the user confirmed: every control is typed
  // exactly its draft's value and nothing is decided again from the
  // profile, the answers or the AI; a control no draft accounts for stops
  // the run before anything is sent.
  bool PlanOnly = false;
  // Under a confirmed plan the profile holds no values: its roles and
  // courses are kept here only for a board whose review shows each by a
  // summary, which adds an entry only where the review lists that very
  // summary.
  std::vector<profile::Experience> PlanRoles;
  std::vector<profile::Education> PlanCourses;
  jobs::Job Job;  // an empty ID is filled with the run's job before the adapter starts
};

}  // namespace kestrova::apply
