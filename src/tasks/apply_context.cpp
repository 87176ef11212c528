/*
 * Stores and reads the two apply values of a context, with an empty string standing for an absent
 * one in the getters.
 */
#include "tasks/apply_context.h"

namespace kestrova::tasks {

base::Context WithApplyVia(const base::Context& ctx, std::string_view via) {
  // The view is copied, so the context keeps its own text.
  return base::WithValue(ctx, applyViaKey, std::string(via));
}

base::Context WithApplyJob(const base::Context& ctx, std::string_view job_id) {
  return base::WithValue(ctx, applyJobKey, std::string(job_id));
}

std::string ApplyVia(const base::Context& ctx) {
  const std::string* v = ctx.Value(applyViaKey);
  return v ? *v : std::string();
}

std::string ApplyJob(const base::Context& ctx) {
  const std::string* v = ctx.Value(applyJobKey);
  return v ? *v : std::string();
}

}  // namespace kestrova::tasks
