#pragma once
// Helpers of the Teamtailor reader that other parts of the board client use
// (link resolution recognises career-site hosts with teamtailorHostSlug).
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"

namespace pugi {
class xml_node;
}

namespace kestrova::ats {

// The career-site slug trimmed and lower-cased: a host label, optionally a
// dot and a two-letter regional label ("acme", "acme.eu"), whose first label
// is none of Teamtailor's own hosts. Otherwise "ats: teamtailor career site
// %q is not valid" quoting the slug as received.
base::Result<std::string> teamtailorBoardSlug(std::string_view slug);

// The career-site slug of a host on Teamtailor's career-site domain and
// true; "" and false for any other host or an invalid slug.
std::pair<std::string, bool> teamtailorHostSlug(std::string_view host);

// "fully" remote, "hybrid", "none" (on site); "unknown" otherwise.
std::string teamtailorWorkMode(std::string_view remote_status);

// A feed item's publication date: RFC 1123 with a numeric offset, then with
// a zone abbreviation, then parseTime; in UTC.
base::Time teamtailorTime(std::string_view pub_date);

// One record from a feed item, and whether the item is a usable posting (a
// title and an https link to a numbered posting).
std::pair<jobs::Job, bool> teamtailorPosting(const std::string& slug, const std::string& company,
                                             const pugi::xml_node& item);

}  // namespace kestrova::ats
