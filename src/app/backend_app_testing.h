#pragma once
// A started app for binding tests whose backend is a loopback fake reached
// with a static token, over a temporary data folder. Header only; for
// *_test.cpp files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/http/client.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "platform/testserver/server.h"

namespace kestrova::app::testing {

struct BackendApp {
  struct quietWindow : WindowPort {
    void Emit(std::string_view, std::string_view) override {}
    void Show() override {}
  };

  base::TempDir dir;
  std::unique_ptr<testserver::Server> backend = std::move(*testserver::Server::Start());
  prefsFile prefs;
  std::unique_ptr<App> app;
  shell::Bindings b;
  store::Store* st = nullptr;

  // tune changes the options before the app is made; start: the app is
  // started (with no window) before the constructor returns.
  explicit BackendApp(std::string_view name, const std::function<void(AppOptions&)>& tune = {},
                      bool start = true)
      : dir(*base::TempDir::Make(std::string(name))), prefs(dir.Join("data/prefs.json")) {
    BoardsOnLoopback(prefs);
    ::setenv("KESTROVA_API_TOKEN", "kst_backend_app_0123", 1);
    std::string d = dir.Join("data");
    AppOptions o{.Prefs = &prefs,
                 .DataDir = [d]() -> base::Result<std::string> { return d; },
                 .PipelineHook = [this](pipeline::Options& po) -> base::Status {
                   st = po.Store;
                   return base::Ok();
                 },
                 .BackendURL = backend->URL(),
                 .HTTP = http::NewCurlClient(),
                 .SignInStore = std::make_shared<auth::KeyringStore>(
                     nullptr, "zenta-vori", std::make_shared<keyring::Memory>())};
    if (tune) tune(o);
    app = std::make_unique<App>(std::move(o));
    ::unsetenv("KESTROVA_API_TOKEN");
    app->Bind(b);
    if (start) {
      app->startup(std::make_shared<quietWindow>());
      EXPECT_TRUE(app->started());
    }
  }
  ~BackendApp() { app->shutdown(); }
};

}  // namespace kestrova::app::testing
