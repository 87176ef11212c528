// The real program under a display: the kestrova binary is started on a
// temporary configuration folder holding one stored job; its diagnostics
// probe calls bindings from the page, waits for the event a skip causes and
// writes what it saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "store/job_test_support.h"
#include "store/store.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

int RunProgram(const std::vector<std::string>& extra_env, int limit_s) {
  return windowtest::RunProgram(KESTROVA_BINARY, extra_env, limit_s);
}

TEST(ProgramWindow, PageCallsBindingsAndReceivesTheirEvent) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-window");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-work";
  {
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    jobs::Job j = store::testing::Posting("job-1", "Platform Engineer");
    ASSERT_TRUE(store::UpsertJobs(**st, std::span(&j, 1), store::testing::kT0));
    ASSERT_TRUE((*st)->Close());
  }
  std::string probe = tmp->Join("probe.txt");
  int rc = RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=work",
                       "KESTROVA_WINDOW_PROBE=" + probe, "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                      120);
  ASSERT_EQ(rc, 0);
  base::Result<std::string> out = base::ReadFile(probe);
  ASSERT_TRUE(out);
  std::string first = out->substr(0, out->find('\n'));
  nlohmann::json seen = nlohmann::json::parse(nlohmann::json::parse(first).get<std::string>());
  EXPECT_EQ(seen.value("error", ""), "");
  EXPECT_EQ(seen["total"], 1);
  EXPECT_EQ(seen["ids"], nlohmann::json::array({"job-1"}));
  EXPECT_EQ(seen["event"], nlohmann::json::object());
  EXPECT_EQ(seen["skipped"], 1);
  EXPECT_EQ(seen["openPath"], "can only open files the app created");
  EXPECT_NE(out->find("snapshot ok"), std::string::npos);
  EXPECT_TRUE(fs::exists(probe + ".png"));

  // An invalid profile name ends the program before any window.
  EXPECT_EQ(RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=-work"}, 30), 1);
  EXPECT_EQ(RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=" + std::string(41, 'a')}, 30), 1);
  EXPECT_FALSE(fs::exists(config + "/zenta-vori-profiles/profile-" + std::string(41, 'a')));
}

}  // namespace
}  // namespace kestrova::app
