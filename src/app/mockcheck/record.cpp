// What the real program answers, recorded for the check that keeps the
// page's stand-in for it (frontend/src/mock) answering alike
// (frontend/tests/mock-check). The bindings are called through the same
// bridge the page calls, on an App over a fresh data folder:
//   - "types": every typed binding's argument and result types, as the
//     bridge reads and writes them, and "records": the members of every
//     record among them;
//   - "starting": every binding called with no arguments before start-up,
//     "closed": the same once shutdown has closed the call gate;
//   - "started": the cases of the case file, on a started App past the
//     first-run setup whose store holds one job of each status;
//   - "statuses": the job statuses the list without a view ("all") and
//     each named view hold, over a store with a job of every status;
//   - "events": every event the program emitted from start-up to the end
//     of the cases, each {"name", "payload"} (a payload seen twice for one
//     name is kept once), so the mock's payloads can be held to the same
//     fields and JSON types.
// Each answer is {"ok": true, "value": ...} or {"ok": false, "error": text}.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "app/started_test_support.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "i18n/i18n.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"
#include "store/job_status.h"
#include "store/job_test_support.h"
#include "store/profile_layers.h"

namespace kestrova::app {
namespace {

using Json = nlohmann::json;

// Only callers the check names run; nothing reaches a browser, a dialog or
// the network (the backend address is one where nothing listens).
std::unique_ptr<App> newApp(const base::TempDir& dir, prefsFile* prefs, store::Store** st) {
  std::string d = dir.Join("data");
  auto keys = std::make_shared<keyring::Memory>();
  AppOptions o{
      .Prefs = prefs,
      .DataDir = [d]() -> base::Result<std::string> { return d; },
      .PipelineHook = [st](pipeline::Options& o) -> base::Status {
        *st = o.Store;
        return base::Ok();
      },
      .BackendURL = "http://127.0.0.1:9",
      .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori", keys),
      .Keychain = keys,
      .OpenBrowser = [](const std::string&) -> base::Status {
        return base::Fail(base::Error::New("no browser in the mock check"));
      },
      .ChooseFile = [](const shell::OpenDialogOptions&) -> base::Result<std::string> { return std::string(); },
      .PlainBrowser = [] { return std::string(); },
  };
  return std::make_unique<App>(std::move(o));
}

// A window that keeps what the program emits. Events come from background
// threads too (auto mode, checks), hence the lock.
class RecordingWindow : public WindowPort {
 public:
  void Emit(std::string_view name, std::string_view payload_json) override {
    std::lock_guard lock(mu_);
    if (!recording_) return;
    std::pair<std::string, std::string> e{std::string(name), std::string(payload_json)};
    if (seen_.insert(e).second) events_.push_back(std::move(e));
  }
  void Show() override {}
  // Stops recording and gives what was recorded, in the order emitted.
  Json Take() {
    std::lock_guard lock(mu_);
    recording_ = false;
    Json out = Json::array();
    for (const auto& [name, payload] : events_) {
      Json p = Json::parse(payload, nullptr, false);
      out.push_back({{"name", name}, {"payload", p.is_discarded() ? Json(payload) : p}});
    }
    return out;
  }

