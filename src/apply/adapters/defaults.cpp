#include "apply/adapters/defaults.h"

#include <memory>

#include "apply/adapters/generic/generic_adapter.h"
#include "apply/adapters/gupy/gupy.h"
#include "apply/adapters/smartrecruiters/smartrecruiters.h"
#include "apply/adapters/solides/solides.h"
#include "apply/adapters/workday/adapter.h"
#include "apply/adapters/recipe/firstparty.h"

namespace kestrova::apply {

// The board adapters in the order they are tried; the generic adapter takes
// any web page, so it comes last.
adapterList DefaultAdapters() {
  return {std::make_shared<Greenhouse>(), std::make_shared<Lever>(), std::make_shared<Ashby>(),
          std::make_shared<SmartRecruiters>(), std::make_shared<Gupy>(), std::make_shared<Solides>(),
          std::make_shared<Workday>(),
          std::make_shared<Quickin>(), std::make_shared<Generic>()};
}

bool CanTryFill(const jobs::Job& job) { return pickAdapter(DefaultAdapters(), job).Adapter != nullptr; }

bool CanAutoFill(const jobs::Job& job) { return CanAutoFillWith(DefaultAdapters(), job); }

bool AutoReady(const jobs::Job& job) { return AutoReadyWith(DefaultAdapters(), job); }

}  // namespace kestrova::apply
