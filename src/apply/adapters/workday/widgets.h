#pragma once
// Workday's own form controls: list buttons that open a listbox,
// multi-select prompts with a search box and nested option lists, and
// dates split into month, day and year sections. The hook takes them over
// from the step filler: it rewrites the discovered controls into "wd-select",
// "wd-prompt" and "wd-date" controls (leaving the repeatable sections to
// their own code) and fills them the way Workday expects, recording what it
// picked and typed so the wizard can check that Workday kept it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/workday/run.h"
#include "apply/fields/choice_page.h"
#include "apply/step/filler.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::apply {

// One section input of a Workday date.
struct wdDatePart {
  std::string ID;
  std::string Part;   // "Month", "Day", "Year" or ""
  std::string Value;  // the number Workday holds, as text
};
KESTROVA_JSON(wdDatePart, M("id", &Self::ID), M("part", &Self::Part), M("value", &Self::Value))

// The controls script's answer.
struct wdControls {
  std::vector<std::string> Drop;
  std::vector<control> Add;
  std::vector<std::string> Order;
};
KESTROVA_JSON(wdControls, M("drop", &Self::Drop), M("add", &Self::Add), M("order", &Self::Order))

// The part of a control's name after its last "--".
std::string nameTail(std::string_view name);

class wdWidgets : public widgets {
 public:
  // `country`: "" for every field, "only" for the country list alone,
  // "without" for every field but the country list. `step` is the context
  // of the step being filled: `controls` is called without one, and its
  // page read ends with the step (cancel, time limit, a crashed tab) or
  // after its own bound, whichever comes first.
  wdWidgets(wdRun& r, std::string country, base::Context step = base::Background())
      : r_(r), country_(std::move(country)), step_(std::move(step)) {}

  std::vector<control> controls(filler& f, std::vector<control> discovered) override;
  std::optional<FieldResult> fill(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                  const FieldResult& described) override;

  static bool isCountry(const control& c);

  FieldResult fillListbox(const base::Context& ctx, filler& f, std::string_view in, control c, FieldResult field);
  FieldResult fillSelect(const base::Context& ctx, filler& f, std::string_view in, control c, FieldResult field,
                         const std::string& wanted, const std::string& source);
  FieldResult typeValue(const base::Context& ctx, filler& f, const std::string& value, const control& c,
                        FieldResult field, const std::string& source);

  struct promptWant {
    std::string value;
    std::string source;
    bool several = false;
  };
  promptWant promptValue(filler& f, std::string_view in, std::string_view label, const control& c);
  FieldResult fillPrompt(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                         FieldResult field);
  std::vector<shownOption> promptOptions(const base::Context& ctx, filler& f, const control& c);
  std::vector<std::string> selected(const base::Context& ctx, filler& f, const std::string& id);
  // A matcher over option labels: the index of the one to take, or -1.
  using matcher = std::function<int64_t(const std::vector<std::string>& labels)>;
  base::Result<std::string> promptPick(const base::Context& ctx, filler& f, const std::string& wanted,
                                       const control& c, std::string_view in);
  base::Result<std::string> promptPickWith(const base::Context& ctx, filler& f, const std::string& wanted,
                                           const matcher& m, const control& c, std::string_view in);
  struct searchOutcome {
    std::vector<shownOption> options;
    std::vector<std::string> picked;  // items the search selected by itself
  };
  searchOutcome searched(const base::Context& ctx, filler& f, const std::string& id, base::Duration timeout,
                         const std::vector<std::string>& before, const std::vector<std::string>& selectedBefore);

  FieldResult fillDate(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                       FieldResult field);
  std::vector<wdDatePart> dateParts(const base::Context& ctx, filler& f, const std::string& id);
  base::Result<std::string> typeDate(const base::Context& ctx, filler& f, const std::string& id, const wdDate& d);
  base::Result<std::string> typeDateRun(const base::Context& ctx, filler& f, const std::string& id,
                                        const wdDate& d);
  base::Result<std::string> typeDateOnce(const base::Context& ctx, filler& f, const std::string& id,
                                         const wdDate& d, bool checkOnly);

  // How long to let the step settle after a change (the wizard's settle;
  // a short wait until the step's content stops changing).
  void settle(const base::Context& ctx, base::Duration timeout);

 private:
  wdRun& r_;
  std::string country_;
  base::Context step_;
};

// The section value of one date part: month and day as two digits ("01"
// when the date has none), the year in decimal.
std::string sectionValue(const wdDate& d, std::string_view part);

}  // namespace kestrova::apply
