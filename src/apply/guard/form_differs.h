#pragma once
// The refusal of a send whose form is not the review the user confirmed:
// what the form holds is compared, control by control, with the confirmed
// values before the submit is clicked, and the request that leaves is held
// against them too; any difference sends nothing and says which fields
// differ and why, so the window can show the review as the form holds it.
#include <cstdint>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "apply/page/errors.h"
#include "base/errors.h"

namespace kestrova::apply {

// One control whose form value is not the confirmed one.
struct FormDifference {
  std::string Label;
  std::string FieldType;  // a FieldResult field type
  intent Intent;
  int64_t Step = -1;
  int64_t Ordinal = -1;
  std::string Want;  // the confirmed review's value
  std::string Have;  // what the form holds
  // "rewritten": the form holds another value; "cut": it holds a cut of the
  // wanted value; "not_set": the fill could not set it, it is empty;
  // "unlisted": a control the review did not list holds a value or is
  // required; "missing": a control of the review is no longer on the page.
  std::string Reason;
};

// The detail of an error wrapping ErrFormDiffers, read with base::As.
struct FormDiffers {
  std::vector<FormDifference> Differences;
};

inline const base::Error ErrFormDiffers =
    base::Error::New("apply: the form differs from the confirmed review");

// ErrFormDiffers carrying the differences, its text naming each field and
// why. It also wraps ErrSnapshotMismatch: a form that is not the review is
// a form that changed since it was saved, for every caller that asks so.
base::Error formDiffers(std::vector<FormDifference> differences);

// A send whose button was pressed but which left nothing: the guard held
// the form's submission (the page changed a field on the way) and no other
// request of the page went out after the click.
inline const base::Error ErrHeldNotSent =
    base::Error::New("apply: the guard held the form's submission and nothing was sent");

// ErrHeldNotSent carrying the differences of the held submission, as
// formDiffers does (so it wraps ErrFormDiffers too).
base::Error heldNotSent(std::vector<FormDifference> differences);

}  // namespace kestrova::apply
