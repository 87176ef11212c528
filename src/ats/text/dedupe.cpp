#include "ats/text/dedupe.h"

#include "ats/text/norm_text.h"
#include "ats/text/normalize.h"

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
