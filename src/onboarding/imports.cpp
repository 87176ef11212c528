// The profile imports of onboarding: the résumé read into the "resume"
// layer, and the user's own LinkedIn profile read in the program's LinkedIn
// browser into the "linkedin" layer.
#include <algorithm>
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

// Status events carry their word as a JSON string, so done is sent with its quotation marks.
std::string statusPayload(std::string_view word) {
  base::Result<std::string> json = base::json::Marshal(std::string(word));
  return json ? *json : std::string();
}

// The extension with its dot, looked for in the last path element only: "/a.b/cv" has none and
// "/a/cv.docx" gives ".docx". Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string fileExtension(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string baseName(std::string_view path) {
  return std::string(path.substr(path.find_last_of('/') + 1));
}

base::Result<ImportResult> Service::ConnectLinkedIn() {
  // Refusals that need the user come first and tell the page nothing: no
  // read was started.
  if (deps_.linkedInReadable) TRY(deps_.linkedInReadable());
  // Shared by the imports, and tried rather than waited for: a second import is refused at once
  // and emits no event.
  std::unique_lock lock(busy_, std::try_to_lock);
  if (!lock.owns_lock()) return base::Fail(errImportBusy);
  if (deps_.linkedInDir.empty()) {
    emit("linkedin:status", statusPayload("error"));
    return base::Fail(errLinkedInUnavailable);
  }
  if (deps_.linkedInPrepare) TRY(deps_.linkedInPrepare());
  auto [ctx, cancel] = base::WithCancel(runCtx());
  {
    std::lock_guard g(cancel_mu_);
    cancel_li_ = cancel;
  }
  // Runs on every way out. It is declared after the lock and so destroyed before it: the stored
  // cancel function is gone before another import can store its own.
  struct forget {
    Service* s;
    base::CancelFunc cancel;
    ~forget() {
      {
        std::lock_guard g(s->cancel_mu_);
        s->cancel_li_ = nullptr;
      }
      cancel();
    }
  } forgotten{this, cancel};

  base::Result<profile::Profile> read = readLinkedIn(ctx);
  if (!read) {
    // Asked before the error is looked at: once cancelled, whatever error the read ended with
    // counts as the user's choice and is answered with the current state.
    if (ctx.Done()) {
      emit("linkedin:status", statusPayload("cancelled"));
      TRY_ASSIGN(OnboardingState state, getState());
      return ImportResult{.State = std::move(state), .Outcome = "cancelled"};
    }
    if (base::Is(read.error(), linkedin::ErrLoginTimeout)) {
      emit("linkedin:status", statusPayload("login_timeout"));
      return base::Fail(read.error());
    }
    emit("linkedin:status", statusPayload("error"));
    if (deps_.linkedInStopped) {
      if (std::optional<base::Error> stop = deps_.linkedInStopped(read.error())) return base::Fail(*stop);
    }
    // The user interface knows the browser's failures by their codes.
    std::string code = linkedin::ImportFailureCode(read.error());
    // The code becomes the message, and the wrapped error can still be found with base::Is.
    if (!code.empty()) return base::Fail(base::Error::WithWrapped(code, {read.error()}));
    return base::Fail(read.error());
  }
  if (deps_.forgetLinkedInSeed) deps_.forgetLinkedInSeed();
  // Takes no context, so a cancel that arrives from here on no longer stops the import.
  base::Result<ImportResult> saved = saveImport(profile::SourceLinkedIn, *read);
  emit("linkedin:status", statusPayload(saved ? "done" : "error"));
  return saved;
}

