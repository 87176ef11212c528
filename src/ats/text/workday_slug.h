#pragma once
// The board slug of a Workday site: tenant "." data centre "/" site, as in
// "acme.wd5/External". The board side reads a site with it and names its
// host; learned-board validation refuses a slug it does not read.
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::ats {

struct WorkdaySlug {
  std::string Tenant;      // lower case, "^[a-z0-9][a-z0-9-]*$"
  std::string DataCenter;  // lower case, "^wd[0-9]{1,3}$"
  std::string Site;        // as written, "^[A-Za-z0-9][A-Za-z0-9_.-]*$"

  friend bool operator==(const WorkdaySlug&, const WorkdaySlug&) = default;
};

// The slug trimmed and split at its first "/" and, before that, at its first
// "."; tenant and data centre lower-cased. Any part missing or off its
// pattern: "ats: workday slug %q is not {tenant}.{wdN}/{site}" with the slug
// as passed in.
base::Result<WorkdaySlug> ParseWorkdaySlug(std::string_view slug);

}  // namespace kestrova::ats
