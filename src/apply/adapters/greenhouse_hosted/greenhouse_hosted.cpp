#include "apply/adapters/greenhouse_hosted/greenhouse_hosted.h"

namespace kestrova::apply {

base::Status greenhouseHosted(const base::Context& ctx, const cdp::Page& tab, const recipes::Recipe& recipe,
                              bool strict, const jobs::Job& job) {
  (void)ctx, (void)tab, (void)recipe, (void)strict, (void)job;
  return base::Ok();
}

}  // namespace kestrova::apply
