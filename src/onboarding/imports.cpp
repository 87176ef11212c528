// The profile imports of onboarding: the résumé read into the "resume"
// layer, and the LinkedIn read, which needs the program's LinkedIn browser.
#include <mutex>
#include <utility>

#include "api/ops_tasks.h"
#include "base/files.h"
#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "onboarding/internal.h"
#include "onboarding/service.h"
#include "resume/emails.h"
#include "resume/extract.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {

const base::Error errImportBusy =
    i18n::E("another import is already running", "já há outra importação em andamento");
const base::Error errNoBackend = base::Error::New("backend client is not configured");
const base::Error errLinkedInUnavailable = base::Error::New("linkedin_browser_unavailable");

std::string statusPayload(std::string_view word) {
  base::Result<std::string> json = base::json::Marshal(std::string(word));
  return json ? *json : std::string();
}

std::string fileExtension(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string baseName(std::string_view path) {
  return std::string(path.substr(path.find_last_of('/') + 1));
}

base::Result<ImportResult> Service::ConnectLinkedIn() {
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  emit("linkedin:status", statusPayload("error"));
  return base::Fail(errLinkedInUnavailable);
}

base::Status Service::CancelLinkedIn() {
  std::lock_guard lock(cancel_mu_);
  if (cancel_li_) cancel_li_();
  return base::Ok();
}

void Service::recoverResumeEmail(profile::Profile& p, std::string_view text) {
  auto [email, candidates] = resume::ResolveEmail(p.Basics.Email, text);
  p.Basics.Email = std::move(email);
  base::Status saved = st().SetJSON(kEmailCandidatesKey, candidates);
  if (!saved) base::Log("resume email candidates: " + saved.error().Message());
}

base::Result<std::pair<std::string, profile::Profile>> Service::extractResume(
    const base::Context& ctx, const std::string& path,
    const std::function<void(std::string_view)>& progress) {
  progress("reading_file");
  TRY_ASSIGN(std::string text, resume::ExtractFile(path));
  progress("extracting");
  auto fail = [](const base::Error& err) {
    return base::Fail(i18n::Errorf("extract resume: %w", "ler o currículo: %w", err));
  };
  if (!deps_.client) return fail(errNoBackend);
  base::Result<tasks::ExtractProfileResponse> got =
      api::ExtractProfile(*deps_.client, ctx, std::string(profile::SourceResume), text);
  if (!got) return fail(got.error());
  return std::pair(std::move(text), std::move(got->Profile));
}

base::Result<ImportResult> Service::ImportResume(const std::string& path) {
  if (path.empty()) {
    TRY_ASSIGN(OnboardingState state, getState());
    return ImportResult{.State = std::move(state), .Outcome = "cancelled"};
  }
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  return importResume(runCtx(), path, [this](std::string_view word) {
    emit("resume:status", statusPayload(word));
  });
}

base::Result<ImportResult> Service::importResume(
    const base::Context& ctx, const std::string& path,
    const std::function<void(std::string_view)>& progress) {
  base::Result<ImportResult> result = [&]() -> base::Result<ImportResult> {
    TRY_ASSIGN(auto extracted, extractResume(ctx, path, progress));
    auto& [text, p] = extracted;
    if (!profile::HasContent(p)) {
      std::string ext = fileExtension(path);
      base::Logf("resume import: nothing found in %d characters of %s text",
                 static_cast<int64_t>(base::RuneCount(text)), ext.empty() ? ext : ext.substr(1));
      TRY_ASSIGN(OnboardingState state, getState());
      return ImportResult{.State = std::move(state), .Outcome = "unreadable"};
    }
    base::Result<store::File> kept = store::ImportFile(st(), "resume", path);
    if (!kept) return base::Fail(base::Errorf("save resume file: %w", kept.error()));
    recoverResumeEmail(p, text);
    return saveImport(profile::SourceResume, p);
  }();
  progress(result ? "done" : "error");
  return result;
}

base::Result<ImportResult> Service::saveImport(std::string_view source,
                                               const profile::Profile& p) {
  TRY_ASSIGN(Merged before, merged());
  TRY(store::SaveSource(st(), source, p));
  kick();
  suggestInBackground();
  TRY_ASSIGN(OnboardingState state, getState());
  profile::ImportDiff added = profile::Added(before.working, state.Profile);
  return ImportResult{.State = std::move(state), .Outcome = "imported", .Added = added};
}

}  // namespace kestrova::onboarding
