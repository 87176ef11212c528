#pragma once
// What a backend call made while filling an application form carries in
// its context: how the application is made ("auto" or "manual") and the id
// of the job applied to. The backend client sends both as request headers;
// an empty text counts as absent.
#include <string>
#include <string_view>

#include "base/context.h"

namespace kestrova::tasks {

inline constexpr std::string_view ApplyViaAuto = "auto";
inline constexpr std::string_view ApplyViaManual = "manual";

// The context keys, for readers that need the raw value.
inline constexpr base::ContextKey<std::string> applyViaKey{"apply.via"};
inline constexpr base::ContextKey<std::string> applyJobKey{"apply.job"};

// A child of ctx that carries how the application is made.
base::Context WithApplyVia(const base::Context& ctx, std::string_view via);
// A child of ctx that carries the id of the job being applied to.
base::Context WithApplyJob(const base::Context& ctx, std::string_view job_id);

// What ctx carries, "" when nothing (or an empty text) was set.
std::string ApplyVia(const base::Context& ctx);
std::string ApplyJob(const base::Context& ctx);

}  // namespace kestrova::tasks
