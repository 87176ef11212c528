#pragma once
// A started app for binding tests: signed out, over a backend address where
// nothing listens, with one stored job. Header only; for *_test.cpp files.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "pipeline/service.h"
#include "jobs/job.h"
#include "store/job_status.h"
#include "store/job_test_support.h"
#include "store/tailored.h"

namespace kestrova::app::testing {

// Points every board reader of a test's app (through the "boardUrls"
// preference) at a loopback address where nothing listens, before the app
// starts. A dry run first asks the posting's board whether it is still open;
// with the boards' own hosts that question left the machine: where names
// resolve, the real board, which knows no fixture posting, would call it
// closed and refuse the fill; where they do not, the lookup took the
// resolver's time-out (5 s, more on busy cores) before the fill began. A
// refused connection answers at once, and a posting whose state is unknown
// is filled.
inline void BoardsOnLoopback(prefsFile& file) {
  auto [_, saved] = file.update([](prefs& p) {
    for (std::string_view source : jobs::BoardSources()) p.BoardURLs[std::string(source)] = "http://127.0.0.1:9";
  });
  ASSERT_TRUE(saved) << saved.error().Message();
}

// A queued posting whose documents exist (files in dir), so a dry run of
// it goes straight to the applier.
inline void QueueReadyJob(store::Store& st, const base::TempDir& dir, const std::string& id) {
  store::testing::MustUpsert(st, {store::testing::Posting(id)});
  ASSERT_TRUE(store::SetJobStatus(st, id, store::StatusQueued, "").has_value());
  const std::string pdf = dir.Join(pipeline::safeJobID(id) + ".pdf");
  ASSERT_TRUE(base::WriteFileAtomic(pdf, "%PDF-1.4").has_value());
  store::Tailored t;
  t.Resume.Name = "Ana";
  t.PDFPath = pdf;
  t.CreatedAt = store::testing::kT0;
  ASSERT_TRUE(store::SaveTailored(st, id, t).has_value());
}

struct NoWindow : WindowPort {
  void Emit(std::string_view, std::string_view) override {}
  void Show() override {}
};

struct Started {
  base::TempDir dir = *base::TempDir::Make("jobbind");
  prefsFile prefs{dir.Join("data/prefs.json")};
  store::Store* st = nullptr;
  std::unique_ptr<App> app;
  // The addresses handed to the system browser, in order.
  std::mutex openedMu;
  std::vector<std::string> opened;

  Started() : Started([](AppOptions&) {}) {}
  // With the options changed by tweak before the app is made.
  explicit Started(const std::function<void(AppOptions&)>& tweak) {
    std::string d = dir.Join("data");
    AppOptions o{
        .Prefs = &prefs,
        .DataDir = [d]() -> base::Result<std::string> { return d; },
        .PipelineHook = [this](pipeline::Options& o) -> base::Status {
          st = o.Store;
          return base::Ok();
        },
        .BackendURL = "http://127.0.0.1:9",
        .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                            std::make_shared<keyring::Memory>()),
        .OpenBrowser = [this](const std::string& address) -> base::Status {
          std::lock_guard lock(openedMu);
          opened.push_back(address);
          return base::Ok();
        }};
    tweak(o);
    BoardsOnLoopback(prefs);
    app = std::make_unique<App>(std::move(o));
  }
  ~Started() { app->shutdown(); }
  void start() {
    app->startup(std::make_shared<NoWindow>());
    ASSERT_TRUE(app->started());
    ASSERT_NE(st, nullptr);
    store::testing::MustUpsert(*st, {store::testing::Posting("greenhouse:acme:1", "Engineer")});
  }
};

}  // namespace kestrova::app::testing
