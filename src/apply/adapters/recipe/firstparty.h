#pragma once
// The first-party adapters that fill with nothing but their board's
// built-in recipe.
#include <string>
#include <vector>

#include "apply/run/adapters.h"

namespace kestrova::apply {

// The boards' public hosts.
inline constexpr std::string_view kLeverDomain = "lever.co";
inline constexpr std::string_view kAshbyDomain = "ashbyhq.com";
inline constexpr std::string_view kQuickinJobsHost = "jobs.quickin.io";

class Greenhouse : public Adapter, public adapterInfoer, public fillEndpointer {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  // Greenhouse's hosts, or a page that names a posting in "gh_jid".
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "greenhouse"; }
  std::vector<std::string> FillEndpoints() const override;
  apply::AdapterInfo AdapterInfo() const override;
};

class Lever : public Adapter, public adapterInfoer, public uploadEndpointer {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "lever"; }
  std::vector<std::string> UploadEndpoints() const override;
  apply::AdapterInfo AdapterInfo() const override;
};

class Ashby : public Adapter, public adapterInfoer, public fillEndpointer, public uploadEndpointer {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  // Ashby's hosts, or a page that names a posting in "ashby_jid".
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "ashby"; }
  std::vector<std::string> FillEndpoints() const override;
  std::vector<std::string> UploadEndpoints() const override;
  apply::AdapterInfo AdapterInfo() const override;
};

// Leaves its pages to the generic filler until its built-in recipe is
// installed, and never sends on its own.
class Quickin : public Adapter,
                public adapterInfoer,
                public fillEndpointer,
                public betaReporter,
                public genericWithoutRecipe {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "quickin"; }
  std::vector<std::string> FillEndpoints() const override;
  apply::AdapterInfo AdapterInfo() const override;
  bool Beta() const override;
  bool GenericWithoutRecipe() const override { return true; }
};

}  // namespace kestrova::apply
