#pragma once
// The first-party adapters that fill with nothing but their board's
// built-in recipe.
#include <string>
#include <string_view>
#include <vector>

#include "apply/run/adapters.h"

namespace kestrova::apply {

// The boards' public hosts.
inline constexpr std::string_view kLeverDomain = "lever.co";
inline constexpr std::string_view kAshbyDomain = "ashbyhq.com";
inline constexpr std::string_view kQuickinJobsHost = "jobs.quickin.io";

// What the four share: they fill with the built-in recipe of their id and
// report its identity.
class bundledBoard : public Adapter, public adapterInfoer {
 public:
  explicit bundledBoard(std::string_view id) : id_(id) {}
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  apply::AdapterInfo AdapterInfo() const override;

 protected:
  // The board's endpoint list of its built-in row.
  std::vector<std::string> rowFill() const;
  std::vector<std::string> rowUpload() const;

 private:
  std::string_view id_;
};

class Greenhouse : public bundledBoard, public fillEndpointer {
 public:
  Greenhouse() : bundledBoard("firstparty.greenhouse") {}
  // Greenhouse's hosts, or a page that names a posting in "gh_jid".
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "greenhouse"; }
  std::vector<std::string> FillEndpoints() const override { return rowFill(); }
};

class Lever : public bundledBoard, public uploadEndpointer {
 public:
  Lever() : bundledBoard("firstparty.lever") {}
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "lever"; }
  std::vector<std::string> UploadEndpoints() const override { return rowUpload(); }
};

class Ashby : public bundledBoard, public fillEndpointer, public uploadEndpointer {
 public:
  Ashby() : bundledBoard("firstparty.ashby") {}
  // Ashby's hosts, or a page that names a posting in "ashby_jid".
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "ashby"; }
  std::vector<std::string> FillEndpoints() const override { return rowFill(); }
  std::vector<std::string> UploadEndpoints() const override { return rowUpload(); }
};

// Leaves its pages to the generic filler until its built-in recipe is
// installed, and never sends on its own.
class Quickin : public bundledBoard, public fillEndpointer, public betaReporter, public genericWithoutRecipe {
 public:
  Quickin() : bundledBoard("firstparty.quickin") {}
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "quickin"; }
  std::vector<std::string> FillEndpoints() const override { return rowFill(); }
  bool Beta() const override;
  bool GenericWithoutRecipe() const override { return true; }
};

}  // namespace kestrova::apply
