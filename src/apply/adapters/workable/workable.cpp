#include "apply/adapters/workable/workable.h"

#include <algorithm>
#include <set>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "apply/fields/value.h"
#include "apply/page/element.h"
#include "apply/page/preamble.h"
#include "apply/step/choice_field.h"
#include "apply/step/combo_field.h"
#include "base/format.h"
#include "base/time.h"

namespace kestrova::apply {

namespace {

// How long the list may take to show its options, and a pick to show.
constexpr base::Duration kOptionsWait = 2 * base::Second;
constexpr base::Duration kStickWait = 2 * base::Second;
// How long a list may take to close, after Escape and after a click away.
constexpr base::Duration kCloseWait = 1 * base::Second;
constexpr base::Duration kPoll = 100 * base::Millisecond;
// Reading the boxes while the controls are listed (the hook is not given
// the run's context there).
constexpr base::Duration kListReadLimit = 5 * base::Second;

const std::string& dropdownsScript() {
  static const std::string s = pageFunction("", R"JS(
  var out = {dropdowns: {}, inner: []};
  var boxes = document.querySelectorAll('[data-input-type="select"]');
  for (var i = 0; i < boxes.length; i++) {
    var box = boxes[i];
    var cb = box.querySelector('input[role="combobox"]');
    if (!cb) continue;
    var id = cb.getAttribute("data-zt-id");
    if (!id) continue;
    var mirror = box.querySelector('input[name][aria-hidden="true"]');
    out.dropdowns[id] = {
      required: !!(mirror && mirror.required),
      value: mirror ? String(mirror.value || "") : "",
      shown: String(cb.value || ""),
      open: cb.getAttribute("aria-expanded") === "true",
      list: cb.getAttribute("aria-controls") || ""
    };
    var inner = box.querySelectorAll("dialog input");
    for (var j = 0; j < inner.length; j++) {
      var n = inner[j].getAttribute("data-zt-id");
      if (n) out.inner.push(n);
    }
  }
  return out;)JS");
  return s;
}

// A click away from the list: mouse down, up and click on the body.
const std::string& clickAwayScript() {
  static const std::string s = R"JS(function () {
  var b = document.body;
  if (!b) return false;
  ["mousedown", "mouseup", "click"].forEach(function (t) {
    b.dispatchEvent(new MouseEvent(t, {bubbles: true, cancelable: true, view: window}));
  });
  return true;
})JS";
  return s;
}

// A CSS string with the text in it, quotes included.
std::string cssString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (ch == '\n' || ch == '\r' || ch == '\f') {
      out += base::Sprintf("\\%x ", static_cast<unsigned>(static_cast<unsigned char>(ch)));
    } else if (ch != '\0') {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

// The enabled options of the list with that id.
std::string optionSelector(std::string_view list) {
  return "[id=" + cssString(list) + "] [role=\"option\"]:not([aria-disabled=\"true\"])";
}

std::optional<workableDropdown> dropdownOf(const base::Context& ctx, filler& f, const std::string& id) {
  workableReading r = workableDropdowns(ctx, f);
  auto it = r.Dropdowns.find(id);
  if (it == r.Dropdowns.end()) return std::nullopt;
  return it->second;
}

bool placeQuestion(std::string_view in) { return in == "location" || in == "city" || in == "country"; }

FieldResult skipped(FieldResult r, std::string err) {
  r.Err = std::move(err);
  skipField(r);
  return r;
}

// Waits up to `limit` for the box to read as closed; true when it does (or
// is gone).
bool waitClosed(const base::Context& ctx, filler& f, const std::string& id, base::Duration limit) {
  const base::Time until = base::Now().Add(limit);
  while (true) {
    std::optional<workableDropdown> d = dropdownOf(ctx, f, id);
    if (!d || !d->Open) return true;
    if (!base::Now().Before(until) || !base::SleepFor(ctx, kPoll)) return false;
  }
}

// Closes the box's list: Escape, then a click away from it.
void closeList(const base::Context& ctx, filler& f, choicePage& page, const std::string& id) {
  std::optional<workableDropdown> d = dropdownOf(ctx, f, id);
  if (!d || !d->Open) return;
  // A key that does not reach the page leaves the list open, which the
  // click away below then closes.
  (void)page.press(ctx, "Escape");
  if (waitClosed(ctx, f, id, kCloseWait)) return;
  (void)f.page.CallFunction(ctx, clickAwayScript());
  // A list that stays open is left as it is: the field's result already
  // says what the box holds.
  (void)waitClosed(ctx, f, id, kCloseWait);
}

}  // namespace

