// The search slugs boards are stored with: the Google Jobs search and the
// boards' own search forms. A Google Jobs search written back as its slug
// reads as the same search.
#include "ats/boards/google_jobs.h"
#include "ats/boards/gupy.h"
#include "ats/boards/remote.h"
#include "ats/boards/solides.h"
#include "fuzz.h"

using namespace kestrova;
using kestrova::fuzz::Check;

KESTROVA_FUZZ_TARGET {
  std::string_view text = fuzz::Text(data, size);
  if (auto s = ats::ParseGoogleJobsSearch(text)) {
    std::string slug = s->Slug();
    auto again = ats::ParseGoogleJobsSearch(slug);
    Check(again.has_value(), "a search's slug parses");
    Check(*again == *s, "parse(slug(search)) is the search");
    (void)s->PageKey(1);
  }
  (void)ats::ParseGupySearch(text);
  (void)ats::ParseSolidesSearch(text);
  (void)ats::ParseHimalayasSearch(text);
  (void)ats::ParseJobicySearch(text);
  return 0;
}
