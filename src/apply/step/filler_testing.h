#pragma once
// Test support for the step filler: a quick pace for fixture pages.
#include "apply/fields/field_page.h"
#include "apply/step/filler.h"
#include "base/time.h"

namespace kestrova::apply::testing {

// Puts a filler on a quick pace for fixture pages: a millisecond or two per
// key and per field, and a one-second settle before a step's first listing.
inline void quickPace(filler& f) {
  f.KeyMin = base::Millisecond;
  f.KeyMax = 2 * base::Millisecond;
  f.FieldMin = base::Millisecond;
  f.FieldMax = 2 * base::Millisecond;
  f.pageOps = newFieldPage(f.page, nullptr, f.KeyMin, f.KeyMax);
  f.settleFor = base::Second;
}

// quickPace, and a settling page listed every 100 ms (settled after three
// equal listings, 200 ms): for fixture pages that draw their controls at
// once or within 50 ms of an answer.
inline constexpr base::Duration kQuickSettlePoll = 100 * base::Millisecond;
inline void quickSettle(filler& f) {
  quickPace(f);
  f.settlePoll = kQuickSettlePoll;
}

}  // namespace kestrova::apply::testing
