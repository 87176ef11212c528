#pragma once
// The Workday adapter the engine picks for Workday career sites. It fills
// with the built-in recipe "firstparty.workday", whose run hands the page
// to the Workday filler (run.h) registered for that recipe id.
#include <string>

#include "apply/run/adapters.h"
#include "base/time.h"

namespace kestrova::apply {

class Workday : public Adapter, public adapterInfoer, public minTimeouter, public betaReporter {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  // A host on the job-site or the site domain (WorkdayDomains).
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "workday"; }
  apply::AdapterInfo AdapterInfo() const override;
  // A Workday application takes long: at least 15 minutes when runs are
  // limited at all.
  base::Duration MinTimeout() const override { return 15 * base::Minute; }
  bool Beta() const override { return true; }
};

}  // namespace kestrova::apply
