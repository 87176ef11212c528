#pragma once
// Workday career sites: the board slug "{tenant}.{wdN}/{site}", the
// addresses derived from it, and the helpers the reader maps postings with.
#include <span>
#include <string>
#include <string_view>

#include "ats/text/workday_slug.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::ats {

// The Workday job-hosting domain: every tenant's site is
// "<tenant>.<wdN>.myworkdayjobs.com/<site>".
inline constexpr std::string_view kWorkdayDomain = "myworkdayjobs.com";

// The addresses of one Workday board.
struct workdayAddresses {
  std::string tenant;
  std::string api;          // the JSON endpoints: ".../wday/cxs/<tenant>/<site>"
  std::string public_base;  // the site's public pages: "https://<host>/<site>"
};

// The listed location text trimmed, or the place that the posting path
// names when the text is empty.
std::string workdayListLocation(std::string_view text, std::string_view path);

// The place a posting path names: "/job/Sao-Paulo---Brazil/Engineer_R123"
// gives "Sao Paulo - Brazil"; "" for a path of any other shape.
std::string workdayPathLocation(std::string_view path);

// The location followed by ", " and the country when both are given and the
// location names no known place itself.
std::string workdayWithCountry(std::string_view location, std::string_view country);

// "hybrid" for Workday's "Flex" label; any other label as given.
std::string workdayRemoteType(std::string_view label);

// The posting's id: the text after the last "_" of the path's last segment,
// else the first bullet field, else the last segment.
std::string workdayExternalID(std::string_view path, std::string_view first_bullet);

// "Full-time" and "Part-time" for Workday's time types; others trimmed.
std::string workdayTimeType(std::string_view text);

// The date that a relative posting text ("Posted Today", "Posted
// Yesterday", "Posted 3 Days Ago", "Posted 30+ Days Ago") names, counted in
// whole UTC days back from now; the zero time for any other text.
base::Time workdayPostedOn(std::string_view text, base::Time now);

}  // namespace kestrova::ats
