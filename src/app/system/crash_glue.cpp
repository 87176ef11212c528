// The shell's side of crash reporting: the state the interface shows, the
// upload choice, front-end errors, uploads of pending reports one pass at a
// time, and the profile values scrubbed from reports.
#include <algorithm>
#include <utility>

#include "api/client.h"
#include "app/app.h"
#include "app/datadir.h"
#include "base/log.h"
#include "base/text.h"
#include "crash/guard.h"
#include "crash/upload.h"
#include "crashreport/scrub.h"
#include "platform/http/client.h"
#include "platform/shell/tee_logger.h"
#include "store/profile_layers.h"

namespace kestrova::app {

namespace {

std::string tildeHome(const std::string& path) {
  std::string home = homeDir();
  if (home.size() > 1 && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
  return path;
}

}  // namespace

base::Result<CrashState> App::crashState() {
  CrashState st;
  prefs p = o_.Prefs != nullptr ? o_.Prefs->load() : prefs{};
  st.Upload = crashUploadChoice(p);
  if (!o_.Reporter || !o_.Reporter->Store) return st;
  st.Folder = tildeHome(o_.Reporter->Store->Dir);
  TRY_ASSIGN(std::vector<crash::Record> records, o_.Reporter->Store->List());
  st.Count = static_cast<int64_t>(records.size());
  for (const crash::Record& r : records) {
    if (!r.Uploaded) ++st.Pending;
  }
  if (!records.empty()) st.LastCrashAt = base::FormatRFC3339(records.front().Report.OccurredAt);
  st.AskNow = st.Upload == "ask" && st.Count > 0;
  std::lock_guard lock(upMu_);
  st.LastError = upLastError_;
  return st;
}

void App::emitCrashState() {
  base::Result<CrashState> st = crashState();
  if (st) emitValue("crash:state", *st);
}

base::Result<CrashState> App::GetCrashState() { return crashState(); }

base::Result<CrashState> App::SetCrashUpload(std::string choice) {
  if (choice != "ask" && choice != "always" && choice != "never") {
    return base::Fail(base::Errorf("unknown crash upload setting %q", choice));
  }
  if (o_.Prefs == nullptr) return base::Fail(ErrNoPrefsFolder);
  TRY(o_.Prefs->update([&](prefs& p) { p.CrashUpload = choice; }).second);
  uploadPending();
  // As with "send this time": the answer is the state once the pass it
  // started is over, never one read while it ran, which could reach the page
  // after the pass's own newer state and show a sent report as waiting.
  waitUploads();
  TRY_ASSIGN(CrashState st, crashState());
  emitValue("crash:state", st);
  return st;
}

base::Result<CrashState> App::SendCrashReportsOnce() {
  uploadPending(true);
  // The answer is the state once this pass is over. A state read while the
  // pass still ran could reach the page after the pass's own newer one and
  // show the report as still waiting although it was sent.
  waitUploads();
  TRY_ASSIGN(CrashState st, crashState());
  emitValue("crash:state", st);
  return st;
}

base::Result<CrashState> App::DeleteCrashReports() {
  if (o_.Reporter && o_.Reporter->Store) TRY(o_.Reporter->Store->DeleteAll());
  return crashState();
}

base::Status App::ReportFrontendError(crash::FrontendError err) {
  if (!o_.Reporter) return base::Ok();
  if (base::TrimSpace(err.Message).empty() && base::TrimSpace(err.Stack).empty()) {
    return base::Fail(base::Error::New("an error report needs a message or a stack"));
  }
  (void)o_.Reporter->RecordFrontend(err);  // the run's cap may refuse it; nothing to tell
  return base::Ok();
}

namespace {

// Whether a pass may send a report under the choice: always, or once when
// the user asked to send this time and has not chosen "never" since.
bool mayUpload(std::string_view choice, bool once) {
  return choice == "always" || (once && choice != "never");
}

}  // namespace

void App::uploadPending(bool once) {
  prefs p = o_.Prefs != nullptr ? o_.Prefs->load() : prefs{};
  if (!mayUpload(crashUploadChoice(p), once) || !o_.Reporter || !o_.Reporter->Store) return;
  std::lock_guard lock(upMu_);
  if (upDisabled_) return;
  upOnce_ = upOnce_ || once;
  if (upRunning_) {
    upAgain_ = true;
    return;
  }
  upRunning_ = true;
  // The last pass has cleared "running" but may still be announcing its
  // state, which takes this lock: it is joined by the new worker, never here.
  uploader_ = std::thread([this, last = std::move(uploader_)]() mutable {
    if (last.joinable()) last.join();
    try {
      for (;;) {
        bool one_time = false;
        {
          std::lock_guard l(upMu_);
          one_time = std::exchange(upOnce_, false);
        }
        uploadOnce(one_time);
        std::lock_guard l(upMu_);
        if (!upAgain_) {
          upRunning_ = false;
          break;
        }
        upAgain_ = false;
      }
    } catch (...) {
      {
        std::lock_guard l(upMu_);
        upRunning_ = false;
        upAgain_ = false;
        upOnce_ = false;
        upDisabled_ = true;
      }
      crash::detail::reportCurrent("crash.upload");
      return;
    }
    emitCrashState();
  });
}

void App::waitUploads() {
  std::unique_lock lock(upMu_);
  for (;;) {
    if (uploader_.joinable()) {
      std::thread t = std::move(uploader_);
      ++upJoining_;
      lock.unlock();
      t.join();
      lock.lock();
      --upJoining_;
      upJoined_.notify_all();
      continue;
    }
    // Another caller took the worker and is joining it: this one, too,
    // returns only once that pass (and any it was folded into) is over.
    if (upJoining_ == 0) return;
    upJoined_.wait(lock, [&] { return upJoining_ == 0 || uploader_.joinable(); });
  }
}

void App::uploadOnce(bool once) {
  base::Result<std::vector<crash::Record>> records = o_.Reporter->Store->List();
  if (!records) return;
  std::reverse(records->begin(), records->end());  // oldest first
  // Reports go where the backend client talks to (the address the user
  // chose included), without its credentials.
  std::shared_ptr<api::Client> backend = backendClient();
  if (!backend) return;
  const std::string base_url = backend->Credentials().first;
  std::shared_ptr<http::Client> client = o_.HTTP ? o_.HTTP : http::NewCurlClient();
  for (const crash::Record& r : *records) {
    if (r.Uploaded) continue;
    prefs p = o_.Prefs != nullptr ? o_.Prefs->load() : prefs{};
    if (!mayUpload(crashUploadChoice(p), once)) return;
    crashreport::Report report = o_.Reporter->Rescrub(r.Report);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 20 * base::Second);
    base::Status s = crash::Upload(ctx, *client, base_url, report);
    cancel();
    const crash::UploadError* ue = s ? nullptr : base::As<crash::UploadError>(s.error());
    if (s || (ue != nullptr && ue->Permanent())) {
      if (!s) base::Logf("crash: the backend refused report %s: %v", r.ID, s.error());
      if (base::Status m = o_.Reporter->Store->MarkUploaded(r.ID); !m) {
        base::Logf("crash: upload: %v", m.error());
      }
      std::lock_guard lock(upMu_);
      upLastError_.clear();
      continue;
    }
    base::Logf("crash: upload: %v", s.error());
    std::lock_guard lock(upMu_);
    upLastError_ = crashreport::Scrub(s.error().Message(), {});
    return;
  }
}

std::vector<std::string> App::profileLiterals() {
  std::vector<std::string> out;
  view v = snapshot();
  if (v.store == nullptr) return out;
  base::Result<std::map<profile::Source, profile::Profile>> layers = store::Sources(*v.store);
  if (!layers) return out;
  for (const auto& [source, p] : *layers) {
    const auto& b = p.Basics;
    for (const std::string* f : {&b.Name, &b.Email, &b.Phone, &b.Location}) out.push_back(*f);
    for (std::string& w : base::Fields(b.Name)) out.push_back(std::move(w));
    std::string digits;
    for (char c : b.Phone) if (c >= '0' && c <= '9') digits += c;
    if (digits.size() >= 7) out.push_back(digits);
    for (const auto& link : b.Links) {
      std::string a = link.URL;
      while (!a.empty() && a.back() == '/') a.pop_back();
      out.push_back(a);
      std::string bare = a;
      for (std::string_view pre : {"https://", "http://", "www."}) {
        if (bare.starts_with(pre)) bare = bare.substr(pre.size());
      }
      out.push_back(bare);
    }
  }
  return out;
}

void App::hookReporter() {
  if (!o_.Reporter) return;
  // Through the link: a record made on another thread while App goes finds
  // nobody instead of a freed App.
  o_.Reporter->SetLiterals([ln = link_]() -> std::vector<std::string> {
    linkUse use(ln);
    return use.app() != nullptr ? use.app()->profileLiterals() : std::vector<std::string>{};
  });
  o_.Reporter->SetOnRecord([ln = link_](const crash::Record&) {
    linkUse use(ln);
    if (use.app() == nullptr) return;
    use.app()->emitCrashState();
    use.app()->uploadPending();
  });
  hookedReporter_ = true;
}

void installShellFatalReporter() {
  shell::SetFatalReporter([](std::string_view context, const base::Error& err, std::string_view stack) {
    crash::Report(context, crash::PanicValue(err), stack);
  });
}

void App::startBackground() {
  startUpdates();
  uploadPending();
  if (snapshot().store != nullptr) startProfileSync(callCtx());
}

}  // namespace kestrova::app
