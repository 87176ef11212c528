#pragma once
// Whether a failed dry run was the adapter's fault, named in one short
// English phrase. Pure functions on values.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "adapterfault/known_errors.h"
#include "adapterid/identity.h"
#include "base/errors.h"

namespace kestrova::adapterfault {

// What the rule reads of one field the run filled.
struct FieldResult {
  bool Required = false;
  std::string Value;  // what the field holds
  std::string Err;    // "answerer: ..." when the answer source failed
};

// What the rule reads of one adapter step that broke.
struct Breakage {
  std::string What;      // the step that was not found
  std::string Fallback;  // what the adapter did instead; "" or "none" when nothing
};

// One finished run, as the fault rule is told about it.
struct Attempt {
  std::string Mode;  // "dry_run" or "submit"
  adapterid::Identity Identity;
  bool Unavailable = false;  // never started: the adapter is blocked for this job
  std::optional<base::Error> Err;
  std::vector<FieldResult> Fields;
  std::vector<Breakage> Breakages;  // in the order reported
};

// The fault phrase of a run ("application form not found", "<what> not
// found, no fallback", ...), or "" when the run was not the adapter's fault.
// extra: the caller's own errors that are never the adapter's fault.
std::string Of(std::span<const base::Error> extra, const Attempt& attempt);

// Whether err (present) is or wraps a cancellation, a passed deadline, one of
// the fixed not-the-adapter's-fault errors or one of extra, or means a pinned
// adapter cannot be used.
bool NotAdapterFault(const std::optional<base::Error>& err, std::span<const base::Error> extra);

// The required fields left blank with an error that is neither the answer
// source's ("answerer:") nor a missing option ("matches no option").
int64_t UnsetControls(std::span<const FieldResult> fields);

}  // namespace kestrova::adapterfault