// Reads the page and has the backend extract a profile from it. Nothing is stored here; the caller
// saves the result, so a failure or a cancel at any step leaves the layers as they were.
base::Result<profile::Profile> Service::readLinkedIn(const base::Context& ctx) {
  linkedin::Options opts;
  opts.UserDataDir = deps_.linkedInDir;
  opts.LoginTimeout = 5 * base::Minute;
  opts.Status = [this](const std::string& word) { emit("linkedin:status", statusPayload(word)); };
  auto scrape = deps_.scrapeLinkedIn ? deps_.scrapeLinkedIn : linkedin::Scrape;
  TRY_ASSIGN(linkedin::Result page, scrape(ctx, opts));
  // The page was read, so the LinkedIn session works on this device,
  // whatever becomes of the extraction.
  if (deps_.linkedInWorked) deps_.linkedInWorked();
  emit("linkedin:status", statusPayload("extracting"));
  if (!deps_.client) return base::Fail(publicFailure(errNoBackend, "extract LinkedIn profile").AsError());
  base::Result<tasks::ExtractProfileResponse> got =
      api::ExtractProfile(*deps_.client, ctx, std::string(profile::SourceLinkedIn), page.Text);
  if (!got) return base::Fail(publicFailure(got.error(), "extract LinkedIn profile").AsError());
  // Catches a cancel that came while the extraction was succeeding; without it the profile would
  // still be imported.
  if (ctx.Done()) return base::Fail(ctx.Err().error());
  profile::Profile p = std::move(got->Profile);
  // Adds the profile's own link unless the extraction already found exactly this URL.
  bool linked = std::any_of(p.Basics.Links.begin(), p.Basics.Links.end(),
                            [&](const profile::Link& l) { return l.URL == page.ProfileURL; });
  if (!linked) p.Basics.Links.push_back({"LinkedIn", page.ProfileURL});
  return p;
}

// Succeeds without effect when no read is running. The mutex keeps the function from being cleared
// while it is called.
base::Status Service::CancelLinkedIn() {
  std::lock_guard lock(cancel_mu_);
  if (cancel_li_) cancel_li_();
  return base::Ok();
}

// Replaces the extracted address by the one ResolveEmail settles on from the text, which may be
// none, and stores the candidates to choose from. If that write fails the import goes on.
void Service::recoverResumeEmail(profile::Profile& p, std::string_view text) {
  auto [email, candidates] = resume::ResolveEmail(p.Basics.Email, text);
  p.Basics.Email = std::move(email);
  base::Status saved = st().SetJSON(kEmailCandidatesKey, candidates);
  if (!saved) base::Log("resume email candidates: " + saved.error().Message());
}

// Returns the text along with the profile because importResume needs both. Errors from reading the
// file pass unchanged; those from the backend get the "extract resume" prefix.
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
  // An empty path means no file was chosen. It is answered before the lock, so it works during
  // another import and emits no status.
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
  // The steps run in a lambda so that each early return still reaches the final progress word. An
  // unreadable file is a result, not an error, and so ends in "done".
  base::Result<ImportResult> result = [&]() -> base::Result<ImportResult> {
    TRY_ASSIGN(auto extracted, extractResume(ctx, path, progress));
    auto& [text, p] = extracted;
    if (!profile::HasContent(p)) {
      std::string ext = fileExtension(path);
      // Logs only the length and the file type, never the text or the path.
      base::Logf("resume import: nothing found in %d characters of %s text",
                 static_cast<int64_t>(base::RuneCount(text)), ext.empty() ? ext : ext.substr(1));
      TRY_ASSIGN(OnboardingState state, getState());
      return ImportResult{.State = std::move(state), .Outcome = "unreadable"};
    }
    // The file is kept before the layer is saved; if keeping it fails, the layer is not changed.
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
  // The merged profile must be taken before the save, as Added compares it with the one
  // afterwards. Importing the same layer twice therefore reports nothing added the second time.
  TRY_ASSIGN(Merged before, merged());
  TRY(store::SaveSource(st(), source, p));
  kick();
  suggestInBackground();
  TRY_ASSIGN(OnboardingState state, getState());
  profile::ImportDiff added = profile::Added(before.working, state.Profile);
  return ImportResult{.State = std::move(state), .Outcome = "imported", .Added = added};
}

}  // namespace kestrova::onboarding
