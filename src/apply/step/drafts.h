#pragma once
// Drafts and snapshots of a reviewed form. A draft is what the user left in
// one field of a kept review tab (a value, a file choice, or the wish to
// leave it blank); a submit replays drafts before anything else, and before
// it sends, compares the page with them so that a form that changed since
// the review is never sent. A snapshot is the page read back: one field per
// labelled control with the value it shows.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::apply {

// A field read back from a page: the draft members (the value being what
// the page shows; never a file choice, never blank), whether the control is
// required, the control's marker and its kind.
struct SnapshotField : Draft {
  bool Required = false;
  std::string Ref;
  std::string Kind;  // the control's kind ("text", "select", "combobox", ...)
};

// The label's words joined by single spaces, lower-cased, without trailing
// blanks, "*" and ":", then "|", the field type, "|", the intent.
std::string DraftKey(std::string_view label, std::string_view field_type, std::string_view in);
// The draft key of a draft (also of a snapshot field).
std::string Key(const Draft& d);

// Drafts by key, a later draft replacing an earlier one with the same key.
using draftIndexOf = std::map<std::string, Draft, std::less<>>;
// The index of the drafts; null for none.
std::shared_ptr<const draftIndexOf> draftIndex(std::span<const Draft> drafts);

// Makes the filler look its fields' drafts up in the applicant's drafts.
void useDrafts(filler& f);

// The draft's value (as stored) and true when the field has a draft whose
// value is not blank.
std::pair<std::string, bool> draft(const filler& f, std::string_view in, std::string_view label, const control& c);
// The field's draft asks for it to be left empty.
bool draftBlank(const filler& f, std::string_view in, std::string_view label, const control& c);
// The file the field's draft chose: the letter or the résumé of the
// applicant, or the resolved path of a file that `allowedFile` accepts for
// the places the context carries. Empty when the field has no draft with a
// file choice. A chosen file that cannot be taken (gone, a folder, outside
// those places, not a path) is an error wrapping ErrFileNotAllowed: the
// field is then the user's to look at again, never given another file.
base::Result<std::string> draftFile(const base::Context& ctx, const filler& f, std::string_view in,
                                    std::string_view label, const control& c);

// What a control shows: the ticked options' labels joined by ", " for
// radios, checkboxes and button groups ("Yes" for one lone ticked
// checkbox); the trimmed value for every other kind.
std::string shownValue(const control& c);

// A filler that only reads and edits a page outside the step filler: no
// answerer, dry run, an applicant holding only the run's job, the run's
// form (when its step filler recorded one), the given destination test,
// and the context's pace when it carries one. `rs` may be null.
filler pageFiller(const base::Context& ctx, const cdp::Page& page, const runStatePtr& rs,
                  const destinationTest& destination);

// Reads the filler's page back. The listing's error is returned as it is.
base::Result<std::vector<SnapshotField>> snapshot(const base::Context& ctx, filler& f);
// One discovered control as snapshot reads it; none for one without a label.
std::optional<SnapshotField> snapshotOf(filler& f, const control& c);

// The label of the first field of the snapshot that the drafts do not
// account for; empty when the page matches them.
std::string snapshotMismatch(std::span<const Draft> drafts, std::span<const SnapshotField> snap);

}  // namespace kestrova::apply
