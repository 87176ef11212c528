// The job, queue, settings and dashboard bindings and OpenPath.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "api/client.h"
#include "api/ops_account.h"
#include "api/ops_mail.h"
#include "app/app.h"
#include "apply/answers/scopes.h"
#include "app/public_failure.h"
#include "auth/session.h"
#include "base/text.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "platform/shell/opener.h"

namespace kestrova::app {

using Ctx = base::Context;
using Svc = pipeline::Service;

// The methods here share this shape: call supplies the context and the pipeline service, and the
// lambda does the one service step. Where lambdas capture parameters by reference, call must be
// done with them before it returns.
base::Result<pipeline::Dashboard> App::GetDashboard() {
  return call<pipeline::Dashboard>([](const Ctx& ctx, Svc& s) { return s.GetDashboard(ctx); });
}

namespace {

// Completes the fields of stored runs for display: runs stored before
// fields carried their intent, key and scope show what the rules give
// now. Only the answer changes; the store keeps what was recorded.
void describeFields(std::vector<store::FieldResult>& fields, const jobs::Job& posting,
                    const profile::Profile& p) {
  for (store::FieldResult& f : fields) {
    // Filled only when both are missing, so a run that recorded either one is shown with what it
    // recorded.
    if (f.Intent.empty() && f.Key.empty()) {
      apply::described d = apply::Describe(f.FieldType, f.Label);
      f.Intent = d.Intent;
      f.Key = d.Key;
    }
    // This step must follow the one above, because Context takes the intent that may just have
    // been filled in. A single recorded country, currency or company keeps all three as stored.
    if (f.Country.empty() && f.Currency.empty() && f.Company.empty()) {
      apply::fieldContext c = apply::Context(f.FieldType, f.Label, f.Intent, posting, p);
      f.Country = c.Country;
      f.Currency = c.Currency;
      f.Company = c.Company;
    }
  }
}

// Rebuilds a small posting from the job's view, with just the ID and the fields for company,
// location and compensation. Both the filled and the unfilled fields of each run go through the
// same rules, changing d in place.
void describeRuns(pipeline::JobDetail& d, const profile::Profile& p) {
  jobs::Job posting;
  posting.ID = d.View.ID;
  posting.Company = d.View.Company;
  posting.Location = d.View.Location;
  posting.Compensation = d.View.Compensation;
  for (store::ApplyRun& run : d.ApplyRuns) {
    describeFields(run.Fields, posting, p);
    describeFields(run.Unfilled, posting, p);
  }
}

}  // namespace

base::Result<pipeline::JobDetail> App::GetJob(std::string id) {
  return call<pipeline::JobDetail>([&](const Ctx& ctx, Svc& s) -> base::Result<pipeline::JobDetail> {
    TRY_ASSIGN(pipeline::JobDetail d, s.GetJob(ctx, id));
    // A job without apply runs has nothing to complete, so the profile is not loaded for it.
    if (d.ApplyRuns.empty()) return d;
    // Without a readable profile the scopes that need it stay as the rules
    // give them for an empty one.
    base::Result<profile::Profile> p = profile(ctx);
    // A failed profile load does not fail the request: the empty profile takes its place and the
    // job is still shown.
    describeRuns(d, p ? *p : profile::New());
    return d;
  });
}

base::Result<store::JobView> App::ScoreJobNow(std::string id) {
  return call<store::JobView>([&](const Ctx& ctx, Svc& s) { return s.ScoreJobNow(ctx, id); });
}

base::Status App::RequestJobReasons(std::string id) {
  return call0([&](const Ctx& ctx, Svc& s) { return s.RequestJobReasons(ctx, id); });
}

namespace {

// A failed result as the public failure of label; a success as it was.
template <class T>
base::Result<T> publicResult(std::string_view label, base::Result<T> r) {
  // A success passes through untouched. A failure is turned into a status first, because
  // publicFailure works on statuses, and its error is then wrapped again as a result of the type
  // the caller expects.
  if (r) return r;
  base::Status failed = publicFailure(label, base::Fail(r.error()));
  return base::Fail(failed.error());
}

}  // namespace

base::Result<store::Tailored> App::TailorJob(std::string id) {
  return publicResult("tailor resume", call<store::Tailored>([&](const Ctx& ctx, Svc& s)
                                                                -> base::Result<store::Tailored> {
    // The service gives back a value together with a status here. When the status is a failure the
    // value is dropped and only the error goes on to publicResult.
    auto [t, st] = s.TailorJob(ctx, id);
    if (!st) return base::Fail(st.error());
    return t;
  }));
}

base::Status App::SetDocumentLanguage(std::string id, std::string language) {
  return publicFailure("set document language", call0([&](const Ctx& ctx, Svc& s) {
    return s.SetDocumentLanguage(ctx, id, language);
  }));
}

base::Result<store::Tailored> App::GenerateDocumentTranslation(std::string id, std::string language) {
  return publicResult("translate documents", call<store::Tailored>([&](const Ctx& ctx, Svc& s) {
    return s.GenerateDocumentTranslation(ctx, id, language);
  }));
}

base::Result<store::Tailored> App::PrepareResume(std::string id, std::string choice) {
  return publicResult("prepare resume", call<store::Tailored>([&](const Ctx& ctx, Svc& s) {
    return s.PrepareResume(ctx, id, choice);
  }));
}

// Screens the stored jobs again through the service. It returns nothing, so a caller cannot learn
// of a failure; the log is the only place where one shows up.
void App::refilterJobs() {
  if (snapshot().svc == nullptr) return;  // nothing to screen before the pipeline exists
  base::Status st = call0([](const Ctx& ctx, Svc& s) -> base::Status {
    // Only success or failure matters here, so the value of a successful refilter is dropped to
    // fit the plain status that call0 expects.
    auto moved = s.Refilter(ctx);
    if (!moved) return base::Fail(moved.error());
    return base::Ok();
  });
  if (!st) logErr("refilter jobs: " + st.error().Message());
}

base::Result<store::JobPage> App::ListJobs(store::JobFilter filter) {
  return call<store::JobPage>([&](const Ctx& ctx, Svc& s) { return s.ListJobs(ctx, filter); });
}

base::Result<store::PipelineRun> App::RunPipeline() {
  return call<store::PipelineRun>([](const Ctx& ctx, Svc& s) { return s.RunPipeline(ctx); });
}

base::Status App::CancelPipeline() {
  return call0([](const Ctx& ctx, Svc& s) {
    // The cancel call yields nothing to check, so success here means that the request was passed
    // on, not that a run was active or has already ended.
    s.CancelPipeline(ctx);
    return base::Ok();
  });
}

base::Status App::QueueJob(std::string id) {
  return call0([&](const Ctx& ctx, Svc& s) { return s.QueueForReview(ctx, id); });
}

base::Status App::ForceRequeue(std::string id) {
  return call0([&](const Ctx& ctx, Svc& s) { return s.ForceRequeueForReview(ctx, id); });
}

base::Status App::SkipJob(std::string id, std::string reason) {
  return call0([&](const Ctx& ctx, Svc& s) { return s.SkipJob(ctx, id, reason); });
}

base::Result<std::vector<store::JobView>> App::ListQueue() {
  return call<std::vector<store::JobView>>([](const Ctx& ctx, Svc& s) { return s.ListQueue(ctx); });
}

base::Status App::SetApplicationStatus(std::string id, std::string status, std::string notes) {
  return call0([&](const Ctx& ctx, Svc& s) { return s.SetApplicationStatus(ctx, id, status, notes); });
}

base::Result<pipeline::Settings> App::GetSettings() {
  return call<pipeline::Settings>([](const Ctx& ctx, Svc& s) { return s.GetSettings(ctx); });
}

base::Status App::SaveSettings(pipeline::Settings settings) {
  // TRY returns on a failed save, so a sync is started only for settings that were stored. The
  // settings are moved into the service, so the lambda must not run a second time.
  TRY(call0([&](const Ctx& ctx, Svc& s) { return s.SaveSettings(ctx, std::move(settings)); }));
  kickSync();  // the settings travel with the profile
  return base::Ok();
}

// ---- OpenPath ----

namespace {

// One shared refusal for the different reasons a path is turned down, so the answer does not tell
// the page which check failed. It is built once, on first use.
const base::Error& errNotOurs() {
  static const base::Error err =
      i18n::E("can only open files the app created", "só é possível abrir arquivos criados pelo app");
  return err;
}

// Tidies a path by its text alone, without looking at the disk. "/a/./b/../c" collects a and b,
// drops b at "..", adds c and gives "/a/c". A ".." at the top is ignored, and a path with no parts
// left becomes "/". The result always starts with a slash, so a relative input must be refused
// beforehand.
std::string cleanPath(std::string_view p) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The bound includes the end of the text so the last part is handled too; i then becomes size +
  // 1 and ends the loop.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& s : parts) out += "/" + s;
  return out.empty() ? "/" : out;
}

// Follows symbolic links and gives the absolute path on disk. The path must exist; any failure,
// whatever its cause, comes back as no value.
std::optional<std::string> resolved(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// The last component, with trailing slashes ignored: "/a/b/" gives "b". For "/" alone the result
// is empty.
std::string baseName(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  size_t k = p.rfind('/');
  return std::string(k == std::string_view::npos ? p : p.substr(k + 1));
}

}  // namespace

// True only for a path strictly below folder; the folder itself is not inside. It compares text
// and follows no links, so fileInside calls it again with resolved paths.
bool pathInside(std::string_view path, std::string_view folder) {
  std::string dir(folder);
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  // The closing slash makes the comparison stop at a whole component: with folder "/d/files", the
  // path "/d/files2/a.pdf" does not match "/d/files/".
  dir += "/";
  if (path.size() <= dir.size() || path.substr(0, dir.size()) != dir) return false;
  std::string_view rest = path.substr(dir.size());
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('/', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view part = rest.substr(i, j - i);
    // Refuses anything not in tidy form, so "..", a doubled slash or a trailing slash below the
    // folder makes the answer false instead of being interpreted.
    if (part.empty() || part == "." || part == "..") return false;
    i = j + 1;
  }
  return true;
}

// Decides whether a path from the page may be opened and returns its resolved form. The order
// matters: first the text is checked, then the links are followed and the result is checked again,
// then the type of the file. Callers should use the returned path, not the one they passed in.
base::Result<std::string> fileInside(std::string_view raw, const std::string& allowed) {
  std::string p = base::TrimSpace(raw);
  if (p.empty() || p.front() != '/') return base::Fail(errNotOurs());
  // The folder itself must exist, since the resolved form of the file is later compared with the
  // resolved form of the folder.
  std::optional<std::string> dir = resolved(allowed);
  if (!dir) return base::Fail(errNotOurs());
  std::string clean = cleanPath(p);
  // The folder may be reached through a link, so the path may be spelled with either the
  // configured or the resolved folder. This check comes before the file is looked up, so "file not
  // found" is only said about paths below the folder.
  if (!pathInside(clean, cleanPath(allowed)) && !pathInside(clean, *dir)) return base::Fail(errNotOurs());
  std::optional<std::string> real = resolved(clean);
  if (!real) {
    // Only the file's name goes into the message, not the full path.
    return base::Fail(i18n::Errorf("file not found: %s", "arquivo não encontrado: %s", baseName(clean)));
  }
  // A link inside the folder may point elsewhere. Its text passed the check above, but its real
  // target must lie in the real folder as well.
  if (!pathInside(*real, *dir)) return base::Fail(errNotOurs());
  std::string name = baseName(*real);
  // The last dot counts, so "cv.final.PDF" gives ".PDF", then ".pdf" after lowering. The extension
  // is read from the resolved name, so a link called "a.pdf" cannot stand for a file of another
  // type.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return base::Fail(errNotOurs());
  std::string ext = name.substr(dot);
  // The cast to unsigned char is required: tolower is undefined for the negative values that bytes
  // above 127 may have in a plain char.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".pdf" && ext != ".docx" && ext != ".png" && ext != ".txt" && ext != ".md") {
    return base::Fail(errNotOurs());
  }
  struct stat st {};
  // A folder can be named "x.pdf" too, so the entry must be a regular file. lstat does not follow
  // links, so a link found at this path would be refused.
  if (::lstat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return base::Fail(errNotOurs());
  return *real;
}

base::Status App::OpenPath(std::string path) {
  view v = snapshot();
  // A failed start is reported before the missing store, so the user sees the real cause rather
  // than a message that the app is still starting.
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  TRY_ASSIGN(std::string real, fileInside(path, filesDir()));
  // The opener gets the path as its one argument, never through a shell.
  if (base::Status s = shell::OpenPath(real); !s) {
    return base::Fail(base::Errorf("open %s: %w", baseName(real), s.error()));
  }
  return base::Ok();
}

base::Status App::ShowInFolder(std::string path) {
  view v = snapshot();
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  TRY_ASSIGN(std::string real, fileInside(path, filesDir()));
  // The resolved path always holds a slash, so rfind finds one: "/d/files/cv.pdf" gives
  // "/d/files". The file must pass the same checks as for OpenPath, although only its folder is
  // opened.
  const std::string folder = real.substr(0, real.rfind('/'));
  if (base::Status s = shell::OpenPath(folder); !s) {
    // The page shows this as it is: what did not happen and where the file
    // is, so the user can go there; the opener's own words go to the log.
    base::Logf("show %s in its folder: %s", baseName(real), s.error().Message());
    // The opener's error stays attached as the wrapped cause, while the message for the user names
    // the folder.
    return base::Fail(base::Error::WithWrapped(
        i18n::Sprintf("no file manager opened; the file is in %s", "nenhum gerenciador de arquivos abriu; o arquivo está em %s",
                      folder),
        {s.error()}));
  }
  return base::Ok();
}

// ---- registration ----

void App::Bind(shell::Bindings& b) {
  bindOnboarding(b);
  bindSync(b);
  bindApply(b);
  bindTracker(b);
  bindSignIns(b);
  bindLinkedInLive(b);
  bindInterviews(b);
  bindLinkedInAssist(b);
  bindLinkedInItems(b);
  bindOutreach(b);
  bindPlatformIntegrations(b);
  bindManual(b);
  bindAuto(b);
  bindLive(b);
  bindLinkedInBackground(b);
  bindLinkedInStats(b);
  bindLinkedInProfile(b);
  bindLiveSend(b);
  bindLiveTabs(b);
  bindLinkedInReads(b);
  // Wrapping the lambda in std::function lets the compiler deduce its parameter and result types,
  // which Bind receives as part of the argument's type.
  b.Bind("GetDashboard", std::function([this]() { return GetDashboard(); }));
  b.Bind("GetJob", std::function([this](std::string id) { return GetJob(std::move(id)); }));
  b.Bind("ScoreJobNow", std::function([this](std::string id) { return ScoreJobNow(std::move(id)); }));
  b.Bind("RequestJobReasons",
         std::function([this](std::string id) { return RequestJobReasons(std::move(id)); }));
  b.Bind("TailorJob", std::function([this](std::string id) { return TailorJob(std::move(id)); }));
  b.Bind("SetDocumentLanguage", std::function([this](std::string id, std::string language) {
           return SetDocumentLanguage(std::move(id), std::move(language));
         }));
  b.Bind("GenerateDocumentTranslation", std::function([this](std::string id, std::string language) {
           return GenerateDocumentTranslation(std::move(id), std::move(language));
         }));
  b.Bind("PrepareResume", std::function([this](std::string id, std::string choice) {
           return PrepareResume(std::move(id), std::move(choice));
         }));
  b.Bind("ListJobs", std::function([this](store::JobFilter f) { return ListJobs(std::move(f)); }));
  b.Bind("RunPipeline", std::function([this]() { return RunPipeline(); }));
  b.Bind("CancelPipeline", std::function([this]() { return CancelPipeline(); }));
  b.Bind("QueueJob", std::function([this](std::string id) { return QueueJob(std::move(id)); }));
  b.Bind("ForceRequeue", std::function([this](std::string id) { return ForceRequeue(std::move(id)); }));
  b.Bind("SkipJob", std::function([this](std::string id, std::string reason) {
           return SkipJob(std::move(id), std::move(reason));
         }));
  b.Bind("ListQueue", std::function([this]() { return ListQueue(); }));
  b.Bind("SetApplicationStatus",
         std::function([this](std::string id, std::string status, std::string notes) {
           return SetApplicationStatus(std::move(id), std::move(status), std::move(notes));
         }));
  b.Bind("GetSettings", std::function([this]() { return GetSettings(); }));
  b.Bind("SaveSettings",
         std::function([this](pipeline::Settings s) { return SaveSettings(std::move(s)); }));
  b.Bind("OpenPath", std::function([this](std::string p) { return OpenPath(std::move(p)); }));
  b.Bind("ShowInFolder", std::function([this](std::string p) { return ShowInFolder(std::move(p)); }));
  // The demonstration mode exists only in demonstration builds: its view is
  // always empty and every action is refused, reading and changing nothing.
  static const base::Error notSandbox = base::Error::New("not a sandbox build");
  b.Bind("GetSandbox", std::function([]() -> base::Result<SandboxView> { return SandboxView{}; }));
  b.Bind("SetSandboxScenario", std::function([](std::string) -> base::Result<SandboxView> {
           return base::Fail(notSandbox);
         }));
  b.Bind("FinishSandbox", std::function([](bool) -> base::Status { return base::Fail(notSandbox); }));
  b.Bind("ImportSandboxLinkedIn",
         std::function([](std::string) -> base::Result<onboarding::ImportResult> {
           return base::Fail(notSandbox);
         }));
  // Account and sign-in.
  b.Bind("GetAccount", std::function([this]() { return GetAccount(); }));
  b.Bind("SaveAccount", std::function([this](AccountInput in) { return SaveAccount(std::move(in)); }));
  b.Bind("SignIn", std::function([this]() { return SignIn(); }));
  b.Bind("CancelSignIn", std::function([this]() { return CancelSignIn(); }));
  b.Bind("CopySignInAddress", std::function([this]() { return CopySignInAddress(); }));
  b.Bind("SignOut", std::function([this]() { return SignOut(); }));
  b.Bind("TestAccount", std::function([this]() -> base::Result<base::json::Raw> {
           // The answer arrives as text and is handed on typed as raw JSON rather than as an
           // ordinary string.
           TRY_ASSIGN(std::string me, TestAccount());
           return base::json::Raw{me};
         }));
  // Account management, each one backend call for the signed-in account.
  b.Bind("GetAccountDetails", std::function([this]() -> base::Result<struct api::AccountDetails> {
           struct api::AccountDetails out;
           // accountCall returns only a status, so the answer leaves the lambda through out. TRY
           // returns on failure, so out is not given to the page half filled. The account bindings
           // below that return a value work the same way.
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(out, api::AccountDetails(c, ctx));
             return base::Ok();
           }));
           return out;
         }));
  b.Bind("SetAccountName", std::function([this](std::string name) -> base::Result<struct api::AccountDetails> {
           struct api::AccountDetails out;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(out, api::SetAccountName(c, ctx, base::TrimSpace(name)));
             // The name kept with the session is the one in the backend's answer, not the text
             // typed. The backend has changed it by now, so failing to keep it locally is logged
             // and the call still succeeds.
             if (auto s = currentSession(); s) {
               if (base::Status k = (*s)->SetName(out.User.Name); !k) {
                 logErr("keep the new name with the sign-in: " + k.error().Message());
               }
             }
             return base::Ok();
           }));
           return out;
         }));
  b.Bind("ChangePassword", std::function([this](std::string cur, std::string next) -> base::Status {
           return accountCall([&](const base::Context& ctx, const api::Client& c) {
             // Both passwords are passed on exactly as typed, because spaces can be part of one;
             // names and e-mail addresses are trimmed instead.
             return api::ChangePassword(c, ctx, cur, next);
           });
         }));
  b.Bind("ChangeEmail", std::function([this](std::string email, std::string pw) -> base::Result<std::string> {
           std::string link;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(link, api::ChangeEmail(c, ctx, base::TrimSpace(email), pw));
             return base::Ok();
           }));
           return link;
         }));
  b.Bind("ListAccountSessions", std::function([this]() -> base::Result<std::vector<api::AccountSession>> {
           std::vector<api::AccountSession> out;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(out, api::AccountSessions(c, ctx));
             return base::Ok();
           }));
           return out;
         }));
  b.Bind("RevokeAccountSession", std::function([this](std::string id) -> base::Status {
           return accountCall([&](const base::Context& ctx, const api::Client& c) {
             return api::RevokeAccountSession(c, ctx, id);
           });
         }));
  b.Bind("RevokeOtherSessions", std::function([this]() -> base::Result<int64_t> {
           int64_t n = 0;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(n, api::RevokeOtherSessions(c, ctx));
             return base::Ok();
           }));
           return n;
         }));
  b.Bind("DeleteAccount", std::function([this](std::string pw) -> base::Result<Account> {
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             // The account is deleted first. If that fails, TRY leaves at once and the local
             // sign-in and automatic work remain as they were.
             TRY(api::DeleteAccount(c, ctx, pw));
             pauseAutoSignedOut();
             if (auto s = currentSession(); s) {
               // The account no longer exists at this point, so a failed local sign-out is only
               // logged; reporting it as an error would suggest that the deletion had failed.
               if (base::Status k = (*s)->SignOut(ctx); !k) {
                 logErr("forget the sign-in of the deleted account: " + k.error().Message());
               }
             }
             return base::Ok();
           }));
           // Read after the sign-out, so the page gets the account state as it is now.
           return GetAccount();
         }));
  b.Bind("MailPreferences", std::function([this]() -> base::Result<api::MailChoices> {
           api::MailChoices out;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             TRY_ASSIGN(out, api::MailPreferences(c, ctx));
             return base::Ok();
           }));
           return out;
         }));
  b.Bind("SetMailPreferences", std::function([this](api::MailChoices in) -> base::Result<api::MailChoices> {
           api::MailChoices out;
           TRY(accountCall([&](const base::Context& ctx, const api::Client& c) -> base::Status {
             // The page gets the choices the backend answered with, not an echo of what it sent.
             TRY_ASSIGN(out, api::SetMailPreferences(c, ctx, in));
             return base::Ok();
           }));
           return out;
         }));
  bindUpdates(b);
  // The crash-report and language bindings work while the program starts
  // and shuts down: they do not pass the gate.
  b.Bind("GetCrashState", std::function([this]() { return GetCrashState(); }));
  b.Bind("SetCrashUpload", std::function([this](std::string c) { return SetCrashUpload(std::move(c)); }));
  b.Bind("DeleteCrashReports", std::function([this]() { return DeleteCrashReports(); }));
  b.Bind("SendCrashReportsOnce", std::function([this]() { return SendCrashReportsOnce(); }));
  b.Bind("ReportFrontendError",
         std::function([this](crash::FrontendError e) { return ReportFrontendError(std::move(e)); }));
  // The language bindings work while the program starts and shuts down.
  b.Bind("GetLanguage", std::function([this]() -> base::Result<std::string> {
           // Without a preferences store the answer is an empty string, not an error.
           return o_.Prefs != nullptr ? GetLanguage(*o_.Prefs) : std::string();
         }));
  b.Bind("SetLanguage", std::function([this](std::string lang) -> base::Status {
           if (o_.Prefs == nullptr) {
             // The language still changes for the running program, but the call fails because the
             // choice cannot be kept.
             i18n::Set(lang);
             return base::Fail(ErrNoPrefsFolder);
           }
           return SetLanguage(*o_.Prefs, lang);
         }));
  b.Bind("UseLanguage", std::function([this](std::string lang) -> base::Status {
           // Unlike SetLanguage, a missing preferences store is no failure here: the language is
           // set for the running program and the call succeeds.
           if (o_.Prefs != nullptr) UseLanguage(*o_.Prefs, lang);
           else i18n::Set(lang);
           return base::Ok();
         }));
}

}  // namespace kestrova::app
