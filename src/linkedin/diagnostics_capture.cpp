// Capturing a page's outline for a diagnostic: the page's own script reads
// it, and only its scrubbed form is kept.
#include "linkedin/assist.h"
#include "linkedin/diagnostics.h"

namespace kestrova::linkedin {

base::Result<Outline> captureOutline(const cdp::Page& page, const std::vector<std::string>& known) {
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  auto r = page.CallFunction(ctx, scripts::outline(), {kOutlineLimit});
  cancel();
  if (!r) return base::Fail(r.error());
  return scrubOutline(*r, known);
}

}  // namespace kestrova::linkedin
