/*
 * Splits a slug into tenant, data centre and site, then accepts it only if all three match their
 * patterns.
 */
#include "ats/text/workday_slug.h"

#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {

base::Result<WorkdaySlug> ParseWorkdaySlug(std::string_view slug) {
  static const base::Regex kTenant = base::Regex::MustCompile("^[a-z0-9][a-z0-9-]*$");
  static const base::Regex kDataCenter = base::Regex::MustCompile("^wd[0-9]{1,3}$");
  static const base::Regex kSite = base::Regex::MustCompile("^[A-Za-z0-9][A-Za-z0-9_.-]*$");
  auto refuse = [&] {
    return base::Fail(base::Errorf("ats: workday slug %q is not {tenant}.{wdN}/{site}", slug));
  };

  std::string trimmed = base::TrimSpace(slug);
  size_t slash = trimmed.find('/');
  if (slash == std::string::npos) return refuse();
  std::string_view head = std::string_view(trimmed).substr(0, slash);
  size_t dot = head.find('.');
  if (dot == std::string_view::npos) return refuse();
  // Lower-casing comes before the match, so "ACME.WD5/External" is accepted as "acme", "wd5" and
  // "External". Further separators stay in the later parts and fail there: "a.b.wd5/X" gives the
  // data centre "b.wd5".
  WorkdaySlug out{base::ToLower(head.substr(0, dot)), base::ToLower(head.substr(dot + 1)),
                  trimmed.substr(slash + 1)};
  if (!kTenant.Match(out.Tenant) || !kDataCenter.Match(out.DataCenter) || !kSite.Match(out.Site)) {
    return refuse();
  }
  return out;
}

}  // namespace kestrova::ats
