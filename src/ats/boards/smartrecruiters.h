#pragma once
// Helpers of the SmartRecruiters reader that stand on their own.
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::ats {

// The public host of SmartRecruiters' job pages, where posting links point
// (a link host, not an API base: BaseURLs do not change it).
inline constexpr std::string_view kSmartRecruitersJobsHost = "https://jobs.smartrecruiters.com";

// The postings endpoint of a company id (an ASCII letter or digit, then
// letters, digits, "_" and "-"), built on the client's base for the source;
// "ats: smartrecruiters company id %q is not valid" otherwise.
base::Result<std::string> srAPI(std::string_view base, std::string_view id);

}  // namespace kestrova::ats
