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
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apply/guard/form_differs.h"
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
  std::string Name;  // the control's name, under which a form posts its value
  int64_t MaxLength = 0;  // the most characters the control takes; 0 when it sets none
  // The fill can set the control: a change the user makes there can be
  // carried by a send.
  bool Settable = true;
  // What the fill typed into this very box and what the box then showed
  // (its own formatting), as the run noted it; none when it noted nothing.
  std::optional<typedEcho> Typed;
};

// The label's words joined by single spaces, lower-cased, without trailing
// blanks, "*" and ":", then "|", the field type, "|", the intent.
std::string DraftKey(std::string_view label, std::string_view field_type, std::string_view in);
// The draft key of a draft (also of a snapshot field).
std::string Key(const Draft& d);

// Drafts by key, in the order given.
using draftIndexOf = std::map<std::string, std::vector<Draft>, std::less<>>;
// The index of the drafts; null for none.
std::shared_ptr<const draftIndexOf> draftIndex(std::span<const Draft> drafts);
// The draft of the index for the control with `key` at `at`: one made for
// that very control (its step and ordinal) before one for any control of
// the key (a draft kept from before controls were told apart), a later one
// before an earlier one. A place member of -1 matches any. Null for none.
const Draft* draftAt(const draftIndexOf& idx, std::string_view key, const controlPlace& at);

// Numbers the fields of one read of a step's form, in the form's document
// order: each gets the step and its ordinal among the fields before it
// with its draft key, as the filler numbers the fields it fills, so that a
// read and a run's results line up control by control.
class readNumbering {
 public:
  explicit readNumbering(int64_t step) : step_(step) {}
  void number(SnapshotField& s);

 private:
  int64_t step_;
  std::map<std::string, int64_t, std::less<>> seen_;
};
void numberReads(std::span<SnapshotField> read, int64_t step);
// The step a read of the filler's page is numbered with: the step the
// run's state is on (a kept tab is on the run's last step), else the
// filler's own.
int64_t readStep(const base::Context& ctx, const filler& f, const runStatePtr& rs);

// The main frame's current document (its loader's id, which a navigation
// to another document changes and a page script cannot set); "" when the
// tab does not say.
std::string documentOf(const base::Context& ctx, const cdp::Page& page);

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
// radios, checkboxes and button groups (a lone ticked checkbox shows its
// label, as the fill that ticked it reports it); the trimmed value for
// every other kind.
std::string shownValue(const control& c);

// A filler that only reads and edits a page outside the step filler: no
// answerer, dry run, an applicant holding only the run's job, the run's
// form (when its step filler recorded one) and step, the given destination
// test, and the context's pace when it carries one. `rs` may be null.
filler pageFiller(const base::Context& ctx, const cdp::Page& page, const runStatePtr& rs,
                  const destinationTest& destination);

// Reads the filler's page back, numbered with the filler's step. The
// listing's error is returned as it is.
base::Result<std::vector<SnapshotField>> snapshot(const base::Context& ctx, filler& f);
// One discovered control as snapshot reads it; none for one without a label.
std::optional<SnapshotField> snapshotOf(filler& f, const control& c);

// How a read of step `step`'s form (numbered with readNumbering) differs
// from the drafts, control by control: a drafted value the form does not
// hold (rewritten, cut, or not set; a value longer than the box's maxlength
// is cut, whether or not the page cut it yet: a site keeps no more), a control no draft accounts for that
// holds a value or is required (unlisted), and a control that a draft of
// the step names by its place but the form no longer has (missing). A draft
// kept from before controls were told apart accounts for every control with
// its key and is never missing. Empty when the form holds the drafts.
// `exact` compares text as typed (runs of blanks as one); otherwise by its
// normalized words, as a review compared before.
std::vector<FormDifference> formDifferences(std::span<const Draft> drafts, std::span<const SnapshotField> read,
                                            int64_t step, bool exact = false);
// The same for a read of the controls of several steps (each field
// numbered with its own step): a draft of any of `steps` whose control the
// read does not have is missing.
std::vector<FormDifference> formDifferences(std::span<const Draft> drafts, std::span<const SnapshotField> read,
                                            const std::set<int64_t>& steps, bool exact = false);

// The label of the first field of the snapshot that differs from the
// drafts (formDifferences); empty when the page matches them.
std::string snapshotMismatch(std::span<const Draft> drafts, std::span<const SnapshotField> snap);

}  // namespace kestrova::apply
