#pragma once
// Test support: a fixture LinkedIn site over https on 127.0.0.1 under the
// name "www.linkedin.test", for the code that opens the LinkedIn site
// itself (the own-profile import). Every browser the program starts runs
// through a wrapper (KESTROVA_CHROME) that maps the name to the fixture's
// port and accepts its certificate; a profile folder can be made signed in
// by giving it a session cookie. Header-only; test code only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/files.h"
#include "base/format.h"
#include "linkedin/host.h"
#include "linkedin/linkedin.h"
#include "linkedin/linkedin_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::linkedin::testing {

class FixtureSite {
 public:
  // Null (with a test failure) when the site cannot start.
  static std::unique_ptr<FixtureSite> Start(const std::string& dir) {
    auto ca = testserver::MakeTestCA();
    EXPECT_TRUE(ca) << ca.error().Message();
    if (!ca) return nullptr;
    auto srv = testserver::Server::StartTLS(ca->server);
    EXPECT_TRUE(srv) << srv.error().Message();
    if (!srv) return nullptr;
    auto f = std::unique_ptr<FixtureSite>(new FixtureSite());
    f->server = std::move(*srv);
    f->wrapper_ = std::make_unique<ChromeWrapper>(
        dir + "/chromium-wrapper",
        base::Sprintf("--host-resolver-rules='MAP www.linkedin.test 127.0.0.1:%d' --ignore-certificate-errors",
                      f->server->port()));
    SetDomain("linkedin.test");
    return f;
  }
  ~FixtureSite() { SetDomain("linkedin.com"); }

  void Page(const std::string& path, const std::string& body) {
    server->Reply("GET", path,
                  testserver::Reply::HTML(200, "<!doctype html><html><head><title>LinkedIn</title></head><body>" +
                                                   body + "</body></html>"));
  }

  // Starts a browser on the folder, gives it a session cookie for the site
  // and closes it, so the folder counts as signed in.
  static void SignInFolder(const base::Context& ctx, const std::string& folder) {
    auto l = launchProfile(ctx, folder, false);
    ASSERT_TRUE(l) << l.error().Message();
    cdp::Cookie c;
    c.Name = "li_at";
    c.Value = "fixture-session";
    c.Domain = ".linkedin.test";
    c.Path = "/";
    c.Secure = true;
    c.HTTPOnly = true;
    c.Expires = static_cast<double>(base::Now().Unix() + 86400);
    EXPECT_TRUE(l->b.SetCookies(ctx, {c}));
    auto cookies = l->b.GetCookies(ctx);
    EXPECT_TRUE(cookies && HasSessionCookie(*cookies));
    CloseGracefully(l->b, l->l.get());
    l->l->Kill();
  }

  std::unique_ptr<testserver::Server> server;

 private:
  FixtureSite() = default;
  std::unique_ptr<ChromeWrapper> wrapper_;
};

// The own profile of the fixture user "ana-souza": the main page with a side
// panel and a footer, and its three detail pages.
inline void ServeOwnProfile(FixtureSite& site) {
  site.server->Reply("GET", "/in/me/", testserver::Reply::Redirect(302, "/in/ana-souza/"));
  site.Page("/in/ana-souza/",
            "<main><h1>Ana Souza</h1><p>Backend Engineer at Acme</p><p>São Paulo, Brazil</p>"
            "<section><h2>About</h2><p>I build APIs.</p><p>…see more</p></section>"
            "<aside><h2>People also viewed</h2><p>Bruno Lima</p></aside>"
            "<footer><p>About</p><p>Accessibility</p><p>Careers</p></footer></main>");
  site.Page("/in/ana-souza/details/experience/",
            "<main><h2>Experience</h2><p>Backend Engineer</p><p>Acme · Full-time</p><p>Endorse</p></main>");
  site.Page("/in/ana-souza/details/education/", "<main><h2>Education</h2><p>USP</p></main>");
  site.Page("/in/ana-souza/details/skills/", "<main><h2>Skills</h2><p>Go</p><p>Go</p><p>Show all 12 skills</p></main>");
}

}  // namespace kestrova::linkedin::testing
