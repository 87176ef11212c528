/*
 * Builds a job's comparison key from its company, title, location and department, each normalized
 * first and joined with '|'.
 */
#include "ats/dedupe.h"

#include "ats/norm_text.h"
#include "ats/normalize.h"

namespace kestrova::ats {

std::string DedupeKey(const jobs::Job& job) {
  std::string key = NormalizeCompany(job.Company);
  key += '|';
  key += normText(job.Title);
  key += '|';
  key += normText(job.Location);
  key += '|';
  key += normText(job.Department);
  return key;
}

}  // namespace kestrova::ats
