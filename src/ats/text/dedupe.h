#pragma once
// The key under which one posting read from different boards is recognised.
#include <string>

#include "jobs/job.h"

namespace kestrova::ats {

// NormalizeCompany of the company, then normText of the title, location and
// department, joined by "|". Never empty: always holds the three "|".
// "Acme Inc.", "Data Engineer", "São Paulo, SP", "" ->
// "acme|data engineer|sao paulo sp|".
std::string DedupeKey(const jobs::Job& job);

}  // namespace kestrova::ats
