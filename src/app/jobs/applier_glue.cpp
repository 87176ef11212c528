// The browser applier in the app: built when the pipeline starts, its
// breakage reports sent to the interface, closed at shutdown after the
// calls that may use it.
#include <array>

#include "app/app.h"
#include "app/applier/ats_secrets.h"
#include "app/applier/browser_applier.h"
#include "app/applier/linkedin_cookies.h"
#include "base/text.h"

namespace kestrova::app {

namespace {

// The job platforms' domains a breakage's host is reported under, in the
// order they are matched.
constexpr std::array<std::string_view, 16> kATSFamilies = {
    "myworkdayjobs.com", "myworkdaysite.com", "greenhouse.io",   "lever.co",
    "ashbyhq.com",       "gupy.io",           "solides.com.br",  "solides.jobs",
    "smartrecruiters.com", "inhire.app",      "teamtailor.com",  "recruitee.com",
    "workable.com",      "recrutei.com.br",   "rhgestor.com.br", "quickin.io",
};

}  // namespace

std::string atsFamily(std::string_view host) {
  std::string h = base::ToLower(base::TrimSpace(host));
  if (h.starts_with('[')) {
    h = h.substr(0, h.find(']') + 1);
  } else if (size_t colon = h.rfind(':'); colon != std::string::npos && h.find(':') == colon) {
    h.resize(colon);
  }
  if (h.ends_with('.')) h.pop_back();
  for (std::string_view family : kATSFamilies) {
    if (h == family || (h.size() > family.size() && h.ends_with(family) && h[h.size() - family.size() - 1] == '.')) {
      return std::string(family);
    }
  }
  return "other";
}

BreakageEvent breakageEventOf(const apply::Breakage& b) {
  return BreakageEvent{.ATS = atsFamily(b.Host), .Adapter = b.Adapter, .Step = b.Step, .What = b.What,
                       .Fallback = b.Fallback};
}

std::shared_ptr<browserApplier> App::newApplier(const std::string& dir) {
  auto a = std::make_shared<browserApplier>(dir + "/apply-profile");
  a->linkedInDir = dir + "/browser-profile";
  a->linkedInCookies = o_.LinkedInCookies ? o_.LinkedInCookies : linkedInSessionCookies;
  a->ExtraSwitches = o_.ApplierSwitches;
  if (o_.ApplierPace) a->Pace = o_.ApplierPace;
  if (o_.ApplierPoll) {
    a->SettlePoll = *o_.ApplierPoll;
    a->StepPoll = *o_.ApplierPoll;
  }
  a->Secrets = std::make_shared<atsSecrets>(dir + "/ats-accounts.json", keyringService(), o_.Keychain);
  std::shared_ptr<link> ln = link_;
  a->OnBreakage = [ln](const apply::Breakage& b) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->emitValue("apply:breakage", breakageEventOf(b));
  };
  // The Apply tab reads again which review tabs are still open.
  a->OnKeptClosed = [ln](const std::string&) {
    linkUse use(ln);
    if (use.app() != nullptr) use.app()->emitAny("jobs:changed", "{}");
  };
  return a;
}

}  // namespace kestrova::app
