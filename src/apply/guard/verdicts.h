#pragma once
// The second opinion on a page after the submit click, and how it combines
// with the page's own evidence. The backend's reading of the page can only
// veto the page evidence or explain why nothing was confirmed; it never
// confirms a send on its own.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "apply/guard/evidence.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::apply {

// One reading of the page by the classifier.
struct confirmReading {
  std::string Verdict;     // "confirmed", "error", "needs_more_input", "unclear"; anything else is none
  double Confidence = 0;   // 0 to 1
};

// Reads the page after the click: its visible text, a summary of the page
// before the click, and whether the address changed.
using ConfirmClassifier = std::function<base::Result<confirmReading>(
    const base::Context& ctx, const std::string& body, const std::string& summary, bool changed)>;

inline constexpr base::ContextKey<ConfirmClassifier> classifierKey{"apply.confirmClassifier"};

// The context carrying the classifier.
base::Context WithConfirmClassifier(const base::Context& ctx, ConfirmClassifier classify);

// The text describing the page before the click.
std::string summary(const before& b);

// How a failed check is told to the run: a progress stage and its detail.
using progressReport = std::function<void(std::string_view stage, std::string_view detail)>;

// The classifier's verdict on the page after the click, under a 20-second
// limit of its own; an empty verdict and 0 without a classifier, when it
// fails (reported through `report` as stage "submitting") or with a verdict
// outside the known ones.
std::pair<std::string, double> secondOpinion(const base::Context& ctx, const pageView& after, const before& b,
                                             const progressReport& report = {});

// Whether the send counts as confirmed, and the reason shown to the user
// (may be empty). `own`: the page evidence confirmed it.
std::pair<bool, std::string> combineConfirmation(bool own, std::string_view verdict, double confidence);

}  // namespace kestrova::apply