 private:
  std::mutex mu_;
  bool recording_ = true;
  std::set<std::pair<std::string, std::string>> seen_;
  std::vector<std::pair<std::string, std::string>> events_;
};

Json answer(const shell::Bindings& b, const std::string& name, const Json& args) {
  base::Result<std::string> r = b.Invoke(name, args.dump());
  if (!r) return {{"ok", false}, {"error", r.error().Message()}};
  return {{"ok", true}, {"value", Json::parse(*r)}};
}

// Every binding with no arguments, but those the case file names under
// "notCalled" (with its reason: they pass no gate and would act for real,
// like a sign-in that waits for its browser).
Json everyBinding(const shell::Bindings& b, const std::vector<std::string>& leave_out) {
  Json out = Json::object();
  for (const std::string& name : b.Names()) {
    if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
    
    out[name] = answer(b, name, Json::array());
  }
  return out;
}

TEST(MockCheck, RecordsTheProgramsAnswers) {
  const char* cases_path = std::getenv("KESTROVA_MOCK_CHECK_CASES");
  const char* out_path = std::getenv("KESTROVA_MOCK_CHECK_OUT");
  ASSERT_NE(cases_path, nullptr) << "KESTROVA_MOCK_CHECK_CASES names the case file";
  ASSERT_NE(out_path, nullptr) << "KESTROVA_MOCK_CHECK_OUT names the answers file";
  base::Result<std::string> cases_text = base::ReadFile(cases_path);
  ASSERT_TRUE(cases_text) << cases_text.error().Message();
  Json cases = Json::parse(*cases_text);
  std::vector<std::string> not_called;
  const Json left_out = cases.value("notCalled", Json::object());
  for (const auto& [name, why] : left_out.items()) not_called.push_back(name);
  i18n::Set("en");

  Json out;
  auto dir = base::TempDir::Make("mock-check");
  ASSERT_TRUE(dir);
  prefsFile prefs(dir->Join("data/prefs.json"));
  store::Store* st = nullptr;
  std::unique_ptr<App> app = newApp(*dir, &prefs, &st);
  shell::Bindings b;
  app->Bind(b);
  out["types"] = Json::object();
  for (const auto& [name, t] : b.Types()) out["types"][name] = {{"args", t.Args}, {"result", t.Result}};
  out["records"] = Json::object();
  for (const auto& [name, fields] : b.Records()) {
    Json members = Json::array();
    for (const shell::FieldType& f : fields) {
      members.push_back({{"key", f.Key}, {"type", f.Type}, {"omitEmpty", f.OmitEmpty}});
    }
    out["records"][name] = members;
  }
  out["notCalled"] = left_out;
  out["starting"] = everyBinding(b, not_called);

  auto window = std::make_shared<RecordingWindow>();
  app->startup(window);
  ASSERT_TRUE(app->started());
  ASSERT_NE(st, nullptr);
  const std::vector<std::string_view> statuses = {
      store::StatusNew,     store::StatusFiltered, store::StatusScored,  store::StatusTailored,
      store::StatusQueued,  store::StatusApplying, store::StatusApplied, store::StatusFailed,
      store::StatusSkipped, store::StatusTailorFailed};
  for (std::string_view s : statuses) {
    std::string id = "greenhouse:acme:" + std::string(s);
    store::testing::MustUpsert(*st, {store::testing::Posting(id, "Engineer " + std::string(s))});
    ASSERT_TRUE(store::SetJobStatus(*st, id, s, "").has_value());
  }
  // Someone past the first-run setup, as the mock starts.
  ASSERT_TRUE(store::SaveSource(*st, "user", store::testing::NamedProfile("Ana Souza")).has_value());
  for (std::string_view key : {"onboarding.step", "onboarding.furthestStep"}) ASSERT_TRUE(st->Set(key, "done"));
  ASSERT_TRUE(st->Set("onboarding.completed", "true"));
  // The list without a view ("all") and each named view, as the page asks.
  for (const std::string view : {"", "matches", "applied", "set_aside"}) {
    Json page = answer(b, "ListJobs", Json::array({{{"view", view}, {"limit", 100}}}));
    ASSERT_TRUE(page["ok"].get<bool>()) << page.dump();
    std::set<std::string> listed;
    for (const Json& item : page["value"]["items"]) listed.insert(item["status"].get<std::string>());
    out["statuses"][view.empty() ? "all" : view] = Json(std::vector<std::string>(listed.begin(), listed.end()));
  }
  out["started"] = Json::array();
  for (const Json& c : cases.at("started")) {
    out["started"].push_back({{"name", c.at("name")}, {"args", c.value("args", Json::array())},
                              {"answer", answer(b, c.at("name"), c.value("args", Json::array()))}});
  }
  out["events"] = window->Take();

  app->shutdown();
  out["closed"] = everyBinding(b, not_called);
  std::filesystem::create_directories(std::filesystem::path(out_path).parent_path());
  base::Status w = base::WriteFileAtomic(out_path, out.dump(1, ' ', false, Json::error_handler_t::replace));
  ASSERT_TRUE(w) << w.error().Message();
}

}  // namespace
}  // namespace kestrova::app
