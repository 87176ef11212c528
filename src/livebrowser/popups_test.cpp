// How a popup window is described to the interface.
#include <gtest/gtest.h>

#include "livebrowser/hub.h"

namespace kestrova::livebrowser {
namespace {

TEST(PopupClassifiers, Table) {
  struct c {
    std::string url, title, host;
    bool rejected, signIn;
  };
  // The look-alike rows guard the host check: example.com with a rejected path and title, and
  // accounts.google.com.evil.example with an identifier path, must stay false. On the real host,
  // either the path or the title, in English or Portuguese, is enough for a rejection.
  const std::vector<c> cases = {
      {"https://accounts.google.com/v3/signin/rejected?x=1", "", "accounts.google.com", true, false},
      {"https://accounts.google.com/signin/v2/x", "Couldn't sign you in", "accounts.google.com", true,
       false},
      {"https://accounts.google.com/x", "Não foi possível fazer login", "accounts.google.com", true,
       false},
      {"https://example.com/signin/rejected", "Couldn't sign you in", "example.com", false, false},
      {"https://accounts.google.com/v3/signin/identifier?flow=x", "Sign in", "accounts.google.com",
       false, true},
      {"https://ACCOUNTS.google.com:443/ServiceLogin", "", "ACCOUNTS.google.com", false, true},
      {"https://accounts.google.com/v3/signin/challenge/pwd", "", "accounts.google.com", false, true},
      {"https://accounts.google.com/AddSession", "", "accounts.google.com", false, true},
      {"https://accounts.google.com.evil.example/identifier", "", "accounts.google.com.evil.example",
       false, false},
      {"http://127.0.0.1:8080/popup", "", "127.0.0.1", false, false},
      {"about:blank", "", "", false, false},
      {"", "", "", false, false},
  };
  for (const auto& x : cases) {
    EXPECT_EQ(popupHost(x.url), x.host) << x.url;
    EXPECT_EQ(GoogleRejected(x.url, x.title), x.rejected) << x.url;
    EXPECT_EQ(GoogleCredentials(x.url), x.signIn) << x.url;
  }
}

}  // namespace
}  // namespace kestrova::livebrowser
