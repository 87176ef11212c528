#pragma once
// Choice fields: native selects (single and multiple), radio groups,
// checkbox groups, single consent boxes and button groups. The wanted value
// becomes the indexes of the options to choose; exactly those options are
// set on the page (boxes checked and unchecked, radios and buttons clicked
// until the page shows them on); an Other option chosen for free text gets
// that text typed into its box, recorded as a field of its own.
//
// The fillers are free functions over the step filler, so the filler's
// "other kinds" hook (`choiceKinds`) and board fillers share them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/fields/choice_page.h"
#include "apply/step/filler.h"

namespace kestrova::apply {

// A decision about which options to choose: none (no decision) differs
// from an empty list (a decision that nothing is chosen).
using choice = std::optional<std::vector<int64_t>>;

// A choice and the free text for an Other option among it.
struct choiceWithCustom {
  choice chosen;
  std::string custom;
};

// Leaves a field blank for review: no value, source "skipped".
void skipField(FieldResult& f);

// The options the value picks: for a single consent box, that box on a yes
// or its own label, nothing on a no or a decline; for a control allowing
// several, the parts of the value that name options; otherwise the option
// the intent's chooser picks.
choice pickOptions(std::string_view in, std::string_view value, const control& c);

// The options a confirmed plan's value names, and nothing alike: for a
// single consent box, that box on a yes or its own label, nothing on a no,
// a decline or a blank; for a control allowing several, the options whose
// labels the value joins; otherwise the option labelled with the value.
choice pickPlanned(std::string_view value, const control& c);

// pickOptions, plus the control's Other option with the value (trimmed) as
// its free text when nothing else fits and the value may stand as a custom
// answer.
choiceWithCustom pickOptionsWithCustom(std::string_view in, std::string_view value, const control& c);

// The finished result of a choice control. Err texts: "answer %q matches no
// option", "option not found", "%q did not toggle", the element errors.
FieldResult fillChoice(const base::Context& ctx, filler& f, choicePage& page, std::string_view in,
                       const control& c, FieldResult field);

// Sets exactly the chosen options (indexes into the control's options) on
// the page and finishes the result with their labels and the source; an
// element error skips the field for review, with the error as Err.
FieldResult setChoice(const base::Context& ctx, choicePage& page, const control& c,
                      const std::vector<int64_t>& chosen, std::string_view source, FieldResult field);

// Types the free text of an Other option into its box and records it as a
// field of the step with the choice's label. A missing box is no error.
void fillCustomInput(const base::Context& ctx, filler& f, choicePage& page, const std::string& option_id,
                     std::string_view text, std::string_view source, const control& c);

// Clicks an option until the page shows it in the other state; a radio's
// drawn circle that ignores the click gets its input clicked too. Fails
// with "%q did not toggle".
base::Status toggle(const base::Context& ctx, choicePage& page, std::string_view kind, const option& o);

// Whether the element reaches the wanted checked state within 600 ms.
bool toggled(const base::Context& ctx, choicePage& page, const std::string& id, bool want);

// The hook for the step filler's other kinds: choices and combo boxes on
// the filler's page (or on `page` when given); any other kind (a file
// field) goes to `rest`, and without it is skipped, for review when
// required.
kindFiller choiceKinds(kindFiller rest = nullptr, std::shared_ptr<choicePage> page = nullptr);

}  // namespace kestrova::apply
