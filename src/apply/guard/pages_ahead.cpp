#include "apply/guard/pages_ahead.h"

#include <optional>
#include <string>

namespace kestrova::apply {

void preparesNoPagesAhead(cdp::Launcher& l) {
  std::optional<std::string> had = l.Get("disable-features");
  if (!had || had->empty()) {
    l.Set("disable-features", std::string(kPagesAheadFeatures));
    return;
  }
  // Each feature once: the list may name it already.
  std::string list = "," + *had + ",";
  if (list.find(std::string(",") + kPagesAheadFeatures + ",") != std::string::npos) return;
  l.Set("disable-features", *had + "," + kPagesAheadFeatures);
}

}  // namespace kestrova::apply
