#pragma once
// Breakage reports: when an adapter's own rules fail on a page and the run
// falls back to something more generic, the run files a report with a
// short text outline of the form, so that a site that changed under its
// adapter shows up. Reports never change what a run does.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "apply/answers/records.h"
#include "base/context.h"

namespace kestrova::apply {

// One report.
struct Breakage {
  std::string Host;     // host of the page where the adapter broke
  std::string Adapter;  // filled from the run when left empty
  int64_t Step = 0;     // the form step, from 0
  std::string What;     // what failed ("field labels", "form root", "next-step button", ...)
  std::string Tried;    // may be empty
  std::string Fallback; // may be empty
  std::string Outline;  // formOutline, at most breakageOutlineMax bytes

  // "<adapter>: <what>: <tried> failed; fallback: <fallback>".
  std::string Message() const;
  // "apply/<adapter> <host> step <n>".
  std::string Context() const;
};

inline constexpr size_t breakageOutlineMax = 8192;

// The run's reporter.
using BreakageFunc = std::function<void(const Breakage&)>;

inline constexpr base::ContextKey<BreakageFunc> breakageKey{"apply.breakage"};

base::Context WithBreakageReporter(const base::Context& ctx, BreakageFunc report);

// Files one report through the context's reporter: once per run for the
// same What and Fallback; always when the context holds no run.
void broke(const base::Context& ctx, Breakage b);

// What the outline needs of one button or link of the page.
struct outlineButton {
  std::string Tag;     // lower-case tag name
  std::string Text;    // its visible text
  bool InForm = false; // it lies inside the form
};

// One line per control, then one per button:
//   field <kind> "<label>"[ *][ [<n> options]]
//   button <tag> "<text>"[ in-form]
std::string formOutline(std::span<const control> controls, std::span<const outlineButton> buttons);

}  // namespace kestrova::apply