workableReading workableDropdowns(const base::Context& ctx, filler& f) {
  base::Result<base::json::Value> v = f.page.CallFunction(ctx, dropdownsScript());
  workableReading r;
  if (!v || !v->is_object()) return r;
  if (!base::json::Unmarshal(v->dump(), r)) return workableReading{};
  return r;
}

std::vector<control> workableWidgets::controls(filler& f, std::vector<control> discovered) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), kListReadLimit);
  workableReading r = workableDropdowns(ctx, f);
  cancel();
  if (r.Dropdowns.empty()) return discovered;
  const std::set<std::string, std::less<>> inner(r.Inner.begin(), r.Inner.end());
  std::vector<control> out;
  out.reserve(discovered.size());
  for (control& c : discovered) {
    // The list's own search box is the hook's business, not a question.
    if (inner.contains(c.ID)) continue;
    if (auto it = r.Dropdowns.find(c.ID); it != r.Dropdowns.end() && c.Kind == "combobox") {
      c.Type = std::string(kWorkableSelect);
      c.Required = c.Required || it->second.Required;
    }
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<FieldResult> workableWidgets::fill(const base::Context& ctx, filler& f, std::string_view in,
                                                 const control& c, const FieldResult& described) {
  if (c.Type != kWorkableSelect) return std::nullopt;
  FieldResult r = described;
  base::Result<element> e = el(ctx, f.page, f.destination, c.ID);
  if (!e) return skipped(std::move(r), e.error().Message());
  std::optional<workableDropdown> box = dropdownOf(ctx, f, c.ID);
  if (!box || box->List.empty()) return std::nullopt;
  std::shared_ptr<choicePage> page = f.choicesOn();

  if (!box->Open) {
    scrollTo(ctx, *e);
    if (base::Status st = clickEl(ctx, *e); !st) return skipped(std::move(r), "open the list: " + st.error().Message());
  }
  const std::vector<shownOption> opts = waitOptions(ctx, *page, c.ID, optionSelector(box->List), kOptionsWait);
  const std::vector<std::string> labels = labelsOf(opts);
  {
    std::vector<option> listed;
    listed.reserve(opts.size());
    for (const shownOption& o : opts) listed.push_back(option{.ID = o.ID, .Label = o.Label});
    r.Options = optionLabels(listed);
  }

  const sourced wanted = f.want(in, r.Label, c);
  std::string source = wanted.source;
  int64_t idx = -1;
  if (!wanted.empty() && !labels.empty()) {
    // A confirmed plan's option is the one the review showed, by its label.
    idx = f.app.PlanOnly ? exactOption(wanted.value, labels) : choose(in, wanted.value, labels);
    if (idx < 0 && placeQuestion(in) && !f.app.PlanOnly) idx = placeSuggestion(wanted.value, labels);
  }
  if (idx < 0 && !labels.empty()) {
    const std::string answer = f.ask(ctx, in, r, labels, c);
    if (!answer.empty()) {
      idx = chooseOption(answer, labels);
      if (idx < 0) {
        r.Err = base::Sprintf("answer %q matches no option", answer);
      } else {
        source = std::string(SourceLLM);
      }
    }
  }
  if (idx < 0 || idx >= static_cast<int64_t>(opts.size())) {
    closeList(ctx, f, *page, c.ID);
    const bool review = r.NeedsReview || unmatched(wanted.value, c, r) || c.Required;
    skipField(r);
    r.NeedsReview = review;
    return r;
  }

  const shownOption& chosen = opts[idx];
  if (base::Status st = page->click(ctx, chosen.ID); !st) {
    closeList(ctx, f, *page, c.ID);
    return skipped(std::move(r), "pick option: " + st.error().Message());
  }
  // The pick holds once the box shows it, or once its mirror took a value
  // it did not hold before (a value it already held proves nothing).
  const std::string label = normalize(chosen.Label);
  auto holds = [&](const workableDropdown& d) {
    return normalize(d.Shown) == label || (!d.Value.empty() && d.Value != box->Value);
  };
  bool held = false;
  const base::Time until = base::Now().Add(kStickWait);
  while (true) {
    if (std::optional<workableDropdown> d = dropdownOf(ctx, f, c.ID); d && holds(*d)) {
      held = true;
      break;
    }
    if (!base::Now().Before(until) || !base::SleepFor(ctx, kPoll)) break;
  }
  closeList(ctx, f, *page, c.ID);
  if (!held) return skipped(std::move(r), base::Sprintf("selection %q did not stick", chosen.Label));
  r.Value = chosen.Label;
  r.Source = source;
  return r;
}

}  // namespace kestrova::apply
