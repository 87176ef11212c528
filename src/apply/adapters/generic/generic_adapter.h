#pragma once
// The adapter of last resort: Generic fills any http(s) page that no board
// adapter claims. It brings no knowledge of the site and hands the page to
// the engine's form run, which finds the form with the form search
// (generic.h).
#include <string>
#include <vector>

#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/url.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The adapter without a recipe for any web page; the engine lists it last.
class Generic : public Adapter, public fillEndpointer, public genericFallback {
 public:
  // Hands the page to the engine's form run with a generic multi-step form
  // description and a generic submit description.
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  // Exactly the http and https addresses.
  bool Match(const base::url::URL& address) const override;
  // Empty: the engine names the run's adapter "generic".
  std::string Source() const override { return {}; }
  // The public upload endpoints of two boards whose forms live on employers'
  // pages (Quickin's media upload, InHire's file signature).
  std::vector<std::string> FillEndpoints() const override;
};

}  // namespace kestrova::apply
