/*
 * Asks an optional classifier, carried in the context, about the page after a submit click, and
 * weighs its answer against the page's own evidence. secondOpinion turns a missing classifier, a
 * failed call and an unknown verdict into the same empty answer. combineConfirmation reads that
 * empty answer as no objection, so a broken classifier neither blocks nor confirms a send. The two
 * share no state.
 */
#include "apply/guard/verdicts.h"

#include <vector>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kOpinionLimit = 20 * base::Second;

// "unclear" passes here although combineConfirmation has no branch for it: its confidence is
// returned, but it changes the outcome no more than an empty verdict does.
bool knownVerdict(std::string_view v) {
  return v == "confirmed" || v == "error" || v == "needs_more_input" || v == "unclear";
}

}  // namespace

base::Context WithConfirmClassifier(const base::Context& ctx, ConfirmClassifier classify) {
  return base::WithValue(ctx, classifierKey, std::move(classify));
}

std::string summary(const before& b) {
  std::vector<std::string> parts;
  if (!b.title.empty()) parts.push_back("title: " + b.title);
  if (!b.heading.empty()) parts.push_back("heading: " + b.heading);
  parts.push_back("an application form, filled in, before its submit button was clicked");
  return base::Join(parts, "; ");
}

std::pair<std::string, double> secondOpinion(const base::Context& ctx, const pageView& after, const before& b,
                                             const progressReport& report) {
  const ConfirmClassifier* classify = ctx.Value(classifierKey);
  // The second test catches a stored but empty std::function, which would throw when called.
  if (classify == nullptr || !*classify) return {"", 0};
  const std::string& address = after.URL.empty() ? b.address : after.URL;
  bool changed = address != b.address;
  auto [limited, cancel] = base::WithTimeout(ctx, kOpinionLimit);
  base::Result<confirmReading> got = (*classify)(limited, after.Body, summary(b), changed);
  cancel();
  if (!got) {
    if (report) report("submitting", "confirmation check unavailable: " + got.error().Message());
    return {"", 0};
  }
  if (!knownVerdict(got->Verdict)) return {"", 0};
  return {got->Verdict, got->Confidence};
}

std::pair<bool, std::string> combineConfirmation(bool own, std::string_view verdict, double confidence) {
  // Go's "%.0f" of the percentage: the confidence only words the reason.
  std::string pct = base::Sprintf("%.0f%%", confidence * 100);
  // Confidence sets no threshold: "needs_more_input" at 0.3 vetoes the page evidence just as it
  // would at 0.99.
  if (own) {
    if (verdict == "error") {
      return {false, "the page looks like a confirmation, but an AI check reads it as an error (" + pct + ")"};
    }
    if (verdict == "needs_more_input") {
      return {false, "the page looks like a confirmation, but an AI check reads it as asking for more input (" +
                         pct + ")"};
    }
    return {true, ""};
  }
  // Without page evidence each return below is false; the verdict only picks the reason.
  if (verdict == "confirmed") {
    return {false, "an AI check reads the page as a confirmation (" + pct + "), but the app could not confirm it"};
  }
  if (verdict == "error") return {false, "an AI check reads the page as an error (" + pct + ")"};
  if (verdict == "needs_more_input") {
    return {false, "an AI check reads the page as asking for more input (" + pct + ")"};
  }
  return {false, ""};
}

}  // namespace kestrova::apply
