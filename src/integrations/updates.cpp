// Updates, approvals, staging and the verification of packages before use.
//
// Placeholder bodies: the update queue, staging, approvals, pruning and
// Resolve are built in a branch of their own, which replaces this file
// whole. Until then nothing is updated, pruned or handed out.
#include "integrations/manager.h"

#include "base/format.h"

namespace kestrova::integrations {
namespace {
base::Error notBuilt() { return base::Errorf("%w: not available in this build", ErrUpdatesDisabled); }
}  // namespace

Outcome Manager::Update(const base::Context&, std::string_view) { return {State(), base::Fail(notBuilt())}; }
Outcome Manager::UpdateApproved(const base::Context&, std::string_view, std::string_view,
                                std::string_view) {
  return {State(), base::Fail(notBuilt())};
}
Outcome Manager::ResumePending(const base::Context&) { return {State(), base::Ok()}; }
StagedOutcome Manager::CheckOne(const base::Context&, std::string_view) {
  return {{}, base::Fail(notBuilt())};
}
base::Result<Package> Manager::StagedPackage(std::string_view, std::string_view) {
  return base::Fail(notBuilt());
}
base::Result<Resolution> Manager::Resolve(std::string_view, std::string_view) {
  return base::Fail(notBuilt());
}
base::Result<std::vector<Package>> Manager::Packages(std::string_view, std::string_view) {
  return base::Fail(notBuilt());
}
Outcome Manager::SetAutoUpdate(bool) { return {State(), base::Fail(notBuilt())}; }
Outcome Manager::SetBetaEnabled(bool) { return {State(), base::Fail(notBuilt())}; }

base::Status Manager::updateLocked(const base::Context&, queueMode, std::string_view,
                                   const std::optional<approval>&) {
  return base::Ok();
}
std::pair<std::vector<Manager::updateJob>, bool> Manager::queueLocked(
    queueMode, std::string_view, const std::optional<approval>&) const {
  return {};
}
base::Result<std::string> Manager::stage(const base::Context&, const Release&) {
  return base::Fail(notBuilt());
}
base::Result<Package> Manager::verifyLocked(std::string_view, std::string_view, bool) const {
  return base::Fail(notBuilt());
}
bool Manager::eligibleLocked(const Release&, queueMode, const std::optional<approval>&,
                             bool*) const {
  return false;
}
bool Manager::stageableLocked(std::string_view, std::string_view, std::string_view) const {
  return false;
}
bool Manager::pinApprovedLocked(std::string_view, std::string_view, std::string_view) const {
  return false;
}
bool Manager::cachedOKLocked(std::string_view) const { return false; }
bool Manager::needsRepairLocked() const { return false; }
std::set<std::string> Manager::keepLocked() const { return {}; }
std::optional<Package> Manager::bundledFallbackLocked(std::string_view) const { return {}; }
std::optional<std::string> Manager::stableFallbackLocked(std::string_view) const { return {}; }
void Manager::clearPendingBetaLocked() {}
void Manager::pruneLocked() {}
void Manager::pruneGrantsLocked() {}
void Manager::removeUnreferencedLocked() {}
void Manager::pin(std::string_view) const {}

}  // namespace kestrova::integrations
