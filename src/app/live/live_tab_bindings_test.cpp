// The bindings that work a live tab, through a started app: they pass the
// call gate, refuse plainly without a view or a page, and a view closed by
// the binding stays usable for the next connection.
#include <gtest/gtest.h>

#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

TEST(LiveTabBindings, RefuseBeforeStartAndWithoutAPage) {
  i18n::Set("en");
  testing::Started s;
  shell::Bindings b;
  s.app->Bind(b);
  for (const char* name : {"LiveOpen", "LiveResize", "LiveFill", "LiveConfirm", "LiveAttachFile", "LiveTakeover",
                           "LivePopOut", "LiveClose"}) {
    EXPECT_TRUE(b.Has(name)) << name;
  }
  EXPECT_EQ(b.Invoke("LiveFill", R"(["job","r","v",true])").error().Message(), "app is still starting");
  s.start();

  struct Case {
    std::string name, args, want;
  };
  const std::vector<Case> cases = {
      {"LiveFill", R"(["job","r","v",true])", "no application page is open"},
      {"LiveConfirm", R"(["job","r"])", "no application page is open"},
      {"LiveAttachFile", R"(["","r","resume"])", "no application page is open"},
      {"LiveTakeover", R"(["job",true])", "no application page is open"},
      {"LivePopOut", R"([""])", "no application page is open"},
      {"LiveResize", R"([800,600,1])", "the live browser is unavailable"},
      {"LiveOpen", R"(["",800,600,1])", "the live browser is unavailable"},
  };
  for (const Case& c : cases) {
    base::Result<std::string> got = b.Invoke(c.name, c.args);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Message(), c.want) << c.name;
  }
  EXPECT_TRUE(b.Invoke("LiveClose", "[]")) << "closing a view that is not open is no error";

  // A view armed for one job has its tab, and closing it ends it.
  base::Result<std::string> opened = b.Invoke("LiveOpen", R"(["job",800,600,1])");
  ASSERT_TRUE(opened) << opened.error().Message();
  EXPECT_NE(opened->find("\"wsUrl\":\"ws://127.0.0.1:"), std::string::npos) << *opened;
  EXPECT_TRUE(b.Invoke("LiveTakeover", R"(["job",true])"));
  EXPECT_TRUE(b.Invoke("LiveResize", R"([900,700,1])"));
  EXPECT_TRUE(b.Invoke("LiveClose", "[]"));
  EXPECT_EQ(b.Invoke("LiveTakeover", R"(["job",true])").error().Message(), "no application page is open");
}

}  // namespace
}  // namespace kestrova::app
