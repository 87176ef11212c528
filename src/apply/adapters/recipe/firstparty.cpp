#include "apply/adapters/recipe/firstparty.h"

#include "apply/adapters/recipe/registry.h"

namespace kestrova::apply {
namespace {

// The board's own endpoint list of its built-in row.
std::vector<std::string> rowList(std::string_view id, std::optional<std::vector<std::string>> recipeAuthority::*list) {
  std::optional<recipeAuthority> a = builtinAuthority(id);
  if (!a) return {};
  return ((*a).*list).value_or(std::vector<std::string>{});
}

bool queryMarked(const base::url::URL& address, std::string_view key) {
  return !address.Query().Get(std::string(key)).empty();
}

constexpr std::string_view kGreenhouseID = "firstparty.greenhouse";
constexpr std::string_view kLeverID = "firstparty.lever";
constexpr std::string_view kAshbyID = "firstparty.ashby";
constexpr std::string_view kQuickinID = "firstparty.quickin";

}  // namespace

Filled Greenhouse::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant,
                        Answerer* answerer, apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kGreenhouseID, applicant);
}
bool Greenhouse::Match(const base::url::URL& address) const {
  return hostIs(address, kGreenhouseDomain) || queryMarked(address, "gh_jid");
}
std::vector<std::string> Greenhouse::FillEndpoints() const {
  return rowList(kGreenhouseID, &recipeAuthority::FillEndpoints);
}
apply::AdapterInfo Greenhouse::AdapterInfo() const { return bundledAdapterInfo(kGreenhouseID); }

Filled Lever::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                   apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kLeverID, applicant);
}
bool Lever::Match(const base::url::URL& address) const { return hostIs(address, kLeverDomain); }
std::vector<std::string> Lever::UploadEndpoints() const {
  return rowList(kLeverID, &recipeAuthority::UploadEndpoints);
}
apply::AdapterInfo Lever::AdapterInfo() const { return bundledAdapterInfo(kLeverID); }

Filled Ashby::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                   apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kAshbyID, applicant);
}
bool Ashby::Match(const base::url::URL& address) const {
  return hostIs(address, kAshbyDomain) || queryMarked(address, "ashby_jid");
}
std::vector<std::string> Ashby::FillEndpoints() const { return rowList(kAshbyID, &recipeAuthority::FillEndpoints); }
std::vector<std::string> Ashby::UploadEndpoints() const {
  return rowList(kAshbyID, &recipeAuthority::UploadEndpoints);
}
apply::AdapterInfo Ashby::AdapterInfo() const { return bundledAdapterInfo(kAshbyID); }

Filled Quickin::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
                     apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, kQuickinID, applicant);
}
bool Quickin::Match(const base::url::URL& address) const { return hostIs(address, kQuickinJobsHost); }
std::vector<std::string> Quickin::FillEndpoints() const {
  return rowList(kQuickinID, &recipeAuthority::FillEndpoints);
}
apply::AdapterInfo Quickin::AdapterInfo() const { return bundledAdapterInfo(kQuickinID); }
bool Quickin::Beta() const { return !bundledAdapterInfo(kQuickinID).AutoSubmit; }

}  // namespace kestrova::apply
