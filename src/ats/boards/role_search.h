#pragma once
// Role searches on boards too large to read whole.
#include <span>
#include <string>
#include <vector>

namespace kestrova::ats {

// The role queries to search: each one's words joined by single spaces,
// empty ones and repeats (ignoring letter case) left out, the first form
// kept; at most three.
std::vector<std::string> cleanQueries(std::span<const std::string> queries);

}  // namespace kestrova::ats
