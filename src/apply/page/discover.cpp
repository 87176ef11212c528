#include "apply/page/discover.h"

#include "apply/page/element.h"
#include "base/format.h"

namespace kestrova::apply {

base::Result<std::vector<control>> discover(const base::Context& ctx, const cdp::Page& page,
                                            const destinationTest& destination, const discoverSpec& where) {
  TRY(checkDestination(ctx, page, destination));
  if (!where.Prepare.empty()) {
    // The adapter's own preparation (opening collapsed sections and the
    // like); the listing below reads whatever the page shows after it. Its
    // outcome is of no interest, so a promise it gives is not waited for.
    cdp::EvalOptions o;
    o.AwaitPromise = false;
    (void)page.Evaluate(ctx, where.Prepare, o);
  }
  base::Result<base::json::Value> r = page.CallFunction(ctx, discoverScript(), {where.Root, where.ChoiceButtons});
  if (!r) return base::Fail(base::Errorf("apply: discover fields: %w", r.error()));
  std::vector<control> out;
  if (base::Status st = base::json::Unmarshal(r->dump(), out); !st) {
    return base::Fail(base::Errorf("apply: decode fields: %w", st.error()));
  }
  return out;
}

}  // namespace kestrova::apply
