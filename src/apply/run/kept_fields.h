#pragma once
// The field operations on a kept review tab that the live view and the
// shell use for a user's edit: find a field by its element marker, fill,
// clear or attach a file to it with the engine's own filling steps, and
// read fields back. The Engine's FillKeptFor, ClearKeptFor, AttachKeptFor
// and KeptValuesFor (engine.h) are built on these.
#include <map>
#include <span>
#include <string>
#include <vector>

#include "apply/guard/form_differs.h"
#include "apply/guard/held_fields.h"
#include "apply/step/drafts.h"
#include "apply/step/filler.h"
#include "base/time.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::apply {

inline const base::Error ErrFileTakesAttachment = base::Error::New("apply: a file field takes an attachment");
inline const base::Error ErrNothingToFill = base::Error::New("apply: nothing to fill");
inline const base::Error ErrNoOptionMatches = base::Error::New("apply: no option matches");
inline const base::Error ErrNothingToClear = base::Error::New("apply: nothing to clear");
inline const base::Error ErrKeptItsValue = base::Error::New("apply: the field kept its value");
inline const base::Error ErrNotFileField = base::Error::New("apply: not a file field");
inline const base::Error ErrKeptFileNotAttached = base::Error::New("apply: the file did not attach");

// One control of a kept tab's form as it stands, listed by the run or not:
// the value it holds now (whoever put it there) and a hint of when it was
// last worked on.
struct KeptEdit {
  SnapshotField Field;
  // The labels of the control's options (a list's, a group's, a button
  // box's); empty for other kinds.
  std::vector<std::string> Options;
  // When trusted input last went to the control in the tab's current
  // document; the time of the read when none was noted there. A hint only:
  // it says nothing of who set the value.
  base::Time At;
};

struct keptEntry;

// A kept tab's form as it stands, whoever changed it: read in the tab's
// isolated world (kept_page.h's readForm), so no script of the page can
// make a control read otherwise than the document holds it. Every control
// with a label, in the form's order, numbered by step and by order among
// the controls sharing its label, type and intent; one that no fill can
// set (the listing of a fill leaves it out, or its kind has no filler) is
// marked so. `held`, when given, gets what each named control posts, for
// the guard to hold a send's request against.
base::Result<std::vector<KeptEdit>> readKept(const base::Context& ctx, const keptEntry& e, filler& f,
                                             std::vector<heldField>* held = nullptr);
// The fields of readKept alone.
base::Result<std::vector<SnapshotField>> readKeptFields(const base::Context& ctx, const keptEntry& e, filler& f,
                                                        std::vector<heldField>* held = nullptr);

// What the live panel showed of a kept tab when the user pressed Send (the
// tab's read, as KeptSnapshot gives it). SubmitKept, given it in its
// context, reads the form again right before its click and sends nothing
// where the form differs from it.
inline constexpr base::ContextKey<std::vector<SnapshotField>> keptShownKey{"apply.keptShown"};

// How the form read `now` differs from the read `shown`, control by
// control (step, order among the controls with one label, type and
// intent), as formDifferences tells a read from the drafts: what was
// shown stands for the drafts, and text is compared as typed (the send
// carries what the form holds, not its normalized words).
std::vector<FormDifference> keptDifferences(std::span<const SnapshotField> shown, std::span<const SnapshotField> now);

// The control whose marker (or one of whose options' markers) is `ref`,
// among the filler's discovered controls, else as the page describes the
// element directly. ErrFieldGone for a reference that is empty, longer
// than 128 bytes, holds a quote, backslash or line break, or finds nothing.
base::Result<control> controlByRef(const base::Context& ctx, filler& f, const std::string& ref);

// What the control shows now: the ticked choices' labels read from the page
// and joined by ", " ("Yes" for a lone ticked checkbox); a combo box's
// listed value; else the element's value as the page reads it. Trimmed.
std::string value(const base::Context& ctx, filler& f, const control& c);

// The shown value of each reference that finds a control; references that
// find nothing are left out. A listing error is returned.
base::Result<std::map<std::string, std::string>> values(const base::Context& ctx, filler& f,
                                                        const std::vector<std::string>& refs);

}  // namespace kestrova::apply
