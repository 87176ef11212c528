#include "apply/page/run_context.h"

#include <utility>

namespace kestrova::apply {

namespace {

inline constexpr base::ContextKey<ProgressFunc> progressKey{"apply.progress"};

}  // namespace

Pace defaultPace() {
  return {20 * base::Millisecond, 80 * base::Millisecond, 150 * base::Millisecond, 600 * base::Millisecond};
}

base::Context WithProgress(const base::Context& ctx, ProgressFunc fn) {
  return base::WithValue(ctx, progressKey, std::move(fn));
}

void progress(const base::Context& ctx, const std::string& stage, const std::string& detail) {
  const ProgressFunc* fn = ctx.Value(progressKey);
  if (fn && *fn) (*fn)(stage, detail);
}

}  // namespace kestrova::apply
