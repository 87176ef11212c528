// The user's LinkedIn numbers read from the analytics dashboard the user's
// window shows.
#include "linkedin/assist.h"
#include "linkedin/reader_errors.h"
#include "linkedin/reader_scripts.h"
#include "linkedin/stats.h"

namespace kestrova::linkedin {

base::Result<Stats> Assistant::ReadStats(const base::Context& ctx) {
  rawLines raw;
  TRY(current(ctx, raw, readerScripts::dashboard(), {}));
  if (!ours(raw.url).second) return base::Fail(ErrDifferentPage);
  return parseStats(raw.lines);
}

base::Result<Stats> Assistant::RefreshStats(const base::Context& ctx) {
  TRY(OpenPage(ctx, "analytics"));
  return ReadStats(ctx);
}

}  // namespace kestrova::linkedin
