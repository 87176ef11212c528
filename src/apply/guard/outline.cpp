/*
 * Files breakage reports and writes the form outline they can carry. broke finds the run and the
 * reporter in the context, fills in the adapter, drops a repeat, cuts the outline and calls the
 * reporter before it returns. The keys already filed live in the run state, so calls under one run
 * share them.
 */
#include "apply/guard/outline.h"

#include "apply/answers/label.h"
#include "apply/guard/run_state.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

constexpr size_t kLabelRunes = 80;
constexpr size_t kButtonRunes = 60;

// Blanks alone count as empty, but a value that is kept comes back untrimmed.
std::string orDefault(const std::string& s, std::string_view fallback) {
  if (base::TrimSpace(s).empty()) return std::string(fallback);
  return s;
}

}  // namespace

std::string Breakage::Message() const {
  return base::Sprintf("%s: %s: %s failed; fallback: %s", Adapter, What, orDefault(Tried, "its rules"),
                       orDefault(Fallback, "none"));
}

std::string Breakage::Context() const { return base::Sprintf("apply/%s %s step %d", Adapter, Host, Step); }

base::Context WithBreakageReporter(const base::Context& ctx, BreakageFunc report) {
  return base::WithValue(ctx, breakageKey, std::move(report));
}

void broke(const base::Context& ctx, Breakage b) {
  if (const runStatePtr* run = ctx.Value(runKey); run != nullptr && *run) {
    runState& st = **run;
    if (b.Adapter.empty()) b.Adapter = st.adapter;
    std::string key = b.What;
    // The NUL keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise both give
    // "abc".
    key.push_back('\0');
    key += b.Fallback;
    // The key is recorded before the reporter is looked up, so a report made without a reporter
    // still uses up its pair.
    if (!st.reported.insert(std::move(key)).second) return;
  }
  if (b.Adapter.empty()) b.Adapter = "unknown";
  // Cut on a character boundary: the outline is text for a crash record,
  // and half a character there would make the whole record invalid UTF-8.
  if (b.Outline.size() > breakageOutlineMax) b.Outline = base::TruncateBytes(b.Outline, breakageOutlineMax);
  const BreakageFunc* report = ctx.Value(breakageKey);
  if (report != nullptr && *report) (*report)(b);
}

std::string formOutline(std::span<const control> controls, std::span<const outlineButton> buttons) {
  std::string out;
  for (const control& c : controls) {
    // The choice is made on the raw label: one that only cleanLabel empties is not replaced by the
    // placeholder.
    const std::string& raw = base::TrimSpace(c.Label).empty() ? c.Placeholder : c.Label;
    std::string label = base::TruncateRunes(base::TrimSpace(cleanLabel(raw)), kLabelRunes);
    std::string options = c.Options.empty() ? "" : base::Sprintf(" [%d options]", c.Options.size());
    out += base::Sprintf("field %s %q%s%s\n", c.Kind, label, c.Required ? " *" : "", options);
  }
  for (const outlineButton& b : buttons) {
    out += base::Sprintf("button %s %q", b.Tag, base::TruncateRunes(base::TrimSpace(b.Text), kButtonRunes));
    if (b.InForm) out += " in-form";
    out += "\n";
  }
  return out;
}

}  // namespace kestrova::apply
