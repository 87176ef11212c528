/*
 * Tells whether an error means a pinned adapter cannot be used, first by identity, then by asking
 * nodes in its chain that implement PinUnusable.
 */
#include "adapterfault/known_errors.h"

namespace kestrova::adapterfault {

bool IsAdapterPinUnusable(const base::Error& err) {
  if (base::Is(err, ErrAdapterPinUnusable)) return true;
  return base::Walk(err, [](const base::Error& e) {
    const auto* pin = dynamic_cast<const PinUnusable*>(e.node());
    return pin != nullptr && pin->AdapterPinUnusable();
  });
}

}  // namespace kestrova::adapterfault
