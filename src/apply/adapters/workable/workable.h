#pragma once
// Workable's select boxes: a text box with the combobox role that shows
// the choice, a hidden mirror input that holds the real value, and a list
// of options elsewhere in the page, often with a search box of its own in
// a dialog. The widgets hook fills these itself and keeps the list's
// search box away from the step filler.
#include <map>
#include <string>
#include <vector>

#include "apply/step/filler.h"
#include "base/context.h"
#include "base/json.h"

namespace kestrova::apply {

// One select box as the page shows it.
struct workableDropdown {
  bool Required = false;  // the mirror input is required
  std::string Value;      // the mirror input's value
  std::string Shown;      // the text the combobox shows
  bool Open = false;      // the combobox is expanded
  std::string List;       // the id of its option list
};
KESTROVA_JSON(workableDropdown, M("required", &Self::Required), M("value", &Self::Value),
              M("shown", &Self::Shown), M("open", &Self::Open), M("list", &Self::List))

// The page's select boxes by their combobox's marker, and the markers of
// the inputs inside the boxes' dialogs.
struct workableReading {
  std::map<std::string, workableDropdown> Dropdowns;
  std::vector<std::string> Inner;
};
KESTROVA_JSON(workableReading, M("dropdowns", &Self::Dropdowns), M("inner", &Self::Inner))

// The control type of a select box the hook takes over.
inline constexpr std::string_view kWorkableSelect = "workable-select";

// Reads the select boxes of the filler's page; a page that cannot be read
// gives an empty reading.
workableReading workableDropdowns(const base::Context& ctx, filler& f);

class workableWidgets : public widgets {
 public:
  // Drops the inputs inside the boxes' dialogs and retypes each box's
  // combobox as kWorkableSelect (required when its mirror is).
  std::vector<control> controls(filler& f, std::vector<control> discovered) override;
  // Fills a kWorkableSelect control by opening its list and clicking the
  // option; any other control (or a box without a list) is left to the
  // filler (nullopt).
  std::optional<FieldResult> fill(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                  const FieldResult& described) override;
};

}  // namespace kestrova::apply
