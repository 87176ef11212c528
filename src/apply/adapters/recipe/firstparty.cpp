/*
 * Recognises four boards' pages by address and hands each fill to the recipe engine under the
 * adapter's own id. Identity comes from the installed recipe through that id, while endpoint lists
 * come from the build's authority table.
 */
#include "apply/adapters/recipe/firstparty.h"

#include "apply/adapters/recipe/registry.h"
#include "apply/run/greenhouse.h"

namespace kestrova::apply {
namespace {

// An empty value counts as no marker: "?gh_jid=123" matches, "?gh_jid=" does not.
bool queryMarked(const base::url::URL& address, const std::string& key) { return !address.Query().Get(key).empty(); }

}  // namespace

Filled bundledBoard::Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant,
                          Answerer* answerer, apply::Mode mode) {
  return fillBundled(ctx, tab, answerer, mode, id_, applicant);
}

apply::AdapterInfo bundledBoard::AdapterInfo() const { return bundledAdapterInfo(id_); }

std::vector<std::string> bundledBoard::rowFill() const {
  // Read afresh on each call from the authority table, so the list does not depend on an installed
  // recipe.
  std::optional<recipeAuthority> a = builtinAuthority(id_);
  return a ? a->FillEndpoints.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
}

std::vector<std::string> bundledBoard::rowUpload() const {
  std::optional<recipeAuthority> a = builtinAuthority(id_);
  return a ? a->UploadEndpoints.value_or(std::vector<std::string>{}) : std::vector<std::string>{};
}

bool Greenhouse::Match(const base::url::URL& address) const {
  return hostIs(address, kGreenhouseDomain) || queryMarked(address, "gh_jid");
}

bool Lever::Match(const base::url::URL& address) const { return hostIs(address, kLeverDomain); }

bool Ashby::Match(const base::url::URL& address) const {
  return hostIs(address, kAshbyDomain) || queryMarked(address, "ashby_jid");
}

bool Quickin::Match(const base::url::URL& address) const { return hostIs(address, kQuickinJobsHost); }

// Without an installed recipe AutoSubmit stays false, so this reports beta then too.
bool Quickin::Beta() const { return !AdapterInfo().AutoSubmit; }

}  // namespace kestrova::apply
