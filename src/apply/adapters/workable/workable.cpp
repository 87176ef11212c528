#include "apply/adapters/workable/workable.h"

namespace kestrova::apply {

workableReading workableDropdowns(const base::Context& ctx, filler& f) {
  (void)ctx, (void)f;
  return {};
}

std::vector<control> workableWidgets::controls(filler& f, std::vector<control> discovered) {
  (void)f;
  return discovered;
}

std::optional<FieldResult> workableWidgets::fill(const base::Context& ctx, filler& f, std::string_view in,
                                                 const control& c, const FieldResult& described) {
  (void)ctx, (void)f, (void)in, (void)c, (void)described;
  return std::nullopt;
}

}  // namespace kestrova::apply
